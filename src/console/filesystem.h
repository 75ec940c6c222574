// The file-system calls of the program's writers, and a file reached in a
// folder without following another user's link.
//
// FileSystem has one virtual function per system call, each calling the
// system; a test derives from it to fail any call, so that every step of a
// writer's sequence can be made to fail in turn.
//
// reach_file() finds what a name in an open folder stands for. A link there
// is followed only when it belongs to the user running the program or to
// root: the link is opened itself (O_PATH | O_NOFOLLOW), its owner read from
// that descriptor and its target read from the same descriptor, so the check
// and the use are one and a link swapped in meanwhile is never followed. What
// it returns is a folder descriptor and a name in it: the caller opens that
// name with O_NOFOLLOW, or renames onto it, and never resolves a path.
//
// make_staging_file() makes the file a writer fills beside a name before it
// renames it over that name, so that the old file stays whole until the new
// one is.
#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace vk {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The program's own calls to the system.
  static FileSystem& system();

  virtual int openat(int dir, const char* name, int flags, mode_t mode);
  virtual int fstat(int fd, struct stat* st);
  virtual int fstatvfs(int fd, struct statvfs* vfs);
  virtual ssize_t readlinkat(int dir, const char* name, char* buf, std::size_t size);
  virtual ssize_t write(int fd, const void* data, std::size_t size);
  virtual ssize_t pwrite(int fd, const void* data, std::size_t size, off_t at);
  virtual ssize_t pread(int fd, void* data, std::size_t size, off_t at);
  virtual int ftruncate(int fd, off_t size);
  virtual int fsync(int fd);
  // Starts writing a range of the file to the disk without waiting for it
  // (sync_file_range's SYNC_FILE_RANGE_WRITE on Linux; elsewhere nothing).
  virtual int start_writeback(int fd, off_t from, off_t bytes);
  // Lets the file's cached pages go (posix_fadvise's POSIX_FADV_DONTNEED),
  // the file itself unchanged.
  virtual int drop_cached(int fd);
  virtual int fchmod(int fd, mode_t mode);
  virtual int fchown(int fd, uid_t owner, gid_t group);
  virtual int renameat(int from_dir, const char* from, int to_dir, const char* to);
  virtual int unlinkat(int dir, const char* name, int flags);
  virtual int flock(int fd, int op);
  virtual int close(int fd);
};

// A folder opened to work in: readable when it could be opened for reading
// (so it can be synced and locked), else opened for reaching names only
// (O_PATH), as a folder one may write but not read (mode 0300).
struct Folder {
  int fd = -1;
  bool readable = false;
};
// The folder at `path` (relative to `at`, or absolute); fd -1 when it cannot
// be opened at all.
Folder open_folder(FileSystem& fs, int at, const char* path);

enum class Reach {
  Found,        // a regular file
  Absent,       // nothing of that name: it may be created there
  ForeignLink,  // a link owned by another user: not followed
  NotRegular,   // a folder, a FIFO, a device, a socket
  Failed,       // it could not be looked at (errno tells why)
};

// Where a name leads: the folder that holds the file (the caller's own `dir`
// unless a link led elsewhere, then opened here and closed with the Place)
// and the file's name there.
class Place {
 public:
  Place() = default;
  ~Place();
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  int dir() const { return folder_.fd; }
  bool dir_readable() const { return folder_.readable; }
  const std::string& name() const { return name_; }
  // What was found there (Found only).
  const struct stat& status() const { return st_; }
  // How many links were followed to get here.
  int links() const { return links_; }
  // The last link followed, when it is in dir() (its target named no
  // folder): its name there; else empty.
  const std::string& link() const { return link_; }

 private:
  friend Reach reach_file(FileSystem& fs, Folder dir, const std::string& name, Place& place);
  void set_folder(FileSystem& fs, Folder folder, bool own);
  FileSystem* fs_ = nullptr;
  Folder folder_;
  bool own_ = false;
  std::string name_;
  struct stat st_ {};
  int links_ = 0;
  std::string link_;
};

// What `name` in the folder `dir` stands for, following the user's own links
// (at most a few in a row).
Reach reach_file(FileSystem& fs, Folder dir, const std::string& name, Place& place);

// A new file in the folder `dir` to be renamed over `name` there once it is
// written: ".name.XXXXXX", six characters nobody can guess, created
// exclusively (never through a link planted at that name) and readable by
// the user alone until its permissions are set on the descriptor. Its
// descriptor and its name in `staging`; -1 with errno set when none can be
// made.
int make_staging_file(FileSystem& fs, int dir, const std::string& name, std::string& staging);

}  // namespace vk
