// Problems the set-up refuses, each with the line that tells the user what to
// change; problems it accepts set up with finite values throughout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mini.h"
#include "mixture/setup.h"
#include "records/units.h"
#include "run/words.h"

namespace {

using mini::Bench;
using vk::Program;

using Change = std::function<void(Program&)>;

// Stream 1 is the fuel and stream 2 the air. Clearing the count leaves the air's compounds and
// moles in their slots, but no longer counted.
void no_air(Program& p) { p.INPUT.NCOMP(2) = 0; }
void monopropellant(Program& p) {
  // Unit 1 is kg air per kg fuel, so a ratio of 0 gives the fuel mass fraction 1/(1 + 0) = 1. The
  // air components stay listed; a case that wants them gone or without moles changes them itself.
  p.UCONV.IRUNIT = 1;
  p.INPUT.RATIO = 0.0f;
}
// Slot 8: a user-supplied fuel (formula and heat of formation, no fits).
void user_fuel(Program& p, float c, float h) {
  // The first slot above the library, 8. NSALL is raised to take it in while STATE.NS stays at 7,
  // which is what separates a user compound from a library species.
  const int i = mini::kNs + 1;
  p.INPUT.NSALL = i;
  p.SPNAME.SNAM(i) = vk::Text<12>("MYFUEL");
  p.ELCOMP.AEL(1, i) = c;
  p.ELCOMP.AEL(2, i) = h;
  // Built from the same float weights as the library's own species, so CH4's formula gives CH4's
  // weight. The cases lean on its extremes too: c = h = 0 gives 0, and c = 3E+38 overflows to
  // infinity.
  p.THDATA.WMOL(i) = c * p.ELCOMP.ELDAT(1, 1) + h * p.ELCOMP.ELDAT(1, 2);
  // H/RT at 298 K for -1.0E+08 J/kmol, about -40.4. It is an input kept in the same array as the
  // evaluated library species.
  p.THDATA.HRT(i) = -1.0e8f / (8314.4f * 298.0f);
  // One component replaces the default H2 + 2 CO; the CO entry remains in position 2, uncounted.
  p.INPUT.NCOMP(1) = 1;
  p.INPUT.ISPEC(1, 1) = i;
  p.INPUT.RMOLE(1, 1) = 1.0f;
}
// A user-supplied fuel of argon alone: no element that burns or oxidizes.
void argon_fuel(Program& p) {
  // Has to come first: it stores a weight of 0 for the empty formula, which the argon weight then
  // replaces.
  user_fuel(p, 0.0f, 0.0f);
  const int i = mini::kNs + 1;
  p.ELCOMP.AEL(5, i) = 1.0f;
  p.THDATA.WMOL(i) = p.ELCOMP.ELDAT(1, 5);
}
// The cases pass 2 for TP, 3 for UV and 4 for TV; those that do not call it keep the default HP.
void problem_type(Program& p, int iprob) { vk::set_problem_type(p, iprob); }

// One change to the default problem and the exact text expected, in order. Empty lines mean the
// set-up must accept the problem.
struct Case {
  const char* what;
  Change change;
  std::vector<std::string> lines;
};

// Built once, at the first call, and shared by both table-driven tests. A new entry is therefore
// checked for its text and also for what the set-up leaves in the records.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"the default problem", [](Program&) {}, {}},
      {"a monopropellant: all the mass in the fuel, no air",
       [](Program& p) {
         // The order of the two calls does not matter, as they touch different fields.
         monopropellant(p);
         no_air(p);
       },
       {}},
      {"a monopropellant whose unused air has no moles",
       [](Program& p) {
         // Air moles summing to 0 are refused at the default equivalence ratio in a case below;
         // here the air has no share in the mixture, so they must pass.
         monopropellant(p);
         p.INPUT.RMOLE(2, 1) = p.INPUT.RMOLE(2, 2) = 0.0f;
       },
       {}},
      {"product temperature 0 is not needed for HP", [](Program& p) { p.TPROD = 0.0f; }, {}},
      {"no fuel component",
       [](Program& p) { p.INPUT.NCOMP(1) = 0; },
       {" The fuel has no components; add one in the fuels composition menu."}},
      {"no air for an equivalence ratio",
       no_air,
       {" The air has no components; add one in the air composition menu."}},
      {"no air for a molar ratio of 0",
       [](Program& p) {
         // Unlike the mass ratio of 0 above, a molar ratio (unit 3, mols air/mol fuel) turns into
         // mass through both streams' mean molecular weights, and air without components has none.
         no_air(p);
         p.UCONV.IRUNIT = 3;
         p.INPUT.RATIO = 0.0f;
       },
       {" The air has no components; add one in the air composition menu."}},
      {"negative relative moles",
       [](Program& p) { p.INPUT.RMOLE(1, 2) = -2.0f; },
       {" The relative moles of fuel CO are -2.0000E+00; make them 0 or more."}},
      {"relative moles summing to zero",
       [](Program& p) { p.INPUT.RMOLE(2, 1) = p.INPUT.RMOLE(2, 2) = 0.0f; },
       {" The relative moles of the air sum to 0.0000E+00; make one greater than 0."}},
      {"a component naming no compound",
       [](Program& p) { p.INPUT.ISPEC(1, 2) = 0; },
       {" Component 2 of the fuel names no compound (slot 0); enter it again."}},
      {"a fuel of no molecular weight",
       [](Program& p) { user_fuel(p, 0.0f, 0.0f); },
       {" The fuel's mean molecular weight is 0.0000E+00 kg/kmol; check its formulas."}},
      {"no fuel in the mass ratio",
       [](Program& p) {
         // Unit 2 is kg fuel per kg air: the fuel fraction ratio/(1 + ratio) is 0.
         p.UCONV.IRUNIT = 2;
         p.INPUT.RATIO = 0.0f;
       },
       {" The ratio 0.0000E+00 kg fuel/kg air leaves no fuel; change it."}},
      {"no fuel in the molar ratio",
       [](Program& p) {
         p.UCONV.IRUNIT = 4;
         p.INPUT.RATIO = 0.0f;
       },
       {" The ratio 0.0000E+00 mols fuel/mol air leaves no fuel; change it."}},
      {"equivalence ratio 0",
       [](Program& p) { p.INPUT.RATIO = 0.0f; },
       {" The ratio 0.0000E+00 fuel/air equivalence ratio leaves no fuel; change it."}},
      {"a mass ratio of -1: no mixture",
       [](Program& p) {
         // The fuel fraction 1/(1 + ratio) would divide by 1 - 1 = 0.
         p.UCONV.IRUNIT = 1;
         p.INPUT.RATIO = -1.0f;
       },
       {" The ratio -1.0000E+00 kg air/kg fuel gives no mixture; change it."}},
      {"a mass ratio needing negative air",
       [](Program& p) {
         // Here the division works, but the fuel fraction is 1/(1 - 0.5) = 2, leaving -1 for the
         // air.
         p.UCONV.IRUNIT = 1;
         p.INPUT.RATIO = -0.5f;
       },
       {" The ratio -5.0000E-01 kg air/kg fuel needs negative air; change it."}},
      {"fuel and air alike: the equivalence ratio does not depend on the mixture",
       [](Program& p) {
         // The first fuel component keeps its 1 mole, so the fuel becomes O2 1 + N2 3.76, the same
         // as the air. With equal valences in both streams the fuel fraction drops out of the
         // equivalence ratio, and solving for it would divide 0.85 times the oxidizing valence by
         // 0.
         p.INPUT.ISPEC(1, 1) = mini::O2;
         p.INPUT.RMOLE(1, 2) = 3.76f;
         p.INPUT.ISPEC(1, 2) = mini::N2;
       },
       {" The ratio 8.5000E-01 fuel/air equivalence ratio gives no mixture; change it."}},
      {"pressure 0",
       [](Program& p) { p.INPUT.PRESIN = 0.0f; },
       {" The pressure must be greater than zero (now 0.0000E+00 atmospheres)."}},
      {"negative pressure in kPa",
       [](Program& p) {
         // The message must quote the pressure as entered, with its own unit, not the converted
         // value in Pa.
         p.UCONV.IPUNIT = 1;
         p.INPUT.PRESIN = -100.0f;
       },
       {" The pressure must be greater than zero (now -1.0000E+02 kPa (kN/sq m))."}},
      {"air below absolute zero in Celsius",
       [](Program& p) {
         // 25 Celsius is a valid fuel temperature, so the air alone is named: -300 + 273.15 =
         // -26.85 K.
         p.INPUT.ITUNIT = 2;
         p.INPUT.TFU = 25.0f;
         p.INPUT.TAIR = -300.0f;
       },
       {" The air temperature must be above 0 K (now -300.00 Celsius)."}},
      {"fuel at 0 K and pressure 0",
       [](Program& p) {
         // Two independent faults must give two lines, the temperature before the pressure; the
         // set-up may not stop at the first.
         p.INPUT.TFU = 0.0f;
         p.INPUT.PRESIN = 0.0f;
       },
       {" The fuel temperature must be above 0 K (now 0.00 Kelvin).",
        " The pressure must be greater than zero (now 0.0000E+00 atmospheres)."}},
      {"product gas at 0 Rankine for TP",
       [](Program& p) {
         // TP takes the product temperature as input, so the 0 that HP ignores is refused here.
         // The streams are at 540 Rankine = 300 K to keep them out of the message.
         problem_type(p, 2);
         p.INPUT.ITUNIT = 4;
         p.INPUT.TFU = 540.0f;
         p.INPUT.TAIR = 540.0f;
         p.TPROD = 0.0f;
       },
       {" The product gas temperature must be above 0 K (now 0.00 Rankine)."}},
      {"UV reactants below absolute zero in Fahrenheit",
       [](Program& p) {
         // (-500 + 459.67)/1.8 is about -22.4 K. Both streams share the temperature, and one line
         // speaks for the reactants together.
         problem_type(p, 3);
         p.INPUT.ITUNIT = 3;
         p.INPUT.TFU = p.INPUT.TAIR = -500.0f;
       },
       {" The reactant temperature must be above 0 K (now -500.00 Fahrenheit)."}},
      {"reactants holding no library compound",
       [](Program& p) {
         // The user fuel displaces H2 and CO, and no_air removes O2 and N2, so slot 8 is the sole
         // reactant left.
         user_fuel(p, 8.0f, 18.0f);
         monopropellant(p);
         no_air(p);
       },
       {" The reactants hold no library compound; add one to the fuel or the air."}},
      {"reactants whose cp equals R: no frozen cp/cv",
       [](Program& p) {
         // The user fuel has no heat capacity and does not count in the frozen cp/cv, which leaves
         // argon to decide it.
         user_fuel(p, 8.0f, 18.0f);
         p.INPUT.NCOMP(2) = 1;
         p.INPUT.ISPEC(2, 1) = mini::AR;
         p.UCONV.IRUNIT = 1;
         p.INPUT.RATIO = 1.0f;
         // Both temperature ranges get cp/R = 1, so cp/cv = 1/(1 - 1) has no value whichever range
         // the temperature falls in.
         p.THDATA.COEF(1, 1, mini::AR) = p.THDATA.COEF(1, 2, mini::AR) = 1.0f;
       },
       {" The reactants' frozen cp/cv is undefined; check their compounds."}},
      {"an equivalence ratio richer than the fuel itself (H2 + 2 CO: 2.5)",
       [](Program& p) { p.INPUT.RATIO = 3.0f; },
       {" The equivalence ratio 3.0000E+00 is richer than the fuel itself;",
        " the fuel alone, with no air, has the ratio 2.5000E+00."}},
      {"an equivalence ratio far richer than the fuel itself",
       [](Program& p) { p.INPUT.RATIO = 100.0f; },
       {" The equivalence ratio 1.0000E+02 is richer than the fuel itself;",
        " the fuel alone, with no air, has the ratio 2.5000E+00."}},
      {"exactly the fuel's own equivalence ratio: all fuel, no air",
       [](Program& p) { p.INPUT.RATIO = 2.5f; },
       {}},
      {"a negative equivalence ratio",
       [](Program& p) { p.INPUT.RATIO = -1.0f; },
       {" The ratio -1.0000E+00 fuel/air equivalence ratio leaves no fuel; change it."}},
      {"a user fuel of argon alone at an equivalence ratio",
       argon_fuel,
       {" The fuel holds no element that burns or oxidizes, so at every equivalence",
        " ratio the mixture is all fuel; give the ratio by mass or by moles."}},
      {"a user fuel of argon alone by mass: argon-diluted air",
       [](Program& p) {
         // The same fuel that is refused at an equivalence ratio: by mass the fuel fraction is
         // simply 1/(1 + 10) = 1/11, with no valences needed.
         argon_fuel(p);
         p.UCONV.IRUNIT = 1;
         p.INPUT.RATIO = 10.0f;
       },
       {}},
      {"a formula of 3E+38 carbon atoms: its molecular weight overflows",
       [](Program& p) { user_fuel(p, 3.0e38f, 0.0f); },
       {" The molecular weight of fuel MYFUEL is too large to hold; check its formula."}},
      {"TP at 1E+10 K: the fits cannot be evaluated",
       [](Program& p) {
         // The temperature is finite and above 0 K, so the plain temperature check passes it; the
         // refusal has to come from evaluating the species there.
         problem_type(p, 2);
         p.TPROD = 1.0e10f;
       },
       {" The product gas temperature 1.0000E+10 Kelvin is beyond the library's fits;",
        " their species properties cannot be evaluated there. Lower it."}},
      {"TV at 1E+10 K in Rankine",
       [](Program& p) {
         problem_type(p, 4);
         p.INPUT.ITUNIT = 4;
         p.INPUT.TFU = p.INPUT.TAIR = 540.0f;
         // 1.8E+10 Rankine / 1.8 = 1E+10 K, the same temperature as the TP case, quoted in the
         // user's unit.
         p.TPROD = 1.8e10f;
       },
       {" The product gas temperature 1.8000E+10 Rankine is beyond the library's fits;",
        " their species properties cannot be evaluated there. Lower it."}},
      {"TP at 20000 K can be evaluated (and is warned about after the run)",
       [](Program& p) {
         problem_type(p, 2);
         p.TPROD = 20000.0f;
       },
       {}},
      {"thirteen fuel components",
       [](Program& p) { p.INPUT.NCOMP(1) = 13; },
       {" The fuel lists 13 components; at most 12 are allowed."}},
      {"relative moles whose sum overflows",
       [](Program& p) { p.INPUT.RMOLE(1, 1) = p.INPUT.RMOLE(1, 2) = 3.0e38f; },
       {" The relative moles of the fuel are too large; scale them down."}},
      {"a pressure beyond the float range in Pa",
       [](Program& p) { p.INPUT.PRESIN = 1.0e38f; },
       {" The pressure is out of range (now 1.0000E+38 atmospheres); change it."}},
      {"no units and no problem type chosen",
       [](Program& p) {
         // Zero means not chosen in these four fields. The expected lines follow the order ratio,
         // temperature, pressure, problem type.
         p.UCONV.IRUNIT = 0;
         p.INPUT.ITUNIT = 0;
         p.UCONV.IPUNIT = 0;
         p.COUNTS.MODE = 0;
       },
       {" The ratio unit is not set; choose one in the air-fuel ratio menu.",
        " The temperature unit is not set; choose one in the temperature units menu.",
        " The pressure unit is not set; choose one in the pressure menu.",
        " The problem type is not set; choose one in the problem type menu."}},
      {"a temperature too high to evaluate",
       [](Program& p) { p.INPUT.TAIR = 1.0e30f; },
       {" The reactant enthalpy cannot be evaluated at these temperatures; check them."}},
  };
  return table;
}

