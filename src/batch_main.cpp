// voskel-batch: sweeps of equilibrium problems from the command line.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "batch/batch.h"
#include "batch/compute.h"
#include "batch/output.h"
#include "library/locate.h"

int main(int argc, char** argv) {
  // A standard descriptor the caller closed is held by a read-only one, so
  // that no file the program opens takes its number: a table written to a
  // closed standard output then fails (EBADF) instead of landing in a file.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (held >= 0 && held != fd) ::close(held);
    }
  }
  vk::remember_program_path(argc > 0 ? argv[0] : nullptr);
  std::ios::sync_with_stdio(false);
  vk::batch::FdOutput standard_output(STDOUT_FILENO);
  std::ostream out(&standard_output);
  const int status = vk::batch::batch_main(argc, argv, out, std::cerr, vk::batch::load_voskel_engine,
                                           isatty(STDERR_FILENO) != 0);
  // The last check of standard output: what is still buffered, then the
  // close, which may report a write the system deferred.
  out.flush();
  std::string failure;
  if (!out) {
    failure = vk::batch::write_failure(out);
  } else if (::close(STDOUT_FILENO) != 0 && errno != EINTR) {
    failure = std::strerror(errno);
  }
  if (!failure.empty() && status != 1) {
    std::cerr << "voskel-batch: cannot write to standard output: " << failure << "\n";
    return 1;
  }
  return status;
}
