// The real program as a child process of a test.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace vkt {

// The program started in `dir`, reading `input` from a pipe, its standard
// output and error going to the file `output` (none: dropped), as the user
// `uid` (-1: the test's own); the signals a test sends act as they do by
// default. The whole input must fit in a pipe (64 KiB), so that handing it
// over does not wait for the program.
inline pid_t start(const std::filesystem::path& dir, const std::string& input,
                   const std::filesystem::path& output = {}, uid_t uid = static_cast<uid_t>(-1)) {
  int in[2];
  if (::pipe(in) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(s, SIG_DFL);
    const int out = output.empty() ? ::open("/dev/null", O_WRONLY)
                                   : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0 || ::dup2(in[0], 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(126);
    if (uid != static_cast<uid_t>(-1) &&
        (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) {
      ::_exit(125);
    }
    if (::chdir(dir.c_str()) != 0) ::_exit(124);
    ::close(in[0]);
    ::close(in[1]);
    ::execl(VOSKEL_PROGRAM, "voskel", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  // A program that ends before reading it all must not end the test.
  const sighandler_t before = ::signal(SIGPIPE, SIG_IGN);
  std::size_t done = 0;
  while (pid > 0 && done < input.size()) {
    const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(in[1]);
  ::signal(SIGPIPE, before);
  return pid;
}

// The wait status of the child `pid`.
inline int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace vkt
