// One Newton correction of the free-energy minimisation (element potentials).
#pragma once

#include "records/program.h"

namespace vk {

// Outcome of one correction step (and of the equilibrium derivatives): taken,
// not possible (the species properties cannot be evaluated at this
// temperature, or the system does not fit the matrix), or stopped by a
// singular matrix, which the dialogue reports as "Singular matrix.".
enum class Step { Taken, Unsolvable, SingularMatrix };

// Fills DLN(1..NS), DLN(NS1), DLN(NS2), PIEL, HSUM when the step is taken.
Step equilv(Program& p);

}  // namespace vk
