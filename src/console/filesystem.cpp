/*
 * Passes file operations through to the system calls and builds on them a walk along symbolic
 * links and the creation of staging files. The walk looks at one name at a time through a
 * descriptor, moving its record of folder and name along each link until it meets something that
 * is not a link, or nothing. Folders opened on the way belong to that record, while the starting
 * folder stays the caller's. Failures are mostly told through errno, so its value has to survive
 * the clean-up before a return.
 */
#include "console/filesystem.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstdint>

namespace vk {

FileSystem& FileSystem::system() {
  static FileSystem fs;
  return fs;
}

int FileSystem::openat(int dir, const char* name, int flags, mode_t mode) {
  return ::openat(dir, name, flags, mode);
}
int FileSystem::fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int FileSystem::fstatvfs(int fd, struct statvfs* vfs) { return ::fstatvfs(fd, vfs); }
ssize_t FileSystem::readlinkat(int dir, const char* name, char* buf, std::size_t size) {
  return ::readlinkat(dir, name, buf, size);
}
ssize_t FileSystem::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
ssize_t FileSystem::pwrite(int fd, const void* data, std::size_t size, off_t at) {
  return ::pwrite(fd, data, size, at);
}
ssize_t FileSystem::pread(int fd, void* data, std::size_t size, off_t at) {
  return ::pread(fd, data, size, at);
}
int FileSystem::ftruncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int FileSystem::fsync(int fd) { return ::fsync(fd); }
// Starts writing the range's dirty pages without waiting for them. It gives no durability, which
// takes fsync; elsewhere than on Linux it does nothing and reports success.
int FileSystem::start_writeback([[maybe_unused]] int fd, [[maybe_unused]] off_t from, [[maybe_unused]] off_t bytes) {
#ifdef __linux__
  return ::sync_file_range(fd, from, bytes, SYNC_FILE_RANGE_WRITE);
#else
  return 0;
#endif
}
int FileSystem::drop_cached([[maybe_unused]] int fd) {
#ifdef POSIX_FADV_DONTNEED
  // Length 0 means up to the end of the file. Unlike the other calls, posix_fadvise returns the
  // error number itself and does not set errno.
  return ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
#else
  return 0;
#endif
}
int FileSystem::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileSystem::fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int FileSystem::renameat(int from_dir, const char* from, int to_dir, const char* to) {
  return ::renameat(from_dir, from, to_dir, to);
}
int FileSystem::unlinkat(int dir, const char* name, int flags) { return ::unlinkat(dir, name, flags); }
int FileSystem::flock(int fd, int op) { return ::flock(fd, op); }
int FileSystem::close(int fd) { return ::close(fd); }

Folder open_folder(FileSystem& fs, int at, const char* path) {
  int fd = fs.openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd >= 0) return {fd, true};
  // A folder one may search but not read is still a place to work in.
  fd = fs.openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  return {fd, false};
}

Place::~Place() {
  if (own_ && folder_.fd >= 0) fs_->close(folder_.fd);
}

// Closes the folder held before if it was owned, so anything still to be opened relative to that
// folder must be opened before this call.
void Place::set_folder(FileSystem& fs, Folder folder, bool own) {
  if (own_ && folder_.fd >= 0) fs_->close(folder_.fd);
  fs_ = &fs;
  folder_ = folder;
  own_ = own;
}

Reach reach_file(FileSystem& fs, Folder dir, const std::string& name, Place& place) {
  // Links in a row followed at most; more is a loop as far as we care.
  constexpr int kHops = 8;
  place.set_folder(fs, dir, false);
  place.name_ = name;
  place.links_ = 0;
  place.link_.clear();
  // Hops 0 to 8 look at nine names: a file behind eight links is still found, a ninth link ends in
  // ELOOP.
  for (int hop = 0; hop <= kHops; ++hop) {
    // O_PATH with O_NOFOLLOW opens a link itself instead of its target, and needs no read
    // permission on a file.
    const int fd = fs.openat(place.dir(), place.name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
    // After a dangling link, place holds the folder and name where the missing target would be.
    if (fd < 0) return errno == ENOENT ? Reach::Absent : Reach::Failed;
    struct stat st;
    if (fs.fstat(fd, &st) != 0) {
      // The close may overwrite errno, which the caller needs from fstat.
      const int e = errno;
      fs.close(fd);
      errno = e;
      return Reach::Failed;
    }
    if (!S_ISLNK(st.st_mode)) {
      fs.close(fd);
      place.st_ = st;
      return S_ISREG(st.st_mode) ? Reach::Found : Reach::NotRegular;
    }
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
      fs.close(fd);
      return Reach::ForeignLink;
    }
    // The target of the very link whose owner was read.
    char target[PATH_MAX];
    const ssize_t n = fs.readlinkat(fd, "", target, sizeof target);
    fs.close(fd);
    // readlinkat cuts a long target without an error, so a completely filled buffer counts as too
    // long.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) {
      if (n >= 0) errno = ENAMETOOLONG;
      return Reach::Failed;
    }
    const std::string to(target, static_cast<std::size_t>(n));
    ++place.links_;
    // The target is taken relative to the folder holding the link: its
    // folder part is opened from there, its last name looked at next.
    const std::size_t slash = to.rfind('/');
    if (slash == std::string::npos) {
      place.link_ = place.name_;
      place.name_ = to;
      continue;
    }
    place.link_.clear();
    place.name_ = to.substr(slash + 1);
    if (place.name_.empty()) return Reach::NotRegular;  // "somewhere/": a folder
    // "/f" gives folder "/" and name "f"; "../d/f" gives "../d" and "f".
    const std::string folder = slash == 0 ? std::string("/") : to.substr(0, slash);
    const Folder next = open_folder(fs, place.dir(), folder.c_str());
    if (next.fd < 0) return Reach::Failed;
    place.set_folder(fs, next, true);
  }
  errno = ELOOP;
  return Reach::Failed;
}

namespace {

// Six characters nobody can guess, for a staging file's name.
std::string unguessable() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t bits = 0;
  if (::getentropy(&bits, sizeof bits) != 0) {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    bits =
        static_cast<std::uint64_t>(t.tv_nsec) * 0x9E3779B97F4A7C15u ^ static_cast<std::uint64_t>(::getpid());
  }
  std::string s;
  // Each round takes one base-62 digit; six need about 36 of the 64 bits.
  for (int i = 0; i < 6; ++i) {
    s += kAlphabet[bits % 62];
    bits /= 62;
  }
  return s;
}

}  // namespace

// Returns an open descriptor for the caller to close, with the name in staging, or -1. O_EXCL
// makes a taken name fail with EEXIST, the only error that leads to another try.
int make_staging_file(FileSystem& fs, int dir, const std::string& name, std::string& staging) {
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    staging = "." + name + "." + unguessable();
    fd = fs.openat(dir, staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  return fd;
}

}  // namespace vk
