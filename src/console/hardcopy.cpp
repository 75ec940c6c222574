#include "console/hardcopy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace vk {

namespace fs = std::filesystem;

namespace {

// The whole text to the descriptor from `offset` on (-1: at its current
// position); false on any error, a short write included.
bool write_all(FileSystem& sys, int fd, const std::string& text, off_t offset = -1) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = offset < 0 ? sys.write(fd, text.data() + done, text.size() - done)
                                 : sys.pwrite(fd, text.data() + done, text.size() - done,
                                              offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool sync(FileSystem& sys, int fd) {
  // A file system that cannot sync this kind of file has nothing to sync.
  return sys.fsync(fd) == 0 || errno == EINVAL;
}

// Permission bits of a file created now with the default mode, as any
// program's new file gets them.
mode_t default_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string record_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// The terminating signals held for the life of the object: one that arrives
// meanwhile takes effect when they are let through again.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t hold;
    sigemptyset(&hold);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&hold, s);
    held_ = ::pthread_sigmask(SIG_BLOCK, &hold, &before_) == 0;
  }
  ~HeldSignals() {
    if (held_) ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t before_{};
  bool held_ = false;
};

// What the console is told when a name leads to no file to write.
CopyResult refusal(Reach reach) {
  switch (reach) {
    case Reach::ForeignLink:
      return CopyResult::ForeignLink;
    case Reach::NotRegular:
      return CopyResult::NotRegular;
    default:
      return CopyResult::Failed;
  }
}

}  // namespace

HardCopyFile::HardCopyFile(fs::path path, bool stage_beside, FileSystem& sys)
    : fs_(sys), path_(std::move(path)), name_(path_.filename().string()), stage_beside_(stage_beside) {}

HardCopyFile::~HardCopyFile() {
  if (folder_.fd >= 0) fs_.close(folder_.fd);
}

