// The program's two conventional options. Without arguments the program is
// the interactive session; --help and --version answer and exit; anything
// else is a usage error.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace vk {

// The exit status when the arguments ask for no session (0 after --help or
// --version, 2 after a usage message on `err`); nothing when there are none.
// Reads and writes no file. `dir` and `bin_dir` as for the session.
std::optional<int> command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                const std::filesystem::path& dir, const std::filesystem::path& bin_dir);

}  // namespace vk
