// The properties every execution must have, whatever its input: used by the
// libFuzzer harnesses and by the replay of their saved corpus.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/scratch.h"

namespace vkt {

// One checked execution: what the properties below found ("" when all hold),
// and what the execution left for further checks.
struct CheckedSession {
  std::string fault;
  int status = -1;
  std::string out;         // everything the console printed
  bool hard_copy = false;  // VOSKEL.OUT is there
  std::string file;        // its content
};

// Runs the whole program in `dir` (which holds the shipped library) with the
// console input `text`. Returns "" when the execution reached its stop, printed
// no nan or inf, and left VOSKEL.OUT absent or holding whole records only;
// otherwise what went wrong.
std::string check_console_session(const ScratchDir& dir, std::string_view text);
CheckedSession run_checked_session(const ScratchDir& dir, std::string_view text);

// The records of a hard-copy file, each with its lines and CR LF ends.
std::vector<std::string> hard_copy_records(const std::string& file);

// Runs the program on a library file of content `library`, answering the
// start-up screens and running the default problem once. Returns "" when the
// program either read the file or ended with its own message naming VOSKEL.DAT
// and a non-zero status.
std::string check_library_file(const ScratchDir& dir, std::string_view library);

}  // namespace vkt
