// The program driver seen from the console: start-up screens, the end-of-run
// dialogue, the hard-copy file's fate, and the fatal start-up conditions.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/hardcopy.h"
#include "driver/voskel.h"
#include "support/session.h"

namespace {

using vkt::count_lines;
using vkt::find_line;
using vkt::kStartup;
using vkt::run_session;
using vkt::ScratchDir;
using vkt::SessionResult;

// Input lines that state nothing and run the default problem once: option 0
// at the data menu, RETURN at the report's pause, no hard copy.
const std::vector<std::string> kRunNoCopy = {"0", "", "N"};
const std::vector<std::string> kRunCopy = {"0", "", "Y"};

std::vector<std::string> script(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

int data_menus(const SessionResult& r) {
  int n = 0;
  for (const std::string& l : r.lines()) n += l.find("*** CURRENT DATA STATUS ***") != std::string::npos;
  return n;
}

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s.append(p);
  return s;
}

const std::string kAnother = "Do you want another run? (Y/N) ";
const std::string kSure = "STOP and lose this data: ARE YOU SURE? (Y/N)";
const std::string kStop = "Stop - Program terminated.";

TEST(StartUp, ScreensCharacterForCharacter) {
  ScratchDir dir;
  dir.copy_library();
  SessionResult r = run_session(dir, kStartup);  // the input ends at the data menu
  ASSERT_EQ(r.status, 0);
  const std::string pad(21, ' ');  // 22X: the first blank is the control character
  const std::vector<std::string> expected = {
      "",
      cat({pad, "        _________________     "}),
      cat({pad, "       / _______________ \\    "}),
      cat({pad, "      / /               \\ \\   "}),
      cat({pad, "     < <   V O S K E L   > >  "}),
      cat({pad, "      \\ \\_______________/ /   "}),
      cat({pad, "       \\_________________/    "}),
      "",
      cat({pad, "Chemical equilibrium of flames"}),
      cat({pad, "VOSKEL founding engineers - release 2026-12-22"}),
      "",
      "Menu-driven, interactive calculation of the equilibrium product composition  ",
      "resulting from combustion of hydrocarbon fuels and air, for:                 ",
      "",
      "",
      "        Assigned enthalpy and pressure \"HP\",              ",
      "        Assigned temperature and pressure \"TP\",           ",
      "        Assigned internal energy and density \"UV\",        ",
      "        Assigned temperature and density \"TV\", or         ",
      "        Chapman-Jouguet detonation \"CJ\".                  ",
      "",
      "Through menus, the default problem statement can be changed to correctly     ",
      "specify your problem.  VOSKEL then calculates, by minimization of Gibbs or   ",
      "Helmholtz function, the equilibrium temperature, pressure and composition.   ",
      "",
      "PRESS <RETURN> TO CONTINUE.",
      "",
      "",
      "",
      "",
      "",
      "",
      "A variety of units are available:",
      "",
      cat({"Temperature:", "   ", " Pressure:", "        ", " Air-fuel ratio:"}),
      "",
      // 2X 3A4 4X 4A4 2X 7A4 of the k-th temperature, pressure and ratio unit texts
      cat({" ", " Kelvin     ", "    ", " kPa (kN/sq m)  ", "  ", " kg air/kg fuel             "}),
      cat({" ", " Celsius    ", "    ", " lbf/sq in      ", "  ", " kg fuel/kg air             "}),
      cat({" ", " Fahrenheit ", "    ", " atmospheres    ", "  ", " mols air/mol fuel          "}),
      cat({" ", " Rankine    ", "    ", " bar            ", "  ", " mols fuel/mol air          "}),
      cat({std::string(35, ' '), " fuel/air equivalence ratio "}),
      "",
      "",
      "For adiabatic problem types (HP, UV, and CJ), the enthalpy or internal energy",
      "is calculated automatically by VOSKEL from the specified initial pressure,   ",
      "temperature and reactant composition, using the resident thermochemical data ",
      "library contained in the VOSKEL.DAT data file.         ",
      "",
      "If you specify a fuel for which VOSKEL has no thermochemical data, you will  ",
      "be prompted for the fuel's elemental composition.  For adiabatic problems,   ",
      "you will also be prompted for either the enthalpy of formation or the        ",
      "lower heating value of the fuel. ",
      "",
      "PRESS <RETURN> TO CONTINUE.",
  };
  std::vector<std::string> lines = r.lines();
  ASSERT_GE(lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
  }
  // The prompt's line stays open until the next output: the first pause's
  // answer is typed on the "PRESS <RETURN>" line.
  EXPECT_NE(r.out.find("PRESS <RETURN> TO CONTINUE.\n\n\n"), std::string::npos);
  EXPECT_EQ(lines.back(), kStop);
}

TEST(StartUp, CreditTextsHaveTheirWidths) {
  EXPECT_EQ(std::string("Chemical equilibrium of flames").size(), 30u);
  EXPECT_EQ(std::string("VOSKEL founding engineers - release 2026-12-22").size(), 46u);
}

// Each row of the end-of-run table: the answers after one run, and how many
// data menus the execution shows before it stops.
struct EndOfRunCase {
  const char* name;
  std::vector<std::string> answers;
  int menus;          // data menus shown
  int another_asked;  // times "Do you want another run?" is asked
  int sure_asked;     // times the stop confirmation is asked
};

class EndOfRun : public ::testing::TestWithParam<EndOfRunCase> {};

TEST_P(EndOfRun, FollowsTheTable) {
  const EndOfRunCase& c = GetParam();
  ScratchDir dir;
  dir.copy_library();
  std::vector<std::string> input = script({kStartup, kRunNoCopy, c.answers});
  SessionResult r = run_session(dir, input);
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> lines = r.lines();
  EXPECT_EQ(data_menus(r), c.menus);
  EXPECT_EQ(count_lines(lines, kAnother), c.another_asked);
  EXPECT_EQ(count_lines(lines, kSure), c.sure_asked);
  EXPECT_EQ(lines.back(), kStop);
  EXPECT_EQ(count_lines(lines, kStop), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndOfRun,
    ::testing::Values(EndOfRunCase{"N_then_Y_stops", {"N", "Y"}, 1, 1, 1},
                      EndOfRunCase{"n_then_y_stops", {"n", "y"}, 1, 1, 1},
                      EndOfRunCase{"Y_runs_again", {"Y", "0", "", "N", "N", "Y"}, 2, 2, 1},
                      EndOfRunCase{"y_runs_again", {"y", "0", "", "N", "N", "Y"}, 2, 2, 1},
                      EndOfRunCase{"empty_line_runs_again", {"", "0", "", "N", "N", "Y"}, 2, 2, 1},
                      EndOfRunCase{"blank_then_N_runs_again", {" N", "0", "", "N", "N", "Y"}, 2, 2, 1},
                      // At the confirmation anything but Y goes to the next run, not back to
                      // the first question.
                      EndOfRunCase{"N_then_empty_runs_again", {"N", "", "0", "", "N", "N", "Y"}, 2, 2, 2},
                      EndOfRunCase{"N_then_N_runs_again", {"N", "N", "0", "", "N", "N", "Y"}, 2, 2, 2},
                      EndOfRunCase{"N_then_blank_Y_runs_again", {"N", " Y", "0", "", "N", "N", "Y"}, 2, 2, 2},
                      // The input ends at either question: the orderly stop.
                      EndOfRunCase{"input_ends_at_first_question", {}, 1, 1, 0},
                      EndOfRunCase{"input_ends_at_confirmation", {"N"}, 1, 1, 1}),
    [](const ::testing::TestParamInfo<EndOfRunCase>& info) { return std::string(info.param.name); });

std::filesystem::file_time_type mtime(const ScratchDir& dir, const std::string& name) {
  return std::filesystem::last_write_time(dir / name);
}

TEST(HardCopyFile, NoRecordLeavesNoFileBehind) {
  ScratchDir dir;
  dir.copy_library();
  SessionResult r = run_session(dir, script({kStartup, kRunNoCopy, {"N", "Y"}}));
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(dir.exists("VOSKEL.OUT"));
}

TEST(HardCopyFile, NoRecordLeavesAnOldFileUntouched) {
  ScratchDir dir;
  dir.copy_library();
  const std::string old = "results of an earlier execution\r\n";
  dir.write("VOSKEL.OUT", old);
  const auto before = std::filesystem::last_write_time(dir / "VOSKEL.OUT") - std::chrono::hours(1);
  std::filesystem::last_write_time(dir / "VOSKEL.OUT", before);
  SessionResult r = run_session(dir, script({kStartup, kRunNoCopy, {"N", "Y"}}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.read("VOSKEL.OUT"), old);
  EXPECT_EQ(mtime(dir, "VOSKEL.OUT"), before);
}

TEST(HardCopyFile, FirstRecordReplacesAnOldFileAndLaterOnesFollow) {
  ScratchDir dir;
  dir.copy_library();
  dir.write("VOSKEL.OUT", "results of an earlier execution\r\n");
  SessionResult r = run_session(dir, script({kStartup, kRunCopy, {"Y"}, kRunCopy, {"N", "Y"}}));
  EXPECT_EQ(r.status, 0);
  const std::string file = dir.read("VOSKEL.OUT");
  EXPECT_EQ(file.find("earlier execution"), std::string::npos);
  ASSERT_EQ(file.rfind("0\r\n\r\n\r\n\r\n\r\n\r\n", 0), 0u) << "a record starts with 0 and five empty lines";
  // Two records, each opened by the line "0".
  int records = 0;
  for (std::size_t at = 0; (at = file.find("\r\n0\r\n", at)) != std::string::npos; ++at) ++records;
  EXPECT_EQ(records + 1, 2);
}

TEST(HardCopyFile, InputEndingAfterARecordKeepsIt) {
  ScratchDir dir;
  dir.copy_library();
  SessionResult r = run_session(dir, script({kStartup, kRunCopy}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.lines().back(), kStop);
  EXPECT_EQ(dir.read("VOSKEL.OUT").rfind("0\r\n", 0), 0u);
}

TEST(FatalStartUp, LibraryThatCannotBeOpenedEndsBeforeTheBanner) {
  // Absent, a folder of that name, a FIFO (which would block the open until
  // someone writes to it), or a link to a device that never ends.
  namespace fs = std::filesystem;
  const std::vector<std::pair<const char*, std::function<void(const ScratchDir&)>>> cases = {
      {"absent", [](const ScratchDir&) {}},
      {"folder", [](const ScratchDir& d) { fs::create_directory(d / "VOSKEL.DAT"); }},
      {"FIFO", [](const ScratchDir& d) { ASSERT_EQ(::mkfifo((d / "VOSKEL.DAT").c_str(), 0600), 0); }},
      {"link to /dev/zero", [](const ScratchDir& d) { fs::create_symlink("/dev/zero", d / "VOSKEL.DAT"); }},
  };
  for (const auto& [what, make] : cases) {
    ScratchDir dir;
    dir.write("VOSKEL.OUT", "kept\r\n");
    make(dir);
    ::testing::internal::CaptureStderr();
    SessionResult r = run_session(dir, kStartup);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(r.status, 0) << what;
    EXPECT_EQ(r.out.find("V O S K E L"), std::string::npos) << what;
    std::vector<std::string> lines = r.lines();
    ASSERT_EQ(lines.size(), 1u) << what << ": " << r.out;
    EXPECT_NE(lines[0].find("cannot open the library file VOSKEL.DAT"), std::string::npos) << lines[0];
    // Also on standard error, for whoever keeps the console's transcript.
    EXPECT_EQ(err, lines[0] + "\n") << what;
    EXPECT_EQ(dir.read("VOSKEL.OUT"), "kept\r\n");
  }
}

// A malformed library: refused with its line number, as the last line of
// the console and on standard error.
TEST(FatalStartUp, MalformedLibraryIsRefusedOnBothOutputs) {
  ScratchDir dir;
  dir.write("VOSKEL.DAT", std::string(2000, 'x') + "\n" + vkt::shipped_library());
  ::testing::internal::CaptureStderr();
  SessionResult r = run_session(dir, kStartup);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.status, 1);
  ASSERT_FALSE(r.lines().empty());
  EXPECT_EQ(r.lines().back().rfind("voskel: VOSKEL.DAT line 1: the line is longer than 1024 characters", 0), 0u)
      << r.lines().back();
  EXPECT_EQ(err, r.lines().back() + "\n");
}

// An answer line beyond the console's limit is no answer: the input has
// ended, in order (the records kept, the stop printed), and standard error
// says why, with status 1. At start-up, the start-up's own message first.
TEST(Console, OverlongAnswerLineEndsWithStatusOneAndSaysWhy) {
  const std::string overlong(vk::Console::kAnswerLimit + 1, '0');
  const std::string why = "voskel: an answer line is longer than 1048576 characters; the program ends.\n";
  {
    ScratchDir dir;
    dir.copy_library();
    ::testing::internal::CaptureStderr();
    SessionResult r = run_session(dir, script({kStartup, kRunCopy, {"Y"}, {overlong}}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), why);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lines().back(), kStop);
    EXPECT_EQ(dir.read("VOSKEL.OUT").rfind("0\r\n", 0), 0u) << "the record kept";
  }
  {
    ScratchDir dir;
    dir.copy_library();
    ::testing::internal::CaptureStderr();
    SessionResult r = run_session(dir, {"", overlong});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), why);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.lines().back().find("input ended"), std::string::npos) << r.lines().back();
  }
  {
    // One character short of the limit is still an answer.
    ScratchDir dir;
    dir.copy_library();
    ::testing::internal::CaptureStderr();
    SessionResult r = run_session(dir, script({kStartup, kRunNoCopy, {"N", overlong.substr(2)}}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(StartUp, LibraryBehindALinkIsRead) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "data");
  dir.write("data/library.dat", vkt::shipped_library());
  std::filesystem::create_symlink(dir / "data/library.dat", dir / "VOSKEL.DAT");
  SessionResult r = run_session(dir, script({kStartup, kRunNoCopy, {"N", "Y"}}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(data_menus(r), 1);
}

TEST(FatalStartUp, MissingLibraryCreatesNoHardCopyFile) {
  ScratchDir dir;
  SessionResult r = run_session(dir, kStartup);
  EXPECT_NE(r.status, 0);
  EXPECT_FALSE(dir.exists("VOSKEL.OUT"));
}

TEST(FatalStartUp, UnwritableHardCopyFileEndsAtOnce) {
  ScratchDir dir;
  dir.copy_library();
  std::filesystem::create_directory(dir / "VOSKEL.OUT");  // a folder where the file should be
  SessionResult r = run_session(dir, kStartup);
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out.find("V O S K E L"), std::string::npos);
  EXPECT_NE(r.out.find("VOSKEL.OUT"), std::string::npos);
}

// Another execution in the folder holds VOSKEL.OUT: each yes says so and
// writes nothing, the run goes on; once it has stopped, a yes writes.
TEST(HardCopyFile, AnotherExecutionHoldingTheFileIsToldAndLeftWhole) {
  ScratchDir dir;
  dir.copy_library();
  const std::string kInUse = "VOSKEL.OUT is in use by another execution in this folder.";
  auto other = std::make_unique<vk::HardCopyFile>(dir / "VOSKEL.OUT");
  ASSERT_EQ(other->write({" the other execution's record"}), vk::CopyResult::Written);
  SessionResult r = run_session(dir, script({kStartup, kRunCopy, {"Y"}, kRunCopy, {"N", "Y"}}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count_lines(r.lines(), kInUse), 2);
  EXPECT_EQ(r.out.find("being appended"), std::string::npos);
  EXPECT_EQ(count_lines(r.lines(), kAnother), 2);
  EXPECT_EQ(dir.read("VOSKEL.OUT"), " the other execution's record\r\n");

  other.reset();
  r = run_session(dir, script({kStartup, kRunCopy, {"N", "Y"}}));
  EXPECT_EQ(count_lines(r.lines(), kInUse), 0);
  EXPECT_EQ(dir.read("VOSKEL.OUT").rfind("0\r\n", 0), 0u);
}

// VOSKEL.OUT is a link someone else planted, pointing at a file of the
// user's: the yes is refused in one line, the user's file is untouched, and
// the program goes on.
TEST(HardCopyFile, LinkOfAnotherUserIsRefusedInOneLine) {
  ScratchDir dir;
  dir.copy_library();
  dir.write("notes.txt", "the user's own file\n");
  std::filesystem::create_symlink(dir / "notes.txt", dir / "VOSKEL.OUT");
  const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
  if (::lchown((dir / "VOSKEL.OUT").c_str(), other, other) != 0) {
    GTEST_SKIP() << "a link of another user cannot be made here (needs privileges)";
  }
  SessionResult r = run_session(dir, script({kStartup, kRunCopy, {"N", "Y"}}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count_lines(r.lines(), "VOSKEL.OUT is a link owned by another user: no hard copy is written."),
            1);
  EXPECT_EQ(r.out.find("being appended"), std::string::npos);
  EXPECT_EQ(dir.read("notes.txt"), "the user's own file\n");
  EXPECT_EQ(r.lines().back(), kStop);
}

// The console input as lines handed out one at a time; `before(k)` is called
// just before line k (from 0) is handed out.
class ScriptedInput : public std::streambuf {
 public:
  ScriptedInput(std::vector<std::string> lines, std::function<void(std::size_t)> before)
      : lines_(std::move(lines)), before_(std::move(before)) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (next_ == lines_.size()) return traits_type::eof();
    before_(next_);
    line_ = lines_[next_++] + "\n";
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::vector<std::string> lines_;
  std::function<void(std::size_t)> before_;
  std::size_t next_ = 0;
  std::string line_;
};

// A FIFO put at VOSKEL.OUT in the middle of a session: the next yes is
// refused in one line at once, the session goes on, the FIFO is left alone.
TEST(HardCopyFile, FifoPutThereDuringTheSessionIsRefusedInOneLine) {
  ::alarm(30);  // a copy that waits on the FIFO ends the test (SIGALRM)
  ScratchDir dir;
  dir.copy_library();
  const std::vector<std::string> lines = script({kStartup, kRunCopy, {"Y"}, kRunCopy, {"N", "Y"}});
  const std::size_t second_run = kStartup.size() + kRunCopy.size() + 1;
  ScriptedInput input(lines, [&](std::size_t k) {
    if (k != second_run) return;
    std::filesystem::remove(dir / "VOSKEL.OUT");
    ASSERT_EQ(::mkfifo((dir / "VOSKEL.OUT").c_str(), 0600), 0);
  });
  std::istream in(&input);
  std::ostringstream out;
  SessionResult r;
  r.status = vk::voskel(in, out, dir.path());
  r.out = out.str();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count_lines(r.lines(), "VOSKEL.OUT is not a regular file: no hard copy is written."), 1);
  EXPECT_EQ(count_lines(r.lines(), "Data and results are being appended to"), 1);
  EXPECT_EQ(r.lines().back(), kStop);
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "VOSKEL.OUT"));
  ::alarm(0);
}

// An output that takes the first `room` bytes only, like a file that reaches
// the file-size limit or a full disk.
class LimitedOut : public std::streambuf {
 public:
  explicit LimitedOut(std::size_t room) : room_(room) {}
  std::string taken;

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    if (taken.size() >= room_) return traits_type::eof();
    taken += static_cast<char>(c);
    return c;
  }

 private:
  std::size_t room_;
};

