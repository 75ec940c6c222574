// The composition menu driven directly on a hand-built program state: what
// each dialogue leaves in the stream tables and in a user compound's slot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "composition/chapt1.h"
#include "records/program.h"

namespace {

// A five-species, four-element library (C H O N, no sulfur), fuel CH4 and
// air O2 + 3.76 N2, and the console over string streams.
struct Bench {
  std::istringstream in;
  std::ostringstream out;
  vk::Console con;
  vk::Session ui;
  vk::Program p;
  bool ended = false;

  explicit Bench(const std::vector<std::string>& lines, bool tfix = false)
      : in(join(lines)), con(in, out), ui(con) {
    p.PHYS.RGAS = 8314.4f;
    p.PHYS.TFIX = tfix;
    p.COUNTS.NEL = 4;
    const char* el[4] = {"C", "H", "O", "N"};
    const float aw[4] = {12.011f, 1.008f, 15.999f, 14.007f};
    for (int j = 1; j <= 4; ++j) {
      p.SPNAME.ELNAM(j).set(el[j - 1]);
      p.ELCOMP.ELDAT(1, j) = aw[j - 1];
    }
    p.COUNTS.IEC = 1;
    p.COUNTS.IEH = 2;
    p.ELINDX.IEN = 4;
    p.ELINDX.IES = 5;  // no sulfur: the slot after the last element
    const char* sp[5] = {"CO2", "H2O", "N2", "O2", "CH4"};
    for (int i = 1; i <= 5; ++i) p.SPNAME.SNAM(i).set(sp[i - 1]);
    p.INPUT.NSALL = 5;
    p.STATE.NS = 5;
    p.INPUT.NCOMP(1) = 1;
    p.INPUT.ISPEC(1, 1) = 5;
    p.INPUT.RMOLE(1, 1) = 1.0f;
    p.INPUT.NCOMP(2) = 2;
    p.INPUT.ISPEC(2, 1) = 4;
    p.INPUT.RMOLE(2, 1) = 1.0f;
    p.INPUT.ISPEC(2, 2) = 3;
    p.INPUT.RMOLE(2, 2) = 3.76f;
  }

  static std::string join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }

  // Runs the menu of stream s; true when it returned through option 0.
  bool run(int s) {
    try {
      vk::chapt1(p, ui, s);
      return true;
    } catch (const vk::InputEnded&) {
      ended = true;
      return false;
    }
  }
  std::string text() const { return out.str(); }
};

// A new fuel MYFUEL: not found, "yes", its formula C, H, O, N.
std::vector<std::string> define(const std::vector<std::string>& formula) {
  std::vector<std::string> in = {"2", "MYFUEL", "y"};
  in.insert(in.end(), formula.begin(), formula.end());
  return in;
}

constexpr double kR298 = 8314.4 * 298.0;

TEST(UserCompound, AssignedTemperatureAsksTheHeatValueAsForHP) {
  // Propane's formula and heat of formation under TP: the compound stores the
  // value given, which it keeps when the problem type changes later.
  std::vector<std::string> in = define({"3", "8", "0", "0"});
  in.insert(in.end(), {"1", "1", "-104690", "2.5", "0"});
  Bench b(in, /*tfix=*/true);
  ASSERT_TRUE(b.run(1));
  const int i = 6;
  EXPECT_EQ(b.p.INPUT.NSALL, 6);
  EXPECT_TRUE(b.p.SPNAME.SNAM(i).equals("MYFUEL"));
  EXPECT_EQ(b.p.INPUT.NCOMP(1), 2);
  EXPECT_EQ(b.p.INPUT.ISPEC(1, 2), i);
  EXPECT_FLOAT_EQ(b.p.INPUT.RMOLE(1, 2), 2.5f);
  EXPECT_FLOAT_EQ(b.p.ELCOMP.AEL(1, i), 3.0f);
  EXPECT_FLOAT_EQ(b.p.ELCOMP.AEL(2, i), 8.0f);
  EXPECT_NEAR(b.p.THDATA.WMOL(i), 44.097, 1e-3);  // propane
  EXPECT_NEAR(b.p.THDATA.HRT(i) * kR298, -104.69e6, 10.0);
  EXPECT_NE(b.text().find("of formation of the fuel. Do you have this information?"), std::string::npos);
  EXPECT_NE(b.text().find("You may specify either:"), std::string::npos);
  EXPECT_NE(b.text().find("Which units?"), std::string::npos);
}

