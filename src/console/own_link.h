// Which symbolic links a program follows when it writes a file: only a link
// that belongs to this user or to root. In a folder others may write (a
// sticky /tmp), another user may plant a link of the file's name that names
// any file of yours, so that a write meant for a file of that name replaces
// yours. The rule is the kernel's protected-symlinks rule for sticky
// folders, applied whatever the system's setting. Shared by the writers of
// every program (voskel-batch's --output and --plot).
#pragma once

#include <sys/stat.h>

namespace vk {

// `st` (from lstat, or fstatat with AT_SYMLINK_NOFOLLOW) describes a link
// that belongs to neither this user nor root.
bool foreign_link(const struct stat& st);

// The entry `path` names (not followed) is such a link; false for anything
// else, also for an entry that cannot be looked at.
bool foreign_link(const char* path);

}  // namespace vk
