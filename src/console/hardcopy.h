// The hard-copy file.
//
// Records are lists of lines written as they stand (control character
// included), each line ended by CR LF. The file is not touched until the first
// record of an execution: that record replaces whatever an earlier execution
// left (written to a fresh, exclusively created file beside it and renamed
// over it, so the old content is only lost once the new record is safe); each
// later record is appended. Every record is synced to the disk before it
// counts as written. A record that cannot be written whole is taken back, so
// the file never holds part of a record. Once the file holds a record of this
// execution it is never replaced again, only appended to. An execution that
// writes nothing leaves the file exactly as it found it.
//
// The terminating signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) are held while a
// record is written, so a program stopped by one stops after the record, or
// before it.
//
// The file's folder is opened once, at the first record attempt, and every
// name is reached from it. The file belongs to one execution at a time: an
// exclusive advisory lock on that folder is kept for the life of this object;
// while another execution holds it, nothing is written. A folder that cannot
// be read (mode 0300) is still written in, unlocked and without a sync of the
// folder itself.
//
// A link at the file's name is followed only when it belongs to the user
// running the program or to root, so that nobody else can point the records at
// one of the user's files (see reach_file). Anything but a regular file there
// (a FIFO, a device, a folder) is refused, and never waited on.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "console/filesystem.h"

namespace vk {

enum class CopyResult {
  Written,      // the record is on the disk
  Failed,       // nothing of the record is kept
  InUse,        // another execution holds the folder's hard-copy file
  ForeignLink,  // the name is a link owned by another user: not followed
  NotRegular,   // the name is a FIFO, a device or a folder: not written
};

class HardCopyFile {
 public:
  // stage_beside = false writes the first record over the old content in
  // place, as when the folder takes no new file (a privileged user ignores the
  // folder's permissions, so tests reach that path this way).
  // `fs` carries every file-system call the writer makes.
  explicit HardCopyFile(std::filesystem::path path, bool stage_beside = true,
                        FileSystem& fs = FileSystem::system());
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
  CopyResult write_text(const std::string& text);
  bool open_folder();
  CopyResult first_record(const std::string& text);
  CopyResult later_record(const std::string& text);
  CopyResult replace_in_place(const Place& place, const std::string& text);
  FileSystem& fs_;
  std::filesystem::path path_;
  std::string name_;  // the file's name in its folder
  bool stage_beside_;
  Folder folder_;        // opened at the first record attempt, kept
  bool locked_ = false;  // folder_ flock-ed: this execution owns the file
  int records_ = 0;
  // The file holds this execution's records (or the one of them taken back
  // after it replaced the old content): later records are appended.
  bool replaced_ = false;
};

}  // namespace vk