// Methane's formula with a heat value in each unit; the expected enthalpy of
// formation uses the physical unit sizes (1 BTU/lb = 2.326 kJ/kg, 1 cal = 4.1868 J).
struct HeatCase {
  const char* units;
  const char* value;
  double hf_j_per_kmol;
  double rel_tol;
};
const double kWCH4 = 12.011 + 4 * 1.008;
const HeatCase kHeatCases[] = {
    {"1", "-74600", -74.6e6, 1e-6},
    {"2", "-4650", -4650.0e3 * kWCH4, 1e-6},
    {"3", "-2000", -2000.0 * 2326.0 * kWCH4, 1e-3},
    {"4", "-1110", -1110.0 * 4186.8 * kWCH4, 1e-4},
    {"5", "-17830", -17830.0 * 4186.8, 1e-4},
};

TEST(UserCompound, EnthalpyOfFormationInEachUnit) {
  for (const HeatCase& c : kHeatCases) {
    SCOPED_TRACE(std::string("units ") + c.units);
    std::vector<std::string> in = define({"1", "4", "0", "0"});
    in.insert(in.end(), {"1", c.units, c.value, "1", "0"});
    Bench b(in);
    ASSERT_TRUE(b.run(1));
    EXPECT_NEAR(b.p.THDATA.WMOL(6), kWCH4, 1e-4);
    const double expected = c.hf_j_per_kmol / kR298;
    EXPECT_NEAR(b.p.THDATA.HRT(6), expected, std::fabs(expected) * c.rel_tol);
    EXPECT_NE(b.text().find("ENTER Enthalpy of formation   "), std::string::npos);
  }
}

TEST(UserCompound, LowerHeatingValueOfMethaneGivesItsHeatOfFormation) {
  // 50.0 MJ/kg is methane's lower heating value: the heat of formation that
  // follows from CO2 and H2O vapour must come out near methane's -74.6 MJ/kmol.
  std::vector<std::string> in = define({"1", "4", "0", "0"});
  in.insert(in.end(), {"2", "2", "50000", "1", "0"});
  Bench b(in);
  ASSERT_TRUE(b.run(1));
  const double hf = b.p.THDATA.HRT(6) * kR298;
  EXPECT_NEAR(hf, -393.522e6 - 2 * 241.827e6 + 50.0e6 * kWCH4, 2e3);
  EXPECT_NEAR(hf, -74.6e6, 1.0e6);
  EXPECT_NE(b.text().find("ENTER Lower heating value     "), std::string::npos);
}

