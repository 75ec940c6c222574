// The program outside the repository: the installed library found from an
// empty folder, the folder's own library winning over it, and the two
// command-line options, which touch no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/voskel.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using vkt::ScratchDir;

// An installation: PREFIX/bin for the program, PREFIX/share/voskel/VOSKEL.DAT.
struct Installed {
  ScratchDir prefix;
  fs::path bin = prefix / "bin";
  Installed() {
    fs::create_directories(bin);
    fs::create_directories(prefix / "share/voskel");
    prefix.write("share/voskel/VOSKEL.DAT", vkt::shipped_library());
  }
};

// Start-up pauses, option 0, the report's pause, no hard copy, stop.
const std::string kDefaultRun = "\n\n0\n\nN\nN\nY\n";

std::string session(const ScratchDir& work, const fs::path& bin, int& status) {
  std::istringstream in(kDefaultRun);
  std::ostringstream out;
  status = vk::voskel(in, out, work.path(), false, bin);
  return out.str();
}

TEST(Installed, AnEmptyFolderUsesTheInstalledLibrary) {
  Installed inst;
  ScratchDir work;
  int status = -1;
  const std::string out = session(work, inst.bin, status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("Adiabatic product temperature =  2420.41 Kelvin"), std::string::npos) << out;
  EXPECT_TRUE(fs::is_empty(work.path()));
}

TEST(Installed, TheFolderOwnLibraryWins) {
  Installed inst;
  ScratchDir work;
  // A library of the folder's own that is malformed at line 1: it is the one read.
  work.write("VOSKEL.DAT", "not a library\n");
  int status = -1;
  const std::string out = session(work, inst.bin, status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("voskel: VOSKEL.DAT line"), std::string::npos) << out;
}

TEST(Installed, NeitherLibraryNamesBothPlaces) {
  ScratchDir work, prefix;
  int status = -1;
  const std::string out = session(work, prefix / "bin", status);
  EXPECT_EQ(status, 1);
  const std::string installed = (prefix / "share/voskel/VOSKEL.DAT").lexically_normal().string();
  EXPECT_EQ(out, "voskel: cannot open the library file VOSKEL.DAT in this directory or " + installed + ".\n");
  EXPECT_TRUE(fs::is_empty(work.path()));
}

struct ArgCase {
  std::vector<std::string> args;
  int status;
  const char* out;  // a text the standard output holds ("" for none at all)
  const char* err;  // likewise for standard error
};

TEST(CommandLine, HelpVersionAndUsageErrors) {
  Installed inst;
  ScratchDir work;
  const std::string library = (inst.prefix / "share/voskel/VOSKEL.DAT").lexically_normal().string();
  const std::vector<ArgCase> cases = {
      {{"--help"}, 0, "voskel < FILE", ""},
      {{"--help"}, 0, "VOSKEL.OUT  the hard copy", ""},
      {{"--version"}, 0, "voskel 1.", ""},
      {{"--version"}, 0, library.c_str(), ""},
      {{"-h"}, 2, "", "voskel: unexpected argument '-h'; usage: voskel [--help | --version]"},
      {{"--help", "x"}, 2, "", "unexpected argument '--help'"},
      {{"answers.txt"}, 2, "", "unexpected argument 'answers.txt'"},
  };
  for (const ArgCase& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::ostringstream out, err;
    const auto status = vk::command_line(c.args, out, err, work.path(), inst.bin);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, c.status);
    if (*c.out)
      EXPECT_NE(out.str().find(c.out), std::string::npos) << out.str();
    else
      EXPECT_EQ(out.str(), "");
    if (*c.err) {
      EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
      EXPECT_EQ(err.str().find('\n'), err.str().size() - 1) << "one line";
    } else {
      EXPECT_EQ(err.str(), "");
    }
    EXPECT_TRUE(fs::is_empty(work.path()));
  }
  // The folder's own library is the one --version names.
  work.write("VOSKEL.DAT", "x");
  std::ostringstream out, err;
  vk::command_line({"--version"}, out, err, work.path(), inst.bin);
  EXPECT_NE(out.str().find((work / "VOSKEL.DAT").lexically_normal().string()), std::string::npos)
      << out.str();
  // No arguments: the session.
  EXPECT_FALSE(vk::command_line({}, out, err, work.path(), inst.bin).has_value());
}

}  // namespace
