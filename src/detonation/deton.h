// The Chapman-Jouguet detonation.
#pragma once

#include "records/program.h"

namespace vk {

enum class DetonResult { Converged, PassLimit, Failed };

// Failed: no Chapman-Jouguet state (no real root, or a singular solve); the
// reason has been shown on the console.
DetonResult deton(Program& p);

}  // namespace vk
