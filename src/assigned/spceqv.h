// The equilibrium iteration for an assigned state (HP, TP, UV, TV and the
// detonation's trial states), and the equilibrium heat capacities.
#pragma once

#include "records/program.h"
#include "solver/equilv.h"

namespace vk {

// Starting temperature of a solve whose temperature is not assigned, K.
inline constexpr float kStartTemperature = 3800.0f;

// Singular: a correction could not be formed (a singular matrix, or species
// properties that cannot be evaluated at the estimate's temperature); the
// estimate is no solution.
enum class SolveResult { Converged, NotConverged, Singular };

// What one solve found: its result, whether it met a singular matrix (the
// dialogue then says "Singular matrix." and pauses, after the not-converged
// warning), and for a solve that did not converge the iterations it made.
// A singular matrix ends the solve (Singular), except in the heat capacities
// of the estimate after a solve that did not converge.
struct SolveOutcome {
  SolveResult result = SolveResult::Converged;
  bool singular_matrix = false;
  int iterations = 0;                // NotConverged: the iterations made (the bound)
  bool capacities_deferred = false;  // converged, the heat capacities left to the caller
  // Functions::Rederived and converged: the records hold the functions of
  // every product species at the solution, H/RT, G/RT and S/R of slots 1..NS
  // at TK as hcpgv gives them in mode 3, with their frozen sum CPSUM over XMOL
  // (and TINV, TLOG), as the caller's own evaluation would make them.
  bool functions_at_solution = false;
};

// What a converged solve does about the equilibrium heat capacities. Formed:
// it forms them (eqderiv), and a derivative system without a solution stops
// it. Deferred: it only checks that they can be formed, forming them (and
// stopping) where they cannot, and otherwise leaves them to the caller, who
// forms them with eqderiv for the one state it keeps. An iteration such as
// the detonation's, whose trial states read nothing the derivatives give,
// saves their cost on every trial state but the last.
enum class Capacities { Formed, Deferred };

// What the caller makes of the species functions a solve leaves in the
// records. Kept: it reads them as they are. Rederived: before it reads any,
// it evaluates every product species at the solution's temperature with
// entropies (hcpgv in mode 3, as the report does). A converged solve with
// Formed capacities then stores no species function of the compact system's
// last evaluation (the floored species' are not even formed: all would be
// overwritten unread) and makes the heat capacities' evaluation of the
// enthalpies the caller's one, with entropies, saying so in
// functions_at_solution. Whatever it does not converge to, or stops at,
// leaves the records as Kept does.
enum class Functions { Kept, Rederived };

SolveOutcome spceqv(Program& p, Capacities capacities = Capacities::Formed, Functions functions = Functions::Kept);

// Every solve as for Functions::Kept, whatever its caller asks, so that a
// test can compare the two.
void use_kept_functions(bool on);
bool kept_functions();

// The convergence test's element balance of the estimate in s: element k is
// out of balance when |b0_k - sum_j a_kj n_j| exceeds 1e-5 of the largest
// b0 (summed in double). Fills off[1..nel]; true when every element balances.
bool element_balance(const System& s, bool off[]);

// A view of the solves for tests: started as spceqv is entered, stepped after
// each correction step taken (the system's corrections may be changed there,
// before the step is bounded and taken), ended with the outcome spceqv is
// about to return (which may be changed there too). The program installs
// none; without one a solve pays a test of a null pointer per iteration.
class SolveObserver {
 public:
  virtual ~SolveObserver() = default;
  virtual void started(Program&) {}
  virtual void stepped(System&, Program&) {}
  virtual void ended(Program&, SolveOutcome&) {}
};

// Installs the one observer of the process (null: none), returning the one
// it replaces.
SolveObserver* observe_solves(SolveObserver* observer);

// Equilibrium cp, cv and isentropic exponent of the current state (EQPROP):
// the converged one, or the last estimate of a solve that did not converge.
Step eqderiv(Program& p);

}  // namespace vk
