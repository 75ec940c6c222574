// The hard-copy writer over a file system that fails any call: whatever call
// fails, the file holds only whole records, every record said to be written
// is in it and synced, and no record said to have failed is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/filesystem.h"
#include "console/hardcopy.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

bool is_folder(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

bool terminating_signals_held() {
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
  bool held_throughout = true;  // every call made with the terminating signals held
  bool folder_readable = false;  // a folder was opened for reading (so it can be synced)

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
  int fchmod(int fd, mode_t mode) override { return fails("fchmod") ? -1 : vk::FileSystem::fchmod(fd, mode); }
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
  bool fails(const std::string& name, int error = EIO) {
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
bool synced(const std::vector<Call>& calls, bool folder_readable) {
  int last_change = -1, last_sync = -1, rename = -1, folder_sync = -1;
  for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
    const Call& c = calls[static_cast<std::size_t>(i)];
    if (!c.ok) continue;
    if (c.name == "write" || c.name == "pwrite" || c.name == "ftruncate") last_change = i;
    if (c.name == "fsync") last_sync = i;
    if (c.name == "renameat") rename = i;
    if (c.name == "fsync folder") folder_sync = i;
  }
  return last_change >= 0 && last_sync > last_change && (rename < 0 || !folder_readable || folder_sync > rename);
}

std::size_t entries(const vkt::ScratchDir& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
}

struct Variant {
  const char* name;
  bool stage_beside;  // false: the first record is written over the old content in place
  bool old_file;      // an earlier execution's file is there
  bool folder_unreadable;
};

const std::vector<std::string> kRecords[] = {{"0first", " T = 2000."}, {"0second"}, {"0third", " +"}};
const std::string kOld = "an earlier execution's records\r\n";

std::string text_of(const std::vector<std::string>& lines) {
  std::string t;
  for (const std::string& l : lines) t += l + "\r\n";
  return t;
}

// Three records written through a file system that fails call `fail_at`;
// returns the number of calls made.
int run_variant(const Variant& v, int fail_at) {
  const std::string where = std::string(v.name) + ", call " + std::to_string(fail_at);
  vkt::ScratchDir dir;
  if (v.old_file) dir.write("VOSKEL.OUT", kOld);
  FaultyFs faulty;
  faulty.fail_at = fail_at;
  faulty.folder_unreadable = v.folder_unreadable;
  std::string written;
  int said_written = 0;
  {
    vk::HardCopyFile hc(dir / "VOSKEL.OUT", v.stage_beside, faulty);
    for (const auto& record : kRecords) {
      const std::size_t from = faulty.log.size();
      const vk::CopyResult r = hc.write(record);
      const std::vector<Call> calls(faulty.log.begin() + static_cast<long>(from), faulty.log.end());
      EXPECT_TRUE(r == vk::CopyResult::Written || r == vk::CopyResult::Failed) << where;
      if (r == vk::CopyResult::Written) {
        written += text_of(record);
        ++said_written;
        EXPECT_TRUE(synced(calls, faulty.folder_readable)) << where << ": said written, not synced";
      }
      // The file after each record: this execution's records said written,
      // or, before any, what was there (or nothing: a record taken back
      // after it had replaced the old content).
      const std::string file = dir.read("VOSKEL.OUT");
      if (!written.empty()) {
        EXPECT_EQ(file, written) << where;
      } else {
        EXPECT_TRUE(file == (v.old_file ? kOld : "") || file.empty()) << where << ": " << file;
      }
      EXPECT_LE(entries(dir), 1u) << where << ": a staging file left behind";
    }
    EXPECT_EQ(hc.records(), said_written) << where;
  }
  EXPECT_TRUE(faulty.held_throughout) << where << ": a call made while a signal could end the program";
  return faulty.calls;
}

TEST(HardCopyFaults, EveryFailingCallLeavesWholeRecordsAndATrueResult) {
  const Variant variants[] = {
      {"staged over an old file", true, true, false},
      {"staged, no old file", true, false, false},
      {"in place over an old file", false, true, false},
      {"in place, no old file", false, false, false},
      {"staged in a folder that cannot be read", true, true, true},
      {"in place in a folder that cannot be read", false, true, true},
  };
  for (const Variant& v : variants) {
    const int calls = run_variant(v, -1);
    ASSERT_GT(calls, 10) << v.name;
    for (int at = 0; at < calls; ++at) run_variant(v, at);
  }
}

// The record counts as written only once it is synced: a staging file whose
// sync fails is dropped and the old file kept; a folder whose sync fails
// after the rename takes the record back, and the next record is appended
// to what is now this execution's file, never replacing it again.
TEST(HardCopyFaults, FailedSyncIsAFailedCopy) {
  {
    vkt::ScratchDir dir;
    dir.write("VOSKEL.OUT", kOld);
    FaultyFs faulty;
    faulty.fail_if = [](const std::string& name) { return name == "fsync"; };
    vk::HardCopyFile hc(dir / "VOSKEL.OUT", true, faulty);
    EXPECT_EQ(hc.write(kRecords[0]), vk::CopyResult::Failed);
    EXPECT_EQ(dir.read("VOSKEL.OUT"), kOld);
    EXPECT_EQ(entries(dir), 1u);
    EXPECT_EQ(hc.records(), 0);
  }
  {
    vkt::ScratchDir dir;
    dir.write("VOSKEL.OUT", kOld);
    FaultyFs faulty;
    bool fail_folder = true;
    faulty.fail_if = [&](const std::string& name) { return fail_folder && name == "fsync folder"; };
    vk::HardCopyFile hc(dir / "VOSKEL.OUT", true, faulty);
    EXPECT_EQ(hc.write(kRecords[0]), vk::CopyResult::Failed);
    EXPECT_EQ(dir.read("VOSKEL.OUT"), "");
    fail_folder = false;
    EXPECT_EQ(hc.write(kRecords[1]), vk::CopyResult::Written);
    EXPECT_EQ(hc.write(kRecords[2]), vk::CopyResult::Written);
    EXPECT_EQ(dir.read("VOSKEL.OUT"), text_of(kRecords[1]) + text_of(kRecords[2]));
    EXPECT_EQ(hc.records(), 2);
  }
}

// A folder one may write but not read: the staging file is renamed into it
// but the folder cannot be opened to be synced, which does not fail the
// record; the next record is appended, so both are kept.
TEST(HardCopyFaults, FolderThatCannotBeReadKeepsEveryRecord) {
  vkt::ScratchDir dir;
  dir.write("VOSKEL.OUT", kOld);
  FaultyFs faulty;
  faulty.folder_unreadable = true;
  vk::HardCopyFile hc(dir / "VOSKEL.OUT", true, faulty);
  EXPECT_EQ(hc.write(kRecords[0]), vk::CopyResult::Written);
  EXPECT_EQ(hc.write(kRecords[1]), vk::CopyResult::Written);
  EXPECT_EQ(dir.read("VOSKEL.OUT"), text_of(kRecords[0]) + text_of(kRecords[1]));
  EXPECT_EQ(entries(dir), 1u);
}

}  // namespace