TEST(SetupProblems, EachFailingConditionHasItsLine) {
  for (const Case& c : cases()) {
    // A fresh default problem for each case, so that no change carries over into the next one.
    Bench b;
    c.change(b.p);
    // An accepted problem must give an empty list, so a stray message fails here as much as a
    // missing one.
    const std::vector<std::string> lines = vk::words_of(b.p, vk::reactant_setup(b.p));
    EXPECT_EQ(lines, c.lines) << c.what;
    for (const std::string& line : lines) {
      // A message line opens with a blank and holds at most 79 characters, that blank included.
      EXPECT_EQ(line.front(), ' ') << line;
      EXPECT_LE(line.size(), 79u) << line;
    }
  }
}

// A refused problem is not set up; an accepted one sets up with finite values.
TEST(SetupProblems, RefusedProblemsChangeNothingAcceptedOnesAreFinite) {
  for (const Case& c : cases()) {
    Bench b;
    Program& p = b.p;
    c.change(p);
    // Marker values unlike anything the default problem would give, written after the case's
    // change. Without them a set-up that stored a result and then refused could go unnoticed.
    p.STATE.HSUB0 = 123.0f;
    p.STATE.TK = 456.0f;
    p.ELCOMP.B0(1) = 7.0f;
    p.INPUT.GAM1 = 9.0f;
    // Stops at the library species: a user compound's HRT in slot 8 is its heat of formation, an
    // input that a marker would destroy.
    for (int i = 1; i <= p.STATE.NS; ++i) {
      p.STATE.XMOL(i) = 0.25f;
      p.THDATA.HRT(i) = 1.5f;
    }
    p.PHYS.CPSUM = 3.0f;
    // Copied after the markers and before the set-up; at any other point the comparison below
    // would prove nothing.
    const vk::Program before = p;
    const bool refused = !vk::reactant_setup(p).empty();
    if (refused) {
      // Nothing the set-up computes or evaluates on its way is left changed.
      auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
      // Whole arrays are compared bit by bit, slots beyond the seven species included, so even a
      // change from 0 to -0 counts as a difference.
      EXPECT_TRUE(same(p.STATE.XMOL, before.STATE.XMOL)) << c.what;
      EXPECT_TRUE(same(p.STATE.XREAC, before.STATE.XREAC)) << c.what;
      EXPECT_TRUE(same(p.THDATA.HRT, before.THDATA.HRT)) << c.what;
      EXPECT_TRUE(same(p.THDATA.GRT, before.THDATA.GRT)) << c.what;
      EXPECT_TRUE(same(p.THDATA.SR, before.THDATA.SR)) << c.what;
      EXPECT_TRUE(same(p.ELCOMP.B0, before.ELCOMP.B0)) << c.what;
      // Covers the single values among the results, such as the mixture enthalpy, density and
      // pressure, and the temperature terms TINV and TLOG that evaluating species could leave
      // behind.
      const float scalars[][2] = {
          {p.STATE.HSUB0, before.STATE.HSUB0}, {p.STATE.RHO, before.STATE.RHO},
          {p.STATE.TMOLE, before.STATE.TMOLE}, {p.STATE.PA, before.STATE.PA},
          {p.INPUT.GAM1, before.INPUT.GAM1},   {p.INPUT.HSTRM(1), before.INPUT.HSTRM(1)},
          {p.PHYS.TINV, before.PHYS.TINV},     {p.PHYS.TLOG, before.PHYS.TLOG},
          {p.SOLVE.HSUM, before.SOLVE.HSUM}};
      for (const auto& v : scalars) EXPECT_TRUE(same(v[0], v[1])) << c.what;
      EXPECT_EQ(p.STATE.TK, 456.0f) << c.what;
      EXPECT_EQ(p.PHYS.CPSUM, 3.0f) << c.what;
      // The finite-value checks below apply to results, and a refused problem has none.
      continue;
    }
    // Includes the air's enthalpy and weight even for the monopropellant with no air components,
    // where a mean weight formed as 0/0 would be NaN.
    const float values[] = {p.STATE.HSUB0,    p.STATE.RHO,      p.STATE.PA,       p.STATE.TMOLE,
                            p.INPUT.GAM1,     p.INPUT.ATF,      p.INPUT.HSTRM(1), p.INPUT.HSTRM(2),
                            p.INPUT.WSTRM(1), p.INPUT.WSTRM(2), p.STATE.TK};
    for (float v : values) EXPECT_TRUE(std::isfinite(v)) << c.what;
    // Runs to 7 although the library has six elements: the vector's extra entry must be finite
    // too.
    for (int j = 1; j <= 7; ++j) EXPECT_TRUE(std::isfinite(p.ELCOMP.B0(j))) << c.what;
    EXPECT_GT(p.STATE.RHO, 0.0f) << c.what;
  }
}

