// Opening the library file safely: only a regular file (or a link to one) is
// read, and the open never waits, so a FIFO or a device given that name is
// refused at once. Shared by every program that reads the library.
#pragma once

#include <filesystem>
#include <streambuf>

namespace vk {

// Sequential input from an open file descriptor, closed with the buffer.
class FileInput : public std::streambuf {
 public:
  explicit FileInput(int fd) : fd_(fd) {}
  ~FileInput() override;
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;

 protected:
  int_type underflow() override;

 private:
  int fd_;
  char buf_[4096];
};

// The library file opened for reading, in blocking mode once it is known to
// be a regular file; -1 when it cannot be used.
int open_library(const std::filesystem::path& path);

}  // namespace vk
