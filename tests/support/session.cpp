/*
 * Runs the program inside the test process with string streams as its console, and searches what
 * it printed by whole lines.
 */
#include "support/session.h"

#include <sstream>

#include "driver/voskel.h"

namespace vkt {

std::vector<std::string> SessionResult::lines() const {
  std::vector<std::string> result;
  std::string line;
  // "a\n\nb\n" gives "a", "" and "b": blank lines count, the final line end adds none.
  std::istringstream s(out);
  while (std::getline(s, line)) result.push_back(line);
  return result;
}

SessionResult run_session_text(const ScratchDir& dir, const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  SessionResult r;
  r.status = vk::voskel(in, out, dir.path());
  r.out = out.str();
  return r;
}

SessionResult run_session(const ScratchDir& dir, const std::vector<std::string>& input) {
  std::string text;
  // An empty string becomes a bare line end, which answers a pause.
  for (const std::string& line : input) text += line + "\n";
  return run_session_text(dir, text);
}

int find_line(const std::vector<std::string>& lines, const std::string& line, int from) {
  // To find the next match pass the last index plus one; `from` must not be negative.
  for (int i = from; i < static_cast<int>(lines.size()); ++i) {
    if (lines[static_cast<std::size_t>(i)] == line) return i;
  }
  return -1;
}

int count_lines(const std::vector<std::string>& lines, const std::string& line) {
  int n = 0;
  for (const std::string& l : lines) n += (l == line);
  return n;
}

}  // namespace vkt
