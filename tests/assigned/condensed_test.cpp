// Condensed products in the equilibrium, checked against physics: the vapour
// pressure of water from the library's own functions, graphite's chemical
// potential against the gas's, the element balance over both phases, the
// Gibbs function a minimum, cp against a finite difference of h; published
// states (NASA CEA with the same gases plus graphite and water); the
// gas-phase result untouched where nothing condenses; the warning's onset;
// a state without gas refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "assigned/condensed.h"
#include "library/condensed.h"
#include "reactants.h"
#include "run/run.h"
#include "support/program.h"
#include "support/scratch.h"

namespace {

using vkt::Kind;
using vkt::Mixture;

constexpr double kLnAtm = 11.526170517389872;  // ln 101325

struct Solved {
  vk::Program p;
  vk::RunOutcome out;
  std::map<std::string, double> moles;  // every listed product, gas and condensed, kmol/kg
  double gas = 0;                       // gas moles, kmol/kg
  double condensed = 0;
};

std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// One run of the problem through the run layer, with condensed products in
// the equilibrium or without.
// `hsub0` (J/kg), where given, replaces the reactants' enthalpy.
std::unique_ptr<Solved> solve(const Mixture& m, Kind kind, float tprod, bool condensed, float hsub0 = 0) {
  auto s = std::make_unique<Solved>();
  std::istringstream lib(vkt::shipped_library());
  vk::read_library(s->p, lib);
  s->p.INPUT.NSALL = s->p.STATE.NS;
  vkt::set_reactants(s->p, m, kind, tprod);
  if (hsub0 != 0) s->p.STATE.HSUB0 = hsub0;
  s->out = condensed ? vk::run_problem_condensed(s->p) : vk::run_problem(s->p);
  const std::size_t gases = s->out.report.species.size() - s->out.condensed_rows;
  for (std::size_t k = 0; k < s->out.report.species.size(); ++k) {
    const vk::SpeciesRow& r = s->out.report.species[k];
    s->moles[trimmed(r.name.str())] = r.moles;
    (k < gases ? s->gas : s->condensed) += r.moles;
  }
  return s;
}

Mixture c2h2(float phi, float patm = 1.0f, bool oxygen = false) {
  Mixture m{"C2H2", {{"C2H2", 1}}, {{"O2", 1}, {"N2", 3.76f}}, phi, 298.15f, 298.15f, patm};
  if (oxygen) m.oxid = {{"O2", 1}};
  return m;
}
Mixture fuel_air(const char* fuel, float phi) {
  return {fuel, {{fuel, 1}}, {{"O2", 1}, {"N2", 3.76f}}, phi, 298.15f, 298.15f, 1.0f};
}

struct Functions {
  double h, s, g, cp;
};

Functions fit(const float* a, double T) {
  Functions f;
  f.cp = a[0] + T * (a[1] + T * (a[2] + T * (a[3] + T * a[4])));
  f.h = a[0] + T * (a[1] / 2 + T * (a[2] / 3 + T * (a[3] / 4 + T * a[4] / 5))) + a[5] / T;
  f.s = a[0] * std::log(T) + T * (a[1] + T * (a[2] / 2 + T * (a[3] / 3 + T * a[4] / 4))) + a[6];
  f.g = f.h - f.s;
  return f;
}

// A gas species' functions from the library's fits.
Functions gas(const vk::Program& p, const char* name, double T) {
  const int i = vkt::species_slot(p, name);
  EXPECT_GT(i, 0) << name;
  return fit(&p.THDATA.COEF(1, T < 1000.0 ? 2 : 1, i), T);
}

// A condensed species' functions from its entry that holds T.
Functions condensed(const vk::Program& p, const char* name, double T) {
  const vk::Condns& C = p.CONDNS;
  for (int e = 1; e <= C.NCE; ++e) {
    if (C.CNAM(C.CSPEC(e)).equals(name) && T >= C.ETLOW(e) && T <= C.ETHIGH(e)) return fit(&C.CCOEF(1, e), T);
  }
  ADD_FAILURE() << name << " has no entry at " << T << " K";
  return {};
}

// The chemical potential mu/RT of a gas species at the solution.
double mu(const Solved& s, const char* name) {
  const double T = s.p.STATE.TK;
  return gas(s.p, name, T).g + std::log(s.moles.at(name) / s.gas) + std::log(s.p.STATE.PA) - kLnAtm;
}

TEST(CondensedEquilibrium, WaterVapourPressureFromTheLibrarysFunctions) {
  struct Case {
    float T, patm;
    const char* phase;
  };
  for (const Case c : {Case{300, 1, "H2O(L)"}, Case{330, 10, "H2O(L)"}, Case{250, 1, "H2O(cr)"},
                       Case{273, 1, "H2O(cr)"}, Case{274, 1, "H2O(L)"}}) {
    SCOPED_TRACE(std::to_string(c.T) + " K, " + std::to_string(c.patm) + " atm");
    const auto s = solve(vkt::ch4_air(1.0f, c.patm), Kind::TP, c.T, true);
    ASSERT_TRUE(s->out.converged);
    ASSERT_TRUE(s->moles.count(c.phase)) << "no " << c.phase;
    // g of the vapour at its partial pressure equals g of the condensed
    // phase: ln(p/1 atm) = G_cond/RT - G_gas/RT.
    const double p_vap = std::exp(condensed(s->p, c.phase, c.T).g - gas(s->p, "H2O", c.T).g);
    const double p_h2o = s->moles.at("H2O") / s->gas * c.patm;
    EXPECT_NEAR(p_h2o / p_vap, 1.0, 1e-3) << p_h2o << " atm against " << p_vap;
    EXPECT_FALSE(s->moles.count(std::string(c.phase) == "H2O(L)" ? "H2O(cr)" : "H2O(L)"));
  }
}

TEST(CondensedEquilibrium, GraphiteAtTheCarbonPotentialBalancedAndAtTheGibbsMinimum) {
  for (const Kind kind : {Kind::HP, Kind::TP, Kind::UV}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const auto s = solve(c2h2(4.0f), kind, 2300.0f, true);
    ASSERT_TRUE(s->out.converged);
    ASSERT_TRUE(s->moles.count("C(gr)"));
    const vk::Program& p = s->p;
    const double T = p.STATE.TK;
    // C(gr) + H2O = CO + H2: g of graphite is the gas's carbon potential.
    const double carbon = mu(*s, "CO") + mu(*s, "H2") - mu(*s, "H2O");
    EXPECT_NEAR(condensed(p, "C(gr)", T).g, carbon, 2e-5);

    // Every element over gas and graphite.
    for (int k = 1; k <= p.COUNTS.NEL; ++k) {
      double b = 0;
      for (const auto& [name, n] : s->moles) {
        const int i = vkt::species_slot(p, name);
        b += n * (i > 0 ? p.ELCOMP.AEL(k, i) : name == "C(gr)" ? (k == p.COUNTS.IEC ? 1.0 : 0.0) : 0.0);
      }
      EXPECT_NEAR(b, p.ELCOMP.B0(k), 1e-6 * p.ELCOMP.B0(p.COUNTS.IEC)) << p.SPNAME.ELNAM(k).str();
    }

    // At the state's T and P, moving carbon between graphite and the gas
    // (C(gr) + H2O <-> CO + H2) in either direction raises G.
    if (kind == Kind::UV) continue;
    auto gibbs = [&](double dc) {
      std::map<std::string, double> n = s->moles;
      n["C(gr)"] -= dc;
      n["H2O"] -= dc;
      n["CO"] += dc;
      n["H2"] += dc;
      double ng = 0;
      for (const auto& [name, x] : n)
        if (name != "C(gr)") ng += x;
      double g = n["C(gr)"] * condensed(p, "C(gr)", T).g;
      const double lnp = std::log(p.STATE.PA) - kLnAtm;
      for (const auto& [name, x] : n)
        if (name != "C(gr)") g += x * (gas(p, name.c_str(), T).g + std::log(x / ng) + lnp);
      return g;
    };
    const double d = 1e-2 * std::min(s->moles.at("C(gr)"), s->moles.at("H2O"));
    const double g0 = gibbs(0);
    EXPECT_GT(gibbs(d), g0);
    EXPECT_GT(gibbs(-d), g0);
  }
}

TEST(CondensedEquilibrium, IceAndWaterTogetherAtTheirTransitionUnderAnAssignedEnthalpy) {
  // Lean CH4-air products at 10 atm: all their condensed water as ice just
  // below 273.15 K, as liquid just above; an enthalpy between the two holds
  // both at 273.15 K, in the share the enthalpy sets. (Lean, so that the
  // gas-phase solution the iteration starts from lies above absolute zero:
  // the water's heat of condensation puts it 40 K below.)
  const Mixture m = vkt::ch4_air(0.1f, 10.0f);
  const auto ice = solve(m, Kind::TP, 273.149f, true);
  ASSERT_TRUE(ice->moles.count("H2O(cr)"));
  const double n_water = ice->moles.at("H2O(cr)");
  const vk::Program& p = ice->p;
  // The enthalpy of melting it all at 273.15 K, J/kg.
  const double tb = 273.15f;  // the phases' common bound as the library stores it
  const double melt = n_water * 8314.4 * tb * (condensed(p, "H2O(L)", tb).h - condensed(p, "H2O(cr)", tb).h);
  EXPECT_NEAR(melt / n_water / 1e6, 6.0, 0.1);  // about 6 kJ/mol
  for (const double share : {0.25, 0.5, 0.75}) {
    SCOPED_TRACE(share);
    const float h = static_cast<float>((ice->out.report.h * 1000.0 + share * melt));
    const auto both = solve(m, Kind::HP, 0, true, h);
    EXPECT_TRUE(both->out.converged);
    EXPECT_NEAR(both->p.STATE.TK, tb, 1e-4);
    ASSERT_TRUE(both->moles.count("H2O(cr)") && both->moles.count("H2O(L)"));
    const double liquid = both->moles.at("H2O(L)") / (both->moles.at("H2O(L)") + both->moles.at("H2O(cr)"));
    EXPECT_NEAR(liquid, share, 2e-3);
    EXPECT_NEAR(both->out.report.h * 1000.0, h, 1e-4 * std::fabs(h));
  }
}

TEST(CondensedEquilibrium, HeatCapacityIsTheSlopeOfTheEnthalpy) {
  // Graphite present at all three temperatures; cp includes its amount's
  // change with T.
  const float T = 2300.0f, dT = 2.0f;
  const auto lo = solve(c2h2(4.0f), Kind::TP, T - dT, true);
  const auto mid = solve(c2h2(4.0f), Kind::TP, T, true);
  const auto hi = solve(c2h2(4.0f), Kind::TP, T + dT, true);
  ASSERT_TRUE(mid->moles.count("C(gr)") && lo->moles.count("C(gr)") && hi->moles.count("C(gr)"));
  const double slope = (hi->out.report.h - lo->out.report.h) / (2.0 * dT);
  EXPECT_NEAR(mid->out.report.cp_eq / slope, 1.0, 2e-3) << slope;
  // The frozen cp leaves the shift out and is well below.
  EXPECT_LT(mid->out.report.cp_fr, 0.9 * mid->out.report.cp_eq);
}

TEST(CondensedEquilibrium, PublishedStates) {
  // NASA CEA, the same 44 gases plus graphite and water; reactants at
  // 298.15 K, 1 atm unless stated.
  struct Case {
    const char* what;
    Mixture m;
    Kind kind;
    float tprod;
    double T;          // K (0: assigned)
    const char* name;  // the condensed product
    double x;          // its mole fraction over all products
    double amount_tolerance;
  };
  const Case cases[] = {
      {"HP C2H2-air phi 3", c2h2(3), Kind::HP, 0, 2285.1, "C(gr)", 0.04139, 0.01},
      {"HP C2H2-air phi 4", c2h2(4), Kind::HP, 0, 2359.2, "C(gr)", 0.12506, 0.01},
      // Graphite is here a small difference of the carbon in the gas, and
      // the library's C2H2 and H2 fits differ from the source's by 0.0016
      // and 0.0010 in g/RT at 3492 K: 2 % in the amount.
      {"HP C2H2-O2 phi 3, 10 atm", c2h2(3, 10, true), Kind::HP, 0, 3492.1, "C(gr)", 0.00921, 0.025},
      {"HP C6H6-air phi 3", fuel_air("C6H6", 3), Kind::HP, 0, 1417.4, "C(gr)", 0.05433, 0.01},
      {"HP C6H6-air phi 4", fuel_air("C6H6", 4), Kind::HP, 0, 1349.4, "C(gr)", 0.1404, 0.01},
      {"HP JET-A-air phi 4", fuel_air("JET-A", 4), Kind::HP, 0, 1043.0, "C(gr)", 0.09517, 0.01},
      {"HP CH4-air phi 4", fuel_air("CH4", 4), Kind::HP, 0, 944.0, "C(gr)", 0.04878, 0.01},
      {"HP C3H8-air phi 4", fuel_air("C3H8", 4), Kind::HP, 0, 1003.3, "C(gr)", 0.07058, 0.01},
      {"TP CH4-air phi 1, 300 K", fuel_air("CH4", 1), Kind::TP, 300, 0, "H2O(L)", 0.16085, 0.01},
      {"TP CH4-air phi 1, 250 K", fuel_air("CH4", 1), Kind::TP, 250, 0, "H2O(cr)", 0.1895, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto s = solve(c.m, c.kind, c.tprod, true);
    ASSERT_TRUE(s->out.converged);
    if (c.T > 0) {
      EXPECT_NEAR(s->p.STATE.TK, c.T, 2.0);
    }
    ASSERT_TRUE(s->moles.count(c.name));
    const double all = s->gas + s->condensed;
    EXPECT_NEAR(s->moles.at(c.name) / all / c.x, 1.0, c.amount_tolerance);
    // The rows' mole fractions are over all products.
    for (const vk::SpeciesRow& r : s->out.report.species) EXPECT_NEAR(r.mole_fraction, r.moles / all, 1e-6);
    EXPECT_NEAR(s->out.report.mixture_weight, 1.0 / all, 1e-4);
    EXPECT_NEAR(s->out.report.weight, 1.0 / s->gas, 1e-4);
    EXPECT_TRUE(s->out.report.range_warnings.empty()) << s->out.report.range_warnings.front();
  }
  // The gas's water and the molecular weights at 300 K and 250 K.
  const auto at300 = solve(fuel_air("CH4", 1), Kind::TP, 300, true);
  EXPECT_NEAR(at300->moles.at("H2O") / (at300->gas + at300->condensed) / 0.02926, 1.0, 0.01);
  EXPECT_NEAR(at300->out.report.weight, 32.93, 0.01);
  EXPECT_NEAR(at300->out.report.mixture_weight, 27.633, 0.003);
  // v = R T / (M p) with M per mole of gas.
  EXPECT_NEAR(at300->out.report.v, 8314.4 * 300 / (at300->out.report.weight * 101325), 1e-4);
  const auto at250 = solve(fuel_air("CH4", 1), Kind::TP, 250, true);
  EXPECT_NEAR(at250->moles.at("H2O") / (at250->gas + at250->condensed) / 0.00061, 1.0, 0.01);
  EXPECT_NEAR(at250->out.report.weight, 34.094, 0.003);
}

TEST(CondensedEquilibrium, WhereNothingCondensesTheGasPhaseResultStands) {
  struct Case {
    const char* what;
    Mixture m;
    Kind kind;
    float tprod;
  };
  const Case cases[] = {
      {"default problem", vkt::default_problem_mixture(), Kind::HP, 0},
      {"CH4-air phi 1", vkt::ch4_air(1.0f), Kind::HP, 0},
      {"C2H2-air phi 2.5", c2h2(2.5f), Kind::HP, 0},
      {"H2-air TP 1500 K", vkt::h2_air(0.8f), Kind::TP, 1500},
      {"CH4-air UV", vkt::ch4_air(1.2f, 10.0f), Kind::UV, 0},
      {"CH4-air TV 400 K, above the dew point", vkt::ch4_air(1.0f), Kind::TV, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto gas_only = solve(c.m, c.kind, c.tprod, false);
    const auto with = solve(c.m, c.kind, c.tprod, true);
    ASSERT_TRUE(gas_only->out.converged);
    EXPECT_EQ(with->out.condensed_rows, 0u);
    EXPECT_EQ(std::memcmp(&with->p.STATE, &gas_only->p.STATE, sizeof(vk::State)), 0);
    EXPECT_EQ(std::memcmp(&with->p.EQPROP, &gas_only->p.EQPROP, sizeof(vk::Eqprop)), 0);
    const vk::Report& a = gas_only->out.report;
    const vk::Report& b = with->out.report;
    const float fa[] = {a.temperature, a.pressure, a.qeff,  a.weight, a.v,      a.s,      a.h,    a.u,
                        a.cp_eq,       a.cp_fr,    a.cv_eq, a.cv_fr,  a.gam_eq, a.gam_fr, a.a_eq, a.a_fr};
    const float fb[] = {b.temperature, b.pressure, b.qeff,  b.weight, b.v,      b.s,      b.h,    b.u,
                        b.cp_eq,       b.cp_fr,    b.cv_eq, b.cv_fr,  b.gam_eq, b.gam_fr, b.a_eq, b.a_fr};
    EXPECT_EQ(std::memcmp(fa, fb, sizeof fa), 0);
    ASSERT_EQ(a.species.size(), b.species.size());
    for (std::size_t k = 0; k < a.species.size(); ++k) {
      EXPECT_EQ(a.species[k].mole_fraction, b.species[k].mole_fraction);
      EXPECT_EQ(a.species[k].moles, b.species[k].moles);
    }
    EXPECT_EQ(b.mixture_weight, b.weight);
    EXPECT_EQ(gas_only->p.COUNTS.ITER, with->p.COUNTS.ITER);
  }
}

TEST(CondensedEquilibrium, WarningOnset) {
  struct Case {
    const char* what;
    Mixture m;
    Kind kind;
    float tprod;
    const char* warns;  // nullptr: no warning
  };
  const Case cases[] = {
      {"C2H2-air phi 2.6", c2h2(2.6f), Kind::HP, 0, nullptr},
      {"C2H2-air phi 2.8", c2h2(2.8f), Kind::HP, 0, "C(gr)"},
      {"CH4-air phi 1 at 340 K, above the dew point", fuel_air("CH4", 1), Kind::TP, 340, nullptr},
      {"CH4-air phi 1 at 320 K, below it", fuel_air("CH4", 1), Kind::TP, 320, "H2O(L)"},
      {"CH4-air phi 1 at 260 K", fuel_air("CH4", 1), Kind::TP, 260, "H2O(cr)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto s = solve(c.m, c.kind, c.tprod, false);
    ASSERT_TRUE(s->out.converged);
    const std::vector<std::string>& w = s->out.report.range_warnings;
    if (c.warns == nullptr) {
      EXPECT_TRUE(w.empty()) << w.front();
    } else {
      ASSERT_EQ(w.size(), 1u);
      EXPECT_EQ(w[0], std::string(" WARNING: ") + c.warns +
                          " WOULD CONDENSE AT THIS STATE; THE GAS-PHASE RESULT IS NOT THE FULL EQUILIBRIUM");
      // With condensed products asked for, the phase is in the solution and
      // the warning gone.
      const auto with = solve(c.m, c.kind, c.tprod, true);
      EXPECT_TRUE(with->out.converged);
      EXPECT_TRUE(with->moles.count(c.warns));
      EXPECT_TRUE(with->out.report.range_warnings.empty());
    }
  }
}

TEST(CondensedEquilibrium, NoGasPhaseLeftIsRefused) {
  // Stoichiometric hydrogen and oxygen at 320 K and 1 atm: all liquid water.
  const Mixture m{"H2-O2", {{"H2", 1}}, {{"O2", 1}}, 1.0f, 298.15f, 298.15f, 1.0f};
  const auto s = solve(m, Kind::TP, 320.0f, true);
  EXPECT_FALSE(s->out.solved);
  EXPECT_TRUE(s->out.no_gas);
  ASSERT_FALSE(s->out.refusal.empty());
  EXPECT_NE(s->out.refusal.front().find("no gas phase remains"), std::string::npos);
  // Above the boiling point it is all vapour.
  const auto steam = solve(m, Kind::TP, 380.0f, true);
  EXPECT_TRUE(steam->out.converged);
  EXPECT_EQ(steam->out.condensed_rows, 0u);
}

}  // namespace
