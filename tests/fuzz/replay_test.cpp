// Replays the saved fuzzing corpus (and the faults it once found) through the
// same checks as the fuzzers, so every input that ever mattered stays tested.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/fuzz_checks.h"
#include "fuzz/corpus_files.h"
#include "support/faulty_fs.h"

namespace {

namespace fs = std::filesystem;

using vkt::corpus;
using vkt::slurp;

TEST(FuzzCorpus, ConsoleSessionsReachTheStop) {
  vkt::ScratchDir dir;
  dir.copy_library();
  auto files = corpus("console");
  EXPECT_FALSE(files.empty());
  for (const fs::path& f : files) {
    EXPECT_EQ(vkt::check_console_session(dir, slurp(f)), "") << f.filename();
  }
}

TEST(FuzzCorpus, LibraryFilesAreReadOrRefused) {
  vkt::ScratchDir dir;
  auto files = corpus("library");
  EXPECT_FALSE(files.empty());
  for (const fs::path& f : files) {
    EXPECT_EQ(vkt::check_library_file(dir, slurp(f)), "") << f.filename();
  }
}

// Each saved input read as the hard-copy harness reads it.
TEST(FuzzCorpus, HardCopySequencesKeepWholeRecords) {
  vkt::ScratchDir dir;
  auto files = corpus("hardcopy");
  EXPECT_FALSE(files.empty());
  for (const fs::path& f : files) {
    const vkt::HardCopyPlan plan = vkt::hard_copy_plan(slurp(f));
    EXPECT_EQ(vkt::check_hard_copy(dir.path(), plan), "") << f.filename();
  }
}

}  // namespace
