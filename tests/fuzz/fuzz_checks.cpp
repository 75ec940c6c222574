/*
 * Runs the whole program in-process on string streams and judges what it leaves: the exit status,
 * the last console line, any stray nan or inf, and the hard-copy file. The session and library
 * checks both delete the old VOSKEL.OUT before they execute, because a folder serves many inputs
 * and records left in it would be counted against the wrong session. A session reaches the
 * hard-copy check only when its console text shows no fault. The library check plays a fixed set
 * of answers and judges only the status and the console text.
 */
#include "fuzz/fuzz_checks.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <vector>

#include "driver/voskel.h"

namespace vkt {

namespace {

struct Execution {
  int status;
  std::string out;
};

Execution execute(const ScratchDir& dir, std::string_view input) {
  std::istringstream in{std::string(input)};
  std::ostringstream out;
  Execution e;
  e.status = vk::voskel(in, out, dir.path());
  e.out = out.str();
  return e;
}

// Trailing line ends are skipped first, so "a\nb\n\n" gives "b".
std::string last_line(const std::string& out) {
  std::size_t end = out.size();
  while (end > 0 && out[end - 1] == '\n') --end;
  std::size_t start = out.rfind('\n', end == 0 ? 0 : end - 1);
  start = start == std::string::npos ? 0 : start + 1;
  return out.substr(start, end - start);
}

std::string lower_case(std::string_view text) {
  std::string lower(text);
  // std::tolower is defined only for unsigned char values and EOF, so a negative char has to be
  // cast first.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The compound names the input may have typed (the first 12 characters of a
// line, blanks trimmed): the program shows them back, so a name such as
// "CH4inf" is the user's text, not a number gone wrong.
std::vector<std::string> typed_names(std::string_view input) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < input.size()) {
    std::size_t end = input.find('\n', at);
    if (end == std::string_view::npos) end = input.size();
    std::string name(input.substr(at, std::min<std::size_t>(end - at, 12)));
    if (!name.empty() && name.back() == '\r') name.pop_back();
    const std::size_t b = name.find_first_not_of(' ');
    const std::size_t e = name.find_last_not_of(' ');
    if (b != std::string::npos) {
      name = lower_case(name.substr(b, e - b + 1));
      // Only a name that contains one of the two words can excuse a hit, so the others are not
      // kept.
      if (name.find("nan") != std::string::npos || name.find("inf") != std::string::npos)
        names.push_back(name);
    }
    at = end + 1;
  }
  return names;
}

// Whether the text at [at, at + 3) of `lower` lies inside one of the typed names.
bool inside_typed_name(const std::string& lower, std::size_t at, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    // The earliest start from which the name still reaches the word's last character: for a word
    // at 10 and the six letters of "ch4inf", 10 + 3 - 6 = 7. A name longer than at + 3 starts the
    // search at 0, since the unsigned subtraction would wrap.
    const std::size_t from = at + 3 >= name.size() ? at + 3 - name.size() : 0;
    for (std::size_t q = lower.find(name, from); q != std::string::npos && q <= at;
         q = lower.find(name, q + 1)) {
      if (at + 3 <= q + name.size()) return true;
    }
  }
  return false;
}

// "nan" or "inf" standing as a word of its own (not inside "information"),
// other than in a name the user typed.
bool shows_non_finite(const std::string& out, std::string_view input) {
  const std::string lower = lower_case(out);
  const std::vector<std::string> names = typed_names(input);
  for (const char* word : {"nan", "inf"}) {
    for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
      // Only letters join a word, so "-inf" and "1nan" are still caught.
      const bool left = at == 0 || !std::isalpha(static_cast<unsigned char>(lower[at - 1]));
      const bool right = at + 3 >= lower.size() || !std::isalpha(static_cast<unsigned char>(lower[at + 3]));
      if (left && right && !inside_typed_name(lower, at, names)) return true;
    }
  }
  return false;
}

