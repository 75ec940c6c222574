// The program driver.
#pragma once

#include <filesystem>
#include <iosfwd>

namespace vk {

// One execution: start-up, the run loop, the stop. The two files VOSKEL.DAT
// and VOSKEL.OUT are looked up in `dir`. `echoed_input`: the input's line ends
// are echoed on the output (a terminal). Returns the exit status: 1 after a
// start-up failure or when the console output cannot be written (a message on
// standard error; the hard-copy records written so far are kept).
int voskel(std::istream& in, std::ostream& out, const std::filesystem::path& dir, bool echoed_input = false);

}  // namespace vk
