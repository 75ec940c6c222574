// The hard-copy dialogue: what a yes answer writes to VOSKEL.OUT, what any
// other answer or a failing write leaves, and the input part of the record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "support/scratch.h"
#include "support/session.h"

using namespace rt;

namespace {

const std::string kRule73 = std::string(73, '-') + " ";

std::string pad(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }

// The file split at its CR LF line ends; fails on a bare LF or a missing
// final line end.
std::vector<std::string> file_lines(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
    }
  }
  EXPECT_TRUE(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n");
  std::vector<std::string> lines = Bench::split(text, "\r\n");
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The console lines printed after the hard-copy question.
std::vector<std::string> after_question(const std::vector<std::string>& L) {
  const int q = index_of(L, "Do you want a hard copy of your input and output? (Y/N) ");
  EXPECT_GT(q, 0);
  if (q < 0) return {};
  EXPECT_EQ(L[q], "Do you want a hard copy of your input and output? (Y/N) ");
  EXPECT_EQ(L[q - 1], "");
  return std::vector<std::string>(L.begin() + q + 1, L.end());
}

}  // namespace

// Two yes answers: two records, each opened by "0" and five empty lines, the
// result block and species table exactly as the console showed them.
TEST(HardCopy, TwoRecordsAppendedInOrder) {
  vkt::ScratchDir dir;
  Bench b;
  ASSERT_TRUE(b.converged);
  b.hardcopy_at(dir / "VOSKEL.OUT");
  const auto first = b.report("Y");
  EXPECT_EQ(b.p.INPUT.NCOPY, 1);
  EXPECT_EQ(after_question(first), (std::vector<std::string>{"", "", "Data and results are being appended to",
                                                             "file \"VOSKEL.OUT\" in your directory.", ""}));
  const auto second = b.report("y");
  EXPECT_EQ(b.p.INPUT.NCOPY, 2);

  const auto F = file_lines(dir.read("VOSKEL.OUT"));
  std::vector<int> starts;
  for (int i = 0; i < static_cast<int>(F.size()); ++i) {
    if (F[i] == "0") starts.push_back(i);
  }
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0], 0);
  int rules = 0;
  for (const auto& l : F) rules += l == kRule73;
  EXPECT_EQ(rules, 4);  // input part and result block of each record

  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE("record " + std::to_string(r + 1));
    const int s = starts[r];
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(F[s + k], "");
    EXPECT_EQ(F[s + 6], " INPUT: Problem type is HP, assigned enthalpy and pressure      ");
    EXPECT_EQ(F[s + 7], kRule73);
    // The result block: the console showed each line without its first character.
    int o = -1;
    for (int i = s; i < static_cast<int>(F.size()); ++i) {
      if (F[i].rfind(" OUTPUT: ", 0) == 0) {
        o = i - 1;
        break;
      }
    }
    ASSERT_GT(o, s);
    const auto& L = r == 0 ? first : second;
    const int pause = index_of(L, "Press <RETURN> to continue");
    const int qn = index_of(L, "Do you want a hard copy");
    ASSERT_GT(pause, 0);
    int f = o;
    for (int i = 0; i < qn - 1; ++i) {
      if (i == pause) continue;  // the pause is not in the file
      ASSERT_LT(f, static_cast<int>(F.size()));
      EXPECT_EQ(F[f].empty() ? std::string() : F[f].substr(1), L[i]) << "console line " << i;
      ++f;
    }
    EXPECT_EQ(f, r == 0 ? starts[1] : static_cast<int>(F.size()));
  }
}

// Any answer but Y or y writes nothing and counts nothing.
TEST(HardCopy, OtherAnswersWriteNothing) {
  for (const char* answer : {"N", "n", "", " Y", "q"}) {
    SCOPED_TRACE(std::string("answer [") + answer + "]");
    vkt::ScratchDir dir;
    Bench b;
    ASSERT_TRUE(b.converged);
    b.hardcopy_at(dir / "VOSKEL.OUT");
    const auto L = b.report(answer);
    EXPECT_TRUE(after_question(L).empty());
    EXPECT_FALSE(dir.exists("VOSKEL.OUT"));
    EXPECT_EQ(b.p.INPUT.NCOPY, 0);
  }
}

