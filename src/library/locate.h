// Where the library file is found: VOSKEL.DAT in the current folder, else the
// copy installed beside the program (share/voskel/VOSKEL.DAT from the folder
// above the one that holds the executable).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vk {

// The library file's name in the current folder.
inline constexpr const char* kLibraryName = "VOSKEL.DAT";

// The installed copy for a program (or module) kept in `bin_dir`.
std::filesystem::path installed_library(const std::filesystem::path& bin_dir);

// The program's path as it was started (argv[0]), kept for executable_dir
// where /proc is not mounted. Called by main before anything else.
void remember_program_path(const char* argv0);

// What tells where the running executable is: the kernel's link
// (/proc/self/exe: nullopt when it cannot be read), else the program's path
// as started, looked up in PATH (nullopt: unset) when it holds no slash, as
// the shell found it.
struct SelfPathSources {
  std::function<std::optional<std::filesystem::path>()> proc_self_exe;
  std::string argv0;
  std::optional<std::string> path_variable;
};

// The folder that holds the executable those sources name, links resolved;
// empty when they cannot tell.
std::filesystem::path executable_dir(const SelfPathSources& sources);

// The folder that holds the running executable (from /proc/self/exe, the
// remembered program path and PATH); empty when it cannot be told.
std::filesystem::path executable_dir();

// The library to open: `dir`/VOSKEL.DAT whenever an entry of that name exists
// there (whatever it is: a user's own library always wins, and one that is not
// a readable file is refused by the opener, never passed over); otherwise the
// installed copy for `bin_dir`, when an entry exists there; otherwise empty.
std::filesystem::path locate_library(const std::filesystem::path& dir, const std::filesystem::path& bin_dir);

}  // namespace vk
