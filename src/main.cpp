#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/voskel.h"
#include "library/locate.h"

namespace {

// Standard input and output are the same terminal: the terminal echoes each
// typed line end where the output goes.
bool same_terminal() {
  struct stat in, out;
  return ::isatty(0) && ::isatty(1) && ::fstat(0, &in) == 0 && ::fstat(1, &out) == 0 &&
         in.st_rdev == out.st_rdev && in.st_ino == out.st_ino && in.st_dev == out.st_dev;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  vk::remember_program_path(argc > 0 ? argv[0] : nullptr);
  const std::filesystem::path bin_dir = vk::executable_dir();
  if (const auto status = vk::command_line(args, std::cout, std::cerr, ".", bin_dir)) {
    std::cout.flush();
    return std::cout ? *status : 1;
  }
  // A write beyond the file-size limit fails (EFBIG) instead of ending the
  // program, so the hard copy takes the record back and the program goes on.
  ::signal(SIGXFSZ, SIG_IGN);
  std::ios::sync_with_stdio(false);
  // The console flushes before a read that would wait; a read needs no flush of its own.
  std::cin.tie(nullptr);
  return vk::voskel(std::cin, std::cout, ".", same_terminal(), bin_dir);
}
