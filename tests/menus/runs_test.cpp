// Runs stated through the data menu: data kept from run to run, a problem the
// set-up refuses, and assigned-state problems solved from the menus.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "menu_session.h"

namespace vkt {
namespace {

// After option 0 of a solved run: the report's pause and the hard-copy question.
const std::vector<std::string> kReportAnswers = {"", "N"};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The number that follows `label` on the first line holding it; NaN when absent.
double value_after(const std::vector<std::string>& lines, const std::string& label) {
  for (const std::string& l : lines) {
    std::size_t at = l.find(label);
    if (at != std::string::npos) return std::strtod(l.c_str() + at + label.size(), nullptr);
  }
  return std::nan("");
}

TEST(DataMenuRuns, DataKeptFromOneRunToTheNext) {
  // Run 1: TP at 2000 K and 1 atm; an empty line asks for the next run.
  const auto lines = menu_session(
      concat({"9", "2", "5", "2000", "7", "1", "1", "6", "4", "0"}, concat(kReportAnswers, {""})));
  EXPECT_EQ(call_openings(lines), 2);  // two calls of the menu, each opened by its blank lines
  const std::vector<std::string> status = {"PROBLEM TYPE: " + type40("TP, assigned temperature and pressure"),
                                           "", "Product gas temperature =   2000.00 Rankine    ",
                                           "Pressure  =  1.0000E+00" + kAtm,
                                           "A-F Ratio =  8.5000E-01" + kEquiv};
  EXPECT_EQ(last_status(lines), status);
  EXPECT_EQ(count_lines(lines, "Do you want another run? (Y/N) "), 1);
}

TEST(DataMenuRuns, RefusedRunReturnsToTheStatusUnchanged) {
  const auto lines = menu_session({"7", "1", "0", "0", ""});
  EXPECT_EQ(count_lines(lines, "Do you want another run? (Y/N) "), 0);
  EXPECT_EQ(count_lines(lines, kHeading), 3);  // first, after the pressure, after the refusal
  EXPECT_EQ(call_openings(lines), 1);
  // After the option read: three empty lines, the reasons, the pause line.
  int at = -1;
  for (int i = 0; i + 4 < static_cast<int>(lines.size()); ++i) {
    const auto& l = lines;
    if (l[i] == "Option number? (0-9) " && l[i + 1].empty() && l[i + 2].empty() && l[i + 3].empty() &&
        !l[i + 4].empty()) {
      at = i + 4;
    }
  }
  ASSERT_GE(at, 0);
  const int press = find_line(lines, "PRESS <RETURN> TO CONTINUE.", at);
  ASSERT_GT(press, at);
  bool names_pressure = false;
  for (int i = at; i < press; ++i) {
    std::string l = lines[i];
    for (char& ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    names_pressure |= l.find("pressure") != std::string::npos && l.find("atmospheres") != std::string::npos;
  }
  EXPECT_TRUE(names_pressure);
  EXPECT_EQ(lines[press + 1], "");
  EXPECT_EQ(lines[press + 2], kHeading);
  EXPECT_TRUE(contains(last_status(lines), "Pressure  =  0.0000E+00" + kAtm));
}

// Issue-4 figures: TP of the default reactants at 2500 K and 5 atm.
TEST(DataMenuRuns, TPProblemSolvedFromTheMenus) {
  const auto lines = menu_session(concat({"9", "2", "5", "2500", "0"}, kReportAnswers));
  EXPECT_NEAR(value_after(lines, "Assigned product temperature ="), 2500.0, 0.01);
  EXPECT_NEAR(value_after(lines, "Assigned pressure ="), 5.0, 1e-3);
  EXPECT_NEAR(value_after(lines, "M.W. ="), 29.922, 29.922e-3);
}

// CH4 with air at equivalence ratio 1, reactants at 300 K and 1 atm (given in
// bar), constant volume: 2585.3 K, 8.859 bar, 27.237 kg/kmol.
TEST(DataMenuRuns, UVProblemSolvedFromTheMenus) {
  const std::vector<std::string> methane = {"1", "3", "1", "Y", "3", "Y", "2", "CH4", "1", "0"};
  const std::vector<std::string> rest = {"9", "3", "3", "300", "7", "5", "1.01325", "8", "1", "1", "0"};
  const auto lines = menu_session(concat(concat(methane, rest), kReportAnswers));
  EXPECT_NEAR(value_after(lines, "Adiabatic product temperature ="), 2585.3, 2585.3 * 1.5e-3);
  EXPECT_NEAR(value_after(lines, "Product pressure ="), 8.859, 8.859 * 3e-3);
  EXPECT_NEAR(value_after(lines, "M.W. ="), 27.237, 27.237e-3);
}

// TV: the products fill the reactants' volume, so P2 M2 / T2 = P1 M1 / T1 with
// M1 the reactants' molecular weight, here formed from the default mixture.
// The equivalence ratio is that of the element valences, reducing over
// oxidizing: per mol of fuel (H2 1/3, CO 2/3) +10/3 from H and C against -4/3
// from the oxygen of CO and -4 per mol of O2 from the air.
TEST(DataMenuRuns, TVProblemSolvedFromTheMenus) {
  const auto lines = menu_session(concat({"9", "4", "0"}, kReportAnswers));
  const double m_fuel = (2.01588 + 2 * 28.0101) / 3;       // H2 1 + CO 2
  const double m_air = (31.9988 + 3.76 * 28.0134) / 4.76;  // O2 1 + N2 3.76
  const double o2_per_fuel = ((10.0 / 3) / 0.85 - 4.0 / 3) / 4;
  const double air_per_fuel = 4.76 * o2_per_fuel;
  const double m1 = (m_fuel + air_per_fuel * m_air) / (1 + air_per_fuel);
  const double m2 = value_after(lines, "M.W. =");
  EXPECT_NEAR(value_after(lines, "Assigned product temperature ="), 2500.0, 0.01);
  const double p2 = value_after(lines, "Product pressure =");
  EXPECT_NEAR(p2, 5.0 * (2500.0 / 750.0) * (m1 / m2), p2 * 1e-3);
  // At about 15 atm the products dissociate less than at 5 atm: M above the TP figure.
  EXPECT_GT(m2, 29.922);
  EXPECT_LT(m2, 30.3);
}

}  // namespace
}  // namespace vkt
