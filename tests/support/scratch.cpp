/*
 * Gives each test a folder of its own, filled and read back in binary so that line ends stay as
 * they are.
 */
#include "support/scratch.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vkt {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  // The process id separates test programs running at once, the counter the folders within one.
  path_ = fs::temp_directory_path() /
          ("voskel-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // An ended process with the same id may have left its folder.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error code form keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& text) const {
  std::ofstream f(path_ / name, std::ios::binary);
  f << text;
  if (!f) throw std::runtime_error("cannot write " + (path_ / name).string());
}

std::string ScratchDir::read(const std::string& name) const {
  std::ifstream f(path_ / name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool ScratchDir::exists(const std::string& name) const { return fs::exists(path_ / name); }

std::string shipped_library() {
  std::ifstream f(VOSKEL_LIBRARY_FILE, std::ios::binary);
  // The macro must be a string literal, as it is joined to the message.
  if (!f) throw std::runtime_error("cannot read the shipped library " VOSKEL_LIBRARY_FILE);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void ScratchDir::copy_library() const { write("VOSKEL.DAT", shipped_library()); }

}  // namespace vkt
