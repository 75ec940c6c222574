// The library reader on small fixture files: element and species tables, the
// lookup indices, the section keywords and end lines, the number columns, and
// every way a file is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "fixture.h"
#include "library/voskl0.h"
#include "support/scratch.h"

namespace {

using fx::elements;
using fx::species;

// Numbering the names keeps them distinct, which matters because the reader refuses a species
// listed twice. Numbering restarts at 1 on each call, so a library built from two calls needs two
// prefixes: "SP" for the first group and "F" for the second. An entry takes four lines, its header
// and three coefficient lines, and the expected line numbers further down count on that.
std::string species_lines(int n, const std::string& prefix = "SP") {
  std::string s;
  for (int i = 1; i <= n; ++i) s += species(prefix + std::to_string(i), "H   2");
  return s;
}

// One library that must be accepted. The text is a whole file held in memory, and the check
// receives the program's tables after the read, so each case can look at just the slots it is
// about.
struct ReadCase {
  const char* what;
  std::string library;
  std::function<void(const vk::Program&)> check;
};

// Found by GoogleTest through the argument's namespace, so it has to stay beside the struct. With
// it, a failure shows the case's description instead of the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class Reader : public ::testing::TestWithParam<ReadCase> {};

// The read is asserted, not merely expected: if it throws, the test ends there and the check never
// looks at half-filled tables.
TEST_P(Reader, Tables) {
  fx::State s;
  ASSERT_NO_THROW(s.read(GetParam().library));
  GetParam().check(s.p);
}

// The hydrogen weight that the expected molecular weights are built from. It has to agree with the
// weight in the element lines of the fixtures; H2, for example, must come out as 2 * 1.00794 =
// 2.01588.
const float kH = 1.00794f;

// Each case is a complete library followed by its check. Tests are named by index because the
// descriptions contain spaces and punctuation, which GoogleTest does not allow in test names;
// inserting a case therefore renumbers those after it. Values copied straight from the text or set
// as constants are compared exactly, while computed weights are mostly compared with
// EXPECT_FLOAT_EQ, which allows for rounding.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reader,
    ::testing::Values(
        ReadCase{"five elements without sulfur: the end line fills slot 6",
                 elements(5) + "THERMO\n" + species("H2", "H   2") + "\n",
                 [](const vk::Program& p) {
                   EXPECT_EQ(p.COUNTS.NEL, 5);
                   // The three counters follow the element count: NEL + 1, NEL + 2 and NEL + 3,
                   // here 6, 7 and 8.
                   EXPECT_EQ(p.COUNTS.NEL1, 6);
                   EXPECT_EQ(p.COUNTS.NEL2, 7);
                   EXPECT_EQ(p.COUNTS.NEL3, 8);
                   // Without sulfur the index is not 0 but NEL + 1, the slot that the section's
                   // end line filled with a blank name.
                   EXPECT_EQ(p.ELINDX.IES, 6);
                   EXPECT_TRUE(p.SPNAME.ELNAM(6).blank());
                   EXPECT_EQ(p.COUNTS.IEC, 1);
                   EXPECT_EQ(p.COUNTS.IEH, 2);
                   EXPECT_EQ(p.ELINDX.IEN, 4);
                   EXPECT_EQ(p.SPNAME.ELNAM(5).view(), "AR  ");
                   // The first index of ELDAT picks the column of the element line: 1 is the
                   // atomic weight, 2 the valence. The second index is the element's slot, in file
                   // order.
                   EXPECT_FLOAT_EQ(p.ELCOMP.ELDAT(1, 5), 39.948f);
                   EXPECT_FLOAT_EQ(p.ELCOMP.ELDAT(2, 3), -2.0f);
                   EXPECT_EQ(p.PHYS.RGAS, 8314.4f);
                   // The stored reciprocal of 8314.4. It is a constant of its own, so a change to
                   // one of the two must be carried over to the other.
                   EXPECT_EQ(p.PHYS.RINV, 1.2027325E-4f);
                 }},
        ReadCase{"six elements: sulfur found in slot 6",
                 elements(6) + "THERMO\n" + species("SO2", "S   1O   2") + "\n",
                 [](const vk::Program& p) {
                   EXPECT_EQ(p.COUNTS.NEL, 6);
                   // The same value as in the case before, but for another reason: here slot 6
                   // really holds sulfur. The index alone does not tell a library with sulfur from
                   // one without; the name in the slot does.
                   EXPECT_EQ(p.ELINDX.IES, 6);
                   EXPECT_FLOAT_EQ(p.THDATA.WMOL(1), 32.065f + 2 * 15.9994f);
                   // AEL is indexed by element first and species second, so SO2 leaves 1 in the
                   // sulfur row and 2 in the oxygen row of column 1. The weight above is the sum
                   // of these counts times the atomic weights.
                   EXPECT_EQ(p.ELCOMP.AEL(6, 1), 1.0f);
                   EXPECT_EQ(p.ELCOMP.AEL(3, 1), 2.0f);
                 }},
        ReadCase{"a symbol in column 2 is an element of its own, not carbon",
                 "ELEM\n" + fx::element(" C", 12.0, 4.0) + fx::element("H", 1.0, 1.0) +
                     fx::element("C", 13.0, 4.0) + "\nTHER\n" + species("A", " C  1") +
                     species("B", "C   1H   4") + "\n",
                 [](const vk::Program& p) {
                   EXPECT_EQ(p.COUNTS.NEL, 3);
                   EXPECT_EQ(p.SPNAME.ELNAM(1).view(), " C  ");
                   // Symbols are compared with their blanks in place, so " C" in slot 1 is passed
                   // over and carbon is found in slot 3. Absent sulfur again gives NEL + 1, which
                   // is 4 here.
                   EXPECT_EQ(p.COUNTS.IEC, 3);
                   EXPECT_EQ(p.COUNTS.IEH, 2);
                   EXPECT_EQ(p.ELINDX.IES, 4);
                   EXPECT_EQ(p.ELCOMP.AEL(1, 1), 1.0f);  // " C" in the formula matches slot 1 only
                   EXPECT_EQ(p.ELCOMP.AEL(3, 1), 0.0f);
                   EXPECT_EQ(p.THDATA.WMOL(1), 12.0f);
                   EXPECT_EQ(p.ELCOMP.AEL(1, 2), 0.0f);  // "C " matches slot 3 only
                   EXPECT_EQ(p.ELCOMP.AEL(3, 2), 1.0f);
                   EXPECT_EQ(p.ELCOMP.AEL(2, 2), 4.0f);
                   // One C of 13.0 and four H of 1.0 make 17.0. Had " C" been matched as well or
                   // instead, the sum would be 29.0 or 16.0.
                   EXPECT_EQ(p.THDATA.WMOL(2), 17.0f);
                 }},
        ReadCase{"formula pairs: a blank first pair, point and blanks in counts, no symbol, a zero count",
                 elements() + "THERMO\n" + species("H2", "     H   2") + species("X", "C 1.5O   2") +
                     species("Y", "H   1    3C   1CL  0") + species("Z", "H 0.0C   1") + "\n",
                 [](const vk::Program& p) {
                   // A blank pair does not end the formula: the pairs after it are still read, so
                   // H2 written in the second pair keeps its two atoms.
                   EXPECT_EQ(p.ELCOMP.AEL(2, 1), 2.0f);
                   EXPECT_FLOAT_EQ(p.THDATA.WMOL(1), 2 * kH);
                   // A count may be fractional. "1.5" fills the three count columns, and the
                   // weight becomes 1.5 * 12.0107 + 2 * 15.9994, about 50.015.
                   EXPECT_EQ(p.ELCOMP.AEL(1, 2), 1.5f);
                   EXPECT_EQ(p.ELCOMP.AEL(3, 2), 2.0f);
                   EXPECT_FLOAT_EQ(p.THDATA.WMOL(2), 1.5f * 12.0107f + 2 * 15.9994f);
                   // A count without a symbol, and CL (no element) with a zero
                   // count, hold no atoms.
                   EXPECT_EQ(p.ELCOMP.AEL(2, 3), 1.0f);
                   EXPECT_EQ(p.ELCOMP.AEL(1, 3), 1.0f);
                   EXPECT_FLOAT_EQ(p.THDATA.WMOL(3), kH + 12.0107f);
                   // A known element with a count of 0.0 is allowed as long as another pair holds
                   // atoms, as the one C does here. A formula with nothing but zero counts is
                   // refused.
                   EXPECT_EQ(p.ELCOMP.AEL(2, 4), 0.0f);
                   EXPECT_EQ(p.STATE.NS, 4);
                 }},
        ReadCase{"ENDP after three products, then five fuels",
                 elements() + "THERMO\n" + species_lines(3) + "ENDP\n" + species_lines(5, "F") + "\n",
                 [](const vk::Program& p) {
                   // ENDP marks where the products end and takes no slot itself: the three species
                   // before it set NPROD, and the first one after it goes straight into slot 4. NS
                   // counts both groups, and NS1 and NS2 are NS + 1 and NS + 2.
                   EXPECT_EQ(p.UCONV.NPROD, 3);
                   EXPECT_EQ(p.STATE.NS, 8);
                   EXPECT_EQ(p.COUNTS.NS1, 9);
                   EXPECT_EQ(p.COUNTS.NS2, 10);
                   EXPECT_EQ(p.SPNAME.SNAM(3).view(), "SP3         ");
                   EXPECT_EQ(p.SPNAME.SNAM(4).view(), "F1          ");
                   EXPECT_EQ(p.ELCOMP.AEL(2, 4), 2.0f);
                 }},
        ReadCase{"no ENDP: thirteen product species whatever the count",
                 elements() + "THERMO\n" + species_lines(4) + "\n",
                 [](const vk::Program& p) {
                   // NPROD can be larger than NS, as here with 13 against 4, so it must not be
                   // used on its own as a bound for the species that were read.
                   EXPECT_EQ(p.UCONV.NPROD, 13);
                   EXPECT_EQ(p.STATE.NS, 4);
                 }},
        ReadCase{"exactly 80 species, ENDP among them",
                 elements() + "THERMO\n" + species_lines(70) + "ENDP\n" + species_lines(10, "F") + "\n",
                 [](const vk::Program& p) {
                   EXPECT_EQ(p.STATE.NS, 80);
                   EXPECT_EQ(p.UCONV.NPROD, 70);
                   // NS2 goes past the last species slot in a full library: 80 + 2 = 82. It must
                   // not be used as a species index without a check.
                   EXPECT_EQ(p.COUNTS.NS2, 82);
                   EXPECT_EQ(p.SPNAME.SNAM(80).view(), "F10         ");
                   // The last permitted slot gets the same starting value as the first one. The
                   // value is tiny but not zero.
                   EXPECT_EQ(p.STATE.XMOL(80), 1.0E-20f);
                 }},
        ReadCase{"coefficients: upper fit first, then the lower one, as written",
                 elements() + "THER\n" + species("H2O", "H   2O   1") + "\n",
                 [](const vk::Program& p) {
                   // The fixture writes k + 0.25 for the first fit and -(k + 0.5) for the second,
                   // so a swapped fit or a shifted column shows at once. The fourteen numbers
                   // stand five to a line in 15-column fields: the first line holds 1-5 of the
                   // upper fit, the second 6-7 and then 1-3 of the lower fit, the third 4-7 of the
                   // lower fit.
                   for (int k = 1; k <= 7; ++k) {
                     EXPECT_EQ(p.THDATA.COEF(k, 1, 1), static_cast<float>(k) + 0.25f) << k;
                     EXPECT_EQ(p.THDATA.COEF(k, 2, 1), -(static_cast<float>(k) + 0.5f)) << k;
                   }
                   EXPECT_EQ(p.STATE.XMOL(1), 1.0E-20f);
                   EXPECT_EQ(p.THDATA.TLOW(1), 300.0f);  // the fit bounds of columns 46-65
                   EXPECT_EQ(p.THDATA.THIGH(1), 5000.0f);
                   EXPECT_EQ(p.SPNAME.SNAM(1).view(), "H2O         ");
                   EXPECT_FLOAT_EQ(p.THDATA.WMOL(1), 2 * kH + 15.9994f);
                 }},
        ReadCase{"numbers written without a point take the implied decimals",
                 "ELEM\nC          12010700   4000000\n\nTHER\n" + fx::header("C", "C   1") +
                     "      123456789" + std::string(60, ' ') + "\n" + std::string(75, ' ') + "\n" +
                     std::string(60, ' ') + "\n\n",
                 [](const vk::Program& p) {
                   // With no point in the field, the last six digits are decimals: 12010700 reads
                   // as 12.010700 and 4000000 as 4.000000. A coefficient field takes eight
                   // instead, so 123456789 reads as 1.23456789. A written point overrides this, as
                   // in the other cases.
                   EXPECT_FLOAT_EQ(p.ELCOMP.ELDAT(1, 1), 12.0107f);
                   EXPECT_FLOAT_EQ(p.ELCOMP.ELDAT(2, 1), 4.0f);
                   EXPECT_FLOAT_EQ(p.THDATA.COEF(1, 1, 1), 1.23456789f);
                   EXPECT_EQ(p.THDATA.COEF(2, 1, 1), 0.0f);  // a blank field reads 0
                   EXPECT_EQ(p.THDATA.COEF(7, 2, 1), 0.0f);
                 }},
        ReadCase{"lookup indices by the first four characters; the later entry wins",
                 elements() + "THERMO\n" + species("CO2", "C   1O   2") + species("CO", "C   1O   1") +
                     species("CO  (second)", "C   1O   1") + species("H2", "H   2") + species("N2", "N   2") +
                     species("O2", "O   2") + species("H2O", "H   2O   1") + species("O2X", "O   2") + "\n",
                 [](const vk::Program& p) {
                   // "CO" in slot 2 and "CO  (second)" in slot 3 share the four characters "CO  ",
                   // and the later slot is kept. Their full names differ, so they do not count as
                   // one species listed twice. "CO2 ", "H2O " and "O2X " differ within the first
                   // four characters and leave the indices of CO, H2 and O2 alone.
                   EXPECT_EQ(p.COUNTS.ICO, 3);
                   EXPECT_EQ(p.COUNTS.IH2, 4);
                   EXPECT_EQ(p.COUNTS.IN2, 5);
                   EXPECT_EQ(p.COUNTS.IO2, 6);
                   EXPECT_EQ(p.SPNAME.SNAM(3).view(), "CO  (second)");
                 }},
        ReadCase{
            "comment lines, CR before the line ends, keywords with more text, a short line",
            "! a comment\r\nELEMENTS of the test\r\nH          1.00794      1.00\r\nO          15.9994     "
            "-2.00\r\n\r\n! between\r\n\r\nTHERMO whatever\r\n" +
                fx::header("H2", "H   2").insert(fx::header("H2", "H   2").size() - 1, "\r") +
                " 3.0\r\n\r\n\r\n\r\n",
            [](const vk::Program& p) {
              EXPECT_EQ(p.COUNTS.NEL, 2);
              // The carriage return after -2.00 would fall within the valence field, columns
              // 20-29, so it has to be dropped before the number is read.
              EXPECT_FLOAT_EQ(p.ELCOMP.ELDAT(2, 2), -2.0f);
              EXPECT_EQ(p.ELINDX.IES, 3);
              // Missing carbon gives 0, unlike missing sulfur on the line before, which gives NEL
              // + 1 = 3. Code that uses these indices has to test for absence in two different
              // ways.
              EXPECT_EQ(p.COUNTS.IEC, 0);
              // Inside an entry an empty line is data, not the end of the section: the two after "
              // 3.0" are the second and third coefficient lines and read as zeros. Only the one
              // after them ends the section.
              EXPECT_EQ(p.STATE.NS, 1);
              EXPECT_EQ(p.THDATA.COEF(1, 1, 1), 3.0f);
              EXPECT_FLOAT_EQ(p.THDATA.WMOL(1), 2 * kH);
              EXPECT_EQ(p.COUNTS.IH2, 1);
            }},
        ReadCase{"a comment line of 1024 characters, text after column 80 of a data line",
                 "! " + std::string(1022, 'c') + "\nELEM\n" +
                     fx::element("H", 1.00794, 1.0).insert(29, std::string(900, 'z')) + "\nTHER\n" +
                     species("H2", "H   2") + "\n",
                 [](const vk::Program& p) {
                   // The comment is exactly 1024 characters long, two plus 1022, which is the
                   // longest line accepted. The 900 letters start at column 30, just past the
                   // valence field, so they change neither number.
                   EXPECT_EQ(p.COUNTS.NEL, 1);
                   EXPECT_FLOAT_EQ(p.ELCOMP.ELDAT(2, 1), 1.0f);
                   EXPECT_FLOAT_EQ(p.THDATA.WMOL(1), 2 * kH);
                 }}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return "case" + std::to_string(info.index); });

