// The data menu.
#pragma once

#include "console/session.h"
#include "records/program.h"

namespace vk {

// Runs the data menu until the user chooses to run; the reactant mixture is
// then set up. Writes the default problem on its first call (INIT 0).
void keybrd(Program& p, Session& ui);

}  // namespace vk
