// The fuel (s = 1) and oxidizer (s = 2) composition menus.
#pragma once

#include "console/session.h"
#include "records/program.h"

namespace vk {

void chapt1(Program& p, Session& ui, int s);

}  // namespace vk
