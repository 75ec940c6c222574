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

namespace {

// The program's own folder without /proc: from the path it was started by,
// looked up in PATH when it holds no slash, through links to the file itself.
TEST(ExecutableDir, WithoutProcTheStartedPathAndPathTell) {
  vkt::ScratchDir dir;
  fs::create_directories(dir / "prefix/bin");
  fs::create_directories(dir / "elsewhere");
  fs::create_directories(dir / "links");
  dir.write("prefix/bin/voskel", "#!/bin/sh\n");
  fs::permissions(dir / "prefix/bin/voskel", fs::perms::owner_all);
  dir.write("elsewhere/voskel", "not executable\n");
  fs::create_symlink(dir / "prefix/bin/voskel", dir / "links/voskel");
  const fs::path bin = fs::canonical(dir / "prefix/bin");
  const auto no_proc = []() -> std::optional<fs::path> { return std::nullopt; };
  struct Case {
    const char* what;
    std::string argv0;
    std::optional<std::string> path;
    fs::path expected;
  };
  const Case cases[] = {
      {"an absolute path", (dir / "prefix/bin/voskel").string(), std::nullopt, bin},
      {"a link, resolved", (dir / "links/voskel").string(), std::nullopt, bin},
      {"a bare name found in PATH, past a folder whose file is not executable",
       "voskel", (dir / "elsewhere").string() + ":" + (dir / "links").string(), bin},
      {"a bare name in no PATH folder", "voskel", (dir / "elsewhere").string(), {}},
      {"no name at all", "", std::nullopt, {}},
      {"a path to nothing", (dir / "prefix/bin/none").string(), std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vk::executable_dir({no_proc, c.argv0, c.path}), c.expected);
  }
  // The kernel's link, where there is one, wins.
  const auto proc = []() -> std::optional<fs::path> { return fs::path("/opt/voskel/bin/voskel"); };
  EXPECT_EQ(vk::executable_dir({proc, "voskel", std::nullopt}), fs::path("/opt/voskel/bin"));
}

}  // namespace
