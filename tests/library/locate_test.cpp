// Finding the library: the current folder's VOSKEL.DAT whenever an entry of
// that name exists there, else the copy installed relative to the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "library/locate.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

// A fake installation: PREFIX/bin (the program's folder) and
// PREFIX/share/voskel/VOSKEL.DAT; and a separate working folder.
struct Layout {
  vkt::ScratchDir prefix;
  vkt::ScratchDir work;
  fs::path bin = prefix / "bin";
  Layout() {
    fs::create_directories(bin);
    fs::create_directories(prefix / "share/voskel");
    prefix.write("share/voskel/VOSKEL.DAT", "installed\n");
  }
  fs::path installed() const { return (prefix / "share/voskel/VOSKEL.DAT").lexically_normal(); }
};

TEST(LocateLibrary, TheCurrentFolderWinsOverTheInstalledCopy) {
  Layout l;
  l.work.write("VOSKEL.DAT", "own\n");
  EXPECT_EQ(vk::locate_library(l.work.path(), l.bin), l.work / "VOSKEL.DAT");
}

TEST(LocateLibrary, WithoutALocalEntryTheInstalledCopyIsUsed) {
  Layout l;
  EXPECT_EQ(vk::locate_library(l.work.path(), l.bin), l.installed());
  // Nothing installed either: nothing to open.
  fs::remove(l.installed());
  EXPECT_TRUE(vk::locate_library(l.work.path(), l.bin).empty());
  EXPECT_TRUE(vk::locate_library(l.work.path(), fs::path()).empty());
}

// An entry of the name that is no readable file is taken, so that opening it
// refuses it; it is never passed over for the installed copy.
TEST(LocateLibrary, ALocalEntryThatIsNoFileIsNotPassedOver) {
  for (const std::string kind : {"folder", "dangling link"}) {
    SCOPED_TRACE(kind);
    Layout l;
    if (kind == "folder")
      fs::create_directory(l.work / "VOSKEL.DAT");
    else
      fs::create_symlink(l.work / "missing", l.work / "VOSKEL.DAT");
    EXPECT_EQ(vk::locate_library(l.work.path(), l.bin), l.work / "VOSKEL.DAT");
  }
}

TEST(LocateLibrary, TheInstalledCopyIsOneFolderAboveTheProgram) {
  EXPECT_EQ(vk::installed_library("/opt/x/bin").lexically_normal(),
            fs::path("/opt/x/share/voskel/VOSKEL.DAT"));
  EXPECT_FALSE(vk::executable_dir().empty());
  EXPECT_TRUE(fs::is_directory(vk::executable_dir()));
}

}  // namespace