// Reading stops at the species section's end line: what follows, however
// malformed, stays in the stream unread.
TEST(ReaderStop, LinesAfterTheEndLineAreNeverRead) {
  fx::State s;
  // The end line here carries text after four blank columns, so a line need not be empty to end
  // the section.
  std::istringstream lib(elements() + "THERMO\n" + species("H2", "H   2") + "    end\nH2  xx  ???   ABC\n" +
                         "ELEM\n");
  vk::voskl0(s.p, lib);
  EXPECT_EQ(s.p.STATE.NS, 1);
  std::string next;
  // Getting the very next line shows that the reader took the end line whole and nothing beyond
  // it, so a caller could go on reading from the same stream.
  ASSERT_TRUE(std::getline(lib, next));
  EXPECT_EQ(next, "H2  xx  ???   ABC");
}

// The same from a file, as the program reads it: a CRLF file in a scratch folder.
TEST(ReaderStop, FileWithCrLfLineEnds) {
  vkt::ScratchDir dir;
  std::string text = elements() + "THERMO\n" + species("H2", "H   2") + "\n";
  std::string crlf;
  // Every line feed becomes a carriage return and a line feed, so header, coefficient and end
  // lines are all covered.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  dir.write("VOSKEL.DAT", crlf);
  std::ifstream lib(dir / "VOSKEL.DAT");
  fx::State s;
  vk::voskl0(s.p, lib);
  EXPECT_EQ(s.p.STATE.NS, 1);
  EXPECT_EQ(s.p.SPNAME.SNAM(1).view(), "H2          ");
  // The fifth coefficient of the lower fit is the second field of the entry's last line. Finding
  // -(5 + 0.5) there shows that the line ends shifted no columns in the lines before it.
  EXPECT_EQ(s.p.THDATA.COEF(5, 2, 1), -5.5f);
  EXPECT_FLOAT_EQ(s.p.THDATA.WMOL(1), 2 * kH);
}

