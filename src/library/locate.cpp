#include "library/locate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace vk {

namespace fs = std::filesystem;

fs::path installed_library(const fs::path& bin_dir) {
  return bin_dir / ".." / "share" / "voskel" / kLibraryName;
}

namespace {

std::string& program_path() {
  static std::string path;
  return path;
}

// An executable regular file.
bool executable_file(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

void remember_program_path(const char* argv0) { program_path() = argv0 != nullptr ? argv0 : ""; }

fs::path executable_dir(const SelfPathSources& sources) {
  if (sources.proc_self_exe) {
    if (std::optional<fs::path> exe = sources.proc_self_exe(); exe && exe->is_absolute()) return exe->parent_path();
  }
  const std::string& name = sources.argv0;
  if (name.empty()) return {};
  fs::path found;
  if (name.find('/') != std::string::npos) {
    found = name;  // relative to the current folder, as the program was started from it
  } else {
    // Each PATH entry in turn (an empty one is the current folder); without
    // PATH, the system's default search path.
    const std::string path = sources.path_variable.value_or("/bin:/usr/bin");
    std::size_t from = 0;
    for (;;) {
      const std::size_t colon = path.find(':', from);
      const std::string dir = path.substr(from, colon == std::string::npos ? colon : colon - from);
      const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
      if (executable_file(candidate)) {
        found = candidate;
        break;
      }
      if (colon == std::string::npos) break;
      from = colon + 1;
    }
  }
  if (found.empty()) return {};
  // Links resolved, as the kernel's link names the file itself.
  std::error_code ec;
  const fs::path exe = fs::canonical(found, ec);
  if (ec || !executable_file(exe)) return {};
  return exe.parent_path();
}

fs::path executable_dir() {
  SelfPathSources sources;
  sources.proc_self_exe = []() -> std::optional<fs::path> {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return exe;
  };
  sources.argv0 = program_path();
  if (const char* path = std::getenv("PATH")) sources.path_variable = path;
  return executable_dir(sources);
}

fs::path locate_library(const fs::path& dir, const fs::path& bin_dir) {
  std::error_code ec;
  const fs::path local = dir / kLibraryName;
  // symlink_status: a dangling link is still an entry of that name; one that
  // cannot even be looked at is taken too, so that opening it says why.
  if (fs::symlink_status(local, ec).type() != fs::file_type::not_found) return local;
  if (bin_dir.empty()) return {};
  const fs::path installed = installed_library(bin_dir);
  if (fs::exists(fs::symlink_status(installed, ec))) return installed.lexically_normal();
  return {};
}

}  // namespace vk
