// The hard-copy file: untouched until the first record, replaced by it, later
// records appended, CR LF line ends, whole records only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "console/hardcopy.h"
#include "support/scratch.h"

namespace {

// Files written by this process may grow to `bytes` only, while it lives; a
// write beyond fails instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &old_), 0);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t old_handler_ = SIG_DFL;
};

bool append_within(vk::HardCopyFile& hc, const std::vector<std::string>& record, rlim_t bytes) {
  FileSizeLimit limit(bytes);
  return hc.write(record) == vk::CopyResult::Written;
}

namespace fs = std::filesystem;

TEST(HardCopy, NothingTouchedBeforeTheFirstRecord) {
  vkt::ScratchDir dir;
  {
    vk::HardCopyFile hc(dir / "VOSKEL.OUT");
    EXPECT_TRUE(hc.writable());
    EXPECT_EQ(hc.records(), 0);
  }
  EXPECT_FALSE(dir.exists("VOSKEL.OUT"));

  dir.write("VOSKEL.OUT", "kept from before\r\n");
  const auto stamp = fs::last_write_time(dir / "VOSKEL.OUT");
  {
    vk::HardCopyFile hc(dir / "VOSKEL.OUT");
    EXPECT_TRUE(hc.writable());
  }
  EXPECT_EQ(dir.read("VOSKEL.OUT"), "kept from before\r\n");
  EXPECT_EQ(fs::last_write_time(dir / "VOSKEL.OUT"), stamp);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(HardCopy, FirstRecordReplacesLaterOnesFollow) {
  vkt::ScratchDir dir;
  dir.write("VOSKEL.OUT", "an earlier execution's results, quite long\r\n");
  vk::HardCopyFile hc(dir / "VOSKEL.OUT");
  ASSERT_EQ(hc.write({"1 RESULTS", " T = 2000.", "", "-----"}), vk::CopyResult::Written);
  EXPECT_EQ(dir.read("VOSKEL.OUT"), "1 RESULTS\r\n T = 2000.\r\n\r\n-----\r\n");
  ASSERT_EQ(hc.write({"0second"}), vk::CopyResult::Written);
  ASSERT_EQ(hc.write({" third", "+over"}), vk::CopyResult::Written);
  EXPECT_EQ(dir.read("VOSKEL.OUT"), "1 RESULTS\r\n T = 2000.\r\n\r\n-----\r\n0second\r\n third\r\n+over\r\n");
  EXPECT_EQ(hc.records(), 3);
  // No helper file left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(HardCopy, PlacesThatCannotBeWritten) {
  vkt::ScratchDir dir;
  {
    vk::HardCopyFile hc(dir / "missing" / "VOSKEL.OUT");
    EXPECT_FALSE(hc.writable());
    EXPECT_EQ(hc.write({" a"}), vk::CopyResult::Failed);
    EXPECT_EQ(hc.records(), 0);
    EXPECT_FALSE(fs::exists(dir / "missing"));
  }
  {
    fs::create_directory(dir / "VOSKEL.OUT");
    dir.write("VOSKEL.OUT/inside", "x");
    vk::HardCopyFile hc(dir / "VOSKEL.OUT");
    EXPECT_FALSE(hc.writable());
    EXPECT_EQ(hc.write({" a"}), vk::CopyResult::NotRegular);
    EXPECT_EQ(hc.write({" b"}), vk::CopyResult::NotRegular);
    EXPECT_TRUE(fs::is_directory(dir / "VOSKEL.OUT"));
    EXPECT_EQ(dir.read("VOSKEL.OUT/inside"), "x");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

TEST(HardCopy, RecordThatDoesNotFitIsTakenBack) {
  vkt::ScratchDir dir;
  vk::HardCopyFile hc(dir / "VOSKEL.OUT");
  ASSERT_EQ(hc.write({" first"}), vk::CopyResult::Written);
  // Limit the file size so the next record can only be written in part.
  vk::CopyResult big, small;
  {
    FileSizeLimit limit(4096);
    big = hc.write({std::string(10000, 'x')});
    small = hc.write({" fits"});
  }
  EXPECT_EQ(big, vk::CopyResult::Failed);
  EXPECT_EQ(small, vk::CopyResult::Written);
  EXPECT_EQ(dir.read("VOSKEL.OUT"), " first\r\n fits\r\n");
  EXPECT_EQ(hc.records(), 2);
}

TEST(HardCopy, FailedFirstRecordKeepsTheOldFile) {
  vkt::ScratchDir dir;
  dir.write("VOSKEL.OUT", "old results\r\n");
  vk::HardCopyFile hc(dir / "VOSKEL.OUT");
  const bool ok = append_within(hc, {std::string(10000, 'x')}, 4096);
  EXPECT_FALSE(ok);
  EXPECT_EQ(dir.read("VOSKEL.OUT"), "old results\r\n");
  EXPECT_EQ(hc.records(), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace

namespace {

TEST(HardCopy, FirstRecordWhenNothingCanBeMadeBesideTheFile) {
  // The file is writable but no other file can be created next to it: the
  // record still replaces the file's content.
  vkt::ScratchDir dir;
  dir.write("VOSKEL.OUT", "old results, longer than the new ones\r\n");
  vk::HardCopyFile hc(dir / "VOSKEL.OUT", false);
  ASSERT_TRUE(hc.writable());
  ASSERT_EQ(hc.write({" new"}), vk::CopyResult::Written);
  ASSERT_EQ(hc.write({" next"}), vk::CopyResult::Written);
  EXPECT_EQ(dir.read("VOSKEL.OUT"), " new\r\n next\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// In place, a record that cannot be written whole leaves the old file as it
// was: put back when it fits the file-size limit, never truncated when the
// old content or the record is larger than the limit.
TEST(HardCopy, FailedInPlaceFirstRecordKeepsTheOldFile) {
  struct Case {
    std::size_t old_size, record_size;
  };
  for (const Case c : {Case{13, 10000}, Case{10000, 10000}, Case{10000, 100}}) {
    vkt::ScratchDir dir;
    const std::string old = std::string(c.old_size - 2, 'o') + "\r\n";
    dir.write("VOSKEL.OUT", old);
    vk::HardCopyFile hc(dir / "VOSKEL.OUT", false);
    const bool ok = append_within(hc, {std::string(c.record_size, 'x')}, 4096);
    EXPECT_FALSE(ok) << c.old_size << " " << c.record_size;
    EXPECT_EQ(dir.read("VOSKEL.OUT"), old) << c.old_size << " " << c.record_size;
    EXPECT_EQ(hc.records(), 0);
  }
}

// Someone who may write in the folder plants links where the staging file
// could go, at the name it once had and at VOSKEL.OUT.<anything>: none is
// followed, the user's file behind them keeps its content and mode, and
// VOSKEL.OUT becomes a plain file of the user's with the old file's mode.
TEST(HardCopy, PlantedLinksBesideTheFileAreNeverFollowed) {
  vkt::ScratchDir dir;
  fs::create_directory(dir / "home");
  dir.write("home/thesis.tex", "the user's own file\n");
  fs::permissions(dir / "home/thesis.tex", fs::perms::owner_read | fs::perms::owner_write);
  dir.write("VOSKEL.OUT", "old\r\n");
  fs::permissions(dir / "VOSKEL.OUT", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::string pid_name = ".VOSKEL.OUT." + std::to_string(::getpid()) + ".tmp";
  for (const std::string& name :
       {pid_name, std::string(".VOSKEL.OUT.tmp"), std::string(".VOSKEL.OUT.XXXXXX")}) {
    fs::create_symlink(dir / "home/thesis.tex", dir / name);
  }
  vk::HardCopyFile hc(dir / "VOSKEL.OUT");
  ASSERT_EQ(hc.write({" new"}), vk::CopyResult::Written);
  ASSERT_EQ(hc.write({" next"}), vk::CopyResult::Written);
  EXPECT_EQ(dir.read("home/thesis.tex"), "the user's own file\n");
  EXPECT_EQ(fs::status(dir / "home/thesis.tex").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::is_symlink(dir / "VOSKEL.OUT"));
  EXPECT_EQ(dir.read("VOSKEL.OUT"), " new\r\n next\r\n");
  EXPECT_EQ(fs::status(dir / "VOSKEL.OUT").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The three planted links and VOSKEL.OUT: no staging file left.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5);
}

// A link at VOSKEL.OUT that someone else owns points the records at a file
// of the user's: it is not followed, on the first record or a later one.
TEST(HardCopy, LinkOwnedByAnotherUserIsRefused) {
  vkt::ScratchDir dir;
  dir.write("victim.txt", "the user's own file\n");
  const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
  for (bool first : {true, false}) {
    fs::remove(dir / "VOSKEL.OUT");
    vk::HardCopyFile hc(dir / "VOSKEL.OUT");
    if (!first) {
      ASSERT_EQ(hc.write({" mine"}), vk::CopyResult::Written);
    }
    fs::remove(dir / "VOSKEL.OUT");
    fs::create_symlink(dir / "victim.txt", dir / "VOSKEL.OUT");
    if (::lchown((dir / "VOSKEL.OUT").c_str(), other, other) != 0) {
      GTEST_SKIP() << "a link of another user cannot be made here (needs privileges)";
    }
    EXPECT_EQ(hc.write({" planted"}), vk::CopyResult::ForeignLink) << first;
    EXPECT_EQ(dir.read("victim.txt"), "the user's own file\n");
    EXPECT_TRUE(fs::is_symlink(dir / "VOSKEL.OUT"));
  }
}

// Two executions in one folder: the first to write holds the file until it
// ends; the other writes nothing meanwhile, then may write.
TEST(HardCopy, OneExecutionAtATime) {
  vkt::ScratchDir dir;
  auto a = std::make_unique<vk::HardCopyFile>(dir / "VOSKEL.OUT");
  vk::HardCopyFile b(dir / "VOSKEL.OUT");
  ASSERT_EQ(a->write({" A1"}), vk::CopyResult::Written);
  EXPECT_EQ(b.write({" B1"}), vk::CopyResult::InUse);
  ASSERT_EQ(a->write({" A2"}), vk::CopyResult::Written);
  EXPECT_EQ(b.write({" B2"}), vk::CopyResult::InUse);
  EXPECT_EQ(dir.read("VOSKEL.OUT"), " A1\r\n A2\r\n");
  EXPECT_EQ(b.records(), 0);
  a.reset();  // A stops
  ASSERT_EQ(b.write({" B3"}), vk::CopyResult::Written);
  EXPECT_EQ(dir.read("VOSKEL.OUT"), " B3\r\n");
  // Only VOSKEL.OUT in the folder: the lock leaves no trace.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(HardCopy, FirstRecordKeepsLinkPermissionsAndTheUsersOtherFiles) {
  vkt::ScratchDir dir;
  fs::create_directory(dir / "kept");
  dir.write("kept/results.txt", "old\r\n");
  fs::permissions(dir / "kept/results.txt",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(dir / "kept/results.txt", dir / "VOSKEL.OUT");
  dir.write("VOSKEL.OUT.new", "the user's own file\n");
  vk::HardCopyFile hc(dir / "VOSKEL.OUT");
  ASSERT_EQ(hc.write({" new"}), vk::CopyResult::Written);
  ASSERT_EQ(hc.write({" next"}), vk::CopyResult::Written);
  EXPECT_TRUE(fs::is_symlink(dir / "VOSKEL.OUT"));
  EXPECT_EQ(dir.read("kept/results.txt"), " new\r\n next\r\n");
  EXPECT_EQ(fs::status(dir / "kept/results.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(dir.read("VOSKEL.OUT.new"), "the user's own file\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "kept"), fs::directory_iterator()), 1);
}

}  // namespace

namespace {

// `body` run in a child process that may take `seconds` at most (a hang ends
// it by SIGALRM); its exit status, or 128 + the signal that ended it.
int in_child(const std::function<int()>& body, unsigned seconds = 10) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(seconds);
    ::_exit(body());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The unprivileged user a test acts as, where it runs as root.
constexpr uid_t kNobody = 65534;

bool become(uid_t uid) { return ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0; }

// Something other than a regular file at VOSKEL.OUT (a FIFO, with or without
// a reader, or the user's link to one), put there before the first record or
// between two: the record is refused at once, nothing waits on it, and the
// FIFO stays a FIFO.
TEST(HardCopy, FifoAtTheNameIsRefusedWithoutWaiting) {
  struct Case {
    const char* name;
    bool after_a_record, reader, through_link;
  };
  const Case cases[] = {
      {"first record, FIFO", false, false, false},
      {"later record, FIFO", true, false, false},
      {"later record, FIFO with a reader", true, true, false},
      {"later record, the user's link to a FIFO", true, false, true},
      {"first record, the user's link to a FIFO", false, false, true},
  };
  for (const Case& c : cases) {
    vkt::ScratchDir dir;
    vk::HardCopyFile hc(dir / "VOSKEL.OUT");
    if (c.after_a_record) {
      ASSERT_EQ(hc.write({" first"}), vk::CopyResult::Written) << c.name;
      fs::remove(dir / "VOSKEL.OUT");
    }
    const fs::path fifo = dir / (c.through_link ? "pipe" : "VOSKEL.OUT");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    if (c.through_link) fs::create_symlink("pipe", dir / "VOSKEL.OUT");
    const int reader = c.reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    const int status = in_child([&] { return hc.write({" second"}) == vk::CopyResult::NotRegular ? 0 : 1; });
    EXPECT_EQ(status, 0) << c.name << (status == 128 + SIGALRM ? ": hung" : ": not refused");
    if (reader >= 0) {
      char buf[64];
      EXPECT_LE(::read(reader, buf, sizeof buf), 0) << c.name << ": written to the FIFO";
      ::close(reader);
    }
    EXPECT_TRUE(fs::is_fifo(fifo)) << c.name;
  }
}

// A folder one may write and search but not read (mode 0300), as a user who
// is not root: both records are kept, the second appended to the first.
TEST(HardCopy, FolderThatCannotBeReadKeepsBothRecords) {
  vkt::ScratchDir dir;
  const fs::path folder = dir / "drop";
  fs::create_directory(folder);
  ::chmod(dir.path().c_str(), 0755);
  if (::geteuid() == 0 && ::chown(folder.c_str(), kNobody, kNobody) != 0) GTEST_SKIP() << "cannot chown";
  ASSERT_EQ(::chmod(folder.c_str(), 0300), 0);
  const int status = in_child([&] {
    if (::geteuid() == 0 && !become(kNobody)) return 2;
    vk::HardCopyFile hc(folder / "VOSKEL.OUT");
    const bool first = hc.write({" one"}) == vk::CopyResult::Written;
    const bool second = hc.write({" two"}) == vk::CopyResult::Written;
    return first && second ? 0 : first ? 3 : 4;
  });
  EXPECT_EQ(status, 0) << "3: the second record failed, 4: the first";
  ::chmod(folder.c_str(), 0700);
  EXPECT_EQ(dir.read("drop/VOSKEL.OUT"), " one\r\n two\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace
