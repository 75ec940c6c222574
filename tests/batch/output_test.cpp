// The writer of voskel-batch's table and chart: a regular file staged beside
// the name and renamed over it whole with its mode, or left as it was on any
// failure (a full device, the file-size limit); devices and FIFOs written
// directly; another user's link never followed, also when it is swapped in
// while the writer works; every failing call to the system leaves the old
// file whole, no temporary file, and a message that says why.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "batch/output.h"
#include "support/faulty_fs.h"
#include "support/link_swap.h"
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

// The file a table replaces has its cached pages let go of while the table
// is written (so that the rename has none left to free), and only that
// file: it stays whole whether the table is committed or abandoned.
TEST(OutputFile, TheReplacedFileAloneHasItsCachedPagesLetGoOf) {
  vkt::ScratchDir dir;
  const auto inode = [](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  struct Case {
    std::string name;
    bool replaces;  // the name is the old file's
    bool commit;
  };
  const Case cases[] = {
      {(dir / "t.csv").string(), true, true},
      {(dir / "t.csv").string(), true, false},
      {(dir / "new.csv").string(), false, true},
      {"/dev/null", false, true},
  };
  for (const Case& c : cases) {
    fs::remove(dir / "new.csv");
    dir.write("t.csv", "old\n");
    const ino_t old = inode(dir / "t.csv");
    vkt::FaultyFs faulty;
    std::string why;
    {
      auto out = OutputFile::open(c.name, why, faulty);
      ASSERT_TRUE(out) << why;
      out->stream() << "new\n";
      EXPECT_TRUE(out->good(why)) << why;
      EXPECT_EQ(dir.read("t.csv"), "old\n") << c.name;
      if (c.commit) {
        ASSERT_TRUE(out->commit(why)) << why;
      }
    }
    EXPECT_EQ(faulty.dropped, c.replaces ? std::vector<ino_t>{old} : std::vector<ino_t>{}) << c.name;
    EXPECT_EQ(dir.read("t.csv"), c.replaces && c.commit ? "new\n" : "old\n") << c.name;
  }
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

  // A link that leads nowhere is not replaced by a file, nor is its target made.
  fs::create_symlink("nowhere.csv", dir / "dangling.csv");
  EXPECT_FALSE(OutputFile::open((dir / "dangling.csv").string(), why));
  EXPECT_NE(why.find("its link names no file that can be written"), std::string::npos) << why;
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.csv"));
  EXPECT_FALSE(fs::exists(dir / "nowhere.csv"));
  fs::remove(dir / "dangling.csv");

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

  // Nor when one's own link leads to it: each link on the way is judged.
  fs::create_symlink(dir / "planted.csv", dir / "via-own.csv");
  EXPECT_FALSE(OutputFile::open((dir / "via-own.csv").string(), why));
  EXPECT_NE(why.find("is a link of another user: not followed"), std::string::npos) << why;
  EXPECT_EQ(dir.read("mine.csv"), "new\n");
}

// Another user (65534) swaps a regular file of theirs at a shared name with
// a link to the user's file, while the user (65533) writes tables there
// again and again, by that name and through a link of their own to it: the
// link is met, refused each time, and the user's file is never replaced.
TEST(OutputFile, ALinkSwappedInDuringTheWriteIsNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as two other users";
  constexpr uid_t kAttacker = 65534, kUser = 65533;
  vkt::ScratchDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const fs::path home = dir / "home", shared = dir / "shared";
  fs::create_directory(home);
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  dir.write("home/thesis.csv", "the user's own table\n");
  fs::create_symlink(shared / "t.csv", home / "out.csv");
  for (const fs::path& p : {home, home / "thesis.csv", home / "out.csv"}) {
    ASSERT_EQ(::lchown(p.c_str(), kUser, kUser), 0);
  }
  const auto stamp = fs::last_write_time(home / "thesis.csv");

  const pid_t attacker = vkt::start_link_swapper(shared, "t.csv", home / "thesis.csv", kAttacker);
  ASSERT_GT(attacker, 0);
  const pid_t user = ::fork();
  ASSERT_GE(user, 0);
  if (user == 0) {
    // 0: the link was refused at least once and nothing else was said;
    // 1: it was never met; 4: a table was put in place; 5: another message.
    if (!vkt::act_as(kUser)) ::_exit(2);
    bool met = false;
    for (int k = 0; k < 4000; ++k) {
      const std::string name = (k % 2 == 0 ? shared / "t.csv" : home / "out.csv").string();
      std::string why;
      auto out = OutputFile::open(name, why);
      if (out) {
        out->stream() << "point,problem\n1,HP\n";
        if (out->commit(why)) ::_exit(4);
      }
      if (why.find("is a link of another user: not followed") != std::string::npos) {
        met = true;
      } else if (why.find("Operation not permitted") == std::string::npos &&
                 why.find("it changed while it was opened") == std::string::npos) {
        ::write(2, why.data(), why.size());
        ::_exit(5);
      }
    }
    ::_exit(met ? 0 : 1);
  }
  int status = 0, swapper = 0;
  ASSERT_EQ(::waitpid(user, &status, 0), user);
  ::kill(attacker, SIGKILL);
  ASSERT_EQ(::waitpid(attacker, &swapper, 0), attacker);
  EXPECT_TRUE(WIFSIGNALED(swapper)) << "the attacker stopped early: " << WEXITSTATUS(swapper);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the link never met, 4: a table put in place, 5: another message";
  EXPECT_EQ(dir.read("home/thesis.csv"), "the user's own table\n");
  EXPECT_EQ(fs::last_write_time(home / "thesis.csv"), stamp);
  EXPECT_EQ(entries(home), (std::vector<std::string>{"out.csv", "thesis.csv"}));
  EXPECT_EQ(entries(shared), (std::vector<std::string>{"swap", "t.csv"})) << "a temporary file left behind";
}

// Each call the writer makes to the system fails in turn, for an old file,
// a new name, the user's own link to a file and a device: either the table
// is put in place whole (a failure that does not matter, such as the sync
// of the folder) or the writer says why, naming the failure, and the old
// file is as it was with no temporary file beside it.
TEST(OutputFile, EveryFailingCallLeavesTheOldFileAndNoTemporaryFile) {
  vkt::ScratchDir dir;
  struct Case {
    const char* what;
    std::string name;  // as given
    std::string file;  // the file in the scratch folder it stands for ("": a device)
    bool old;          // an old file there
  };
  const Case cases[] = {
      {"an old file", (dir / "t.csv").string(), "t.csv", true},
      {"a new name", (dir / "new.csv").string(), "new.csv", false},
      {"the user's own link", (dir / "link.csv").string(), "t.csv", true},
      {"a device", "/dev/null", "", false},
  };
  // Rows of a table more than twice the writer's buffer: three writes.
  const std::string row = std::string(99, 'r') + "\n";
  std::string table;
  for (int i = 0; i < 1500; ++i) table += row;
  for (const Case& c : cases) {
    std::vector<std::string> made;  // the calls of the run where none failed
    for (int k = 0;; ++k) {
      for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
      dir.write("t.csv", "old\n");
      ASSERT_EQ(::chmod((dir / "t.csv").c_str(), 0640), 0);
      fs::create_symlink(dir / "t.csv", dir / "link.csv");
      const std::vector<std::string> before = entries(dir.path());
      vkt::FaultyFs faulty;
      faulty.fail_at = k;
      std::string why;
      bool committed = false, staged = !c.file.empty();
      {
        auto out = OutputFile::open(c.name, why, faulty);
        if (out) {
          staged = out->staged();
          for (int i = 0; i < 1500; ++i) out->stream() << row;
          committed = out->commit(why);
        }
      }
      if (k >= faulty.calls) {  // every call went through: each one has failed once
        for (const vkt::Call& call : faulty.log) made.push_back(call.name);
        break;
      }
      const vkt::Call& failed = faulty.log[static_cast<std::size_t>(k)];
      const std::string where = std::string(c.what) + ", call " + std::to_string(k) + " (" + failed.name + ")";
      EXPECT_EQ(staged, !c.file.empty()) << where << ": a device staged or a file written in place";
      EXPECT_EQ(entries(dir.path()), c.file == "new.csv" && committed
                                         ? (std::vector<std::string>{"link.csv", "new.csv", "t.csv"})
                                         : before)
          << where;
      EXPECT_TRUE(fs::is_symlink(dir / "link.csv")) << where;
      if (committed) {
        if (!c.file.empty()) {
          EXPECT_EQ(dir.read(c.file), table) << where;
        }
        if (c.old) {
          EXPECT_EQ(mode_of(dir / c.file), 0640u) << where;
        }
        continue;
      }
      if (!c.file.empty()) {
        EXPECT_EQ(dir.read(c.file), c.old ? "old\n" : "") << where;
      }
      EXPECT_EQ(dir.read("t.csv"), "old\n") << where;
      const std::string reason = std::strerror(failed.name == "write" ? ENOSPC : EIO);
      EXPECT_EQ(why.rfind("cannot write \"" + c.name + "\": ", 0), 0u) << where << ": " << why;
      EXPECT_NE(why.find(reason), std::string::npos) << where << ": " << why;
    }
    // The writes, the sync and the rename went through the file system.
    const auto count = [&made](const char* name) { return std::count(made.begin(), made.end(), name); };
    EXPECT_EQ(count("write"), 3) << c.what;
    EXPECT_EQ(count("renameat"), c.file.empty() ? 0 : 1) << c.what;
    EXPECT_EQ(count("fsync"), c.file.empty() ? 0 : 1) << c.what;
  }
}

// A staged table sets the disk to work on each few megabytes as they are
// written, in order and without gaps, before the one sync at the end; the
// hint failing every time changes nothing about the file. A device is never
// asked.
TEST(OutputFile, LongTablesAreWrittenBackAsTheyGrowAndAFailedHintChangesNothing) {
  vkt::ScratchDir dir;
  const std::string row = std::string(1023, 'r') + "\n";
  constexpr int kRows = 20 * 1024;  // 20 MB
  for (const bool hint_fails : {false, true}) {
    vkt::FaultyFs faulty;
    if (hint_fails) faulty.fail_if = [](const std::string& name) { return name == "start writeback"; };
    std::string why;
    auto out = OutputFile::open((dir / "t.csv").string(), why, faulty);
    ASSERT_TRUE(out) << why;
    for (int i = 0; i < kRows; ++i) out->stream() << row;
    ASSERT_TRUE(out->commit(why)) << why;
    EXPECT_EQ(fs::file_size(dir / "t.csv"), std::uintmax_t{kRows} * row.size());
    ASSERT_GE(faulty.ranges.size(), 2u);
    off_t next = 0;
    for (const auto& [from, bytes] : faulty.ranges) {
      EXPECT_EQ(from, next);
      EXPECT_GE(bytes, off_t{8} << 20);
      next = from + bytes;
    }
    EXPECT_LE(next, off_t{kRows} * static_cast<off_t>(row.size()));
    std::size_t last_hint = 0, sync = 0;
    for (std::size_t i = 0; i < faulty.log.size(); ++i) {
      if (faulty.log[i].name == "start writeback") last_hint = i;
      if (faulty.log[i].name == "fsync") sync = i;
    }
    EXPECT_LT(last_hint, sync);
  }
  vkt::FaultyFs device;
  std::string why;
  auto out = OutputFile::open("/dev/null", why, device);
  ASSERT_TRUE(out) << why;
  for (int i = 0; i < kRows; ++i) out->stream() << row;
  ASSERT_TRUE(out->commit(why)) << why;
  EXPECT_TRUE(device.ranges.empty());
}

}  // namespace
