// The console: one object over an input and an output stream.
//
// Output goes through the layout notation (format.h): every record begins with
// its control character, which the console interprets and does not show:
//   ' ' new line, '0' one empty line first, '1' new page (form feed),
//   '+' back to the start of the current line; any other character acts as ' '.
// A line is ended only when the next one starts, so the cursor rests after a
// prompt's text; finish() ends the last line at the stop. All output is flushed
// before every read that would wait for input, so that whoever answers always
// sees the question; an answer already waiting is read without a flush.
//
// Input is one typed line per answer (a trailing CR is dropped). Only the
// first kAnswerKeep characters of a line are kept, the rest is read past; a
// line longer than kAnswerLimit is no typed answer and counts as the end of
// the input (overlong() tells the driver, which says so). At end of input every read throws InputEnded: the driver turns
// that into the orderly stop, so no dialogue can ask again for ever.
//
// When the input's line ends are echoed on the output (a person typing at the
// terminal the output goes to), the typed Enter has already ended the
// prompt's line, so the console does not end it again.
//
// Output that cannot be written (a full disk, a closed or unwritable output)
// throws OutputFailed when the console flushes: before a read that would
// wait, and at the stop.
//
// Each statement goes to the output stream as it is shown, except where the
// program's standard output is a pipe: there the console holds up to
// kPipeHold characters and hands them on in one piece, at the latest at the
// flush before a read that would wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/format.h"

namespace vk {

struct InputEnded : std::exception {
  const char* what() const noexcept override { return "end of console input"; }
};

struct OutputFailed : std::exception {
  const char* what() const noexcept override { return "the console output cannot be written"; }
};

// A yes answer: its first character Y or y.
inline bool is_yes(std::string_view answer) {
  return !answer.empty() && (answer[0] == 'Y' || answer[0] == 'y');
}

class Console {
 public:
  // Characters of an input line kept (more than any field reads), and the
  // longest line taken as an answer.
  static constexpr std::size_t kAnswerKeep = 256;
  static constexpr std::size_t kAnswerLimit = std::size_t{1} << 20;
  // Output held back at most, when the program's output is a pipe.
  static constexpr std::size_t kPipeHold = std::size_t{1} << 15;

  Console(std::istream& in, std::ostream& out, bool echoed_input = false);
  // Output still held is handed on (a console that ends without finish()).
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Format one output statement and show its records.
  void print(std::string_view layout, std::initializer_list<FArg> args = {});
  // Show records that are already formatted (first character = control character).
  void show(const std::vector<std::string>& records);
  void show(const RecordText& records);

  // One whole line of input, without its line end. Throws InputEnded.
  std::string read_line();
  // Iw: the first w characters as an integer; nullopt on a read error.
  std::optional<std::int32_t> read_int(int w);
  // Fw.d: the first w characters as a real; nullopt on a read error.
  std::optional<float> read_real(int w = 15, int d = 0);
  // Aw: the first w characters, padded with blanks. Cannot fail but at end of input.
  std::string read_text(int w);
  // Console pause: read one line and ignore it.
  void pause();
  // End the line that is still open (at the stop).
  void finish();
  // Whether the input ended at a line longer than kAnswerLimit.
  bool overlong() const { return overlong_; }

 private:
  void flush();
  // One record: its control character acted on, its text added to shown_.
  void add(std::string_view record);
  // A statement shown: shown_ handed to the output stream, unless it may
  // still be held (see hold_).
  void emit();
  // shown_ handed to the output stream at once.
  void hand_on();
  std::istream& in_;
  std::ostream& out_;
  bool echoed_input_;
  bool line_open_ = false;
  bool ended_ = false;
  bool overlong_ = false;
  RecordText printed_;  // the records of the statement being printed
  std::string shown_;   // the characters shown and not yet handed on
  // Characters shown_ may hold before they are handed on: 0 (every statement
  // goes out as it is shown) but for a pipe, whose reader is told only at
  // the flush before a read that waits (and at the stop).
  std::size_t hold_;
};

}  // namespace vk
