// The library file reader and the constants it sets.
#pragma once

#include <istream>
#include <stdexcept>
#include <string>

#include "records/program.h"

namespace vk {

// A library file that cannot be read: `line` is the 1-based line number.
struct LibraryError : std::runtime_error {
  LibraryError(int line_number, const std::string& what) : std::runtime_error(what), line(line_number) {}
  int line;
};

// Reads the element and species tables from the library file (positioned at
// its first line), sets NEL, NS, NPROD, the derived sizes, the lookup indices
// and RGAS, RINV. Throws LibraryError; never writes past a table.
void voskl0(Program& p, std::istream& lib);

// The default problem, written by the data menu on its first call.
void default_problem(Program& p);

}  // namespace vk
