#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "driver/voskel.h"

namespace {

// Standard input and output are the same terminal: the terminal echoes each
// typed line end where the output goes.
bool same_terminal() {
  struct stat in, out;
  return ::isatty(0) && ::isatty(1) && ::fstat(0, &in) == 0 && ::fstat(1, &out) == 0 && in.st_rdev == out.st_rdev &&
         in.st_ino == out.st_ino && in.st_dev == out.st_dev;
}

}  // namespace

int main() {
  // A write beyond the file-size limit fails (EFBIG) instead of ending the
  // program, so the hard copy takes the record back and the program goes on.
  ::signal(SIGXFSZ, SIG_IGN);
  std::ios::sync_with_stdio(false);
  return vk::voskel(std::cin, std::cout, ".", same_terminal());
}
