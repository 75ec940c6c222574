#include "batch/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "console/own_link.h"

namespace vk::batch {

namespace fs = std::filesystem;

bool FdOutput::write_all(const char* s, std::size_t n) {
  if (error_ != 0) return false;
  while (n > 0) {
    const ssize_t w = ::write(fd_, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      error_ = w < 0 ? errno : EIO;
      return false;
    }
    s += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool FdOutput::drain() {
  const bool ok = write_all(buf_, used_);
  used_ = 0;
  return ok;
}

FdOutput::int_type FdOutput::overflow(int_type c) {
  if (error_ != 0) return traits_type::eof();
  if (used_ == sizeof buf_ && !drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) buf_[used_++] = traits_type::to_char_type(c);
  return traits_type::not_eof(c);
}

std::streamsize FdOutput::xsputn(const char* s, std::streamsize n) {
  if (error_ != 0) return 0;
  const auto size = static_cast<std::size_t>(n);
  if (used_ + size <= sizeof buf_) {
    std::memcpy(buf_ + used_, s, size);
    used_ += size;
    return n;
  }
  if (!drain()) return 0;
  if (size >= sizeof buf_) return write_all(s, size) ? n : 0;
  std::memcpy(buf_, s, size);
  used_ = size;
  return n;
}

int FdOutput::sync() { return drain() ? 0 : -1; }

std::string write_failure(std::ostream& stream) {
  if (const auto* fd = dynamic_cast<const FdOutput*>(stream.rdbuf()); fd != nullptr && fd->error() != 0) {
    return std::strerror(fd->error());
  }
  return "the write failed";
}

namespace {

// The mode of a new file: as open(2) with 0666 would make it under the
// process's umask (set and set back at once, to read it; the files are
// opened before any worker thread starts).
mode_t new_file_mode() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string in_quotes(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

OutputFile::OutputFile(int fd, std::string name, std::string target, std::string staging)
    : fd_(fd),
      name_(std::move(name)),
      target_(std::move(target)),
      staging_(std::move(staging)),
      buffer_(fd),
      stream_(&buffer_) {}

OutputFile::~OutputFile() {
  if (!done_) abandon();
}

void OutputFile::abandon() {
  done_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!staging_.empty()) ::unlink(staging_.c_str());
}

std::unique_ptr<OutputFile> OutputFile::open(const std::string& name, std::string& why) {
  std::string target = name;
  struct stat st;
  if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (foreign_link(st)) {
      why = in_quotes(name) + " is a link of another user: not followed";
      return nullptr;
    }
    // The user's own link: the file it names is replaced, the link kept.
    char resolved[PATH_MAX];
    if (::realpath(name.c_str(), resolved) != nullptr) {
      target = resolved;
    } else {
      // A link to what has no path (/dev/stdout on a pipe) is opened
      // through the link and written directly, if it is no regular file.
      const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd >= 0 && ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        return std::unique_ptr<OutputFile>(new OutputFile(fd, name, name, {}));
      }
      if (fd >= 0) ::close(fd);
      why = "cannot write " + in_quotes(name) + ": its link names no file that can be written";
      return nullptr;
    }
  }
  const bool exists = ::lstat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    why = in_quotes(name) + " is a folder";
    return nullptr;
  }
  if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    // A device or a FIFO: written directly. Opened without following a link
    // (one swapped in since it was looked at), and looked at again through
    // the descriptor: never a regular file written in place.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
      why = "cannot write " + in_quotes(name) + ": " + std::strerror(errno);
      return nullptr;
    }
    if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
      ::close(fd);
      why = "cannot write " + in_quotes(name) + ": it changed while it was opened";
      return nullptr;
    }
    return std::unique_ptr<OutputFile>(new OutputFile(fd, name, target, {}));
  }
  if (exists && S_ISLNK(st.st_mode)) {
    // A link that could not be resolved: never replaced by a file.
    why = "cannot write " + in_quotes(name) + ": its link names no file that can be written";
    return nullptr;
  }
  // A regular file, or none yet: staged beside it, created exclusively under
  // an unpredictable name (never through a link planted there).
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    why = "cannot write " + in_quotes(name) + ": " + std::strerror(errno);
    return nullptr;
  }
  const fs::path path(target);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::string leaf(".");
  leaf.append(path.filename().string()).append(".XXXXXX");
  std::string staging = (folder / leaf).string();
  const int fd = ::mkostemp(staging.data(), O_CLOEXEC);
  if (fd < 0) {
    why = "cannot write " + in_quotes(name) + ": no temporary file can be made in its folder (" +
          std::strerror(errno) + ")";
    return nullptr;
  }
  const mode_t mode = exists ? (st.st_mode & 07777) : new_file_mode();
  // Root replacing another user's file keeps its owner.
  if (exists && ::geteuid() == 0) (void)::fchown(fd, st.st_uid, st.st_gid);
  if (::fchmod(fd, mode) != 0) {
    why = "cannot write " + in_quotes(name) + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(staging.c_str());
    return nullptr;
  }
  return std::unique_ptr<OutputFile>(new OutputFile(fd, name, target, staging));
}

bool OutputFile::good(std::string& why) {
  if (done_) return false;
  stream_.flush();
  if (stream_) return true;
  why = "cannot write " + in_quotes(name_) + ": " + write_failure(stream_);
  return false;
}

bool OutputFile::commit(std::string& why) {
  if (!good(why)) {
    abandon();
    return false;
  }
  int failed = 0;
  // A regular file reaches the disk before it replaces the old one (a file
  // system that cannot sync at all, EINVAL, has still taken the writes).
  if (!staging_.empty() && ::fsync(fd_) != 0 && errno != EINVAL) failed = errno;
  if (::close(fd_) != 0 && failed == 0) failed = errno;
  fd_ = -1;
  if (failed == 0 && !staging_.empty() && ::rename(staging_.c_str(), target_.c_str()) != 0) failed = errno;
  if (failed != 0) {
    why = "cannot write " + in_quotes(name_) + ": " + std::strerror(failed);
    abandon();
    return false;
  }
  done_ = true;
  if (!staging_.empty()) {
    // The rename reaches the disk with its folder; a folder that cannot be
    // opened (write but no read permission) still holds the renamed file.
    const fs::path folder = fs::path(target_).has_parent_path() ? fs::path(target_).parent_path() : ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      (void)::fsync(dir);
      ::close(dir);
    }
  }
  return true;
}

}  // namespace vk::batch
