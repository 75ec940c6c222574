// The hard-copy file: untouched until the first record, replaced by it, later
// records appended, CR LF line ends, whole records only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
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
  return hc.append(record);
}

// The name under which the first record is staged beside the file.
std::string private_helper_name() {
  std::string name(".VOSKEL.OUT.");
  name.append(std::to_string(::getpid())).append(".tmp");
  return name;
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
  ASSERT_TRUE(hc.append({"1 RESULTS", " T = 2000.", "", "-----"}));
  EXPECT_EQ(dir.read("VOSKEL.OUT"), "1 RESULTS\r\n T = 2000.\r\n\r\n-----\r\n");
  ASSERT_TRUE(hc.append({"0second"}));
  ASSERT_TRUE(hc.append({" third", "+over"}));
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
    EXPECT_FALSE(hc.append({" a"}));
    EXPECT_EQ(hc.records(), 0);
    EXPECT_FALSE(fs::exists(dir / "missing"));
  }
  {
    fs::create_directory(dir / "VOSKEL.OUT");
    dir.write("VOSKEL.OUT/inside", "x");
    vk::HardCopyFile hc(dir / "VOSKEL.OUT");
    EXPECT_FALSE(hc.writable());
    EXPECT_FALSE(hc.append({" a"}));
    EXPECT_FALSE(hc.append({" b"}));
    EXPECT_TRUE(fs::is_directory(dir / "VOSKEL.OUT"));
    EXPECT_EQ(dir.read("VOSKEL.OUT/inside"), "x");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

TEST(HardCopy, RecordThatDoesNotFitIsTakenBack) {
  vkt::ScratchDir dir;
  vk::HardCopyFile hc(dir / "VOSKEL.OUT");
  ASSERT_TRUE(hc.append({" first"}));
  // Limit the file size so the next record can only be written in part.
  bool ok, small_ok;
  {
    FileSizeLimit limit(4096);
    ok = hc.append({std::string(10000, 'x')});
    small_ok = hc.append({" fits"});
  }
  EXPECT_FALSE(ok);
  EXPECT_TRUE(small_ok);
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
  // The file is writable but no other file can be created next to it (here a
  // folder takes the helper file's place): the record still replaces the file.
  vkt::ScratchDir dir;
  dir.write("VOSKEL.OUT", "old results, longer than the new ones\r\n");
  const std::string helper = private_helper_name();
  fs::create_directory(dir / helper);
  dir.write(helper + "/keep", "k");
  vk::HardCopyFile hc(dir / "VOSKEL.OUT");
  ASSERT_TRUE(hc.writable());
  ASSERT_TRUE(hc.append({" new"}));
  ASSERT_TRUE(hc.append({" next"}));
  EXPECT_EQ(dir.read("VOSKEL.OUT"), " new\r\n next\r\n");
  EXPECT_EQ(dir.read(helper + "/keep"), "k");
}

TEST(HardCopy, FailedInPlaceFirstRecordPutsTheOldFileBack) {
  vkt::ScratchDir dir;
  dir.write("VOSKEL.OUT", "old results\r\n");
  const std::string helper = private_helper_name();
  fs::create_directory(dir / helper);  // nothing can be made beside the file
  vk::HardCopyFile hc(dir / "VOSKEL.OUT");
  const bool ok = append_within(hc, {std::string(10000, 'x')}, 4096);
  EXPECT_FALSE(ok);
  EXPECT_EQ(dir.read("VOSKEL.OUT"), "old results\r\n");
  EXPECT_EQ(hc.records(), 0);
}

TEST(HardCopy, FirstRecordKeepsLinkPermissionsAndTheUsersOtherFiles) {
  vkt::ScratchDir dir;
  fs::create_directory(dir / "kept");
  dir.write("kept/results.txt", "old\r\n");
  fs::permissions(dir / "kept/results.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(dir / "kept/results.txt", dir / "VOSKEL.OUT");
  dir.write("VOSKEL.OUT.new", "the user's own file\n");
  vk::HardCopyFile hc(dir / "VOSKEL.OUT");
  ASSERT_TRUE(hc.append({" new"}));
  ASSERT_TRUE(hc.append({" next"}));
  EXPECT_TRUE(fs::is_symlink(dir / "VOSKEL.OUT"));
  EXPECT_EQ(dir.read("kept/results.txt"), " new\r\n next\r\n");
  EXPECT_EQ(fs::status(dir / "kept/results.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(dir.read("VOSKEL.OUT.new"), "the user's own file\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "kept"), fs::directory_iterator()), 1);
}

}  // namespace
