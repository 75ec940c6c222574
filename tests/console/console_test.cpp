// The console: control characters, open lines, flushing before reads, input
// lines and the end of input.
#include <gtest/gtest.h>

#include <istream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "console/console.h"

namespace {

// An output that shows only what has been flushed, like a pipe read by
// whoever answers the prompts.
class PipeOut : public std::streambuf {
 public:
  std::string seen;  // flushed so far
 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) pending_ += static_cast<char>(c);
    return traits_type::not_eof(c);
  }
  int sync() override {
    seen += pending_;
    pending_.clear();
    return 0;
  }

 private:
  std::string pending_;
};

// An input that hands out its text only when asked, noting what the output
// had shown at that moment.
class ScriptIn : public std::streambuf {
 public:
  ScriptIn(std::string text, const PipeOut& out) : text_(std::move(text)), out_(out) {}
  std::vector<std::string> shown_at_read;

 protected:
  int_type underflow() override {
    if (pos_ >= text_.size()) return traits_type::eof();
    shown_at_read.push_back(out_.seen);
    // One line at a time, as typed.
    std::size_t end = text_.find('\n', pos_);
    end = end == std::string::npos ? text_.size() : end + 1;
    line_ = text_.substr(pos_, end - pos_);
    pos_ = end;
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(line_[0]);
  }

 private:
  std::string text_;
  std::size_t pos_ = 0;
  std::string line_;
  const PipeOut& out_;
};

TEST(Console, ControlCharactersAndOpenLines) {
  const std::vector<std::string> records = {
      " first", "0after an empty line", "1new page", "+over", "-rule", "xplain", "", " last"};
  // Shown as separate texts and as one formatted statement's records alike.
  for (const bool formatted : {false, true}) {
    std::istringstream in;
    std::ostringstream out;
    vk::Console con(in, out);
    if (formatted) {
      vk::RecordText text;
      for (const std::string& r : records) text.push_back(r);
      con.show(text);
    } else {
      con.show(records);
    }
    // The last line stays open until something ends it.
    EXPECT_EQ(out.str(), "first\n\nafter an empty line\n\fnew page\rover\nrule\nplain\n\nlast") << formatted;
    con.finish();
    EXPECT_EQ(out.str().back(), '\n');
    con.finish();  // nothing more to end
    EXPECT_EQ(out.str(), "first\n\nafter an empty line\n\fnew page\rover\nrule\nplain\n\nlast\n")
        << formatted;
  }
}

TEST(Console, FirstLineNeedsNoLineEndBeforeIt) {
  for (const char* cc : {" ", "0", "1", "+"}) {
    std::istringstream in;
    std::ostringstream out;
    vk::Console con(in, out);
    con.print(std::string("\"") + cc + "x\"");
    const std::string want = std::string(cc) == " "   ? "x"
                             : std::string(cc) == "0" ? "\nx"
                             : std::string(cc) == "1" ? "\fx"
                                                      : "\rx";
    EXPECT_EQ(out.str(), want) << "control character [" << cc << "]";
  }
}

TEST(Console, PromptIsShownOnItsLineBeforeEachRead) {
  PipeOut pipe;
  std::ostream out(&pipe);
  ScriptIn script("3\r\n  298.15 \nCH4\ny\nignored\nlast", pipe);
  std::istream in(&script);
  vk::Console con(in, out);

  con.print(R"L(" Menu" / " Option:")L");
  EXPECT_EQ(con.read_int(1), 3);  // the CR of a CR LF line end is not part of the answer
  con.print(R"L(" Temperature:")L");
  EXPECT_EQ(con.read_real(), 298.15f);
  con.print(R"L(" Name:")L");
  EXPECT_EQ(con.read_text(12), "CH4         ");
  con.print(R"L(" Sure?")L");
  EXPECT_EQ(con.read_text(1), "y");
  con.print(R"L(" Press <RETURN> to continue")L");
  con.pause();
  EXPECT_EQ(con.read_line(), "last");  // a last line without its line end still counts
  EXPECT_THROW(con.read_line(), vk::InputEnded);
  EXPECT_THROW(con.read_int(1), vk::InputEnded);
  EXPECT_THROW(con.pause(), vk::InputEnded);

  ASSERT_GE(script.shown_at_read.size(), 5u);
  // Each prompt had reached the reader, without a line end after it.
  EXPECT_EQ(script.shown_at_read[0], "Menu\nOption:");
  EXPECT_EQ(script.shown_at_read[1], "Menu\nOption:\nTemperature:");
  EXPECT_EQ(script.shown_at_read[4], "Menu\nOption:\nTemperature:\nName:\nSure?\nPress <RETURN> to continue");
}