bool HardCopyFile::writable() const {
  std::error_code ec;
  fs::file_status st = fs::status(path_, ec);
  if (fs::exists(st)) {
    return fs::is_regular_file(st) && ::access(path_.c_str(), W_OK) == 0;
  }
  fs::path dir = path_.parent_path();
  if (dir.empty()) dir = ".";
  return fs::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

bool HardCopyFile::open_folder() {
  if (folder_.fd < 0) {
    const fs::path dir = path_.parent_path();
    folder_ = vk::open_folder(fs_, AT_FDCWD, dir.empty() ? "." : dir.c_str());
    if (folder_.fd < 0) return false;
  }
  return true;
}

CopyResult HardCopyFile::write(const std::vector<std::string>& lines) {
  const std::string text = record_text(lines);
  const HeldSignals held;
  return write_text(text);
}

CopyResult HardCopyFile::write_text(const std::string& text) {
  if (!open_folder()) return CopyResult::Failed;
  if (!locked_ && folder_.readable) {
    // The lock is on the folder, which every execution in it can open and
    // which shows no trace of it. A folder that cannot be locked (a file
    // system without locks) is written unlocked.
    if (fs_.flock(folder_.fd, LOCK_EX | LOCK_NB) == 0) {
      locked_ = true;
    } else if (errno == EWOULDBLOCK) {
      return CopyResult::InUse;
    }
  }
  const CopyResult result = replaced_ ? later_record(text) : first_record(text);
  if (result == CopyResult::Written) ++records_;
  return result;
}

CopyResult HardCopyFile::first_record(const std::string& text) {
  // The first record of the execution replaces the file: written beside it
  // and renamed over it, so an earlier execution's file survives a failure.
  // The user's own link is followed, so the file it names is replaced and
  // the link kept.
  Place place;
  const Reach reach = reach_file(fs_, folder_, name_, place);
  if (reach != Reach::Found && reach != Reach::Absent) return refusal(reach);
  if (!stage_beside_) return replace_in_place(place, text);

  // The staging file: an unpredictable name, created exclusively (never
  // through a link planted at that name), readable by the user alone until
  // its permissions are set on the descriptor.
  std::string staging;
  const int fd = make_staging_file(fs_, place.dir(), place.name(), staging);
  if (fd < 0) {
    // No file can be made beside it (a folder that is not writable holding a
    // writable file): replace the content in place.
    return replace_in_place(place, text);
  }
  const mode_t mode = reach == Reach::Found ? (place.status().st_mode & 0777) : default_mode();
  if (fs_.fchmod(fd, mode) != 0 || !write_all(fs_, fd, text) || !sync(fs_, fd) ||
      fs_.renameat(place.dir(), staging.c_str(), place.dir(), place.name().c_str()) != 0) {
    fs_.close(fd);
    fs_.unlinkat(place.dir(), staging.c_str(), 0);
    return CopyResult::Failed;
  }
  // The file at the name is this execution's now, whatever follows.
  replaced_ = true;
  // The rename reaches the disk with its folder. A folder that could not be
  // opened to be synced leaves that to the system; one that fails its sync
  // fails the record, which is taken back.
  bool ok = true;
  if (place.dir_readable() && !sync(fs_, place.dir())) {
    ok = false;
    if (fs_.ftruncate(fd, 0) == 0) (void)sync(fs_, fd);
  }
  // The record was synced: a late error of the close says nothing new.
  fs_.close(fd);
  return ok ? CopyResult::Written : CopyResult::Failed;
}

CopyResult HardCopyFile::later_record(const std::string& text) {
  // The name is looked at anew for each record: the user's own link is
  // followed, anything else that became a link since is not, and a FIFO or
  // device put there is neither opened for long nor written.
  Place place;
  const Reach reach = reach_file(fs_, folder_, name_, place);
  if (reach != Reach::Found && reach != Reach::Absent) return refusal(reach);
  const int fd = fs_.openat(place.dir(), place.name().c_str(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    // ENXIO: a FIFO without a reader put there since.
    return errno == ENXIO ? CopyResult::NotRegular : CopyResult::Failed;
  }
  struct stat st;
  if (fs_.fstat(fd, &st) != 0) {
    fs_.close(fd);
    return CopyResult::Failed;
  }
  if (!S_ISREG(st.st_mode)) {
    fs_.close(fd);
    return CopyResult::NotRegular;
  }
  const off_t before = st.st_size;
  bool ok = write_all(fs_, fd, text) && sync(fs_, fd);
  if (!ok) {
    // Take back whatever part of the record reached the file.
    if (fs_.ftruncate(fd, before) == 0) (void)sync(fs_, fd);
  }
  fs_.close(fd);
  return ok ? CopyResult::Written : CopyResult::Failed;
}

CopyResult HardCopyFile::replace_in_place(const Place& place, const std::string& text) {
  const int fd = fs_.openat(place.dir(), place.name().c_str(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return errno == ENXIO ? CopyResult::NotRegular : CopyResult::Failed;
  struct stat st;
  struct statvfs vfs;
  rlimit limit;
  if (fs_.fstat(fd, &st) != 0) {
    fs_.close(fd);
    return CopyResult::Failed;
  }
  if (!S_ISREG(st.st_mode)) {
    fs_.close(fd);
    return CopyResult::NotRegular;
  }
  bool fits = fs_.fstatvfs(fd, &vfs) == 0 && ::getrlimit(RLIMIT_FSIZE, &limit) == 0;
  // The earlier execution's content is kept in memory, to be put back should
  // the new record not fit.
  std::string old;
  if (fits) {
    old.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < old.size()) {
      const ssize_t n = fs_.pread(fd, old.data() + got, old.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    fits = got == old.size();
  }
  if (fits && limit.rlim_cur != RLIM_INFINITY) {
    // Neither the record nor, should it fail, the old content may exceed the
    // file-size limit.
    fits = text.size() <= limit.rlim_cur && old.size() <= limit.rlim_cur;
  }
  if (fits) {
    // The record must fit in the free space plus the blocks the old content
    // frees.
    const std::uintmax_t block = vfs.f_frsize > 0 ? vfs.f_frsize : 1;
    const std::uintmax_t need = (text.size() + block - 1) / block * block;
    const std::uintmax_t have =
        static_cast<std::uintmax_t>(vfs.f_bavail) * block + static_cast<std::uintmax_t>(st.st_blocks) * 512;
    fits = need <= have;
  }
  if (!fits) {
    // Left untouched.
    fs_.close(fd);
    return CopyResult::Failed;
  }
  const bool ok = fs_.ftruncate(fd, 0) == 0 && write_all(fs_, fd, text, 0) && sync(fs_, fd);
  if (ok) {
    replaced_ = true;
  } else if (fs_.ftruncate(fd, 0) != 0 || !write_all(fs_, fd, old, 0) || !sync(fs_, fd)) {
    // The old content could not be put back whole: none of it is kept.
    (void)fs_.ftruncate(fd, 0);
  }
  fs_.close(fd);
  return ok ? CopyResult::Written : CopyResult::Failed;
}

}  // namespace vk
