// The reactant set-up on a small hand-made library: the fuel mass fraction for
// every ratio unit, the element vector, stream enthalpies at their own
// temperatures, unit conversions, the reactant state, the equivalence ratio,
// user-supplied fuels, and the refusal of problems that cannot be run; and,
// on the shipped library, the set-up with kept species evaluations against
// the one that evaluates at every step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "library/compound.h"
#include "mini.h"
#include "mixture/setup.h"
#include "records/units.h"
#include "support/program.h"
#include "support/records_bits.h"
#include "thermo/properties.h"

namespace {

using mini::Bench;
using vk::Program;

constexpr double kR = mini::R;

double wmol(int slot) { return mini::wmol(mini::kSpecies[slot - 1]); }

// Relative closeness for single-precision results against double hand figures.
void expect_close(double got, double want, double rel, const std::string& what) {
  EXPECT_NEAR(got, want, rel * std::max(std::fabs(want), 1e-30)) << what;
}

void run(Program& p) { ASSERT_TRUE(vk::reactant_setup(p).empty()); }

// What a kilogram of each stream holds, worked out by hand.
struct HandStream {
  double x[12] = {};  // kmol per kg of stream
  double w = 0;       // mean molecular weight
};
HandStream hand_stream(const Program& p, int s) {
  HandStream h;
  double moles = 0, mass = 0;
  for (int k = 1; k <= p.INPUT.NCOMP(s); ++k) {
    moles += p.INPUT.RMOLE(s, k);
    mass += p.INPUT.RMOLE(s, k) * wmol(p.INPUT.ISPEC(s, k));
  }
  for (int k = 1; k <= p.INPUT.NCOMP(s); ++k) h.x[k - 1] = p.INPUT.RMOLE(s, k) / mass;
  h.w = mass / moles;
  return h;
}

TEST(ReactantSetup, EquivalenceRatioGivesTheMixtureItNames) {
  Bench b;
  Program& p = b.p;
  run(p);
  // Hand: valences per kg of each stream; fuel H2 + 2 CO, air O2 + 3.76 N2.
  HandStream f = hand_stream(p, 1), a = hand_stream(p, 2);
  double vpos1 = 2 * f.x[0] + 4 * f.x[1], vneg1 = 2 * f.x[1];
  double vneg2 = 4 * a.x[0];
  double phi = 0.85;
  double yfu = (0 - vneg2 * phi) / ((vneg1 - vneg2) * phi - vpos1);
  // The mixture has reducing / oxidizing valence phi.
  EXPECT_NEAR(yfu * vpos1 / (yfu * vneg1 + (1 - yfu) * vneg2), phi, 1e-12);
  expect_close(p.INPUT.ATF, (1 - yfu) / yfu, 1e-5, "ATF");
  expect_close(p.INPUT.WSTRM(1), f.w, 1e-6, "WSTRM fuel");
  expect_close(p.INPUT.WSTRM(2), a.w, 1e-6, "WSTRM air");

  double n_h2 = f.x[0] * yfu, n_co = f.x[1] * yfu;
  double n_o2 = a.x[0] * (1 - yfu), n_n2 = a.x[1] * (1 - yfu);
  expect_close(p.STATE.XREAC(mini::H2), n_h2, 1e-5, "XREAC H2");
  expect_close(p.STATE.XREAC(mini::O2), n_o2, 1e-5, "XREAC O2");
  EXPECT_EQ(p.STATE.XREAC(mini::H2O), 0.0f);
  expect_close(p.ELCOMP.B0(1), n_co, 1e-5, "B0 C");
  expect_close(p.ELCOMP.B0(2), 2 * n_h2, 1e-5, "B0 H");
  expect_close(p.ELCOMP.B0(3), n_co + 2 * n_o2, 1e-5, "B0 O");
  expect_close(p.ELCOMP.B0(4), 2 * n_n2, 1e-5, "B0 N");
  EXPECT_EQ(p.ELCOMP.B0(5), 0.0f);
  EXPECT_EQ(p.ELCOMP.B0(6), 0.0f);
  EXPECT_EQ(p.ELCOMP.B0(7), 0.0f);

  // Fuel at 298 K, air at 750 K.
  double h = n_h2 * mini::enthalpy(mini::H2, 298) + n_co * mini::enthalpy(mini::CO, 298) +
             n_o2 * mini::enthalpy(mini::O2, 750) + n_n2 * mini::enthalpy(mini::N2, 750);
  EXPECT_NEAR(p.STATE.HSUB0, h, 2e-5 * std::fabs(n_co * mini::enthalpy(mini::CO, 298)));
  double n = n_h2 + n_co + n_o2 + n_n2;
  expect_close(p.STATE.TMOLE, n, 1e-5, "TMOLE");
  expect_close(p.STATE.PA, 5 * 101325.0, 1e-7, "PA");
  expect_close(p.STATE.RHO, 5 * 101325.0 / (kR * 750 * n), 1e-5, "RHO");
  expect_close(p.INPUT.GAM1, 1.4, 1e-5, "GAM1 of diatomic gases");
  EXPECT_EQ(p.STATE.TK, 750.0f);

  vk::eratio(p);
  EXPECT_NEAR(p.STATE.PHI, 0.85f, 2e-7);
}

TEST(ReactantSetup, MassAndMoleRatios) {
  struct Case {
    int unit;
    float ratio;
    double atf;  // kg air per kg fuel, by hand
  };
  Bench b0;
  double wf = hand_stream(b0.p, 1).w, wa = hand_stream(b0.p, 2).w;
  const Case cases[] = {
      {1, 15.0f, 15.0},
      {2, 0.5f, 2.0},
      {3, 4.0f, 4 * wa / wf},
      {4, 0.25f, wa / (0.25 * wf)},
  };
  for (const Case& c : cases) {
    Bench b;
    b.p.UCONV.IRUNIT = c.unit;
    b.p.INPUT.RATIO = c.ratio;
    run(b.p);
    double yfu = 1 / (1 + c.atf);
    expect_close(b.p.INPUT.ATF, c.atf, 1e-6, "ATF unit " + std::to_string(c.unit));
    expect_close(b.p.STATE.XREAC(mini::H2), hand_stream(b.p, 1).x[0] * yfu, 1e-6, "XREAC H2");
    expect_close(b.p.STATE.XREAC(mini::N2), hand_stream(b.p, 2).x[1] * (1 - yfu), 1e-6, "XREAC N2");
    if (c.unit == 1) {
      EXPECT_EQ(b.p.INPUT.ATF, 15.0f);
    }
  }
}

TEST(ReactantSetup, SpeciesInBothStreamsSumsItsShares) {
  Bench b;
  Program& p = b.p;
  p.INPUT.ISPEC(1, 2) = mini::N2;  // fuel H2 1 + N2 2
  p.UCONV.IRUNIT = 1;
  p.INPUT.RATIO = 10.0f;
  run(p);
  double yfu = 1.0 / 11.0;
  double n2 = hand_stream(p, 1).x[1] * yfu + hand_stream(p, 2).x[1] * (1 - yfu);
  expect_close(p.STATE.XREAC(mini::N2), n2, 1e-6, "XREAC N2");
  expect_close(p.ELCOMP.B0(4), 2 * n2, 1e-6, "B0 N");
  EXPECT_EQ(p.ELCOMP.B0(1), 0.0f);
}

// Temperatures in each unit, each stream's enthalpy at its own temperature,
// and TK on return.
TEST(ReactantSetup, TemperaturesByUnitAndProblemType) {
  struct Case {
    const char* what;
    int iprob, unit;
    float tfu, tair, tprod;
    double kfu, kair;  // kelvin, by hand
    float tk;          // TK on return
  };
  const Case cases[] = {
      {"HP kelvin", 1, 1, 298.0f, 750.0f, 0.0f, 298.0, 750.0, 750.0f},
      {"HP fahrenheit", 1, 3, 300.0f, 300.0f, 0.0f, 422.03889, 422.03889, 422.0389f},
      {"HP celsius", 1, 2, 25.0f, 476.85f, 0.0f, 298.15, 750.0, 750.0f},
      {"TP rankine", 2, 4, 540.0f, 540.0f, 4500.0f, 300.0, 300.0, 2500.0f},
      {"UV celsius", 3, 2, 25.0f, 25.0f, 0.0f, 298.15, 298.15, 298.15f},
      {"TV kelvin", 4, 1, 400.0f, 400.0f, 2200.0f, 400.0, 400.0, 2200.0f},
  };
  for (const Case& c : cases) {
    Bench b;
    Program& p = b.p;
    vk::set_problem_type(p, c.iprob);
    p.INPUT.ITUNIT = c.unit;
    p.INPUT.TFU = c.tfu;
    p.INPUT.TAIR = c.tair;
    p.TPROD = c.tprod;
    run(p);
    EXPECT_NEAR(p.STATE.TK, c.tk, 2e-4) << c.what;
    const bool u = p.STATE.VFIX;
    HandStream f = hand_stream(p, 1), a = hand_stream(p, 2);
    double h1 = f.x[0] * mini::enthalpy(mini::H2, c.kfu, u) + f.x[1] * mini::enthalpy(mini::CO, c.kfu, u);
    double h2 = a.x[0] * mini::enthalpy(mini::O2, c.kair, u) + a.x[1] * mini::enthalpy(mini::N2, c.kair, u);
    EXPECT_NEAR(p.INPUT.HSTRM(1), h1, 2e-5 * f.x[1] * 110.53e6) << c.what;
    EXPECT_NEAR(p.INPUT.HSTRM(2), h2, 2e-5 * std::fabs(h2) + 1.0) << c.what;
    // Density and frozen cp/cv belong to the reactants at the air temperature.
    expect_close(p.STATE.RHO, p.STATE.PA / (kR * c.kair * p.STATE.TMOLE), 2e-5, c.what);
    expect_close(p.INPUT.GAM1, 1.4, 1e-5, c.what);
  }
}

TEST(ReactantSetup, PressureAndUnitTexts) {
  struct Case {
    int unit;
    float presin;
    double pa;
    const char* text;
  };
  const Case cases[] = {
      {1, 250.0f, 250000.0, " kPa (kN/sq m)"},
      {2, 14.696f, 101325.0, " lbf/sq in"},
      {3, 5.0f, 506625.0, " atmospheres"},
      {4, 1.0f, 100000.0, " bar"},
  };
  for (const Case& c : cases) {
    Bench b;
    b.p.UCONV.IPUNIT = c.unit;
    b.p.INPUT.PRESIN = c.presin;
    b.p.INPUT.ITUNIT = 2;
    b.p.INPUT.TFU = 24.85f;
    b.p.INPUT.TAIR = 476.85f;
    run(b.p);
    EXPECT_NEAR(b.p.STATE.PA, c.pa, c.unit == 2 ? 1.0 : 1e-7 * c.pa) << c.unit;
    EXPECT_EQ(b.p.PTYPE.PUTXT.str(), vk::Text<16>(c.text).str());
    EXPECT_EQ(b.p.PTYPE.TUTXT.str(), " Celsius    ");
    EXPECT_EQ(b.p.PTYPE.RUTXT.str(), " fuel/air equivalence ratio ");
  }
}

TEST(EquivalenceRatio, ImpliedByOtherUnitsAndAtTheExtremes) {
  struct Case {
    const char* what;
    int fuel, air;
    int unit;
    float ratio;
    float phi;
  };
  const Case cases[] = {
      {"stoichiometric H2 in O2", mini::H2, mini::O2, 4, 2.0f, 1.0f},
      {"H2 in O2, twice the oxygen", mini::H2, mini::O2, 3, 1.0f, 0.5f},
      {"no oxidizing element", mini::H2, mini::AR, 1, 10.0f, 1.0e6f},
      {"no reducing element", mini::N2, mini::O2, 1, 10.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Bench b;
    Program& p = b.p;
    p.INPUT.NCOMP(1) = 1;
    p.INPUT.ISPEC(1, 1) = c.fuel;
    p.INPUT.NCOMP(2) = 1;
    p.INPUT.ISPEC(2, 1) = c.air;
    p.UCONV.IRUNIT = c.unit;
    p.INPUT.RATIO = c.ratio;
    run(p);
    p.STATE.NS = p.INPUT.NSALL;
    vk::eratio(p);
    EXPECT_NEAR(p.STATE.PHI, c.phi, 1e-6 * c.phi) << c.what;
  }
}

// A user-supplied fuel (a slot above the library) carries its heat of
// formation at every temperature: the program knows no heat capacity for it.
TEST(ReactantSetup, UserCompoundKeepsItsHeatOfFormation) {
  const double hf = -250.0e6;  // J/kmol
  struct Case {
    int mode;
    float tfu;
  };
  const Case cases[] = {{2, 298.0f}, {2, 400.0f}, {3, 400.0f}, {4, 298.0f}, {4, 400.0f}};
  for (const Case& c : cases) {
    for (bool with_h2 : {false, true}) {
      Bench b;
      Program& p = b.p;
      const int i = mini::kNs + 1;
      p.INPUT.NSALL = i;
      p.SPNAME.SNAM(i) = vk::Text<12>("MYFUEL");
      p.ELCOMP.AEL(1, i) = 8.0f;
      p.ELCOMP.AEL(2, i) = 18.0f;
      p.THDATA.WMOL(i) = 8.0f * p.ELCOMP.ELDAT(1, 1) + 18.0f * p.ELCOMP.ELDAT(1, 2);
      p.THDATA.HRT(i) = static_cast<float>(hf / (8314.4f * 298.0f));
      p.INPUT.NCOMP(1) = with_h2 ? 2 : 1;
      p.INPUT.ISPEC(1, 1) = i;
      p.INPUT.RMOLE(1, 1) = 1.0f;
      p.INPUT.ISPEC(1, 2) = mini::H2;
      p.INPUT.RMOLE(1, 2) = 1.0f;
      p.INPUT.TFU = c.tfu;
      p.COUNTS.MODE = c.mode;
      p.STATE.VFIX = c.mode == 4;
      run(p);
      const bool u = c.mode == 4;
      double w = with_h2 ? p.THDATA.WMOL(i) + wmol(mini::H2) : p.THDATA.WMOL(i);
      double h = (hf - (u ? kR * c.tfu : 0.0)) / w;
      if (with_h2) h += mini::enthalpy(mini::H2, c.tfu, u) / w;
      std::string what =
          "mode " + std::to_string(c.mode) + " at " + std::to_string(c.tfu) + (with_h2 ? " with H2" : "");
      EXPECT_NEAR(p.INPUT.HSTRM(1), h, 2e-6 * std::fabs(hf / w)) << what;
      if (c.mode == 2 && c.tfu == 298.0f && !with_h2) {
        // At 298 K the heat of formation is exactly H/RT x R x T.
        float x = 1.0f / p.THDATA.WMOL(i);
        EXPECT_EQ(p.INPUT.HSTRM(1), x * p.THDATA.HRT(i) * p.PHYS.RGAS * 298.0f);
      }
      // The user compound is a reactant but no library species of the mixture state.
      EXPECT_GT(p.STATE.XREAC(i), 0.0f) << what;
      EXPECT_NEAR(p.ELCOMP.B0(1), 8 * p.STATE.XREAC(i), 1e-6 * p.ELCOMP.B0(1)) << what;
    }
  }
}

}  // namespace

// The set-up with the species evaluations kept from one problem to the
// next, as a sweep's worker runs it, leaves every record as the set-up
// that evaluates at every step: in each problem type, with the streams at
// the same or at different temperatures, a user compound in the fuel, an
// assigned product temperature beyond the fits, and refused problems.

namespace {

TEST(ReactantSetup, KeptEvaluationsLeaveTheRecordsAsEvaluatingDoes) {
  vk::Program statement;
  vkt::read_library(statement);
  vk::default_problem(statement);
  // A user compound (no fits: its heat of formation at every temperature)
  // beside the default fuel.
  const int user = vk::take_compound_slot(statement, vk::Text<12>("USERFUEL"));
  ASSERT_GT(user, 0);
  for (int j = 1; j <= statement.COUNTS.NEL; ++j) statement.ELCOMP.AEL(j, user) = 0.0f;
  statement.ELCOMP.AEL(1, user) = 1.0f;
  statement.THDATA.WMOL(user) = vk::formula_weight(statement, user);
  statement.THDATA.HRT(user) = -20.0f;

  struct Case {
    int type;
    float tfu, tair, tprod, ratio, pressure;
    bool user_fuel;
    bool refused;
  };
  const Case cases[] = {
      {vk::kHP, 298.15f, 298.15f, 0.0f, 1.0f, 1.0f, false, false},
      {vk::kHP, 298.15f, 298.15f, 0.0f, 0.7f, 3.0f, false, false},  // the same temperatures again
      {vk::kHP, 400.0f, 750.0f, 0.0f, 0.85f, 5.0f, true, false},
      {vk::kHP, 750.0f, 400.0f, 0.0f, 1.2f, 5.0f, true, false},     // the two swapped
      {vk::kTP, 298.15f, 600.0f, 2500.0f, 1.0f, 1.0f, false, false},
      {vk::kTP, 298.15f, 600.0f, 1.0e10f, 1.0f, 1.0f, false, true},  // beyond the fits
      {vk::kUV, 600.0f, 600.0f, 0.0f, 0.9f, 2.0f, true, false},
      {vk::kTV, 300.0f, 300.0f, 3000.0f, 1.1f, 1.0f, false, false},
      {vk::kCJ, 298.15f, 298.15f, 0.0f, 1.0f, 1.0f, true, false},
      {vk::kHP, 298.15f, 298.15f, 0.0f, -1.0f, 1.0f, false, true},  // no mixture
      {vk::kHP, 298.15f, 0.0f, 0.0f, 1.0f, 1.0f, false, true},      // no temperature
      {vk::kHP, 298.15f, 750.0f, 0.0f, 1.0f, 1.0f, false, false},
  };
  vk::PropertyCache cache;
  for (const Case& c : cases) {
    vk::Program kept = statement;
    vk::set_problem_type(kept, c.type);
    kept.INPUT.TFU = c.tfu;
    kept.INPUT.TAIR = c.tair;
    kept.TPROD = c.tprod;
    kept.INPUT.RATIO = c.ratio;
    kept.INPUT.PRESIN = c.pressure;
    if (c.user_fuel) {
      const int k = ++kept.INPUT.NCOMP(1);
      kept.INPUT.ISPEC(1, k) = user;
      kept.INPUT.RMOLE(1, k) = 0.5f;
    }
    vk::Program evaluated = kept;
    vk::Program own = kept;  // the set-up's own cache, as the dialogue runs it
    vk::use_uncached_properties(true);
    const bool evaluated_refused = !vk::reactant_setup(evaluated).empty();
    vk::use_uncached_properties(false);
    const bool kept_refused = !vk::reactant_setup(kept, &cache).empty();
    const bool own_refused = !vk::reactant_setup(own).empty();
    EXPECT_EQ(kept_refused, c.refused) << "type " << c.type << " ratio " << c.ratio;
    EXPECT_EQ(evaluated_refused, kept_refused);
    EXPECT_EQ(own_refused, kept_refused);
    EXPECT_EQ(vkt::first_record_difference(evaluated, own), "") << "type " << c.type << ", its own cache";
    EXPECT_EQ(vkt::first_record_difference(evaluated, kept), "")
        << "type " << c.type << ", " << c.tfu << " K / " << c.tair << " K, ratio " << c.ratio;
  }
}

}  // namespace
