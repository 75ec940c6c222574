// The hard-copy file: untouched until the first record, replaced by it, later
// records appended, CR LF line ends, whole records only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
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
