// The result report and the hard-copy dialogue.
#pragma once

#include "records/program.h"

namespace vk {

void output(Program& p);

}  // namespace vk
