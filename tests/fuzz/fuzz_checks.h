// The properties every execution must have, whatever its input: used by the
// libFuzzer harnesses and by the replay of their saved corpus.
#pragma once

#include <string>
#include <string_view>

#include "support/scratch.h"

namespace vkt {

// Runs the whole program in `dir` (which holds the shipped library) with the
// console input `text`. Returns "" when the execution reached its stop, printed
// no nan or inf, and left VOSKEL.OUT absent or holding whole records only;
// otherwise what went wrong.
std::string check_console_session(const ScratchDir& dir, std::string_view text);

// Runs the program on a library file of content `library`, answering the
// start-up screens and running the default problem once. Returns "" when the
// program either read the file or ended with its own message naming VOSKEL.DAT
// and a non-zero status.
std::string check_library_file(const ScratchDir& dir, std::string_view library);

}  // namespace vkt
