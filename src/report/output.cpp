#include "report/output.h"

namespace vk {
void output(Program&) {}
}  // namespace vk
