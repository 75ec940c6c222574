#include "thermo/hcpgv.h"

namespace vk {
bool hcpgv(Program&) { return true; }
}  // namespace vk