// Every reactant counts in the density, a user-supplied compound too; the
// frozen cp/cv stays over the library species, whose heat capacities are known.
TEST(SetupProblems, UserCompoundCountsInTheDensityNotInTheFrozenGamma) {
  Bench lib;
  Bench user;
  user_fuel(user.p, 1.0f, 4.0f);  // MYFUEL: methane's formula
  for (Bench* b : {&lib, &user}) {
    b->p.INPUT.NCOMP(1) = 1;
    // Both programs burn one mole of a CH4 formula; the sole difference is whether it sits in
    // library slot 7 or in user slot 8.
    b->p.INPUT.ISPEC(1, 1) = b == &lib ? mini::CH4 : mini::kNs + 1;
    b->p.INPUT.RMOLE(1, 1) = 1.0f;
    // Read as an equivalence ratio, the default unit: CH4 has the reducing valence 4 + 4 = 8 and
    // O2 the oxidizing valence 4, so the mixture is CH4 + 2 O2 + 7.52 N2.
    b->p.INPUT.RATIO = 1.0f;
    ASSERT_TRUE(vk::reactant_setup(b->p).empty());
  }
  const Program& a = lib.p;
  const Program& u = user.p;
  // Equal formulas give equal weights and so equal moles per kg; leaving the user compound out of
  // the sum would make this one smaller.
  EXPECT_FLOAT_EQ(u.STATE.TMOLE, a.STATE.TMOLE);
  EXPECT_FLOAT_EQ(u.STATE.RHO, a.STATE.RHO);
  // rho = P M / (R T), M the mean molecular weight of all the reactants.
  EXPECT_NEAR(u.STATE.RHO, u.STATE.PA / (8314.4 * u.STATE.TK * u.STATE.TMOLE), 1e-6 * u.STATE.RHO);
  // Air alone: cp/R = 3.5 for O2 and N2, so cp/cv = 3.5/2.5.
  EXPECT_NEAR(u.INPUT.GAM1, 1.4, 1e-5);
  // Averaged by moles, cp/R = (4.3 + 9.52 x 3.5)/10.52 = 3.576, so cp/cv = 3.576/2.576, about
  // 1.388.
  EXPECT_LT(a.INPUT.GAM1, 1.4f);  // methane's cp/R 4.3 lowers the mixture's
}