// The console output fails after the first hard-copy record: the program
// ends with status 1 and a message on standard error, the record kept.
TEST(Console, OutputThatFailsEndsTheProgramKeepingTheRecords) {
  ScratchDir dir;
  dir.copy_library();
  std::string input;
  for (int run = 0; run < 20; ++run) input += "0\n\nY\n\n";
  std::istringstream in("\n\n" + input);
  SessionResult first = run_session(dir, script({kStartup, kRunCopy}));
  ASSERT_EQ(first.status, 0);
  const std::string one_record = dir.read("VOSKEL.OUT");
  ASSERT_FALSE(one_record.empty());
  const std::size_t before_answer = first.out.find("Data and results are being appended");
  ASSERT_NE(before_answer, std::string::npos);
  LimitedOut limited(before_answer + 1000);
  std::ostream out(&limited);
  ::testing::internal::CaptureStderr();
  const int status = vk::voskel(in, out, dir.path());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("console output cannot be written"), std::string::npos) << err;
  // The same run's record, whole, and nothing more: the output failed in the
  // next run, before its report.
  EXPECT_EQ(dir.read("VOSKEL.OUT"), one_record);
}

TEST(FatalStartUp, InputEndingAtEitherPauseIsAnError) {
  for (std::size_t answered : {0u, 1u}) {
    ScratchDir dir;
    dir.copy_library();
    SessionResult r = run_session(dir, std::vector<std::string>(answered, ""));
    EXPECT_NE(r.status, 0) << answered << " pauses answered";
    EXPECT_EQ(data_menus(r), 0);
    EXPECT_NE(r.lines().back().find("input ended"), std::string::npos) << r.lines().back();
    EXPECT_FALSE(dir.exists("VOSKEL.OUT"));
  }
}

