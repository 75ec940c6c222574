#include "mixture/setup.h"

namespace vk {
std::vector<std::string> setup_problems(const Program&) { return {}; }
void reactant_setup(Program&) {}
void eratio(Program&) {}
}  // namespace vk
