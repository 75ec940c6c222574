// Whole-program sessions: the real program, driven through its console by a
// scripted input, in a scratch directory.
#pragma once

#include <string>
#include <vector>

#include "support/scratch.h"

namespace vkt {

struct SessionResult {
  std::string out;  // everything the console printed
  int status = -1;  // the exit status
  // The printed text split into lines (line ends removed).
  std::vector<std::string> lines() const;
};

// Runs one execution in `dir` with these input lines (each gets a line end).
SessionResult run_session(const ScratchDir& dir, const std::vector<std::string>& input);
// The same with the raw input text.
SessionResult run_session_text(const ScratchDir& dir, const std::string& input);

// The two start-up pauses answered: what a session needs before the data menu.
inline const std::vector<std::string> kStartup = {"", ""};

// Index of the first line at or after `from` equal to `line`; -1 when absent.
int find_line(const std::vector<std::string>& lines, const std::string& line, int from = 0);
// Number of lines equal to `line`.
int count_lines(const std::vector<std::string>& lines, const std::string& line);

}  // namespace vkt
