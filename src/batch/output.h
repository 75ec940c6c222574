// Writing a table or a chart so that no write error goes unseen and no file
// is left half written.
//
// OutputFile writes a named file. A regular file, or a name not yet taken, is
// written to a temporary file beside it (in the same folder, so the rename
// stays within one file system) and renamed over it by commit() only once the
// whole text is written and on the disk; the new file keeps the old one's
// mode. Until then, and whenever a write, the flush, the close or the rename
// fails, the old file stays as it was and the temporary file is removed.
// Anything else that can be written (a device such as /dev/full, a FIFO) is
// written directly, never staged. A link is followed only when it belongs to
// this user or to root. The name's folder is opened once and everything after
// is done relative to it (console/filesystem.h): what a link leads to is
// decided by the link itself, the file is opened without following a link
// and looked at through its descriptor, and the rename goes onto the name
// that was reached, so a link another user swaps in meanwhile is never
// followed.
//
// FdOutput is the stream buffer underneath: it writes a file descriptor and
// keeps the first error, which a stream only marks with its badbit. The
// program writes its standard output through one too.
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>

#include "console/filesystem.h"

namespace vk::batch {

class FdOutput : public std::streambuf {
 public:
  explicit FdOutput(int fd, FileSystem& fs = FileSystem::system());
  FdOutput(const FdOutput&) = delete;
  FdOutput& operator=(const FdOutput&) = delete;
  ~FdOutput() override;  // the descriptor stays open: its owner closes it

  // The errno of the first failed write; 0 when every write went through.
  int error() const { return error_; }

  // A file that is synced once whole: every few megabytes written, the disk
  // is set to work on them at once, so that the final sync waits only for
  // the last of them rather than for the whole table.
  void write_back_early() { write_back_ = true; }

  // Waits until the disk has been set to work on every range so far, and
  // sets it to work on none after: called before the file is synced or
  // closed.
  void end_write_back();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool drain();  // writes the buffer out; false on failure (error_ set)
  bool write_all(const char* s, std::size_t n);

  FileSystem& fs_;
  int fd_;
  int error_ = 0;
  bool write_back_ = false;
  off_t written_ = 0;     // bytes written so far
  off_t written_back_ = 0;  // bytes the disk was set to work on
  class Hints;
  std::unique_ptr<Hints> hints_;  // the thread that sets the disk to work
  char buf_[1 << 16];
  std::size_t used_ = 0;
};

// A message's reason for a stream that failed: the FdOutput's error when the
// stream writes through one, else a general one.
std::string write_failure(std::ostream& stream);

class OutputFile {
 public:
  // Opens `name` for writing, or returns null with `why` set (a folder,
  // another user's link, no permission, a folder where no temporary file
  // can be made). Every call to the system goes through `fs`.
  static std::unique_ptr<OutputFile> open(const std::string& name, std::string& why,
                                          FileSystem& fs = FileSystem::system());

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Without a commit: the temporary file is removed, the named file untouched.
  ~OutputFile();

  std::ostream& stream() { return stream_; }

  // Everything written so far went through (checked before the commit, to
  // decide whether to commit at all); `why` says why not.
  bool good(std::string& why);

  // Flushes, syncs and closes the file and, when staged, renames it over the
  // name. False with `why` set on the first failure of any of them; the
  // temporary file is then removed and the named file left as it was.
  bool commit(std::string& why);

  // Whether the file is written to a temporary file beside the name.
  bool staged() const { return !staging_.empty(); }

 private:
  OutputFile(FileSystem& fs, std::string name, Folder folder, std::unique_ptr<Place> place, int fd,
             std::string staging);
  void abandon();
  // The replaced file's cached pages let go of, on a thread of their own.
  void let_go_of(int old);
  void let_go();  // waits for that thread

  FileSystem& fs_;
  std::string name_;              // as given, for messages
  Folder folder_;                 // the folder the name was given in
  std::unique_ptr<Place> place_;  // what the rename replaces: the name, or the file its link names
  int fd_;
  std::string staging_;  // the temporary file, in place_'s folder; empty when written directly
  FdOutput buffer_;
  std::ostream stream_;
  bool done_ = false;
  int old_fd_ = -1;  // the file replaced, while its pages are let go of
  std::thread letting_go_;
};

}  // namespace vk::batch
