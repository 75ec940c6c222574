// The fuel (s = 1) and oxidizer (s = 2) composition menus.
#pragma once

#include "records/program.h"

namespace vk {

void chapt1(Program& p, int s);

}  // namespace vk
