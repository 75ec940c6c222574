// The hard-copy writer over a file system that fails any call: whatever call
// fails, the file holds only whole records, every record said to be written
// is in it and synced, and no record said to have failed is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/filesystem.h"
#include "console/hardcopy.h"
#include "support/faulty_fs.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using vkt::FaultyFs;

std::size_t entries(const vkt::ScratchDir& dir) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
}

const std::vector<std::vector<std::string>> kRecords = {
    {"0first", " T = 2000."}, {"0second"}, {"0third", " +"}};
const std::string& kOld = vkt::kOldHardCopy;
using vkt::record_text;

TEST(HardCopyFaults, EveryFailingCallLeavesWholeRecordsAndATrueResult) {
  struct Variant {
    const char* name;
    bool stage_beside, old_file, folder_unreadable;
  };
  const Variant variants[] = {
      {"staged over an old file", true, true, false},
      {"staged, no old file", true, false, false},
      {"in place over an old file", false, true, false},
      {"in place, no old file", false, false, false},
      {"staged in a folder that cannot be read", true, true, true},
      {"in place in a folder that cannot be read", false, true, true},
  };
  vkt::ScratchDir dir;
  for (const Variant& v : variants) {
    vkt::HardCopyPlan plan;
    plan.stage_beside = v.stage_beside;
    plan.old_file = v.old_file;
    plan.folder_unreadable = v.folder_unreadable;
    plan.records = kRecords;
    int calls = 0;
    ASSERT_EQ(vkt::check_hard_copy(dir.path(), plan, &calls), "") << v.name;
    ASSERT_GT(calls, 10) << v.name;
    for (plan.fail_at = 0; plan.fail_at < calls; ++plan.fail_at) {
      EXPECT_EQ(vkt::check_hard_copy(dir.path(), plan), "") << v.name << ", call " << plan.fail_at;
    }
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
    EXPECT_EQ(dir.read("VOSKEL.OUT"), record_text(kRecords[1]) + record_text(kRecords[2]));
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
  EXPECT_EQ(dir.read("VOSKEL.OUT"), record_text(kRecords[0]) + record_text(kRecords[1]));
  EXPECT_EQ(entries(dir), 1u);
}

}  // namespace