TEST(Console, InputWithCarriageReturnsIsReadLikePlainLines) {
  ScratchDir dir;
  dir.copy_library();
  SessionResult r = vkt::run_session_text(dir, "\r\n\r\n0\r\n\r\nN\r\nN\r\nY\r\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(data_menus(r), 1);
  EXPECT_EQ(count_lines(r.lines(), kSure), 1);
}

}  // namespace

namespace {

// A library of the shipped species CO2, H2O, N2, O2, CO, H2 and a reactant-only
// fuel "XEF" of an element (XE) that no product species holds: the element row
// of the correction system is all zero.
std::string library_with_unburnable_element() {
  const std::string shipped = vkt::shipped_library();
  std::istringstream in(shipped);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  auto entry = [&lines](const std::string& name) {
    for (std::size_t i = 0; i + 3 < lines.size(); ++i) {
      if (lines[i].substr(0, 12) == (name + std::string(12 - name.size(), ' '))) {
        return std::vector<std::string>(lines.begin() + static_cast<long>(i),
                                        lines.begin() + static_cast<long>(i) + 4);
      }
    }
    ADD_FAILURE() << name << " is not in the shipped library";
    return std::vector<std::string>();
  };
  std::string text = "ELEMENTS\n";
  for (const char* e :
       {"C          12.01070      4.00", "H           1.00794      1.00", "O          15.99940     -2.00",
        "N          14.00670      0.00", "XE        131.29300      4.00"}) {
    text.append(e).append("\n");
  }
  text += "\nTHERMO\n";
  for (const char* name : {"CO2", "H2O", "N2", "O2", "CO", "H2"}) {
    for (const std::string& l : entry(name)) text.append(l).append("\n");
  }
  text += "ENDP\n";
  std::vector<std::string> xef = entry("H2");
  xef[0].replace(0, 12, "XEF         ");
  xef[0].replace(24, 5, "XE 1.");  // the formula: one XE atom instead of two H
  for (const std::string& l : xef) text.append(l).append("\n");
  return text + "\n";
}

TEST(SingularSystem, AbandonsTheRunWithoutAReport) {
  ScratchDir dir;
  dir.write("VOSKEL.DAT", library_with_unburnable_element());
  // Fuel: add XEF (relative moles 1) beside H2 and CO; then run; RETURN at the
  // "Singular matrix." pause; then stop.
  SessionResult r = run_session(dir, script({kStartup, {"1", "2", "XEF", "1", "0", "0", "", "N", "Y"}}));
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> lines = r.lines();
  const int singular = find_line(lines, "Singular matrix.");
  ASSERT_GE(singular, 0) << r.out;
  int message = -1;
  for (int i = singular; i < static_cast<int>(lines.size()); ++i) {
    if (lines[static_cast<std::size_t>(i)].find("No equilibrium could be computed") != std::string::npos)
      message = i;
  }
  EXPECT_GT(message, singular);
  EXPECT_EQ(r.out.find("OUTPUT: Chemical equilibrium"), std::string::npos);
  EXPECT_EQ(r.out.find("hard copy"), std::string::npos);
  EXPECT_EQ(count_lines(lines, kAnother), 1);
  EXPECT_EQ(lines.back(), kStop);
}

}  // namespace
