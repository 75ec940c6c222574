// What the dialogue side of one execution talks through: the console, the
// hard-copy file and the warning lines of the current run.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "console/hardcopy.h"

namespace vk {

struct Session {
  explicit Session(Console& console, HardCopyFile* hardcopy_file = nullptr)
      : con(console), hardcopy(hardcopy_file) {}

  Console& con;
  HardCopyFile* hardcopy;  // the driver's open hard-copy file (none in some tests)

  // Warning lines shown on the console for this run (not converged,
  // detonation pass bound, states outside the library's fits). The driver
  // sets the solution's after each solution and the report adds the fit-range
  // lines; the hard copy repeats them before its result block.
  std::vector<std::string> warnings;
};

}  // namespace vk
