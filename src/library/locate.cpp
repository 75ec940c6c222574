#include "library/locate.h"

#include <system_error>

namespace vk {

namespace fs = std::filesystem;

fs::path installed_library(const fs::path& bin_dir) {
  return bin_dir / ".." / "share" / "voskel" / kLibraryName;
}

fs::path executable_dir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path();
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
