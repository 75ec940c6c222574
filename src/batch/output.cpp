#include "batch/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace vk::batch {

// Setting the disk to work on a range makes the kernel find the range's
// blocks and queue its pages there and then, in the caller: about a fifth of
// a second a gigabyte, which on the thread that writes the table held up
// every row behind it. The ranges are given on a thread of their own, in the
// order they were written.
class FdOutput::Hints {
 public:
  Hints(FileSystem& fs, int fd) : fs_(fs), fd_(fd), thread_([this] { run(); }) {}
  Hints(const Hints&) = delete;
  Hints& operator=(const Hints&) = delete;
  // Once every range handed on has been given.
  ~Hints() {
    {
      std::lock_guard<std::mutex> lock(m_);
      closing_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }

  void add(off_t from, off_t bytes) {
    {
      std::lock_guard<std::mutex> lock(m_);
      ranges_.push_back({from, bytes});
    }
    cv_.notify_one();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      cv_.wait(lock, [this] { return closing_ || !ranges_.empty(); });
      if (ranges_.empty()) return;
      const auto [from, bytes] = ranges_.front();
      ranges_.pop_front();
      lock.unlock();
      // Only a hint: should it fail, the sync at the end still decides
      // whether the file is whole.
      (void)fs_.start_writeback(fd_, from, bytes);
      lock.lock();
    }
  }

  FileSystem& fs_;
  const int fd_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::pair<off_t, off_t>> ranges_;
  bool closing_ = false;
  std::thread thread_;  // last: started once the rest is made
};

FdOutput::FdOutput(int fd, FileSystem& fs) : fs_(fs), fd_(fd) {}

FdOutput::~FdOutput() { end_write_back(); }

void FdOutput::end_write_back() {
  hints_.reset();
  write_back_ = false;
}

