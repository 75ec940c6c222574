// The writer of voskel-batch's table and chart: a regular file staged beside
// the name and renamed over it whole with its mode, or left as it was on any
// failure (a full device, the file-size limit); devices and FIFOs written
// directly; another user's link never followed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "batch/output.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using vk::batch::OutputFile;

// The entries of a folder, to see that no temporary file is left.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const fs::path& p) {
  struct stat st;
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(OutputFile, ARegularFileIsReplacedWholeOnlyAtTheCommitKeepingItsMode) {
  vkt::ScratchDir dir;
  dir.write("t.csv", "old\n");
  ASSERT_EQ(::chmod((dir / "t.csv").c_str(), 0640), 0);
  std::string why;
  {
    auto out = OutputFile::open((dir / "t.csv").string(), why);
    ASSERT_TRUE(out) << why;
    EXPECT_TRUE(out->staged());
    out->stream() << std::string(200000, 'n') << "\n";
    EXPECT_TRUE(out->good(why)) << why;
    EXPECT_EQ(dir.read("t.csv"), "old\n") << "replaced before the commit";
    ASSERT_TRUE(out->commit(why)) << why;
  }
  EXPECT_EQ(dir.read("t.csv"), std::string(200000, 'n') + "\n");
  EXPECT_EQ(mode_of(dir / "t.csv"), 0640u);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"t.csv"});

  // Not committed (the program stopped on an error): the old file stays and
  // the temporary file goes; a new name is not created at all.
  {
    auto out = OutputFile::open((dir / "t.csv").string(), why);
    auto fresh = OutputFile::open((dir / "new.csv").string(), why);
    ASSERT_TRUE(out && fresh) << why;
    out->stream() << "half a table";
    fresh->stream() << "half a table";
    out->stream().flush();
  }
  EXPECT_EQ(dir.read("t.csv"), std::string(200000, 'n') + "\n");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"t.csv"});
}

// The file-size limit cuts the table at 64 KB, as a full file system would:
// in a child process, whose status tells what the writer said.
TEST(OutputFile, ATableCutByTheFileSizeLimitLeavesTheOldFile) {
  vkt::ScratchDir dir;
  dir.write("t.csv", "old\n");
  const std::string name = (dir / "t.csv").string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    auto out = OutputFile::open(name, why);
    if (!out) ::_exit(10);
    for (int k = 0; k < 10000; ++k) out->stream() << "0,HP,0.85,phi,5,298,750,converged,,13,2420.4148\n";
    const bool committed = out->commit(why);
    ::_exit(committed ? 11 : why.find("File too large") != std::string::npos ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: not opened, 11: committed, 12: another message";
  EXPECT_EQ(dir.read("t.csv"), "old\n");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"t.csv"});
}

TEST(OutputFile, DevicesAndFifosAreWrittenDirectly) {
  std::string why;
  {
    auto full = OutputFile::open("/dev/full", why);
    ASSERT_TRUE(full) << why;
    EXPECT_FALSE(full->staged());
    full->stream() << "a row\n";
    EXPECT_FALSE(full->commit(why));
    EXPECT_EQ(why, "cannot write \"/dev/full\": No space left on device");
  }
  vkt::ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] {
    std::ifstream in(dir / "pipe");
    std::ostringstream all;
    all << in.rdbuf();
    got = all.str();
  });
  {
    auto fifo = OutputFile::open((dir / "pipe").string(), why);
    ASSERT_TRUE(fifo) << why;
    EXPECT_FALSE(fifo->staged());
    fifo->stream() << "through the pipe\n";
    EXPECT_TRUE(fifo->commit(why)) << why;
  }
  reader.join();
  EXPECT_EQ(got, "through the pipe\n");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"pipe"});
}

TEST(OutputFile, OnlyALinkOfThisUserOrOfRootIsFollowed) {
  vkt::ScratchDir dir;
  dir.write("mine.csv", "mine\n");
  fs::create_symlink(dir / "mine.csv", dir / "own-link.csv");
  std::string why;
  {
    auto out = OutputFile::open((dir / "own-link.csv").string(), why);
    ASSERT_TRUE(out) << why;
    out->stream() << "new\n";
    ASSERT_TRUE(out->commit(why)) << why;
  }
  EXPECT_EQ(dir.read("mine.csv"), "new\n") << "the file the link names is replaced";
  EXPECT_TRUE(fs::is_symlink(dir / "own-link.csv")) << "and the link kept";

  EXPECT_FALSE(OutputFile::open(dir.path().string(), why));
  EXPECT_NE(why.find("is a folder"), std::string::npos) << why;

  // Another user's link (made here by giving the link away, which needs root).
  fs::create_symlink(dir / "mine.csv", dir / "planted.csv");
  if (::lchown((dir / "planted.csv").c_str(), 12345, 12345) != 0 || ::geteuid() == 12345) {
    GTEST_SKIP() << "a link of another user cannot be made here";
  }
  EXPECT_FALSE(OutputFile::open((dir / "planted.csv").string(), why));
  std::ostringstream expected;
  expected << (dir / "planted.csv") << " is a link of another user: not followed";
  EXPECT_EQ(why, expected.str());
  EXPECT_EQ(dir.read("mine.csv"), "new\n");
}

}  // namespace
