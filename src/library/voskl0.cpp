#include "library/voskl0.h"

namespace vk {
void voskl0(Program&, std::istream&) {}
void default_problem(Program&) {}
}  // namespace vk
