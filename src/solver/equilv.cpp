#include "solver/equilv.h"

namespace vk {
bool equilv(Program&) { return true; }
}  // namespace vk
