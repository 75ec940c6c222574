// Species thermodynamic functions and the frozen heat-capacity sum at TK.
#pragma once

#include "records/program.h"

namespace vk {

// Evaluates HRT, SR, GRT of slots 1..NS at TK in mode MODE, and CPSUM.
// Returns false, storing nothing, when TK is not a positive finite temperature.
bool hcpgv(Program& p);

}  // namespace vk
