#include "composition/chapt1.h"

namespace vk {
void chapt1(Program&, int) {}
}  // namespace vk
