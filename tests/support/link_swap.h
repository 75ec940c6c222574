// Another user in a shared sticky folder (mode 1777) who plants a regular
// file of a writer's name that anyone may write, and a link to one of our
// files beside it, then exchanges the two (renameat2 RENAME_EXCHANGE) as fast
// as it can: a writer that checks the name at one moment and uses it at
// another is sooner or later led through the link. Acting as other users
// needs root.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace vkt {

// The calling process becomes the user `uid` (its group of the same number,
// no others); false when it cannot.
inline bool act_as(uid_t uid) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
}

// A child process acting as `uid` in `shared` that plants `name` and the link
// "swap" to `target` and exchanges them until it is killed (or after 300 s);
// it returns once the link is there. The child exits 2 when it cannot become
// the user, 3 when it cannot plant the two.
inline pid_t start_link_swapper(const std::filesystem::path& shared, const std::string& name,
                                const std::filesystem::path& target, uid_t uid) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!act_as(uid) || ::chdir(shared.c_str()) != 0) ::_exit(2);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0 || ::fchmod(fd, 0666) != 0 || ::symlink(target.c_str(), "swap") != 0) ::_exit(3);
    ::close(fd);
    ::alarm(300);
    for (;;) ::syscall(SYS_renameat2, AT_FDCWD, name.c_str(), AT_FDCWD, "swap", RENAME_EXCHANGE);
  }
  for (int i = 0; pid > 0 && i < 2000 && !std::filesystem::exists(std::filesystem::symlink_status(shared / "swap"));
       ++i) {
    ::usleep(1000);
  }
  return pid;
}

}  // namespace vkt
