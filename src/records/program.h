// The program state: the shared records, the console they are shown on, and
// the few values that belong to no record.
//
// One Program is everything an execution has; a test builds a fresh one.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/hardcopy.h"
#include "records/records.h"

namespace vk {

struct Program : Records {
  explicit Program(Console& console, HardCopyFile* hardcopy_file = nullptr)
      : con(console), hardcopy(hardcopy_file) {}

  Console& con;
  HardCopyFile* hardcopy;  // the driver's open hard-copy file (none in some tests)

  // The data menu's own product-gas temperature, in the display unit.
  float TPROD = 0;

  // Warning lines shown on the console during this run's solution (not
  // converged, detonation pass bound). The driver clears them before each
  // solution; the hard copy repeats them before its result block.
  std::vector<std::string> warnings;
};

}  // namespace vk
