#include "console/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

namespace vk {

namespace {

// How much of the output the console may hold before handing it on, for an
// output stream: for the program's standard output when that is a pipe or a
// socket, a pipe's worth; else nothing.
//
// What reaches a pipe is read when its reader gets to it, and a write fails
// only once the reader has gone, whose moment the program never knows:
// holding output back only stands for a reader that takes it a little later.
// A file or a device takes each write at once and tells at once when it
// cannot (a full disk, a size limit), so there the output goes on as each
// statement is shown and a failure is met at the same place every time.
std::size_t holding_for(const std::ostream& out) {
  if (out.rdbuf() != std::cout.rdbuf()) return 0;
  struct stat st;
  if (::fstat(STDOUT_FILENO, &st) != 0) return 0;
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ? Console::kPipeHold : 0;
}

}  // namespace

Console::Console(std::istream& in, std::ostream& out, bool echoed_input)
    : in_(in), out_(out), echoed_input_(echoed_input), hold_(holding_for(out)) {}

Console::~Console() { hand_on(); }

void Console::print(std::string_view layout, std::initializer_list<FArg> args) {
  printed_.clear();
  format_into(printed_, layout, args);
  show(printed_);
}

void Console::show(const std::vector<std::string>& records) {
  for (const std::string& rec : records) add(rec);
  emit();
}

namespace {

// One record written at o, after the line ends its control character asks
// for ('+': back to the line's start; '0': a blank line between; '1': a new
// page; anything else: a new line), and with that character dropped: at
// most rec.size() + 1 characters. `open` says whether a line is open before
// it; one is after it. Returns the end of what was written.
char* put_record(char* o, std::string_view rec, bool open) {
  const char cc = rec.empty() ? ' ' : rec[0];
  switch (cc) {
    case '+':
      *o++ = '\r';
      break;
    case '0':
      if (open) *o++ = '\n';
      *o++ = '\n';
      break;
    case '1':
      if (open) *o++ = '\n';
      *o++ = '\f';
      break;
    default:
      if (open) *o++ = '\n';
      break;
  }
  if (rec.size() > 1) {
    std::memcpy(o, rec.data() + 1, rec.size() - 1);
    o += rec.size() - 1;
  }
  return o;
}

}  // namespace

void Console::show(const RecordText& records) {
  // The records written in one pass into room made once.
  const std::string_view text = records.all();
  const std::size_t at = shown_.size();
  shown_.resize(at + text.size() + records.size());
  char* const start = shown_.data();
  char* o = start + at;
  std::size_t from = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::size_t to = records.end(i);
    o = put_record(o, text.substr(from, to - from), line_open_);
    line_open_ = true;
    from = to;
  }
  shown_.resize(static_cast<std::size_t>(o - start));
  emit();
}

void Console::add(std::string_view rec) {
  const std::size_t at = shown_.size();
  shown_.resize(at + rec.size() + 1);
  char* const start = shown_.data();
  shown_.resize(static_cast<std::size_t>(put_record(start + at, rec, line_open_) - start));
  line_open_ = true;
}

void Console::emit() {
  if (shown_.size() < hold_) return;
  hand_on();
}

void Console::hand_on() {
  // As a formatted write would: nothing goes to a stream already failed, and
  // a write the stream does not take whole marks it bad.
  if (!shown_.empty() && out_) {
    const auto n = static_cast<std::streamsize>(shown_.size());
    std::streambuf* const buf = out_.rdbuf();
    if (buf == nullptr || buf->sputn(shown_.data(), n) != n)
      out_.setstate(std::ios::badbit);
    else if (out_.flags() & std::ios::unitbuf)
      out_.flush();
  }
  shown_.clear();
}

void Console::flush() {
  hand_on();
  out_.flush();
  if (!out_) throw OutputFailed();
}

std::string Console::read_line() {
  // Whoever answers must see the question first: the output goes out
  // before a read that would wait for input. An answer already waiting
  // (typed or piped ahead) is taken without it.
  std::streambuf* const waiting = in_.rdbuf();
  if (waiting == nullptr || waiting->in_avail() <= 0) flush();
  if (!out_) throw OutputFailed();
  if (ended_) throw InputEnded();
  std::string line;
  std::streambuf* buf = in_.rdbuf();
  std::size_t length = 0;
  bool ended_by_newline = false;
  for (;;) {
    const int c = buf == nullptr ? std::char_traits<char>::eof() : buf->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in_.setstate(std::ios::eofbit);
      break;
    }
    ++length;
    if (c == '\n') {
      ended_by_newline = true;
      break;
    }
    if (length > kAnswerLimit) {
      ended_ = true;
      overlong_ = true;
      throw InputEnded();
    }
    if (line.size() < kAnswerKeep) line.push_back(static_cast<char>(c));
  }
  // A last line without its line end is still a line; only a read that finds
  // nothing at all means the input has ended.
  if (length == 0) {
    ended_ = true;
    throw InputEnded();
  }
  const bool whole = line.size() == length - (ended_by_newline ? 1 : 0);
  if (whole && !line.empty() && line.back() == '\r') line.pop_back();
  if (ended_by_newline && echoed_input_) line_open_ = false;
  return line;
}

std::optional<std::int32_t> Console::read_int(int w) {
  std::optional<std::int64_t> v = read_int_field(read_line(), w);
  if (!v || *v > INT32_MAX || *v < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

std::optional<float> Console::read_real(int w, int d) { return read_real_field(read_line(), w, d); }

std::string Console::read_text(int w) { return read_text_field(read_line(), w); }

void Console::pause() { (void)read_line(); }

void Console::finish() {
  if (line_open_) shown_ += '\n';
  emit();
  line_open_ = false;
  flush();
}

}  // namespace vk
