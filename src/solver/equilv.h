// One Newton correction of the free-energy minimisation (element potentials).
#pragma once

#include "records/program.h"
#include "solver/system.h"

namespace vk {

// Outcome of one correction step (and of the equilibrium derivatives): taken,
// not possible (the species properties cannot be evaluated at this
// temperature, or the system does not fit the matrix), or stopped by a
// singular matrix, which the dialogue reports as "Singular matrix.".
enum class Step { Taken, Unsolvable, SingularMatrix };

// How the energy equation enters the temperature row. Reduced: the equation
// sum n_j h_j = Q with both sides over RT, differentiated as it stands, so
// that the diagonal carries C - HSUM + Q. Dimensional: sum n_j H_j = H0
// differentiated first and divided by RT after, whose diagonal is
// sum h_j e_j + C alone (the assigned energy does not move with T).
enum class EnergyRow { Reduced, Dimensional };

// One correction of the estimate in the system: evaluates the species
// functions at TK (mode 3 at least), then fills the system's corrections
// (dln, dln_n, dln_t) and element multipliers, and HSUM in the records, when
// the step is taken.
Step equilv(System& s, Program& p, EnergyRow row = EnergyRow::Reduced);

}  // namespace vk
