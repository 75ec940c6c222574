// A file system for tests that fails the calls it is told to, over the real
// one, and the checks of what a writer did through it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/filesystem.h"
#include "console/hardcopy.h"

namespace vkt {

inline bool is_folder(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

inline bool terminating_signals_held() {
  sigset_t now;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, SIGINT) == 1 && sigismember(&now, SIGTERM) == 1 && sigismember(&now, SIGHUP) == 1;
}

// One call the writer made, and how it went.
struct Call {
  std::string name;  // "write", "fsync", ... ("fsync" of a folder: "fsync folder")
  bool ok;
};

// The real file system, but the call numbered `fail_at` (from 0), or every
// call `fail_if` picks, fails with EIO (ENOSPC for a write). It can also act
// as a folder one may write but not read, for a user other than root: no
// folder can be opened for reading.
class FaultyFs : public vk::FileSystem {
 public:
  int fail_at = -1;
  std::function<bool(const std::string& name)> fail_if;
  bool folder_unreadable = false;
  int calls = 0;
  std::vector<Call> log;
  bool held_throughout = true;   // every call made with the terminating signals held
  bool folder_readable = false;  // a folder was opened for reading (so it can be synced)
  std::vector<std::pair<off_t, off_t>> ranges;  // (from, bytes) of each start_writeback
  std::vector<ino_t> dropped;                   // the file of each drop_cached

  int openat(int dir, const char* name, int flags, mode_t mode) override {
    if (folder_unreadable && (flags & O_DIRECTORY) && !(flags & O_PATH)) {
      errno = EACCES;
      return -1;
    }
    if (fails("openat")) return -1;
    const int fd = vk::FileSystem::openat(dir, name, flags, mode);
    if (fd >= 0 && (flags & O_DIRECTORY) && !(flags & O_PATH)) folder_readable = true;
    return fd;
  }
  int fstat(int fd, struct stat* st) override { return fails("fstat") ? -1 : vk::FileSystem::fstat(fd, st); }
  int fstatvfs(int fd, struct statvfs* v) override {
    return fails("fstatvfs") ? -1 : vk::FileSystem::fstatvfs(fd, v);
  }
  ssize_t readlinkat(int dir, const char* name, char* buf, std::size_t size) override {
    return fails("readlinkat") ? -1 : vk::FileSystem::readlinkat(dir, name, buf, size);
  }
  ssize_t write(int fd, const void* data, std::size_t size) override {
    return fails("write", ENOSPC) ? -1 : vk::FileSystem::write(fd, data, size);
  }
  ssize_t pwrite(int fd, const void* data, std::size_t size, off_t at) override {
    return fails("pwrite", ENOSPC) ? -1 : vk::FileSystem::pwrite(fd, data, size, at);
  }
  ssize_t pread(int fd, void* data, std::size_t size, off_t at) override {
    return fails("pread") ? -1 : vk::FileSystem::pread(fd, data, size, at);
  }
  int ftruncate(int fd, off_t size) override {
    return fails("ftruncate") ? -1 : vk::FileSystem::ftruncate(fd, size);
  }
  int fsync(int fd) override {
    return fails(is_folder(fd) ? "fsync folder" : "fsync") ? -1 : vk::FileSystem::fsync(fd);
  }
  int start_writeback(int fd, off_t from, off_t bytes) override {
    {
      // Given from the writer's own thread while the table is written.
      std::lock_guard<std::mutex> lock(m_);
      ranges.push_back({from, bytes});
    }
    return fails("start writeback") ? -1 : vk::FileSystem::start_writeback(fd, from, bytes);
  }
  int drop_cached(int fd) override {
    // Given from a thread of the writer's own, at a time of its choosing:
    // recorded, never numbered among the calls that can be made to fail.
    struct stat st {};
    const bool seen = ::fstat(fd, &st) == 0;
    std::lock_guard<std::mutex> lock(m_);
    if (seen) dropped.push_back(st.st_ino);
    return vk::FileSystem::drop_cached(fd);
  }
  int fchmod(int fd, mode_t mode) override { return fails("fchmod") ? -1 : vk::FileSystem::fchmod(fd, mode); }
  int fchown(int fd, uid_t owner, gid_t group) override {
    return fails("fchown") ? -1 : vk::FileSystem::fchown(fd, owner, group);
  }
  int renameat(int a, const char* from, int b, const char* to) override {
    return fails("renameat") ? -1 : vk::FileSystem::renameat(a, from, b, to);
  }
  int unlinkat(int dir, const char* name, int flags) override {
    return fails("unlinkat") ? -1 : vk::FileSystem::unlinkat(dir, name, flags);
  }
  int flock(int fd, int op) override { return fails("flock") ? -1 : vk::FileSystem::flock(fd, op); }
  int close(int fd) override {
    const bool fail = fails("close");
    // A failed close still releases the descriptor.
    vk::FileSystem::close(fd);
    return fail ? -1 : 0;
  }

