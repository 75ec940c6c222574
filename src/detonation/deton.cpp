#include "detonation/deton.h"

namespace vk {
DetonResult deton(Program&) { return DetonResult::Converged; }
}  // namespace vk
