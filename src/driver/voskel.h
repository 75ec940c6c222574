// The program driver.
#pragma once

#include <filesystem>
#include <iosfwd>

#include "library/locate.h"

namespace vk {

// One execution: start-up, the run loop, the stop. VOSKEL.OUT is kept in
// `dir`; VOSKEL.DAT is taken from `dir` when an entry of that name is there,
// else from the installation that holds the program's folder `bin_dir`. `echoed_input`: the input's line ends
// are echoed on the output (a terminal). Returns the exit status: 1 after a
// start-up failure or when the console output cannot be written (a message on
// standard error; the hard-copy records written so far are kept).
int voskel(std::istream& in, std::ostream& out, const std::filesystem::path& dir, bool echoed_input = false,
           const std::filesystem::path& bin_dir = executable_dir());

}  // namespace vk
