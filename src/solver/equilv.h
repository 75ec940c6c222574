// One Newton correction of the free-energy minimisation (element potentials).
#pragma once

#include "records/program.h"

namespace vk {

// Fills DLN(1..NS), DLN(NS1), DLN(NS2), PIEL, HSUM; false when the correction
// matrix is singular (after the "Singular matrix." pause).
bool equilv(Program& p);

}  // namespace vk
