/*
 * Judges a link's own owner against the effective user id; the path form gets it by lstat.
 */
#include "console/own_link.h"

#include <unistd.h>

namespace vk {

bool foreign_link(const struct stat& st) {
  return S_ISLNK(st.st_mode) && st.st_uid != ::geteuid() && st.st_uid != 0;
}

bool foreign_link(const char* path) {
  struct stat st;
  return ::lstat(path, &st) == 0 && foreign_link(st);
}

}  // namespace vk
