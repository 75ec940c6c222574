// The saved fuzzing corpus as the replay tests read it: the files of one
// target's folder in name order, and a file's bytes.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vkt {

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The corpus of one fuzz target (VOSKEL_FUZZ_CORPUS/which), sorted; empty
// when the folder is missing.
inline std::vector<std::filesystem::path> corpus(const char* which) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  const fs::path dir = fs::path(VOSKEL_FUZZ_CORPUS) / which;
  if (fs::is_directory(dir)) {
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace vkt
