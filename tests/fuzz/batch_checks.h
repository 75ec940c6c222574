// The properties voskel-batch's readers must have, whatever their input: its
// command line, its value lists and its case files. Used by the libFuzzer
// harnesses and by the replay of their saved corpus.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/scratch.h"

namespace vkt {

// The command line as the options fuzzer writes it: one argument per line
// (a CR before the line end is kept as part of the argument).
std::vector<std::string> batch_arguments(std::string_view input);

// Parses the arguments of `input` (after the program name). Returns "" when
// the parser gave exactly one of: options whose every list holds finite
// values, a text to print with status 0, or a one-line error with status 2;
// otherwise what went wrong. An argument that names a case file is dropped
// (case files have a fuzzer of their own; a path such as /dev/stdin would
// block).
std::string check_batch_options(std::string_view input);

// Parses `input` as a value list. Returns "" when the list was refused or
// gave between 1 and kMaxListValues finite values, a single number giving
// itself; otherwise what went wrong.
std::string check_batch_list(std::string_view input);

// Writes `input` as a case file into `dir` and parses `--case FILE`; the same
// properties as check_batch_options.
std::string check_batch_case(const ScratchDir& dir, std::string_view input);

}  // namespace vkt
