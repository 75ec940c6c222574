#include "support/program.h"

#include <algorithm>
#include <sstream>

#include "library/voskl0.h"
#include "support/scratch.h"

namespace vkt {

void read_library(vk::Program& p, const std::string& text) {
  std::istringstream lib(text);
  vk::voskl0(p, lib);
}

void read_library(vk::Program& p) { read_library(p, shipped_library()); }

int species_slot(const vk::Program& p, std::string_view name) {
  // Every species of the library: NSALL once a problem is set, NS before.
  const int all = std::max(p.INPUT.NSALL, p.STATE.NS);
  for (int i = 1; i <= all; ++i)
    if (p.SPNAME.SNAM(i).equals(name)) return i;
  return 0;
}

}  // namespace vkt
