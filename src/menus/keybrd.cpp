#include "menus/keybrd.h"

namespace vk {
void keybrd(Program&) {}
}  // namespace vk
