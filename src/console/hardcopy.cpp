#include "console/hardcopy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace vk {

namespace fs = std::filesystem;

namespace {

// The whole text to the descriptor from `offset` on (-1: at its current
// position); false on any error, a short write included.
bool write_all(int fd, const std::string& text, off_t offset = -1) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n =
        offset < 0 ? ::write(fd, text.data() + done, text.size() - done)
                   : ::pwrite(fd, text.data() + done, text.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool sync(int fd) {
  // A file system that cannot sync this kind of file has nothing to sync.
  return ::fsync(fd) == 0 || errno == EINVAL;
}

fs::path folder_of(const fs::path& file) {
  fs::path dir = file.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

bool sync_folder(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = sync(fd);
  ::close(fd);
  return ok;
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

}  // namespace

HardCopyFile::HardCopyFile(fs::path path, bool stage_beside)
    : path_(std::move(path)), stage_beside_(stage_beside) {}

HardCopyFile::~HardCopyFile() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool HardCopyFile::writable() const {
  std::error_code ec;
  fs::file_status st = fs::status(path_, ec);
  if (fs::exists(st)) {
    return fs::is_regular_file(st) && ::access(path_.c_str(), W_OK) == 0;
  }
  const fs::path dir = folder_of(path_);
  return fs::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

bool HardCopyFile::lock() {
  if (lock_fd_ >= 0) return true;
  // The lock is on the folder, which every execution in it can open and which
  // shows no trace of it. A folder that cannot be opened or locked (no read
  // permission, a file system without locks) is written unlocked, as before.
  const int fd = ::open(folder_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    lock_fd_ = fd;
    return true;
  }
  const bool held = errno == EWOULDBLOCK;
  ::close(fd);
  return !held;
}

CopyResult HardCopyFile::write(const std::vector<std::string>& lines) {
  if (!lock()) return CopyResult::InUse;
  struct stat st;
  if (::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid != ::geteuid() && st.st_uid != 0) {
    return CopyResult::ForeignLink;
  }
  const std::string text = record_text(lines);
  const CopyResult result = records_ == 0 ? first_record(text) : later_record(text);
  if (result == CopyResult::Written) {
    size_ += text.size();
    ++records_;
  }
  return result;
}

CopyResult HardCopyFile::first_record(const std::string& text) {
  // The first record of the execution replaces the file: written beside it
  // and renamed over it, so an earlier execution's file survives a failure.
  // A link (the user's own, see write) is followed, so the file it names is
  // replaced and the link kept.
  std::error_code ec;
  fs::path target = path_;
  if (fs::is_symlink(path_, ec)) {
    fs::path resolved = fs::weakly_canonical(path_, ec);
    if (!ec) target = resolved;
  }
  if (!stage_beside_) return replace_in_place(target, text);

  // The staging file: an unpredictable name, created exclusively (never
  // through a link planted at that name), readable by the user alone until
  // its permissions are set on the descriptor.
  std::string staging(".");
  staging.append(target.filename().string()).append(".XXXXXX");
  std::string name = (folder_of(target) / staging).string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    // No file can be made beside it (a folder that is not writable holding a
    // writable file): replace the content in place.
    return replace_in_place(target, text);
  }
  struct stat old;
  const mode_t mode =
      ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 0777) : default_mode();
  bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, text) && sync(fd);
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(name.c_str(), target.c_str()) != 0) {
    ::unlink(name.c_str());
    return CopyResult::Failed;
  }
  // The rename reaches the disk with its folder.
  return sync_folder(folder_of(target)) ? CopyResult::Written : CopyResult::Failed;
}

CopyResult HardCopyFile::later_record(const std::string& text) {
  // Only the user's own link is followed (write checked it); anything that
  // has become a link since is not.
  struct stat st;
  const bool link = ::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  const int fd =
      ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | (link ? 0 : O_NOFOLLOW), 0666);
  if (fd < 0) return CopyResult::Failed;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const off_t before = regular ? st.st_size : 0;
  bool ok = regular && write_all(fd, text) && sync(fd);
  if (!ok && regular) {
    // Take back whatever part of the record reached the file.
    if (::ftruncate(fd, before) == 0) (void)sync(fd);
  }
  ok = ::close(fd) == 0 && ok;
  return ok ? CopyResult::Written : CopyResult::Failed;
}

CopyResult HardCopyFile::replace_in_place(const fs::path& target, const std::string& text) {
  const int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return CopyResult::Failed;
  struct stat st;
  struct statvfs vfs;
  rlimit limit;
  bool fits = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fstatvfs(fd, &vfs) == 0 &&
              ::getrlimit(RLIMIT_FSIZE, &limit) == 0;
  // The earlier execution's content is kept in memory, to be put back should
  // the new record not fit.
  std::string old;
  if (fits) {
    old.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < old.size()) {
      const ssize_t n = ::pread(fd, old.data() + got, old.size() - got, static_cast<off_t>(got));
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
    ::close(fd);
    return CopyResult::Failed;
  }
  bool ok = ::ftruncate(fd, 0) == 0 && write_all(fd, text, 0) && sync(fd);
  if (!ok) {
    if (::ftruncate(fd, 0) != 0 || !write_all(fd, old, 0) || !sync(fd)) (void)::ftruncate(fd, 0);
  }
  ok = ::close(fd) == 0 && ok;
  return ok ? CopyResult::Written : CopyResult::Failed;
}

}  // namespace vk
