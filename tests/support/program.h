// A program state read from a library text, and its species found by name.
#pragma once

#include <string>
#include <string_view>

#include "records/program.h"

namespace vkt {

// Reads a library text into the program as the program reads its library
// file (the shipped library's text when none is given).
void read_library(vk::Program& p, const std::string& text);
void read_library(vk::Program& p);

// The slot of a library species by name (products first, then the
// reactants), 0 when the library has none.
int species_slot(const vk::Program& p, std::string_view name);

}  // namespace vkt