// The fuel's own equivalence ratio (H2 + 2 CO: 2.5) is the fuel alone.
TEST(SetupProblems, FuelsOwnEquivalenceRatioIsAllFuel) {
  Bench b;
  Program& p = b.p;
  // Reducing valence 2 for H2 plus 2 x 4 for the carbon in CO is 10; oxidizing valence 2 x 2 for
  // its oxygen is 4; 10/4 = 2.5.
  p.INPUT.RATIO = 2.5f;
  ASSERT_TRUE(vk::reactant_setup(p).empty());
  // A tolerance is needed because the fuel fraction is solved from valences in single precision
  // and may miss 1 by rounding.
  EXPECT_NEAR(p.INPUT.ATF, 0.0, 1e-6);
  EXPECT_NEAR(p.STATE.XREAC(mini::N2), 0.0, 1e-8);
  EXPECT_NEAR(p.STATE.HSUB0, p.INPUT.HSTRM(1), 1e-5 * std::fabs(p.INPUT.HSTRM(1)));
}

// The monopropellant takes its whole enthalpy and composition from the fuel.
TEST(SetupProblems, MonopropellantIsAllFuel) {
  Bench b;
  Program& p = b.p;
  monopropellant(p);
  no_air(p);
  ASSERT_TRUE(vk::reactant_setup(p).empty());
  // Exact, unlike the test above: the ratio is already kg air/kg fuel, so the fuel fraction is 1
  // with no rounding.
  EXPECT_EQ(p.INPUT.ATF, 0.0f);
  EXPECT_EQ(p.STATE.HSUB0, p.INPUT.HSTRM(1));
  EXPECT_EQ(p.STATE.XREAC(mini::O2), 0.0f);
  // Element 4 is nitrogen, which in the default problem comes from the air alone.
  EXPECT_EQ(p.ELCOMP.B0(4), 0.0f);
  // 3 kmol of H2 + 2 CO weigh 2.016 + 56.02 = 58.036 kg, so one kg holds about 0.0517 kmol.
  EXPECT_NEAR(p.STATE.TMOLE, 3.0 / (2.016 + 2 * 28.01), 1e-4);
}

}  // namespace
