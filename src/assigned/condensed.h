// Condensed products (graphite, ice, liquid water) beside the ideal-gas
// products: the stability test of a gas-phase solution and the equilibrium
// with condensed species, by the method of Gordon and McBride (NASA RP-1311,
// the condensed-phase terms of the reduced iteration equations).
//
// The condensed species are never gases: no mixing term, no share of the
// volume (their volume is neglected), and they are no reactants.
#pragma once

#include <vector>

#include "records/program.h"

namespace vk {

// A condensed species' functions at T from the entry whose range holds T:
// cp/R, H/RT, S/R, G/RT (at 1 atm; a condensed phase's functions do not
// depend on the pressure). False outside the species' range.
struct CondensedFunctions {
  double cp = 0, h = 0, s = 0, g = 0;
};
bool condensed_functions(const Condns& C, int c, double T, CondensedFunctions& f);

// The condensed species that would be stable at the gas-phase solution in
// the records (NS the product count): those within their range at TK, made
// only of elements the reactants hold, whose G/RT lies below the sum of
// their atoms' element potentials of the gas. In library order.
std::vector<int> condensing_species(const Program& p);

enum class CondensedResult {
  Untouched,     // nothing condenses: the gas-phase solution stands as it is
  Converged,     // a condensed phase is present in the converged solution
  NotConverged,  // the iteration did not converge: the last estimate
  NoGas,         // every product would be condensed: no gas phase remains
  Failed,        // the iteration equations had no solution
};

// The equilibrium with condensed species. Entered from the converged
// gas-phase solution in the records (HP, TP, UV, TV; NS the product count).
// Where no condensed species is stable there, the records are left exactly
// as they are (Untouched). Otherwise the iteration runs in double precision
// from that solution, inserting the absent condensed species with the most
// negative G/RT minus its element potentials one at a time after each
// convergence, removing one whose amount goes negative, and keeping of two
// phases of one substance the one whose range holds T. On Converged and
// NotConverged the gas amounts, TK, TMOLE, WMIX, PA and PLOG (assigned
// density: the gas's pressure) and the equilibrium heat capacities EQPROP
// (with the condensed phase) are stored in the records, and the outcome
// holds the condensed amounts and the frozen capacities.
struct CondensedOutcome {
  CondensedResult result = CondensedResult::Untouched;
  int iterations = 0;
  std::vector<int> species;     // condensed species present, library order
  std::vector<float> moles;     // their amounts, kmol/kg
  float gas_moles = 0;          // kmol of gas per kg
  float cp_frozen = 0;          // frozen cp/R per kg (gas and condensed), kmol/kg
  float h_condensed = 0;        // sum n_c H_c/RT of the condensed phase, kmol/kg
  float s_condensed = 0;        // sum n_c S_c/R, kmol/kg
  float hf_condensed = 0;       // sum n_c H_c/R at 298 K, K kmol/kg
  std::vector<int> unresolved;  // stable condensed species the solution could not hold
  bool transition = false;      // two phases of one substance at their transition temperature
};
CondensedOutcome condensed_equilibrium(Program& p);
// The same with the stability test of that solution already made (the
// condensing_species of the records as they are).
CondensedOutcome condensed_equilibrium(Program& p, const std::vector<int>& stable);

}  // namespace vk