int count(const std::string& text, std::string_view what) {
  int n = 0;
  // Moves on by one character, so overlapping matches count: "aa" is found twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// How every hard-copy record begins: "0", five empty lines, the problem type.
constexpr const char* kRecordHeader = "0\r\n\r\n\r\n\r\n\r\n\r\n INPUT: Problem type is ";

// VOSKEL.OUT must hold exactly the records the console said were written,
// each whole: opened by "0" and five empty lines, every line ended by CR LF.
std::string check_hard_copy(const ScratchDir& dir, const std::string& out) {
  const int reported = count(out, "Data and results are being appended to");
  if (!dir.exists("VOSKEL.OUT")) {
    return reported == 0 ? "" : "records were reported but VOSKEL.OUT is missing";
  }
  const std::string file = dir.read("VOSKEL.OUT");
  const std::string header = kRecordHeader;
  const int records = count(file, header);
  if (records != reported) {
    return "VOSKEL.OUT holds " + std::to_string(records) + " records, the console reported " +
           std::to_string(reported);
  }
  // Equal counts alone would let stray text before the first record pass.
  if (records > 0 && file.rfind(header, 0) != 0) return "VOSKEL.OUT does not begin with a record";
  if (!file.empty() && (file.size() < 2 || file.compare(file.size() - 2, 2, "\r\n") != 0)) {
    return "VOSKEL.OUT ends inside a line";
  }
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\n' && (i == 0 || file[i - 1] != '\r')) return "VOSKEL.OUT has a line not ended by CR LF";
  }
  return "";
}

void clear_hard_copy(const ScratchDir& dir) {
  std::error_code ec;
  // With an error code remove_all does not throw on a file-system error, and a missing path is not
  // an error.
  std::filesystem::remove_all(dir / "VOSKEL.OUT", ec);
  std::filesystem::remove_all(dir / "VOSKEL.OUT.new", ec);
}

}  // namespace

std::string check_console_session(const ScratchDir& dir, std::string_view text) {
  return run_checked_session(dir, text).fault;
}

CheckedSession run_checked_session(const ScratchDir& dir, std::string_view text) {
  clear_hard_copy(dir);
  Execution e = execute(dir, text);
  CheckedSession r;
  r.status = e.status;
  r.out = std::move(e.out);
  r.hard_copy = dir.exists("VOSKEL.OUT");
  if (r.hard_copy) r.file = dir.read("VOSKEL.OUT");
  // Read from r.out, because e.out has been moved from.
  const std::string last = last_line(r.out);
  if (shows_non_finite(r.out, text)) {
    r.fault = "the output shows nan or inf";
  } else if (r.status == 0) {
    if (last != "Stop - Program terminated.") r.fault = "exit 0 without the stop line; last line: " + last;
  } else if (last.rfind("voskel: ", 0) != 0) {
    r.fault = "non-zero exit without the program's own message; last line: " + last;
  }
  // Runs for a non-zero exit too, and never replaces a fault already found.
  if (r.fault.empty()) r.fault = check_hard_copy(dir, r.out);
  return r;
}

std::vector<std::string> hard_copy_records(const std::string& file) {
  std::vector<std::string> records;
  std::size_t at = file.find(kRecordHeader);
  while (at != std::string::npos) {
    // A record runs up to the next header, the last one to the end of the file; a file without a
    // header gives an empty list.
    const std::size_t next = file.find(kRecordHeader, at + 1);
    records.push_back(file.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return records;
}

std::string check_library_file(const ScratchDir& dir, std::string_view library) {
  clear_hard_copy(dir);
  dir.write("VOSKEL.DAT", std::string(library));
  // Two empty lines pass the start-up pauses, 0 runs the default problem, an empty line passes the
  // pause before the species table, then N refuses the hard copy, N another run, and Y confirms
  // the stop.
  Execution e = execute(dir, "\n\n0\n\nN\nN\nY\n");
  const std::string last = last_line(e.out);
  if (e.status == 0) {
    if (last != "Stop - Program terminated.") return "exit 0 without the stop line; last line: " + last;
    return "";
  }
  if (last.rfind("voskel: ", 0) != 0 || last.find("VOSKEL.DAT") == std::string::npos) {
    return "a rejected library without a message naming VOSKEL.DAT; last line: " + last;
  }
  // This question follows a run, so seeing it means the program went on to calculate despite its
  // message.
  if (e.out.find("Do you want another run?") != std::string::npos) return "a rejected library was used";
  return "";
}

}  // namespace vkt
