// The default problem on the shipped library: the reactant mixture it sets
// up, checked against figures worked out from the library's own tables.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "library/voskl0.h"
#include "mixture/setup.h"
#include "support/program.h"
#include "support/scratch.h"

namespace {

struct Shipped {
  vk::Program p;
  Shipped() {
    vkt::read_library(p);
    vk::default_problem(p);
    p.TPROD = 2500.0f;
  }
  int element(const char* sym) const {
    for (int j = 1; j <= p.COUNTS.NEL; ++j)
      if (p.SPNAME.ELNAM(j).equals(sym)) return j;
    return 0;
  }
  // H/RT of slot i at T from the NASA polynomial, in double.
  double hrt(int i, double t) const {
    const int r = t < 1000.0 ? 2 : 1;
    auto a = [&](int k) { return static_cast<double>(p.THDATA.COEF(k, r, i)); };
    return a(1) + a(2) * t / 2 + a(3) * t * t / 3 + a(4) * t * t * t / 4 + a(5) * t * t * t * t / 5 +
           a(6) / t;
  }
  double cpr(int i, double t) const {
    const int r = t < 1000.0 ? 2 : 1;
    auto a = [&](int k) { return static_cast<double>(p.THDATA.COEF(k, r, i)); };
    return a(1) + a(2) * t + a(3) * t * t + a(4) * t * t * t + a(5) * t * t * t * t;
  }
};

TEST(DefaultProblem, ReactantMixture) {
  Shipped s;
  vk::Program& p = s.p;
  ASSERT_TRUE(vk::reactant_setup(p).empty());
  const int ih2 = p.COUNTS.IH2, ico = p.COUNTS.ICO, io2 = p.COUNTS.IO2, in2 = p.COUNTS.IN2;
  ASSERT_TRUE(ih2 && ico && io2 && in2);
  const int c = s.element("C"), h = s.element("H"), o = s.element("O"), n = s.element("N");

  // Fuel H2 + 2 CO, air O2 + 3.76 N2, per kilogram of each stream.
  double wh2 = p.THDATA.WMOL(ih2), wco = p.THDATA.WMOL(ico);
  double wo2 = p.THDATA.WMOL(io2), wn2 = p.THDATA.WMOL(in2);
  double mf = wh2 + 2 * wco, ma = wo2 + 3.76 * wn2;
  // Valences: C +4, H +1, O -2; the fuel's CO carries both.
  double vpos1 = (2 * 1 + 2 * 4) / mf, vneg1 = (2 * 2) / mf, vneg2 = (2 * 2) / ma;
  double yfu = -vneg2 * 0.85 / ((vneg1 - vneg2) * 0.85 - vpos1);
  double nh2 = yfu / mf, nco = 2 * yfu / mf, no2 = (1 - yfu) / ma, nn2 = 3.76 * (1 - yfu) / ma;

  auto close = [](double got, double want, const char* what) {
    EXPECT_NEAR(got, want, 2e-6 * std::fabs(want)) << what;
  };
  close(p.ELCOMP.B0(c), nco, "B0 C");
  close(p.ELCOMP.B0(h), 2 * nh2, "B0 H");
  close(p.ELCOMP.B0(o), nco + 2 * no2, "B0 O");
  close(p.ELCOMP.B0(n), 2 * nn2, "B0 N");
  EXPECT_EQ(p.ELCOMP.B0(s.element("AR")), 0.0f);
  EXPECT_EQ(p.ELCOMP.B0(s.element("S")), 0.0f);

  // Enthalpy: fuel species at 298 K, air species at 750 K.
  const double r = 8314.4;
  double hsub0 = r * 298 * (nh2 * s.hrt(ih2, 298) + nco * s.hrt(ico, 298)) +
                 r * 750 * (no2 * s.hrt(io2, 750) + nn2 * s.hrt(in2, 750));
  EXPECT_NEAR(p.STATE.HSUB0, hsub0, 1e-5 * r * 298 * nco * std::fabs(s.hrt(ico, 298)));
  // About -0.3 MJ/kg: the heat of formation of the CO (-0.68 MJ per kg of
  // mixture) partly made up by the preheat of the air (+0.39 MJ).
  EXPECT_GT(p.STATE.HSUB0, -0.4e6f);
  EXPECT_LT(p.STATE.HSUB0, -0.2e6f);

  // Ideal-gas density and frozen cp/cv of the reactants at 750 K and 5 atm.
  double moles = nh2 + nco + no2 + nn2;
  close(p.STATE.RHO, 5 * 101325.0 / (r * 750 * moles), "RHO");
  double cp = nh2 * s.cpr(ih2, 750) + nco * s.cpr(ico, 750) + no2 * s.cpr(io2, 750) + nn2 * s.cpr(in2, 750);
  close(p.INPUT.GAM1, cp / (cp - moles), "GAM1");
  EXPECT_GT(p.INPUT.GAM1, 1.33f);
  EXPECT_LT(p.INPUT.GAM1, 1.40f);
  EXPECT_EQ(p.STATE.TK, 750.0f);

  p.STATE.NS = p.INPUT.NSALL;
  vk::eratio(p);
  EXPECT_NEAR(p.STATE.PHI, 0.85f, 2e-7);
}

}  // namespace
