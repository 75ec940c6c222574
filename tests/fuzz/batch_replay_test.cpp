// Replays the saved corpus of voskel-batch's fuzzers (its options, its value
// lists, its case files) through the same checks as the fuzzers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/batch_checks.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<fs::path> corpus(const char* which) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(fs::path(VOSKEL_FUZZ_CORPUS) / which)) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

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