// One library that must be refused, with the place and the reason the error has to give.
struct FailCase {
  const char* what;
  // A std::string, because some cases contain NUL characters: a plain C string would end at the
  // first one.
  std::string library;
  // Counted from 1, with comments and blank lines included. When the file ends too soon it is the
  // line that could not be read: three lines of comments and blanks give 4, and an empty file
  // gives 1.
  int line;
  const char* message;  // a part of the message
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.what; }

class Refused : public ::testing::TestWithParam<FailCase> {};

// Reaching FAIL means the library was accepted. Only LibraryError is caught, so an exception of
// another type also fails the test. The line is compared exactly but the message only in part,
// which leaves the rest of its wording free to change.
TEST_P(Refused, NamesLineAndReason) {
  fx::State s;
  try {
    s.read(GetParam().library);
    FAIL() << "accepted: " << GetParam().what;
  } catch (const vk::LibraryError& e) {
    EXPECT_EQ(e.line, GetParam().line) << e.what();
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

std::string seven_elements() {
  std::string s = "ELEM\n";
  for (const char* sym : {"C", "H", "O", "N", "AR", "S", "HE"}) s += fx::element(sym, 4.0, 0.0);
  return s + "\nTHER\n" + species("H2", "H   2") + "\n";
}

// An entry whose header line carries `bad` in place of columns 25-44.
std::string bad_header(const std::string& pairs) { return fx::header("BAD", pairs); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(
        FailCase{"an empty file", "", 1, "ends before the element section"},
        FailCase{"comments only", "! one\n! two\n\n", 4, "ends before the element section"},
        FailCase{"elements but no species section", elements(2) + "! nothing more\n", 6,
                 "ends before the species section"},
        FailCase{"an element section without its end line", "ELEM\n" + fx::element("H", 1.0, 1.0), 3,
                 "inside the element section"},
        FailCase{"a seventh element line", seven_elements(), 8, "seventh element"},
        FailCase{"a species section without its end line", elements(2) + "THER\n" + species("H2", "H   2"),
                 10, "inside the species section"},
        FailCase{"a species entry cut short",
                 elements(3) + "THER\n" + species("O2", "O   2") + fx::header("H2", "H   2") + " 1.0\n", 13,
                 "inside the species entry of line 11"},
        FailCase{"an 81st species entry",
                 elements() + "THER\n" + species_lines(40) + "ENDP\n" + species_lines(41, "F"),
                 10 + 40 * 4 + 1 + 40 * 4, "81st species"},
        FailCase{"a letter in an atom count", elements(2) + "THER\n" + bad_header("H   x"), 6,
                 "columns 27-29"},
        FailCase{"a letter in the fourth atom count",
                 elements(2) + "THER\n" + bad_header("H   2     O   1  Z1"), 6, "columns 42-44"},
        FailCase{"a malformed atomic weight", "ELEM\nH          1.0O794      1.00\n\n", 2,
                 "columns 10-19 (atomic weight)"},
        FailCase{"a malformed valence on the element end line",
                 "ELEM\nH          1.00794      1.00\n  "
                 "                 ab\n",
                 3, "columns 20-29 (valence)"},
        FailCase{"a malformed coefficient",
                 elements(2) + "THER\n" + fx::header("H2", "H   2") + " 1.0 2.0E+x\n", 7,
                 "columns 1-15 (polynomial coefficient)"},
        FailCase{
            "a malformed temperature bound on the ENDP line",
            elements(2) + "THER\n" + species("H2", "H   2") + "ENDP" + std::string(41, ' ') + "  3OO.0\n\n",
            10, "columns 46-55"},
        FailCase{"a letter in a count column of the species end line",
                 elements(2) + "THER\n" + species("H2", "H   2") + std::string(26, ' ') + "q\n", 10,
                 "columns 27-29"},
        // Each of these would give massless species or lose an element, and
        // every run would fail later with a misleading message.
        FailCase{"a formula naming an element the file does not define",
                 elements() + "THER\n" + species("XEF", "XE  1F   2") + "\n", 10,
                 "columns 25-26 name the element \"XE\""},
        FailCase{
            "a symbol written in another case (Ar for AR), in the fourth pair",
            elements() + "THER\n" + species("H2", "H   2") + species("AIR", "N   2O   1C   1Ar  1") + "\n",
            14, "columns 40-41 name the element \"Ar\""},
        FailCase{"species before the element section",
                 "THERMO\n" + species("H2", "H   2") + "\nELEMENTS\nH          1.0\n\n", 1,
                 "comes before the element section"},
        FailCase{"no element section", "! species only\nTHER\n" + species("H2", "H   2") + "\n", 2,
                 "comes before the element section"},
        FailCase{"an element section without elements", "ELEM\n\nTHER\n" + species("H2", "H   2") + "\n", 2,
                 "before its first element"},
        FailCase{"an atomic weight of 0",
                 "ELEM\n" + fx::element("C", 12.0, 4.0) + fx::element("H", 0.0, 1.0) + "\n", 3,
                 "atomic weight"},
        FailCase{"a negative atomic weight", "ELEM\n" + fx::element("H", -1.0, 1.0) + "\n", 2,
                 "atomic weight"},
        FailCase{"a NUL character in an element symbol",
                 "ELEM\n" + fx::element("H", 1.0, 1.0).replace(1, 1, 1, '\0') + "\n", 2,
                 "columns 1-2 (element symbol) hold a NUL"},
        FailCase{"a NUL character in a formula symbol",
                 elements() + "THER\n" + species("H2", "H   2").replace(25, 1, 1, '\0') + "\n", 10,
                 "columns 25-26 (element symbol) hold a NUL"},
        // Entries that describe no molecule, or one twice: each would give
        // wrong figures with no message (a second H2O moves the flame).
        FailCase{"a species listed twice",
                 elements() + "THER\n" + species("H2O", "H   2O   1") + species("CO2", "C   1O   2") +
                     species("H2O", "H   2O   1") + "\n",
                 18, "\"H2O\" is listed twice (first at line 10)"},
        FailCase{"a negative atom count", elements() + "THER\n" + species("X", "C   1H   4O  -1") + "\n", 10,
                 "columns 37-39 (atom count) hold \" -1\": an atom count cannot be negative"},
        FailCase{"a species of no atoms", elements() + "THER\n" + species("H2", "H   2") + species("E", "") + "\n",
                 14, "\"E\" holds no atoms"},
        FailCase{"a fit range from a blank bound down to a negative one",
                 elements() + "THER\n" + fx::header("H2", "H   2").replace(45, 20, "              -5.000") +
                     species("H2", "H   2").substr(fx::header("H2", "H   2").size()) + "\n",
                 10, "the fit range 0 to -5.000 K"},
        FailCase{"a species whose counts are all zero",
                 elements() + "THER\n" + species("Z", "H   0C 0.0") + "\n", 10, "\"Z\" holds no atoms"},
        FailCase{"a fit range that runs downwards (5000 to 200 K)",
                 elements() + "THER\n" + species("H2", "H   2") +
                     fx::header("O2", "O   2").replace(45, 20, "  5000.000   200.000") +
                     species("H2", "H   2").substr(fx::header("H2", "H   2").size()) + "\n",
                 14, "the fit range 5000.000 to 200.000 K, which runs downwards"},
        // A NUL in a line the reader takes as data, read or not; the message
        // quotes no NUL.
        FailCase{"a NUL character in a species name",
                 elements() + "THER\n" + species("H2", "H   2").replace(1, 1, 1, '\0') + "\n", 10,
                 "column 2 holds a NUL character"},
        FailCase{"a NUL character after the columns of a coefficient line",
                 elements() + "THER\n" + species("H2", "H   2").insert(fx::header("H2", "H   2").size() + 77, 1, '\0') +
                     "\n",
                 11, "column 78 holds a NUL character"},
        FailCase{"a NUL character in a number",
                 ("ELEM\n" + fx::element("H", 1.0, 1.0) + "\n").replace(17, 1, 1, '\0'), 2,
                 "(atomic weight) are not a number: \"   ?.00000\""},
        FailCase{"a comment line longer than any library line",
                 elements(2) + "! " + std::string(1023, 'x') + "\n", 5, "longer than 1024 characters"},
        FailCase{"a file of NUL bytes without a line end", std::string(100000, '\0'), 1,
                 "longer than 1024 characters"}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return "case" + std::to_string(info.index); });

// A NUL byte in a free line before the element section: skipped as the
// free line it is by the interactive program's read, refused with its line
// by voskel-batch's and the module's.
TEST(NulBytes, SkippedInFreeLinesOrRefusedAnywhere) {
  const std::string library = std::string("! a comment\n! binary ") + '\0' + " junk\n" + elements() + "THER\n" +
                              species("H2", "H   2") + "\n";
  fx::State interactive;
  ASSERT_NO_THROW(interactive.read(library));
  EXPECT_EQ(interactive.p.STATE.NS, 1);
  vk::Program p;
  std::istringstream lib(library);
  try {
    // The same text with the stricter setting. A fresh Program is used so that nothing from the
    // accepted read above can affect the result.
    vk::voskl0(p, lib, vk::NulBytes::Refused);
    FAIL() << "a NUL byte accepted";
  } catch (const vk::LibraryError& e) {
    // The line number is carried only in the exception's field; the message gives just the column,
    // so a caller that prints the message has to add the line itself.
    EXPECT_EQ(e.line, 2);
    EXPECT_STREQ(e.what(), "column 10 holds a NUL character: a library is a text file");
  }
}

// The shipped library: read whole, with the sizes and indices the program
// relies on.
TEST(ShippedLibrary, ReadsWithTheExpectedTables) {
  fx::State s;
  ASSERT_NO_THROW(s.read(vkt::shipped_library()));
  {
    // As voskel-batch and the module read it, too.
    vk::Program strict;
    std::istringstream lib(vkt::shipped_library());
    // Passing here means the shipped file holds no NUL byte anywhere in the part that is read,
    // comments included.
    ASSERT_NO_THROW(vk::voskl0(strict, lib, vk::NulBytes::Refused));
  }
  const vk::Program& p = s.p;
  EXPECT_EQ(p.COUNTS.NEL, 6);
  EXPECT_EQ(p.ELINDX.IES, 6);
  EXPECT_EQ(p.COUNTS.IEC, 1);
  EXPECT_EQ(p.COUNTS.IEH, 2);
  EXPECT_EQ(p.ELINDX.IEN, 4);
  // The file has an ENDP line after 44 species; the 16 that follow bring the total to 60. Adding
  // or removing a species in the shipped library means changing these figures.
  EXPECT_EQ(p.UCONV.NPROD, 44);
  EXPECT_EQ(p.STATE.NS, 60);
  // The index is looked up first and then used to fetch the name, so these checks hold wherever
  // the species stands in the file. An index of 0 would be an internal fault, not a wrong name.
  EXPECT_EQ(p.SPNAME.SNAM(p.COUNTS.ICO).view(), "CO          ");
  EXPECT_EQ(p.SPNAME.SNAM(p.COUNTS.IH2).view(), "H2          ");
  EXPECT_EQ(p.SPNAME.SNAM(p.COUNTS.IN2).view(), "N2          ");
  EXPECT_EQ(p.SPNAME.SNAM(p.COUNTS.IO2).view(), "O2          ");
  EXPECT_EQ(p.SPNAME.SNAM(1).view(), "CO2         ");
  // Molecular weights from the formulas and the atomic weights.
  EXPECT_NEAR(p.THDATA.WMOL(1), 44.0095, 1e-3);
  EXPECT_NEAR(p.THDATA.WMOL(2), 18.01528, 1e-3);
  // Every species is made of library elements and has a weight, and fits
  // whose range spans the 1000 K where they meet.
  for (int i = 1; i <= p.STATE.NS; ++i) {
    // The limit lies just below the weight of a single hydrogen atom, about 1.008, the lightest
    // species possible. A formula that lost all its atoms would weigh 0 and fail.
    EXPECT_GT(p.THDATA.WMOL(i), 1.0f) << p.SPNAME.SNAM(i).str();
    EXPECT_LT(p.THDATA.TLOW(i), 1000.0f) << p.SPNAME.SNAM(i).str();
    EXPECT_GT(p.THDATA.THIGH(i), 1000.0f) << p.SPNAME.SNAM(i).str();
  }
  EXPECT_EQ(p.THDATA.TLOW(1), 200.0f);  // CO2
  EXPECT_EQ(p.THDATA.THIGH(1), 5000.0f);
  EXPECT_EQ(p.SPNAME.SNAM(p.STATE.NS).view(), "JET-A       ");
  // Fit bounds belong to each species: the last one starts at 273.15 K where the first starts at
  // 200 K, so a single range cannot be assumed for the whole table.
  EXPECT_EQ(p.THDATA.TLOW(p.STATE.NS), 273.15f);
}

// The default problem: H2 + 2 CO burning in air (O2 + 3.76 N2), HP, at an
// equivalence ratio of 0.85 and 5 atm, fuel at 298 K and air at 750 K.
TEST(DefaultProblem, OnTheShippedLibrary) {
  fx::State s;
  // The library has to be read first, because the default problem takes its species from the
  // lookup indices that the read fills in.
  s.read(vkt::shipped_library());
  vk::Program& p = s.p;
  p.INPUT.ISPEC(1, 7) = 12;  // stale entries: the default problem clears them
  p.INPUT.RMOLE(2, 12) = 4.0f;
  // Mode and flags are set to values other than the defaults, so the checks below show that the
  // call resets them and does not merely find them right.
  p.COUNTS.MODE = 4;
  p.STATE.VFIX = p.PHYS.TFIX = 1;
  vk::default_problem(p);
  EXPECT_EQ(p.UCONV.INIT, 1);
  EXPECT_EQ(p.INPUT.IPROB, 1);
  EXPECT_FALSE(p.STATE.VFIX);
  EXPECT_FALSE(p.PHYS.TFIX);
  EXPECT_EQ(p.COUNTS.MODE, 2);
  EXPECT_EQ(p.UCONV.IRUNIT, 5);
  EXPECT_EQ(p.UCONV.IPUNIT, 3);
  EXPECT_EQ(p.INPUT.ITUNIT, 1);
  // The first index of NCOMP, ISPEC and RMOLE picks the stream, 1 for fuel and 2 for air; the
  // second is the component's place in it.
  EXPECT_EQ(p.INPUT.NCOMP(1), 2);
  EXPECT_EQ(p.INPUT.ISPEC(1, 1), p.COUNTS.IH2);
  EXPECT_EQ(p.INPUT.RMOLE(1, 1), 1.0f);
  EXPECT_EQ(p.INPUT.ISPEC(1, 2), p.COUNTS.ICO);
  EXPECT_EQ(p.INPUT.RMOLE(1, 2), 2.0f);
  EXPECT_EQ(p.INPUT.NCOMP(2), 2);
  EXPECT_EQ(p.INPUT.ISPEC(2, 1), p.COUNTS.IO2);
  EXPECT_EQ(p.INPUT.RMOLE(2, 1), 1.0f);
  EXPECT_EQ(p.INPUT.ISPEC(2, 2), p.COUNTS.IN2);
  EXPECT_EQ(p.INPUT.RMOLE(2, 2), 3.76f);
  // Slots past the component count are cleared as well, in both tables, so nothing from an earlier
  // problem is left behind them.
  EXPECT_EQ(p.INPUT.ISPEC(1, 7), 0);
  EXPECT_EQ(p.INPUT.RMOLE(2, 12), 0.0f);
  EXPECT_EQ(p.INPUT.NSALL, 60);
  EXPECT_EQ(p.INPUT.RATIO, 0.85f);
  EXPECT_EQ(p.INPUT.TFU, 298.0f);
  EXPECT_EQ(p.INPUT.TAIR, 750.0f);
  EXPECT_EQ(p.TPROD, 2500.0f);
  EXPECT_EQ(p.INPUT.PRESIN, 5.0f);
}

// A library lacking some of the default species: those components are left
// out and the rest close up; no slot 0 is named.
TEST(DefaultProblem, MissingSpeciesAreLeftOut) {
  // In the first case H2 is missing, so CO moves up from the second fuel place to the first and
  // keeps its own 2 moles. In the second O2 is missing, so N2 becomes the first air component with
  // 3.76. In the last case both streams are empty, and the null names are never read because the
  // counts guard them.
  struct Case {
    const char* names[4];
    int nfuel, nair;
    const char* fuel1;
    float fuel1_moles;
    const char* air1;
    float air1_moles;
  };
  const Case cases[] = {
      {{"CO", "O2", "N2", "H2O"}, 1, 2, "CO", 2.0f, "O2", 1.0f},
      {{"H2", "CO", "N2", "H2O"}, 2, 1, "H2", 1.0f, "N2", 3.76f},
      {{"H2", "H2O", "O2", "AR"}, 1, 1, "H2", 1.0f, "O2", 1.0f},
      {{"AR", "H2O", "OH", "CO2"}, 0, 0, nullptr, 0.0f, nullptr, 0.0f},
  };
  for (const Case& c : cases) {
    std::string lib = elements() + "THERMO\n";
    // Only the names matter here, so all species share one simple formula. It cannot be left
    // blank, because the reader refuses a species without atoms.
    for (const char* n : c.names) lib += species(n, "H   1");
    fx::State s;
    s.read(lib + "\n");
    vk::Program& p = s.p;
    vk::default_problem(p);
    SCOPED_TRACE(c.names[0]);
    // Asserted because the loop and the checks below use these counts as bounds; going on with a
    // wrong count would only add misleading failures.
    ASSERT_EQ(p.INPUT.NCOMP(1), c.nfuel);
    ASSERT_EQ(p.INPUT.NCOMP(2), c.nair);
    for (int st = 1; st <= 2; ++st)
      for (int k = 1; k <= p.INPUT.NCOMP(st); ++k) EXPECT_GT(p.INPUT.ISPEC(st, k), 0);
    if (c.nfuel > 0) {
      EXPECT_TRUE(p.SPNAME.SNAM(p.INPUT.ISPEC(1, 1)).equals(c.fuel1));
      EXPECT_EQ(p.INPUT.RMOLE(1, 1), c.fuel1_moles);
    }
    if (c.nair > 0) {
      EXPECT_TRUE(p.SPNAME.SNAM(p.INPUT.ISPEC(2, 1)).equals(c.air1));
      EXPECT_EQ(p.INPUT.RMOLE(2, 1), c.air1_moles);
    }
    // The second place is filled only when both components exist; otherwise it must read 0, even
    // if the single component left was moved up from there.
    EXPECT_EQ(p.INPUT.ISPEC(1, 2), c.nfuel == 2 ? p.COUNTS.ICO : 0);
    EXPECT_EQ(p.INPUT.RMOLE(2, 2), c.nair == 2 ? 3.76f : 0.0f);
    // Every species in the library is counted, not just those used as components: four here, even
    // when both streams are empty.
    EXPECT_EQ(p.INPUT.NSALL, 4);
  }
}

}  // namespace