TEST(UserCompound, LowerHeatingValueElementTerms) {
  struct Case {
    const char* what;
    std::vector<std::string> formula;  // C H O N
    bool no_carbon_element;
    double element_terms;  // J/kmol added to the heating value
  };
  const Case cases[] = {
      {"oxygen only: the heating value itself", {"0", "0", "2", "0"}, false, 0.0},
      {"nitrogen charged per atom", {"0", "0", "0", "2"}, false, 2 * 33.723e6},
      {"library without carbon: its count is 0", {"1", "2", "0", "0"}, true, -241.827e6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> in = define(c.formula);
    in.insert(in.end(), {"2", "1", "1000", "1", "0"});  // 1000 kJ/kmol
    Bench b(in);
    if (c.no_carbon_element) b.p.COUNTS.IEC = 0;
    ASSERT_TRUE(b.run(1));
    EXPECT_NEAR(b.p.THDATA.HRT(6) * kR298, 1.0e6 + c.element_terms, 100.0);
  }
}

TEST(UserCompound, UnreadableAnswersAreAskedAgain) {
  // An element count (unreadable, then negative), the kind, the units and the
  // value each fail.
  // A negative atom count is asked again in the same way.
  Bench b({"2", "MYFUEL", "Y", "x", "-1", "1", "4",      "0", "0", "3",
           "x", "1",      "0", "6", "1",  "?", "-74600", "x", "2", "0"});
  ASSERT_TRUE(b.run(1));
  EXPECT_FLOAT_EQ(b.p.ELCOMP.AEL(1, 6), 1.0f);
  EXPECT_FLOAT_EQ(b.p.ELCOMP.AEL(2, 6), 4.0f);
  EXPECT_NEAR(b.p.THDATA.HRT(6) * kR298, -74.6e6, 10.0);
  EXPECT_FLOAT_EQ(b.p.INPUT.RMOLE(1, 2), 2.0f);
  const std::string t = b.text();
  auto count = [&t](const std::string& s) {
    int n = 0;
    for (std::size_t at = t.find(s); at != std::string::npos; at = t.find(s, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Enter g-atoms C per g-mol MYFUEL       :"), 3);
  EXPECT_EQ(count("Enter g-atoms H per g-mol MYFUEL       :"), 1);
  EXPECT_EQ(count("Which value? (1/2) "), 3);
  EXPECT_EQ(count("You may specify either:"), 3);
  EXPECT_EQ(count("Which units? (1-5) "), 3);
  EXPECT_EQ(count("ENTER Enthalpy of formation   "), 2);
  EXPECT_EQ(count("Enter relative moles of MYFUEL       "), 2);
}

TEST(UserCompound, HeatValueThatOverflowsIsAskedAgain) {
  // 1e36 kJ/kg times methane's 16 kg/kmol and 1000 J/kJ exceeds single
  // precision: the value prompt comes again and the next value is stored.
  std::vector<std::string> in = define({"1", "4", "0", "0"});
  in.insert(in.end(), {"1", "2", "1e36", "-4650", "1", "0"});
  Bench b(in);
  ASSERT_TRUE(b.run(1));
  EXPECT_TRUE(std::isfinite(b.p.THDATA.HRT(6)));
  EXPECT_NEAR(b.p.THDATA.HRT(6), -4650.0e3 * kWCH4 / kR298, 1e-5 * 4650.0e3 * kWCH4 / kR298);
  const std::string t = b.text();
  EXPECT_NE(t.find("ENTER Enthalpy of formation"), t.rfind("ENTER Enthalpy of formation"));
}

TEST(UserCompound, AnswerNoDefinesNothing) {
  Bench b({"2", "MYFUEL", "n", "0"});
  ASSERT_TRUE(b.run(1));
  EXPECT_EQ(b.p.INPUT.NSALL, 5);
  EXPECT_EQ(b.p.INPUT.NCOMP(1), 1);
  EXPECT_EQ(b.p.INPUT.ISPEC(1, 2), 0);
  EXPECT_EQ(b.text().find("Specify chemical composition"), std::string::npos);
}

TEST(UserCompound, EightyFirstSlotIsRefused) {
  Bench b({"2", "ONE-TOO-MANY", "Y", "0"});
  for (int i = 6; i <= 80; ++i) {
    char name[13];
    std::snprintf(name, sizeof name, "U%d", i);
    b.p.SPNAME.SNAM(i).set(name);
  }
  b.p.INPUT.NSALL = 80;
  ASSERT_TRUE(b.run(1));
  EXPECT_EQ(b.p.INPUT.NSALL, 80);
  EXPECT_EQ(b.p.INPUT.NCOMP(1), 1);
  EXPECT_EQ(b.p.INPUT.ISPEC(1, 2), 0);
  EXPECT_NE(b.text().find("SORRY, no more memory for user-supplied compounds."), std::string::npos);
  EXPECT_EQ(b.text().find("Specify chemical composition"), std::string::npos);
  EXPECT_EQ(b.text().find("Enter relative moles of ONE-TOO-MANY"), std::string::npos);
}

TEST(UserCompound, DefinedOnceFoundByNameInEitherStream) {
  // Defined in the fuel stream, removed from it, then added to the air by name:
  // no new slot, no questions.
  std::vector<std::string> in = define({"1", "4", "0", "0"});
  in.insert(in.end(), {"1", "1", "-74600", "1", "3", "2", "Y", "0"});
  Bench fuel(in);
  ASSERT_TRUE(fuel.run(1));
  EXPECT_EQ(fuel.p.INPUT.NCOMP(1), 1);
  EXPECT_EQ(fuel.p.INPUT.ISPEC(1, 2), 0);
  EXPECT_EQ(fuel.p.INPUT.NSALL, 6);

  fuel.in.clear();
  fuel.in.str("2\nMYFUEL\n0.5\n0\n");
  ASSERT_TRUE(fuel.run(2));
  const vk::Program& q = fuel.p;
  EXPECT_EQ(q.INPUT.NSALL, 6);
  EXPECT_EQ(q.INPUT.NCOMP(2), 3);
  EXPECT_EQ(q.INPUT.ISPEC(2, 3), 6);
  EXPECT_FLOAT_EQ(q.INPUT.RMOLE(2, 3), 0.5f);
}

// The stream tables after removals: the remaining components in order in
// 1..NCOMP, nothing above.
TEST(Removal, ClosesUpTheStreamTable) {
  struct Case {
    const char* what;
    std::vector<std::string> answers;
    std::vector<int> species;
    std::vector<float> moles;
  };
  const Case cases[] = {
      {"first of three", {"3", "1", "Y", "0"}, {3, 1}, {3.76f, 0.5f}},
      {"middle of three", {"3", "2", "y", "0"}, {4, 1}, {1.0f, 0.5f}},
      {"last of three", {"3", "3", "Y", "0"}, {4, 3}, {1.0f, 3.76f}},
      {"answered N", {"3", "2", "N", "0"}, {4, 3, 1}, {1.0f, 3.76f, 0.5f}},
      {"answered with a blank", {"3", "2", "", "0"}, {4, 3, 1}, {1.0f, 3.76f, 0.5f}},
      {"two removals", {"3", "1", "Y", "3", "1", "Y", "0"}, {1}, {0.5f}},
      {"Which out of range", {"3", "4", "0"}, {4, 3, 1}, {1.0f, 3.76f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b(c.answers);
    b.p.INPUT.NCOMP(2) = 3;
    b.p.INPUT.ISPEC(2, 3) = 1;
    b.p.INPUT.RMOLE(2, 3) = 0.5f;
    ASSERT_TRUE(b.run(2));
    ASSERT_EQ(b.p.INPUT.NCOMP(2), static_cast<int>(c.species.size()));
    for (int k = 1; k <= 12; ++k) {
      const bool used = k <= static_cast<int>(c.species.size());
      EXPECT_EQ(b.p.INPUT.ISPEC(2, k), used ? c.species[k - 1] : 0) << "component " << k;
      EXPECT_EQ(b.p.INPUT.RMOLE(2, k), used ? c.moles[k - 1] : 0.0f) << "component " << k;
    }
  }
}

TEST(ChangeMoles, AnyNumberIsTakenAndAnUnreadableOneAskedAgain) {
  // N2 gets -0.25 after an unreadable answer; then a Which answer of 0 is
  // asked again before O2 gets 0.75.
  Bench b({"1", "2", "x", "-0.25", "1", "0", "1", "0.75", "0"});
  ASSERT_TRUE(b.run(2));
  EXPECT_FLOAT_EQ(b.p.INPUT.RMOLE(2, 2), -0.25f);
  EXPECT_FLOAT_EQ(b.p.INPUT.RMOLE(2, 1), 0.75f);
  EXPECT_EQ(b.p.INPUT.NCOMP(2), 2);
  const std::string t = b.text();
  int which = 0;
  for (std::size_t at = t.find("Which oxidizer ? (1- 2) "); at != std::string::npos;
       at = t.find("Which oxidizer ? (1- 2) ", at + 1))
    ++which;
  EXPECT_EQ(which, 3);
}

}  // namespace
