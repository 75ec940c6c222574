// The heat release at 298 K counts every reactant slot: on a hand-built state
// of one product species, one library species that only reacts, and one
// user-supplied compound that enters with its stored heat of formation.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "fixture.h"
#include "support/scratch.h"

using namespace rt;

namespace {

constexpr float kR = 8314.4f;

// Constant-cp species: H/RT = a1 + a6/T.
void species(vk::Program& p, int i, const char* name, float a1, float a6, float w) {
  p.SPNAME.SNAM(i).set(name);
  for (int r = 1; r <= 2; ++r) {
    p.THDATA.COEF(1, r, i) = a1;
    p.THDATA.COEF(6, r, i) = a6;
    p.THDATA.COEF(7, r, i) = 5.0f;
  }
  p.THDATA.WMOL(i) = w;
}

struct Hand {
  std::istringstream in;
  std::ostringstream out;
  vk::Console con{in, out};
  vk::Session ui{con};
  vk::Program p;

  explicit Hand(int iprob) {
    p.PHYS.RGAS = kR;
    vk::set_problem_type(p, iprob);
    species(p, 1, "PROD", 3.5f, -20000.0f, 28.0f);
    species(p, 2, "FUEL", 4.0f, -5000.0f, 16.0f);
    p.SPNAME.SNAM(3).set("USERFUEL");
    p.THDATA.WMOL(3) = 30.0f;
    p.THDATA.HRT(3) = -10.0f;  // HF/(R 298), as the composition menu stores it
    p.COUNTS.NS1 = 3;          // two species in the library
    p.UCONV.NPROD = 1;
    p.STATE.NS = 1;
    p.INPUT.NSALL = 3;
    p.STATE.XREAC(1) = 0.01f;
    p.STATE.XREAC(2) = 0.005f;
    p.STATE.XREAC(3) = 0.002f;
    p.STATE.XMOL(1) = 0.02f;
    p.STATE.XMOL(2) = 0.7f;  // left over from the set-up: not a product
    p.STATE.XMOL(3) = 0.7f;
    p.STATE.TMOLE = 0.02f;
    p.PHYS.WMIX = 50.0f;
    p.STATE.TK = 2000.0f;
    p.STATE.PA = 101325.0f;
    p.UCONV.IPUNIT = 3;
    p.INPUT.ITUNIT = 1;
    p.INPUT.PRESIN = 1.0f;
    p.INPUT.ATF = 10.0f;
    p.EQPROP.CPEQ = 1500.0f;
    p.EQPROP.CVEQ = 1200.0f;
    p.EQPROP.GAMEQ = 1.2f;
  }
};

}  // namespace

TEST(HeatRelease, EveryReactantSlotCounts) {
  const double h1 = 3.5 - 20000.0 / 298.0, h2 = 4.0 - 5000.0 / 298.0, h3 = -10.0;
  for (int type : {HP, UV}) {
    SCOPED_TRACE("problem type " + std::to_string(type));
    Hand s(type);
    vkt::ScratchDir dir;
    vk::HardCopyFile file(dir / "VOSKEL.OUT");
    s.ui.hardcopy = &file;
    s.in.str("\nY\n");
    vk::output(s.p, s.ui, vk::derive_report(s.p));
    // Internal energies are one RT less per mole for assigned-density problems.
    const double d = type == UV ? 1.0 : 0.0;
    const double dh = (0.01 - 0.02) * (h1 - d) + 0.005 * (h2 - d) + 0.002 * (h3 - d);
    const double want = 8314.4 * 298.0 * dh / 1000.0;
    const auto L = Bench::split(s.out.str(), "\n");
    const int i = index_of(L, " Fuel-air equivalence ratio = ");
    ASSERT_GT(i, 0);
    auto v = fields(
        L[i], lit(" Fuel-air equivalence ratio = ") + fld(8) + lit(" ,  Qeff = ") + fld(10) + lit(" kJ/kg"));
    EXPECT_NEAR(v[1], want, 0.002);
    EXPECT_EQ(s.p.THDATA.HRT(3), -10.0f);  // the stored heat of formation is kept
    EXPECT_EQ(s.p.STATE.NS, 1);
    EXPECT_EQ(s.p.STATE.TK, 2000.0f);
    if (type == UV) {
      // The reactant molecular weight is that of all three reactants.
      const auto F = Bench::split(dir.read("VOSKEL.OUT"), "\r\n");
      const int m = index_of(F, "  Reactant molecular weight = ");
      ASSERT_GT(m, 0);
      auto w =
          fields(F[m], lit("  Reactant molecular weight = ") + fld(8) + lit(" g/gmol,  Cp/Cv = ") + fld(6));
      EXPECT_NEAR(w[0], 1.0 / 0.017, 0.0006);
    }
  }
}
