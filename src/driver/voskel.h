// The program driver.
#pragma once

#include <filesystem>
#include <iosfwd>

namespace vk {

// One execution: start-up, the run loop, the stop. The two files VOSKEL.DAT
// and VOSKEL.OUT are looked up in `dir`. Returns the exit status.
int voskel(std::istream& in, std::ostream& out, const std::filesystem::path& dir);

}  // namespace vk