bool FdOutput::write_all(const char* s, std::size_t n) {
  if (error_ != 0) return false;
  while (n > 0) {
    const ssize_t w = fs_.write(fd_, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      error_ = w < 0 ? errno : EIO;
      return false;
    }
    s += w;
    n -= static_cast<std::size_t>(w);
    written_ += w;
  }
  constexpr off_t kWriteBackBytes = off_t{8} << 20;
  if (write_back_ && written_ - written_back_ >= kWriteBackBytes) {
    if (!hints_) {
      try {
        hints_ = std::make_unique<Hints>(fs_, fd_);
      } catch (const std::system_error&) {
        // No thread to be had: the hints are given here.
      }
    }
    if (hints_) {
      hints_->add(written_back_, written_ - written_back_);
    } else {
      (void)fs_.start_writeback(fd_, written_back_, written_ - written_back_);
    }
    written_back_ = written_;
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

// A folder nobody but its owner, this user or root, may change (as
// /proc/self/fd): no link in it can be swapped by another user.
bool private_folder(FileSystem& fs, int dir) {
  struct stat st;
  return fs.fstat(dir, &st) == 0 && S_ISDIR(st.st_mode) && (st.st_uid == ::geteuid() || st.st_uid == 0) &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder a name was given in, closed on the way out unless kept.
class HeldFolder {
 public:
  HeldFolder(FileSystem& fs, Folder folder) : fs_(fs), folder_(folder) {}
  ~HeldFolder() {
    if (folder_.fd >= 0) fs_.close(folder_.fd);
  }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  const Folder& get() const { return folder_; }
  Folder keep() {
    const Folder f = folder_;
    folder_.fd = -1;
    return f;
  }

 private:
  FileSystem& fs_;
  Folder folder_;
};

}  // namespace

OutputFile::OutputFile(FileSystem& fs, std::string name, Folder folder, std::unique_ptr<Place> place, int fd,
                       std::string staging)
    : fs_(fs),
      name_(std::move(name)),
      folder_(folder),
      place_(std::move(place)),
      fd_(fd),
      staging_(std::move(staging)),
      buffer_(fd, fs),
      stream_(&buffer_) {
  if (staged()) buffer_.write_back_early();
}

OutputFile::~OutputFile() {
  if (!done_) abandon();
  let_go();
  place_.reset();  // closes the folder a link led to, before the one it was in
  if (folder_.fd >= 0) fs_.close(folder_.fd);
}

void OutputFile::abandon() {
  done_ = true;
  let_go();
  buffer_.end_write_back();
  if (fd_ >= 0) fs_.close(fd_);
  fd_ = -1;
  if (!staging_.empty()) fs_.unlinkat(place_->dir(), staging_.c_str(), 0);
}

std::unique_ptr<OutputFile> OutputFile::open(const std::string& name, std::string& why, FileSystem& fs) {
  const std::string quoted = in_quotes(name);
  const auto cannot = [&](const std::string& reason) {
    why = "cannot write " + quoted + ": " + reason;
    return nullptr;
  };
  // The folder part of the name is opened once; its last part is reached in
  // it ("x/" and "/" name a folder, as ".").
  const std::size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? name
                           : slash + 1 == name.size()   ? std::string(".")
                                                        : name.substr(slash + 1);
  HeldFolder folder(fs, open_folder(fs, AT_FDCWD, dir.c_str()));
  if (folder.get().fd < 0) {
    return cannot(std::string("no temporary file can be made in its folder (") + std::strerror(errno) + ")");
  }
  auto place = std::make_unique<Place>();
  const Reach reach = reach_file(fs, folder.get(), leaf, *place);
  if (reach == Reach::ForeignLink) {
    why = quoted + " is a link of another user: not followed";
    return nullptr;
  }
  if (reach == Reach::Failed) return cannot(std::strerror(errno));
  const auto direct = [&](int fd) {
    return std::unique_ptr<OutputFile>(new OutputFile(fs, name, folder.keep(), std::move(place), fd, {}));
  };
  struct stat st {};
  bool exists = false;
  int old = -1;  // the file that is replaced, open until the table is staged
  struct Closed {
    FileSystem& fs;
    int& fd;
    ~Closed() {
      if (fd >= 0) fs.close(fd);
    }
  } old_closed{fs, old};
  if (reach == Reach::Absent && place->links() > 0) {
    // A link whose target has no name in any folder (/dev/stdout on a pipe
    // or a socket) is opened through the link, but only in a folder no other
    // user may change (/proc/self/fd), and written directly if it is no
    // regular file. Any other link that leads nowhere is never replaced by a
    // file.
    if (!place->link().empty() && private_folder(fs, place->dir())) {
      const int fd = fs.openat(place->dir(), place->link().c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0);
      if (fd >= 0 && fs.fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return direct(fd);
      if (fd >= 0) fs.close(fd);
    }
    return cannot("its link names no file that can be written");
  }
  if (reach != Reach::Absent) {
    // Opened without following a link (one swapped in since it was reached)
    // and looked at through the descriptor: a device or a FIFO is written
    // directly; a regular file is only seen to be writable, and replaced.
    const int fd =
        fs.openat(place->dir(), place->name().c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0);
    if (fd < 0) {
      if (errno == EISDIR) {
        why = quoted + " is a folder";
        return nullptr;
      }
      return cannot(errno == ELOOP ? "it changed while it was opened" : std::strerror(errno));
    }
    if (fs.fstat(fd, &st) != 0) {
      const int e = errno;
      fs.close(fd);
      return cannot(std::strerror(e));
    }
    if (!S_ISREG(st.st_mode)) return direct(fd);
    old = fd;
    exists = true;
  }
  // A regular file, or none yet: staged beside it, under an unpredictable
  // name created exclusively (never through a link planted there).
  std::string staging;
  const int fd = make_staging_file(fs, place->dir(), place->name(), staging);
  if (fd < 0) {
    return cannot(std::string("no temporary file can be made in its folder (") + std::strerror(errno) + ")");
  }
  const mode_t mode = exists ? (st.st_mode & 07777) : new_file_mode();
  // Root replacing another user's file keeps its owner.
  if (exists && ::geteuid() == 0) (void)fs.fchown(fd, st.st_uid, st.st_gid);
  if (fs.fchmod(fd, mode) != 0) {
    const int e = errno;
    fs.close(fd);
    fs.unlinkat(place->dir(), staging.c_str(), 0);
    return cannot(std::strerror(e));
  }
  auto file = std::unique_ptr<OutputFile>(
      new OutputFile(fs, name, folder.keep(), std::move(place), fd, std::move(staging)));
  if (old >= 0) file->let_go_of(std::exchange(old, -1));
  return file;
}

// Replacing a file frees its pages in the page cache, one by one, in the
// rename: for a table of a gigabyte a quarter of a second at the end of the
// sweep, with nothing else left to do. They are let go on a thread of their
// own while the table is computed, the file itself untouched (it stays
// whole until the new one replaces it).
void OutputFile::let_go_of(int old) {
  old_fd_ = old;
  try {
    letting_go_ = std::thread([this] { (void)fs_.drop_cached(old_fd_); });
  } catch (const std::system_error&) {
    // No thread to be had: the rename frees them.
  }
}

void OutputFile::let_go() {
  if (letting_go_.joinable()) letting_go_.join();
  if (old_fd_ >= 0) fs_.close(old_fd_);
  old_fd_ = -1;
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
  buffer_.end_write_back();
  let_go();
  int failed = 0;
  // A regular file reaches the disk before it replaces the old one (a file
  // system that cannot sync at all, EINVAL, has still taken the writes).
  if (staged() && fs_.fsync(fd_) != 0 && errno != EINVAL) failed = errno;
  if (fs_.close(fd_) != 0 && failed == 0) failed = errno;
  fd_ = -1;
  // Onto the name that was reached, in the folder that holds it: whatever
  // is there now is replaced, never followed.
  if (failed == 0 && staged() &&
      fs_.renameat(place_->dir(), staging_.c_str(), place_->dir(), place_->name().c_str()) != 0) {
    failed = errno;
  }
  if (failed != 0) {
    why = "cannot write " + in_quotes(name_) + ": " + std::strerror(failed);
    abandon();
    return false;
  }
  done_ = true;
  // The rename reaches the disk with its folder; a folder that could not be
  // opened for reading (write but no read permission) still holds the
  // renamed file.
  if (staged() && place_->dir_readable()) (void)fs_.fsync(place_->dir());
  return true;
}

}  // namespace vk::batch
