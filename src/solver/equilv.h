// One Newton correction of the free-energy minimisation (element potentials).
#pragma once

#include "library/program.h"

namespace vk {

// How the energy equation enters the temperature row. Reduced: the equation
// sum n_j h_j = Q with both sides over RT, differentiated as it stands, so
// that the diagonal carries C - HSUM + Q. Dimensional: sum n_j H_j = H0
// differentiated first and divided by RT after, whose diagonal is
// sum h_j e_j + C alone (the assigned energy does not move with T).
enum class EnergyRow { Reduced, Dimensional };

// Fills DLN(1..NS), DLN(NS1), DLN(NS2), PIEL, HSUM; false when the correction
// matrix is singular (after the "Singular matrix." pause).
bool equilv(Program& p, EnergyRow row = EnergyRow::Reduced);

}  // namespace vk
