// One run of the problem in the records: the equivalence ratio, the initial
// estimate, the equilibrium solution (assigned state or Chapman-Jouguet) and
// the report values. It prints nothing: what it found comes back in the
// outcome, for the dialogue (or any other caller) to show.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "records/program.h"
#include "run/report.h"

namespace vk {

// The estimate a solution ends with: where a later run of a nearby problem
// may start its own (a warm start) instead of the even initial share.
struct SolvedState {
  Arr1<float, MAXSP> XMOL;  // product mole numbers, slots 1..NS
  Arr1<float, MAXSP> XLN;   // their logarithms as the iteration held them (ln 1e-20 at the floor)
  std::int32_t NS = 0;
  float TMOLE = 0;
  float WMIX = 0;
  float TK = 0;
};

// The start of a point that continues an evenly stepped line of converged
// states (oldest first, two or three of them): each mole number, the total
// moles and the temperature carried on along the line in their logarithms,
// linearly through two states, quadratically through three, as the next
// point on the line has them to that order (never below the floor). A mole
// number at the floor in any of the states, or one that moved by more than a
// factor e from one state to the next, is the last state's.
SolvedState extrapolated(const SolvedState* const line[], int n);
// The same into next (not one of the line's states), writing its slots
// 1..NS only: the slots above hold whatever they held. ln_tmole and ln_tk,
// where given, hold std::log of each line state's TMOLE and TK (a caller
// that keeps states forms them once per state instead of once per use).
void extrapolate(const SolvedState* const line[], int n, SolvedState& next, const float* ln_tmole = nullptr,
                 const float* ln_tk = nullptr);

struct RunOutcome {
  bool solved = false;           // a solution to report: `report` holds it
  bool converged = false;        // solved, and the solution (for a detonation: the passes and every
                                 // equilibrium solved on the way) converged
  int passes = 0;                // a detonation's passes; 0 for an assigned state
  bool singular_matrix = false;  // a solve met a singular matrix
  // For each "Singular matrix." met, the number of warning lines before it.
  std::vector<std::size_t> singular_after;
  std::vector<std::string> warnings;  // warning records, in the order they arose
  std::vector<std::string> refusal;   // why there is no solution (records)
  bool no_gas = false;                // condensed products only: no gas phase remains
  std::size_t condensed_rows = 0;     // condensed products only: the last species rows are condensed
  Report report;
  SolvedState solved_state;  // the converged estimate (when converged)
};

// The start of every solution: NS to all slots for the equivalence ratio,
// then NS to the product slots (the species loop of the solution; NSSAV keeps
// the NS before), which share 0.1 kmol/kg evenly; the starting temperature
// where it is not assigned (the detonation takes its own).
void start_run(Program& p);

// The whole run on reactants already set up: start_run, the solution, the
// report values while NS still counts the products, and NS put back. With
// `start` (an assigned-state problem only; a detonation ignores it), the
// solution starts from that estimate instead of the initial one; the
// temperature of an assigned-temperature problem stays the assigned one.
// `needs` goes to the report.
RunOutcome run_problem(Program& p, const SolvedState* start = nullptr, const ReportNeeds& needs = {});
// The same into out, whatever it held: its report's species rows and its
// line lists keep their storage, so that one run after another allocates
// none where nothing is to be said.
void run_problem(Program& p, const SolvedState* start, const ReportNeeds& needs, RunOutcome& out);

// The run with condensed products in the equilibrium (HP, TP, UV, TV; the
// caller refuses the detonation): run_problem, then, where a condensed
// species of the library is stable at its converged solution, the
// equilibrium with condensed species and its report. Elsewhere the outcome
// is run_problem's, untouched. The report's species rows then hold the
// condensed species after the gases, every mole fraction over all product
// moles, gas and condensed; `weight` is the products' mass per mole of gas,
// `mixture_weight` per mole of all products; the heat capacities, sound
// speeds, entropy, enthalpy and heat release include the condensed phase.
RunOutcome run_problem_condensed(Program& p, const ReportNeeds& needs = {});

}  // namespace vk
