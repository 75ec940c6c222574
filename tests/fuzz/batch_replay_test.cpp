// Replays the saved corpus of voskel-batch's fuzzers (its options, its value
// lists, its case files) through the same checks as the fuzzers.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/batch_checks.h"
#include "fuzz/corpus_files.h"

namespace {

namespace fs = std::filesystem;

using vkt::corpus;
using vkt::slurp;

TEST(BatchFuzzCorpus, OptionsGiveOptionsATextOrOneError) {
  auto files = corpus("batch_options");
  EXPECT_FALSE(files.empty());
  for (const fs::path& f : files) EXPECT_EQ(vkt::check_batch_options(slurp(f)), "") << f.filename();
}

TEST(BatchFuzzCorpus, ListsGiveFiniteValuesOrAreRefused) {
  auto files = corpus("batch_list");
  EXPECT_FALSE(files.empty());
  for (const fs::path& f : files) EXPECT_EQ(vkt::check_batch_list(slurp(f)), "") << f.filename();
}

TEST(BatchFuzzCorpus, CaseFilesGiveOptionsOrOneError) {
  vkt::ScratchDir dir;
  auto files = corpus("batch_case");
  EXPECT_FALSE(files.empty());
  for (const fs::path& f : files) EXPECT_EQ(vkt::check_batch_case(dir, slurp(f)), "") << f.filename();
}

}  // namespace
