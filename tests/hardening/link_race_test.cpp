// The real program in a shared sticky folder (mode 1777) where another user
// swaps their own VOSKEL.OUT with a link to one of our files, as fast as they
// can, during a long session that asks for a hard copy of every run: the file
// behind the link is never written, and the console says why a copy is
// refused. Both are users other than root (65533 and 65534), so the test
// needs root to act as them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hardening/program.h"
#include "support/link_swap.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kAttacker = 65534;
constexpr uid_t kUser = 65533;

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(LinkRace, SwappedLinkNeverReachesTheUsersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as two other users";
  vkt::ScratchDir dir;
  ::chmod(dir.path().c_str(), 0755);
  fs::create_directory(dir / "home");
  dir.write("home/thesis.tex", "the user's own file\n");
  ASSERT_EQ(::chown((dir / "home").c_str(), kUser, kUser), 0);
  ASSERT_EQ(::chown((dir / "home/thesis.tex").c_str(), kUser, kUser), 0);
  const auto stamp = fs::last_write_time(dir / "home/thesis.tex");
  const fs::path shared = dir / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  dir.write("shared/VOSKEL.DAT", vkt::shipped_library());
  ASSERT_EQ(::chmod((shared / "VOSKEL.DAT").c_str(), 0644), 0);

  const pid_t attacker = vkt::start_link_swapper(shared, "VOSKEL.OUT", dir / "home/thesis.tex", kAttacker);
  ASSERT_GT(attacker, 0);

  // Sessions of 2000 runs, each with a hard copy.
  std::string input = "\n\n";
  for (int run = 0; run < 2000; ++run) input += "0\n\nY\n\n";
  input += "N\nY\n";
  int refused = 0;
  for (int session = 0; session < 3; ++session) {
    const pid_t user = vkt::start(shared, input, dir / "console.txt", kUser);
    ASSERT_GT(user, 0);
    const int status = vkt::wait_for(user);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream f(dir / "console.txt", std::ios::binary);
    std::ostringstream console;
    console << f.rdbuf();
    refused += count(console.str(), "VOSKEL.OUT is a link owned by another user: no hard copy is written.");
  }
  ::kill(attacker, SIGKILL);
  const int status = vkt::wait_for(attacker);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the attacker stopped early: " << WEXITSTATUS(status);
  EXPECT_GT(refused, 0) << "the link was never met";
  const std::string victim = dir.read("home/thesis.tex");
  EXPECT_TRUE(victim == "the user's own file\n") << "the user's file now holds " << victim.size() << " bytes";
  EXPECT_EQ(fs::last_write_time(dir / "home/thesis.tex"), stamp);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "home"), fs::directory_iterator()), 1);
}

}  // namespace
