// The hard-copy file.
//
// Records are lists of lines written as they stand (control character
// included), each line ended by CR LF. The file is not touched until the first
// record of an execution: that record replaces whatever an earlier execution
// left (written to a fresh, exclusively created file beside it and renamed
// over it, so the old content is only lost once the new record is safe); each
// later record is appended. Every record is synced to the disk before it
// counts as written. A record that cannot be written whole is taken back, so
// the file never holds part of a record. An execution that writes nothing
// leaves the file exactly as it found it.
//
// The file belongs to one execution at a time: the first record attempt takes
// an exclusive advisory lock on the file's folder and keeps it for the life of
// this object; while another execution holds it, nothing is written.
//
// A link at the file's name is followed only when it belongs to the user
// running the program or to root, so that nobody else can point the records at
// one of the user's files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vk {

enum class CopyResult {
  Written,      // the record is on the disk
  Failed,       // nothing of the record is kept
  InUse,        // another execution holds the folder's hard-copy file
  ForeignLink,  // the name is a link owned by another user: not followed
};

class HardCopyFile {
 public:
  // stage_beside = false writes the first record over the old content in
  // place, as when the folder takes no new file (a privileged user ignores the
  // folder's permissions, so tests reach that path this way).
  explicit HardCopyFile(std::filesystem::path path, bool stage_beside = true);
  ~HardCopyFile();
  HardCopyFile(const HardCopyFile&) = delete;
  HardCopyFile& operator=(const HardCopyFile&) = delete;

  // Whether a record could be written (the file, or its folder when the file
  // is missing). Changes nothing.
  bool writable() const;
  // Write one record whole, or nothing of it.
  CopyResult write(const std::vector<std::string>& lines);
  int records() const { return records_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  bool lock();
  CopyResult first_record(const std::string& text);
  CopyResult later_record(const std::string& text);
  CopyResult replace_in_place(const std::filesystem::path& target, const std::string& text);
  std::filesystem::path path_;
  bool stage_beside_;
  int lock_fd_ = -1;  // the folder, flock-ed while this execution owns the file
  int records_ = 0;
  std::uintmax_t size_ = 0;  // bytes of whole records written in this execution
};

}  // namespace vk