 private:
  std::mutex m_;
  bool fails(const std::string& name, int error = EIO) {
    std::lock_guard<std::mutex> lock(m_);
    if (name != "close" && !terminating_signals_held()) held_throughout = false;
    const bool fail = calls++ == fail_at || (fail_if && fail_if(name));
    log.push_back({name, !fail});
    if (fail) errno = error;
    return fail;
  }
};

// Whether the calls of one write leave its record on the disk: the last
// change of the file's data is followed by a sync of it that succeeded, and
// a rename by a sync of the folder (where the folder can be opened).
inline bool synced(const std::vector<Call>& calls, bool folder_readable) {
  int last_change = -1, last_sync = -1, rename = -1, folder_sync = -1;
  for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
    const Call& c = calls[static_cast<std::size_t>(i)];
    if (!c.ok) continue;
    if (c.name == "write" || c.name == "pwrite" || c.name == "ftruncate") last_change = i;
    if (c.name == "fsync") last_sync = i;
    if (c.name == "renameat") rename = i;
    if (c.name == "fsync folder") folder_sync = i;
  }
  return last_change >= 0 && last_sync > last_change &&
         (rename < 0 || !folder_readable || folder_sync > rename);
}

// Records written by one execution through a FaultyFs, and which calls fail.
struct HardCopyPlan {
  bool stage_beside = true;  // false: the first record is written over the old content in place
  bool old_file = false;     // an earlier execution's file is there
  bool folder_unreadable = false;
  std::vector<std::vector<std::string>> records;
  int fail_at = -1;  // this call of the whole execution fails (from 0; -1: none)
  // Or, for record k, the call fail_in_record[k] of its write (-1: none).
  std::vector<int> fail_in_record;
};

// A plan from fuzzing input: the first byte picks the way the first record
// is written (bit 0: in place), an old file (bit 1) and a folder that cannot
// be read (bit 2); then each pair of bytes adds a record, its size from the
// first, the call of its write that fails from the second (255: none).
inline HardCopyPlan hard_copy_plan(std::string_view data) {
  HardCopyPlan plan;
  if (data.empty()) return plan;
  plan.stage_beside = (data[0] & 1) == 0;
  plan.old_file = (data[0] & 2) != 0;
  plan.folder_unreadable = (data[0] & 4) != 0;
  for (std::size_t i = 1; i + 1 < data.size() && plan.records.size() < 6; i += 2) {
    const auto size = static_cast<unsigned char>(data[i]);
    const auto fail = static_cast<unsigned char>(data[i + 1]);
    std::vector<std::string> record(1 + size % 8, std::string(1 + size * 37u % 997u, 'x'));
    record[0] = "0record";
    record[0] += std::to_string(plan.records.size() + 1);
    for (std::size_t line = 1; line < record.size(); ++line) record[line][0] = ' ';
    plan.records.push_back(record);
    plan.fail_in_record.push_back(fail == 255 ? -1 : fail % 64);
  }
  return plan;
}

inline const std::string kOldHardCopy = "an earlier execution's records\r\n";

inline std::string record_text(const std::vector<std::string>& lines) {
  std::string t;
  for (const std::string& l : lines) t += l + "\r\n";
  return t;
}

// Carries out the plan in the folder `dir` (emptied first) and checks that
// after each record the file holds the records said written and nothing
// else (before any, the old content, or nothing where a record was taken
// back after it had replaced it), that a record said written was synced,
// that no staging file is left, and that every call was made with the
// terminating signals held. "" when all holds, else the first fault. The
// number of calls made goes to *calls.
inline std::string check_hard_copy(const std::filesystem::path& dir, const HardCopyPlan& plan,
                                   int* calls = nullptr) {
  namespace fs = std::filesystem;
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  const fs::path file = dir / "VOSKEL.OUT";
  if (plan.old_file) std::ofstream(file, std::ios::binary) << kOldHardCopy;
  auto content = [&file] {
    std::ifstream f(file, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  };
  FaultyFs faulty;
  faulty.fail_at = plan.fail_at;
  faulty.folder_unreadable = plan.folder_unreadable;
  int record_start = 0;
  int fail_here = -1;
  faulty.fail_if = [&](const std::string&) {
    return fail_here >= 0 && faulty.calls - 1 - record_start == fail_here;
  };
  std::string fault, written;
  int said_written = 0;
  {
    vk::HardCopyFile hc(file, plan.stage_beside, faulty);
    for (std::size_t k = 0; k < plan.records.size() && fault.empty(); ++k) {
      const std::string where = "record " + std::to_string(k + 1) + ": ";
      record_start = faulty.calls;
      fail_here = k < plan.fail_in_record.size() ? plan.fail_in_record[k] : -1;
      const std::size_t from = faulty.log.size();
      const vk::CopyResult r = hc.write(plan.records[k]);
      const std::vector<Call> made(faulty.log.begin() + static_cast<long>(from), faulty.log.end());
      if (r == vk::CopyResult::Written) {
        written += record_text(plan.records[k]);
        ++said_written;
        if (!synced(made, faulty.folder_readable)) fault = where + "said written, not synced";
      } else if (r != vk::CopyResult::Failed) {
        fault = where + "neither written nor failed: " + std::to_string(static_cast<int>(r));
      }
      const std::string now = content();
      if (!written.empty() ? now != written : now != (plan.old_file ? kOldHardCopy : "") && !now.empty()) {
        fault = where + "the file holds \"" + now + "\", not \"" + written + "\"";
      }
      if (std::distance(fs::directory_iterator(dir), fs::directory_iterator()) > 1) {
        fault = where + "a staging file left behind";
      }
    }
    if (fault.empty() && hc.records() != said_written)
      fault = "records() says " + std::to_string(hc.records());
  }
  if (fault.empty() && !faulty.held_throughout) fault = "a call made while a signal could end the program";
  if (calls != nullptr) *calls = faulty.calls;
  return fault;
}

}  // namespace vkt
