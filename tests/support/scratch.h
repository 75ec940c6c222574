// Scratch directories for tests: a fresh folder under the system's temporary
// directory, removed again when the test ends.
#pragma once

#include <filesystem>
#include <string>

namespace vkt {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Write a text file in the folder.
  void write(const std::string& name, const std::string& text) const;
  // Read a file of the folder whole ("" when it is missing).
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Copy the shipped library VOSKEL.DAT into the folder.
  void copy_library() const;

 private:
  std::filesystem::path path_;
};

// The shipped library file's text.
std::string shipped_library();

}  // namespace vkt