TEST(Console, ReadErrorsAndLargeIntegers) {
  std::istringstream in("x\n5000000000\n12abc\n1.5.1\n");
  std::ostringstream out;
  vk::Console con(in, out);
  EXPECT_EQ(con.read_int(1), std::nullopt);
  EXPECT_EQ(con.read_int(15), std::nullopt);  // beyond a 32-bit integer
  EXPECT_EQ(con.read_int(2), 12);
  EXPECT_EQ(con.read_real(), std::nullopt);
  EXPECT_THROW(con.read_real(), vk::InputEnded);
}

TEST(Console, EmptyInputEndsAtOnce) {
  std::istringstream in("");
  std::ostringstream out;
  vk::Console con(in, out);
  EXPECT_THROW(con.pause(), vk::InputEnded);
}

TEST(Console, LongLinesAreWhole) {
  const std::string longline(100000, 'a');
  std::istringstream in(longline + "\n7\n");
  std::ostringstream out;
  vk::Console con(in, out);
  EXPECT_EQ(con.read_text(1), "a");
  EXPECT_EQ(con.read_int(1), 7);  // the long line was one answer
}

// An input that never ends and holds no line end, like /dev/zero.
class EndlessIn : public std::streambuf {
 public:
  std::size_t handed_out = 0;

 protected:
  int_type underflow() override {
    handed_out += sizeof buf_;
    setg(buf_, buf_, buf_ + sizeof buf_);
    return traits_type::to_int_type(buf_[0]);
  }

 private:
  char buf_[4096] = {};
};

// An answer is at most a mebibyte: a longer line is no typed answer but the
// end of the input, and nothing more is read after it.
TEST(Console, LineLongerThanAnyAnswerEndsTheInput) {
  {
    std::istringstream in("7" + std::string(vk::Console::kAnswerLimit - 1, ' ') + "\n" +
                          std::string(vk::Console::kAnswerLimit + 1, '8') + "\n9\n");
    std::ostringstream out;
    vk::Console con(in, out);
    EXPECT_EQ(con.read_int(1), 7);  // a mebibyte is still an answer
    EXPECT_THROW(con.read_int(1), vk::InputEnded);
    EXPECT_THROW(con.read_int(1), vk::InputEnded);  // the 9 after it is never read
  }
  EndlessIn endless;
  std::istream in(&endless);
  std::ostringstream out;
  vk::Console con(in, out);
  EXPECT_THROW(con.pause(), vk::InputEnded);
  EXPECT_THROW(con.pause(), vk::InputEnded);
  EXPECT_LE(endless.handed_out, vk::Console::kAnswerLimit + 8192);
}

// Typed at a terminal, the Enter that ends an answer is echoed: the line after
// the prompt is already begun, so the console does not end it once more. The
// output otherwise is the same, byte for byte.
TEST(Console, EchoedLineEndsAreNotRepeated) {
  struct Case {
    bool echoed;
    const char* input;
    const char* shown;
  };
  for (const Case& c :
       {Case{false, "1\n2\n", "Option? \nValue? \n\nDone\n"}, Case{true, "1\n2\n", "Option? Value? \nDone\n"},
        // A last answer without its line end leaves the line open.
        Case{true, "1\n2", "Option? Value? \n\nDone\n"}}) {
    std::istringstream in(c.input);
    std::ostringstream out;
    vk::Console con(in, out, c.echoed);
    con.print(R"L(" Option? ")L");
    EXPECT_EQ(con.read_int(1), 1);
    con.print(R"L(" Value? ")L");
    EXPECT_EQ(con.read_int(1), 2);
    con.print(R"L("0Done")L");
    con.finish();
    EXPECT_EQ(out.str(), c.shown) << c.echoed << " " << c.input;
  }
}

// An output that takes nothing (a full disk, a closed descriptor).
class FullOut : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(Console, OutputThatCannotBeWrittenIsAnError) {
  std::istringstream in("1\n");
  FullOut full;
  std::ostream out(&full);
  vk::Console con(in, out);
  con.print(R"L(" Option? ")L");
  EXPECT_THROW(con.read_int(1), vk::OutputFailed);
  EXPECT_THROW(con.finish(), vk::OutputFailed);
}

}  // namespace
