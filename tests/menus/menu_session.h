// Helpers for the data-menu sessions: run the program on the shipped library
// with the start-up pauses answered, and pick the status display apart.
#pragma once

#include <string>
#include <vector>

#include "support/session.h"

namespace vkt {

// The unit texts as the status lines show them.
inline const std::string kKelvin = " Kelvin     ";
inline const std::string kCelsius = " Celsius    ";
inline const std::string kAtm = " atmospheres    ";
inline const std::string kEquiv = " fuel/air equivalence ratio ";

inline const std::string kHeading = " *** CURRENT DATA STATUS ***";

// The printed lines of one execution whose menu answers are `answers`.
inline std::vector<std::string> menu_session(const std::vector<std::string>& answers) {
  ScratchDir dir;
  dir.copy_library();
  std::vector<std::string> input = kStartup;
  input.insert(input.end(), answers.begin(), answers.end());
  return run_session(dir, input).lines();
}

// A problem-type text in its 40-character field.
inline std::string type40(std::string text) {
  text.resize(40, ' ');
  return text;
}

// Index of the last status heading; -1 when there is none.
inline int last_heading(const std::vector<std::string>& lines) {
  for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i) {
    if (lines[static_cast<std::size_t>(i)] == kHeading) return i;
  }
  return -1;
}

// The last status display: the problem-type line, the empty line, then the
// value lines up to and including the ratio line.
inline std::vector<std::string> last_status(const std::vector<std::string>& lines) {
  int h = last_heading(lines);
  std::vector<std::string> out;
  if (h < 0 || h + 2 >= static_cast<int>(lines.size())) return out;
  for (std::size_t i = static_cast<std::size_t>(h + 2); i < lines.size(); ++i) {
    out.push_back(lines[i]);
    if (lines[i].rfind("A-F Ratio =", 0) == 0) break;
  }
  return out;
}

inline bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return find_line(lines, line) >= 0;
}

// Number of places where `block` stands as consecutive lines.
inline int count_block(const std::vector<std::string>& lines, const std::vector<std::string>& block) {
  int n = 0;
  for (std::size_t i = 0; i + block.size() <= lines.size(); ++i) {
    bool all = true;
    for (std::size_t k = 0; k < block.size() && all; ++k) all = lines[i + k] == block[k];
    n += all;
  }
  return n;
}

// Number of status displays that a call of the menu opens with its six empty
// lines (seven with the heading's own empty line).
inline int call_openings(const std::vector<std::string>& lines) {
  return count_block(lines, {"", "", "", "", "", "", "", kHeading});
}

}  // namespace vkt
