// Where the library file is found: VOSKEL.DAT in the current folder, else the
// copy installed beside the program (share/voskel/VOSKEL.DAT from the folder
// above the one that holds the executable).
#pragma once

#include <filesystem>

namespace vk {

// The library file's name in the current folder.
inline constexpr const char* kLibraryName = "VOSKEL.DAT";

// The installed copy for a program (or module) kept in `bin_dir`.
std::filesystem::path installed_library(const std::filesystem::path& bin_dir);

// The folder that holds the running executable; empty when it cannot be told.
std::filesystem::path executable_dir();

// The library to open: `dir`/VOSKEL.DAT whenever an entry of that name exists
// there (whatever it is: a user's own library always wins, and one that is not
// a readable file is refused by the opener, never passed over); otherwise the
// installed copy for `bin_dir`, when an entry exists there; otherwise empty.
std::filesystem::path locate_library(const std::filesystem::path& dir, const std::filesystem::path& bin_dir);

}  // namespace vk
