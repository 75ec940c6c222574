// One long execution: the default problem run again and again in one
// execution, answered "0", "", "N", "" each run. Every run must print exactly
// what the run before it printed (same results, same dialogue), and resident
// memory must not grow from run to run.
//
// The input is generated as the program reads it and the output is compared
// run by run and then dropped, so the test itself holds no more memory at the
// last run than at the first.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

#include "driver/voskel.h"
#include "support/scratch.h"

#if defined(__SANITIZE_ADDRESS__)
#define VOSKEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOSKEL_ASAN 1
#endif
#endif

namespace {

constexpr int kRuns = 10000;
#ifdef VOSKEL_ASAN
// AddressSanitizer keeps freed blocks in quarantine, so resident memory grows
// by design there: results are compared but memory is not judged (its leak
// check still runs at the end).
constexpr bool kJudgeMemory = false;
#else
constexpr bool kJudgeMemory = true;
#endif
constexpr int kFirstSample = 1000;
// Allowed growth of resident memory between the two samples.
constexpr long kMarginKiB = 256;

long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The console input, one line at a time: the two start-up pauses, `runs` runs
// of the default problem, then the confirmed stop. `at_run(k)` is called
// just before run k's first answer is handed out.
class RunAnswers : public std::streambuf {
 public:
  RunAnswers(int runs, std::function<void(int)> at_run) : runs_(runs), at_run_(std::move(at_run)) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!next_line()) return traits_type::eof();
    setg(line_, line_, line_ + len_);
    return traits_type::to_int_type(*gptr());
  }

 private:
  bool next_line() {
    // One character and its line end each: kept in a fixed buffer.
    static constexpr char kRun[] = {'0', '\0', 'N', '\0'};
    char answer = '\0';
    if (line_no_ < 2) {
      answer = '\0';
    } else {
      const long i = line_no_ - 2;
      const long run = i / 4 + 1;
      if (run <= runs_) {
        if (i % 4 == 0) at_run_(static_cast<int>(run));
        answer = kRun[i % 4];
        // The last run's "another run?" is answered no, and the stop confirmed.
        if (run == runs_ && i % 4 == 3) answer = 'N';
      } else if (run == runs_ + 1 && i % 4 == 0) {
        at_run_(static_cast<int>(run));
        answer = 'Y';
      } else {
        return false;
      }
    }
    len_ = 0;
    if (answer != '\0') line_[len_++] = answer;
    line_[len_++] = '\n';
    ++line_no_;
    return true;
  }

  int runs_;
  std::function<void(int)> at_run_;
  long line_no_ = 0;
  char line_[2] = {};
  int len_ = 0;
};

// The console output, kept only since the last run began.
class RunText : public std::streambuf {
 public:
  std::string text;

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) text.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text.append(s, static_cast<std::size_t>(n));
    return n;
  }
};

TEST(LongSession, ManyRunsPrintTheSameAndMemoryStaysFlat) {
  vkt::ScratchDir dir;
  dir.copy_library();

  RunText sink;
  std::string reference;  // what run 1 printed, up to run 2's option answer
  int differing = 0, first_differing = 0;
  long rss_first = 0, rss_last = 0;
  std::string tail;
  RunAnswers answers(kRuns, [&](int run) {
    // sink.text now holds what run - 1 printed (its report, the end-of-run
    // dialogue and the next data menu).
    if (run == 2) {
      reference = sink.text;
    } else if (run > 2 && run <= kRuns) {
      if (sink.text != reference) {
        if (differing++ == 0) first_differing = run - 1;
      }
    }
    if (run == kFirstSample) rss_first = resident_kib();
    if (run == kRuns) rss_last = resident_kib();
    if (run == kRuns + 1) tail = sink.text;
    sink.text.clear();
  });

  std::istream in(&answers);
  std::ostream out(&sink);
  const int status = vk::voskel(in, out, dir.path());
  tail += sink.text;

  EXPECT_EQ(status, 0);
  EXPECT_NE(tail.find("Stop - Program terminated."), std::string::npos);
  ASSERT_NE(reference.find("Do you want another run? (Y/N) "), std::string::npos) << reference;
  EXPECT_EQ(differing, 0) << "run " << first_differing << " printed differently from run 1";
  EXPECT_FALSE(dir.exists("VOSKEL.OUT"));

  std::printf("%d runs; resident memory at run %d: %ld KiB, at run %d: %ld KiB\n", kRuns, kFirstSample,
              rss_first, kRuns, rss_last);
  if (kJudgeMemory) {
    EXPECT_LE(rss_last - rss_first, kMarginKiB)
        << "resident memory grew from " << rss_first << " KiB to " << rss_last << " KiB";
  }
}

}  // namespace
