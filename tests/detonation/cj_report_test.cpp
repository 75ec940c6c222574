// The detonation lines of the result report: the Chapman-Jouguet pressure,
// temperature and velocity, and the von Neumann spike behind the leading
// shock, against the normal-shock relations worked out here from the
// detonation Mach number and the reactants' cp/cv.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "cj_problem.h"
#include "detonation/deton.h"
#include "report/output.h"
#include "run/run.h"
#include "support/session.h"

namespace vkt {
namespace {

// The numbers after `label` on the first line holding it.
std::vector<double> numbers_after(const std::vector<std::string>& lines, const std::string& label) {
  std::vector<double> v;
  for (const std::string& l : lines) {
    const std::size_t at = l.find(label);
    if (at == std::string::npos) continue;
    const char* s = l.c_str() + at + label.size();
    for (;;) {
      while (*s == ' ' || *s == ',') ++s;
      char* end = nullptr;
      const double x = std::strtod(s, &end);
      if (end == s) break;
      v.push_back(x);
      s = end;
    }
    break;
  }
  return v;
}

TEST(DetonationReport, ZndLinesFollowTheNormalShockRelations) {
  for (const char* fuel : {"H2", "CH4"}) {
    SCOPED_TRACE(fuel);
    CjProblem cj(with_air(fuel), "", "\nN\n");
    const vk::RunOutcome run = vk::run_problem(cj.p);
    ASSERT_TRUE(run.solved);
    ASSERT_TRUE(run.warnings.empty());
    const vk::Program& p = cj.p;
    const double g = p.INPUT.GAM1, M1 = p.STATE.RMACH, D = p.PHYS.VDET * 1000.0;  // the report keeps km/s
    const double P_cj = p.STATE.PA / 101325.0, T_cj = p.STATE.TK;
    vk::output(cj.p, cj.ui, run.report);
    const std::vector<std::string> lines = cj.printed();

    // Leading shock of Mach M1 into the reactants (1 atm, 298.15 K).
    const double M1sq = M1 * M1;
    const double p_ratio = 1.0 + 2.0 * g / (g + 1.0) * (M1sq - 1.0);
    const double M2sq = (1.0 + 0.5 * (g - 1.0) * M1sq) / (g * M1sq - 0.5 * (g - 1.0));
    const double t_ratio = p_ratio * (2.0 + (g - 1.0) * M1sq) / ((g + 1.0) * M1sq);

    const auto P = numbers_after(lines, "Detonation, ZND pressure =");
    const auto T = numbers_after(lines, "Detonation, ZND temperature =");
    const auto V = numbers_after(lines, "Detonation velocity =");
    const auto M = numbers_after(lines, "Detonation, ZND Mach number =");
    ASSERT_EQ(P.size(), 2u);
    ASSERT_EQ(T.size(), 2u);
    ASSERT_EQ(V.size(), 1u);
    ASSERT_EQ(M.size(), 2u);
    EXPECT_NEAR(P[0], P_cj, 1e-3);
    EXPECT_NEAR(P[1], p_ratio, 2e-3);
    EXPECT_NEAR(T[0], T_cj, 0.01);
    EXPECT_NEAR(T[1], 298.15 * t_ratio, 0.02);
    EXPECT_NEAR(V[0], D / 1000.0, 1e-3);
    EXPECT_NEAR(M[0], M1, 1e-3);
    EXPECT_NEAR(M[1], std::sqrt(M2sq), 1e-3);
    // The spike: above the Chapman-Jouguet pressure, subsonic behind the shock.
    EXPECT_GT(P[1], P[0]);
    EXPECT_LT(M[1], 1.0);
    EXPECT_LT(T[1], T[0]);
  }
}

// Hydrogen-air stated through the menus: CJ chosen as the problem type, the
// fuel made H2 alone, reactants at 298.15 K and 1 atm, stoichiometric.
const std::vector<std::string> kHydrogenAir = {
    "1", "3",      "2", "Y", "0",  // fuel: remove CO, leaving H2
    "9", "5",                      // Chapman-Jouguet detonation
    "4", "298.15",                 // reactant temperature
    "7", "1",      "1",            // 1 atm
    "8", "1",      "1",            // equivalence ratio 1
};

std::vector<std::string> session(const std::vector<std::string>& answers,
                                 const std::vector<std::string>& after) {
  ScratchDir dir;
  dir.copy_library();
  std::vector<std::string> input = kStartup;
  input.insert(input.end(), answers.begin(), answers.end());
  input.insert(input.end(), after.begin(), after.end());
  return run_session(dir, input).lines();
}

TEST(DetonationReport, HydrogenAirFromTheMenus) {
  const auto lines = session(kHydrogenAir, {"0", "", "N"});
  // The heading's first blank is its control character; the A40 text is blank-padded.
  ASSERT_GE(find_line(lines, "OUTPUT: Chemical equilibrium at CJ, Chapman-Jouguet detonation          "), 0);
  const auto P = numbers_after(lines, "Detonation, ZND pressure =");
  const auto T = numbers_after(lines, "Detonation, ZND temperature =");
  const auto V = numbers_after(lines, "Detonation velocity =");
  const auto M = numbers_after(lines, "Detonation, ZND Mach number =");
  ASSERT_EQ(P.size(), 2u);
  ASSERT_EQ(T.size(), 2u);
  ASSERT_EQ(V.size(), 1u);
  ASSERT_EQ(M.size(), 2u);
  EXPECT_NEAR(P[0], 15.23 / 1.01325, 0.01 * 15.03);
  EXPECT_NEAR(T[0], 2929.0, 0.003 * 2929.0);
  EXPECT_NEAR(V[0], 1.9700, 0.003 * 1.97);
  EXPECT_NEAR(M[0], 4.835, 0.003 * 4.835);
  EXPECT_EQ(count_lines(lines, "Do you want another run? (Y/N) "), 1);
}

}  // namespace
}  // namespace vkt