// The input part: both streams, then for HP and TP the fuel and air
// temperatures; for UV, TV and CJ the one reactant temperature, the pressure
// as entered and the reactant molecular weight with its Cp/Cv.
TEST(HardCopy, InputPartByProblemType) {
  for (int type : {HP, TP, UV, TV, CJ}) {
    SCOPED_TRACE("problem type " + std::to_string(type));
    vkt::ScratchDir dir;
    Bench b(type);
    ASSERT_TRUE(b.converged);
    b.hardcopy_at(dir / "VOSKEL.OUT");
    b.report("Y");
    const auto F = file_lines(dir.read("VOSKEL.OUT"));
    ASSERT_GT(F.size(), 30u);
    std::vector<std::string> want = {
        "0",
        "",
        "",
        "",
        "",
        "",
        " INPUT: Problem type is " + pad(std::string(b.p.PTYPE.PRBTXT(type).view()), 40),
        kRule73,
        " Composition of fuel:  ",
        "   Fuel " + std::string(10, ' ') + " Relative moles among fuels",
        "    " + pad("H2", 12) + std::string(5, ' ') + " 1.0000000",
        "    " + pad("CO", 12) + std::string(5, ' ') + " 2.0000000",
        "",
        " Composition of oxidizer:",
        "  Oxidizer" + std::string(8, ' ') + " Relative moles among oxidizers   ",
        "    " + pad("O2", 12) + std::string(5, ' ') + " 1.0000000",
        "    " + pad("N2", 12) + std::string(5, ' ') + " 3.7600000",
        ""};
    if (type <= TP) {
      want.push_back("  Fuel temperature =    298.00 Kelvin     ");
      want.push_back("  Air temperature  =    750.00 Kelvin     ");
    } else {
      want.push_back("  Reactant temperature =   750.00 Kelvin     ");
      want.push_back("  Reactant pressure =  5.000E+00 atmospheres    ");
      want.push_back("(reactant molecular weight)");
    }
    want.push_back("  F/A Ratio =  8.5000E-01 fuel/air equivalence ratio ");
    for (int k = 0; k < 5; ++k) want.push_back("");
    want.push_back("");  // the result block's first line
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (want[i] == "(reactant molecular weight)") {
        auto v =
            fields(F[i], lit("  Reactant molecular weight = ") + fld(8) + lit(" g/gmol,  Cp/Cv = ") + fld(6));
        double NR = 0;
        for (int j = 1; j <= b.p.INPUT.NSALL; ++j) NR += b.p.STATE.XREAC(j);
        EXPECT_NEAR(v[0], 1.0 / NR, half_digit(3, 1.0 / NR));
        EXPECT_NEAR(v[1], b.p.INPUT.GAM1, half_digit(3, 1));
        // H2 + 2 CO in air: a little below the 28.8 of air; a hot diatomic gas.
        EXPECT_GT(v[0], 25.0);
        EXPECT_LT(v[0], 29.0);
        EXPECT_GT(v[1], 1.3);
        EXPECT_LT(v[1], 1.4);
        continue;
      }
      EXPECT_EQ(F[i], want[i]) << "file line " << i;
    }
    EXPECT_EQ(F[want.size()].rfind(" OUTPUT: Chemical equilibrium at ", 0), 0u);
  }
}

// A stream without components keeps its heading lines.
TEST(HardCopy, EmptyStream) {
  vkt::ScratchDir dir;
  Bench b;
  ASSERT_TRUE(b.converged);
  b.p.INPUT.NCOMP(1) = 0;
  b.rederive();
  b.hardcopy_at(dir / "VOSKEL.OUT");
  b.report("Y");
  const auto F = file_lines(dir.read("VOSKEL.OUT"));
  ASSERT_GT(F.size(), 14u);
  EXPECT_EQ(F[8], " Composition of fuel:  ");
  EXPECT_EQ(F[9], "   Fuel " + std::string(10, ' ') + " Relative moles among fuels");
  EXPECT_EQ(F[10], "");
  EXPECT_EQ(F[11], " Composition of oxidizer:");
  EXPECT_EQ(F[13].substr(0, 6), "    O2");
}

// An unconverged run's record carries its warning before the result block,
// so the file never presents the estimate as a result; the console, which
// showed the warning during the solution, does not repeat it.
TEST(HardCopy, WarningLinesBeforeResultBlock) {
  vkt::ScratchDir dir;
  Bench b;
  ASSERT_TRUE(b.converged);
  const std::string warning = " WARNING:  NOT CONVERGED IN          50 ITERATIONS";
  b.ui.warnings = {warning};
  b.hardcopy_at(dir / "VOSKEL.OUT");
  const auto L = b.report("Y");
  for (const auto& l : L) EXPECT_EQ(l.find("WARNING"), std::string::npos) << l;
  const auto F = file_lines(dir.read("VOSKEL.OUT"));
  int w = -1;
  for (int i = 0; i < static_cast<int>(F.size()); ++i) {
    if (F[i] == warning) w = i;
  }
  ASSERT_GT(w, 0);
  EXPECT_EQ(F[w - 1], "");
  EXPECT_EQ(F[w - 6].rfind("  F/A Ratio =", 0), 0u);
  EXPECT_EQ(F[w + 1], "");
  EXPECT_EQ(F[w + 2].rfind(" OUTPUT: ", 0), 0u);
}

// A record that cannot be written: one console line, nothing counted, and the
// report ends normally.
TEST(HardCopy, FailedWrite) {
  vkt::ScratchDir dir;
  for (bool with_file : {true, false}) {
    SCOPED_TRACE(with_file ? "file in a missing folder" : "no hard-copy file");
    Bench b;
    ASSERT_TRUE(b.converged);
    if (with_file) b.hardcopy_at(dir / "missing" / "VOSKEL.OUT");
    const auto L = b.report("Y");
    EXPECT_EQ(after_question(L),
              std::vector<std::string>{"The hard copy could not be written to file \"VOSKEL.OUT\"."});
    EXPECT_EQ(b.p.INPUT.NCOPY, 0);
    EXPECT_FALSE(dir.exists("missing"));
  }
}

// The default problem through the whole program: run, report, keep it.
TEST(HardCopy, WholeSessionKeepsTheReport) {
  vkt::ScratchDir dir;
  dir.copy_library();
  std::vector<std::string> input = vkt::kStartup;
  for (const char* a : {"0", "", "Y", "N", "Y"}) input.push_back(a);
  const vkt::SessionResult r = vkt::run_session(dir, input);
  EXPECT_EQ(r.status, 0);
  const auto L = r.lines();
  const int out =
      vkt::find_line(L, "OUTPUT: Chemical equilibrium at HP, assigned enthalpy and pressure      ");
  ASSERT_GT(out, 0);
  EXPECT_GT(vkt::find_line(L, "Press <RETURN> to continue", out), out);
  EXPECT_GT(vkt::find_line(L, "Data and results are being appended to", out), out);
  const auto F = file_lines(dir.read("VOSKEL.OUT"));
  ASSERT_FALSE(F.empty());
  EXPECT_EQ(F[0], "0");
  int outputs = 0;
  for (const auto& l : F) outputs += l.rfind(" OUTPUT: ", 0) == 0;
  EXPECT_EQ(outputs, 1);
}
