// The result report on the console and the hard-copy dialogue.
#pragma once

#include "console/session.h"
#include "records/program.h"
#include "run/report.h"

namespace vk {

// Shows the report of a run, then asks for the hard copy; a record written
// counts in NCOPY.
void output(Program& p, Session& ui, const Report& report);

}  // namespace vk
