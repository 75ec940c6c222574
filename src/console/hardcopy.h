// The hard-copy file.
//
// Records are lists of lines written as they stand (control character
// included), each line ended by CR LF. The file is not touched until the first
// record of an execution: that record replaces whatever an earlier execution
// left (written beside the file and renamed over it, so the old content is
// only lost once the new record is safe); each later record is appended and
// flushed. A record that cannot be written whole is taken back, so the file
// never holds part of a record. An execution that writes nothing leaves the
// file exactly as it found it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vk {

class HardCopyFile {
 public:
  explicit HardCopyFile(std::filesystem::path path);

  // Whether a record could be written (the file, or its folder when the file
  // is missing). Changes nothing.
  bool writable() const;
  // Write one record; false when it could not be written whole.
  bool append(const std::vector<std::string>& lines);
  int records() const { return records_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  bool replace_in_place(const std::string& text);
  std::filesystem::path path_;
  int records_ = 0;
  std::uintmax_t size_ = 0;  // bytes of whole records written in this execution
};

}  // namespace vk
