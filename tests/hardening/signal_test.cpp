// The real program stopped by SIGINT, SIGTERM or SIGHUP at random moments of
// a long session that keeps a hard copy of every run: VOSKEL.OUT always holds
// whole records (a record is never cut by the signal), and no staging file is
// left beside it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hardening/program.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using vkt::start;
using vkt::wait_for;

std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(Signals, EveryRecordIsWholeWhereverTheProgramIsStopped) {
  // Runs of the default problem, each with a hard copy: about 0.6 ms each,
  // so the signal meets a run well before the input ends.
  std::string input = "\n\n";
  for (int run = 0; run < 2000; ++run) input += "0\n\nY\n\n";
  input += "N\nY\n";

  // One record, as the program writes it.
  vkt::ScratchDir one;
  one.copy_library();
  ASSERT_EQ(wait_for(start(one.path(), "\n\n0\n\nY\nN\nY\n")), 0);
  const std::string record = one.read("VOSKEL.OUT");
  ASSERT_GT(record.size(), 1000u);

  constexpr int kParallel = 4;
  constexpr int kKills = 600;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::random_device seed_source;
  const unsigned seed = seed_source();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(3000, 40000);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};

  std::vector<std::unique_ptr<vkt::ScratchDir>> dirs;
  for (int i = 0; i < kParallel; ++i) {
    dirs.push_back(std::make_unique<vkt::ScratchDir>());
    dirs.back()->copy_library();
  }
  int kills = 0, stopped = 0, records = 0;
  while (kills < kKills && std::chrono::steady_clock::now() < deadline) {
    pid_t pids[kParallel];
    for (int i = 0; i < kParallel; ++i) pids[i] = start(dirs[static_cast<std::size_t>(i)]->path(), input);
    for (int i = 0; i < kParallel; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random) / kParallel));
      ASSERT_GT(pids[i], 0);
      ::kill(pids[i], signals[random() % 3]);
      ++kills;
    }
    for (int i = 0; i < kParallel; ++i) {
      const int status = wait_for(pids[i]);
      stopped += WIFSIGNALED(status);
      const vkt::ScratchDir& dir = *dirs[static_cast<std::size_t>(i)];
      const std::string file = dir.read("VOSKEL.OUT");
      const std::size_t whole = file.size() / record.size();
      records += static_cast<int>(whole);
      ASSERT_EQ(file.size() % record.size(), 0u)
          << "a record cut at byte " << file.size() << " (seed " << seed << ")";
      for (std::size_t k = 0; k < whole; ++k) {
        ASSERT_EQ(file.compare(k * record.size(), record.size(), record), 0)
            << "record " << k << " (seed " << seed << ")";
      }
      ASSERT_LE(entries(dir.path()), 2u) << "a staging file left behind (seed " << seed << ")";
    }
  }
  // Most executions were stopped by the signal in the middle of the session.
  EXPECT_GT(stopped, kills / 2) << records << " records";
}

}  // namespace
