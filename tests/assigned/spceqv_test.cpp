// The assigned-state equilibrium solve, checked against peer figures and
// against the physics the result must satisfy.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "assigned/spceqv.h"
#include "format/format.h"
#include "reactants.h"
#include "records/units.h"
#include "run/run.h"
#include "run/words.h"
#include "support/program.h"
#include "thermo/hcpgv.h"

namespace {

using vk::SolveResult;
using vkt::Kind;
using vkt::Mixture;
using vkt::Session;

// Load the shipped library, set the reactants up, start from the run's
// estimate and solve.
SolveResult solve(Session& s, const Mixture& m, Kind kind, float tprod = 0) {
  vkt::load_library(s.p);
  vkt::set_reactants(s.p, m, kind, tprod);
  vk::start_run(s.p);
  return vk::spceqv(s.p).result;
}

double sound_speed(const vk::Program& p) {
  return std::sqrt(static_cast<double>(p.EQPROP.GAMEQ) * p.PHYS.RGAS * p.STATE.TK * p.STATE.TMOLE);
}

void expect_rel(double got, double want, double tol, const std::string& what) {
  EXPECT_LE(std::fabs(got - want), tol * std::fabs(want)) << what << ": " << got << " against " << want;
}

// ---------------------------------------------------------------------------
// Figures of an established equilibrium code with the same 44 product species.

struct Figures {
  const char* label;
  Mixture mix;
  Kind kind;
  float tprod;
  double T, P_Pa, M, cp_kJ, gamma_s, a_eq;
  std::vector<std::pair<const char*, double>> x;
};

TEST(EquilibriumFigures, MatchPeerResults) {
  REQUIRE_LIBRARY();
  // One reference state per entry: the figures, then its major species.
  // clang-format off
  const Figures cases[] = {
      {"HP default problem", vkt::default_problem_mixture(), Kind::HP, 0, 2420.6, 5 * 101325.0, 30.016, 2.0955,
       1.1791, 889.1,
       {{"CO2", 0.17566}, {"H2O", 0.088989}, {"N2", 0.67088}, {"O2", 0.040135}, {"CO", 0.0092771},
        {"NO", 0.0080312}, {"OH", 0.0051544}, {"O", 8.6048e-4}, {"H2", 7.8767e-4}, {"H", 2.1899e-4}}},
      {"TP default reactants at 2500 K", vkt::default_problem_mixture(), Kind::TP, 2500.0f, 2500, 5 * 101325.0,
       29.922, 2.3147, 1.1690, 901.2,
       {{"CO2", 0.17061}, {"H2O", 0.087533}, {"N2", 0.66809}, {"O2", 0.041187}, {"CO", 0.013739},
        {"NO", 0.0093773}, {"OH", 0.0066262}, {"O", 1.3057e-3}, {"H2", 1.1379e-3}, {"H", 3.7745e-4}}},
      {"UV stoichiometric CH4-air", vkt::ch4_air(1.0f), Kind::UV, 0, 2585.3, 8.859e5, 27.237, 2.5059, 1.1737, 962.4,
       {{"H2O", 0.17734}, {"CO2", 0.076668}, {"N2", 0.70223}, {"CO", 0.017027}, {"O2", 0.0074155},
        {"OH", 0.0068895}, {"H2", 0.0061277}, {"NO", 0.0047152}, {"H", 9.5218e-4}, {"O", 6.2921e-4}}},
  };
  // clang-format on
  for (const Figures& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    ASSERT_EQ(solve(s, c.mix, c.kind, c.tprod), SolveResult::Converged);
    const vk::Program& p = s.p;
    expect_rel(p.STATE.TK, c.T, 0.0015, "T");
    expect_rel(p.STATE.PA, c.P_Pa, c.kind == Kind::UV ? 0.003 : 1e-6, "P");
    expect_rel(p.PHYS.WMIX, c.M, 0.001, "M");
    expect_rel(p.EQPROP.CPEQ / 1000.0, c.cp_kJ, 0.015, "Cp eq");
    expect_rel(p.EQPROP.GAMEQ, c.gamma_s, 0.005, "gamma_s");
    expect_rel(sound_speed(p), c.a_eq, 0.005, "a_eq");
    for (const auto& [name, x] : c.x) {
      expect_rel(vkt::mole_fraction(p, name), x, x > 1e-3 ? 0.01 : 0.03, name);
    }
    if (c.kind == Kind::TP) {
      EXPECT_EQ(p.STATE.TK, c.tprod);
      EXPECT_EQ(p.PHYS.TINV, 1.0f / c.tprod);
      EXPECT_EQ(p.PHYS.TLOG, std::log(c.tprod));
    }
    if (c.kind == Kind::UV) {  // the pressure of the final state
      EXPECT_FLOAT_EQ(p.STATE.PA, p.STATE.RHO * p.PHYS.RGAS * p.STATE.TK * p.STATE.TMOLE);
    }
    // Argon and sulfur species cannot form from these reactants: held at the floor.
    for (const char* absent : {"AR", "SO2", "H2S", "S"})
      EXPECT_EQ(p.STATE.XMOL(vkt::species_slot(p, absent)), 1.0E-20f) << absent;
    EXPECT_EQ(p.COUNTS.MODE, c.kind == Kind::UV ? 4 : 3);
  }
}

// ---------------------------------------------------------------------------
// Physics of the result, over lean, stoichiometric and rich mixtures.

std::vector<Mixture> physics_mixtures() {
  std::vector<Mixture> m = {vkt::ch4_air(0.7f),
                            vkt::ch4_air(1.0f),
                            vkt::ch4_air(1.4f),
                            vkt::h2_air(0.6f),
                            vkt::h2_air(1.0f),
                            vkt::h2_air(2.0f),
                            vkt::default_problem_mixture()};
  return m;
}

std::string label(const Mixture& m) { return std::string(m.label) + " phi " + std::to_string(m.phi); }

// Entropy of the current state, J/(kg K), at its pressure.
double entropy(vk::Program& p) {
  const int mode = p.COUNTS.MODE;
  p.COUNTS.MODE = 3;
  EXPECT_TRUE(vk::hcpgv(p));
  p.COUNTS.MODE = mode;
  const double n = p.STATE.TMOLE;
  const double plog = std::log(p.STATE.PA / 101325.0);
  double s = 0;
  for (int j = 1; j <= p.STATE.NS; ++j) {
    const double nj = p.STATE.XMOL(j);
    s += nj * (p.THDATA.SR(j) - std::log(nj / n) - plog);
  }
  return p.PHYS.RGAS * s;
}

// Enthalpy of the current state, J/kg (HRT is left at the final temperature).
double enthalpy(const vk::Program& p) {
  double h = 0;
  for (int j = 1; j <= p.STATE.NS; ++j) h += static_cast<double>(p.STATE.XMOL(j)) * p.THDATA.HRT(j);
  return h * p.PHYS.RGAS * p.STATE.TK;
}

double density(const vk::Program& p) {
  return p.STATE.PA / (static_cast<double>(p.PHYS.RGAS) * p.STATE.TK * p.STATE.TMOLE);
}

bool cannot_form(const vk::Program& p, int j) {
  for (int k = 1; k <= p.COUNTS.NEL; ++k)
    if (p.ELCOMP.AEL(k, j) != 0 && p.ELCOMP.B0(k) == 0) return true;
  return false;
}

// Free energy over R T of composition n at the state's T: Gibbs at the
// state's pressure, or Helmholtz at its density.
double free_energy(vk::Program& p, const std::vector<double>& n, bool helmholtz) {
  p.COUNTS.MODE = helmholtz ? 4 : 3;
  EXPECT_TRUE(vk::hcpgv(p));
  double ntot = 0;
  for (double v : n) ntot += v;
  double f = 0;
  for (int j = 1; j <= p.STATE.NS; ++j) {
    const double nj = n[j - 1];
    const double pterm = helmholtz ? std::log(nj * p.PHYS.RGAS * p.STATE.TK * p.STATE.RHO / 101325.0)
                                   : std::log(nj / ntot) + std::log(p.STATE.PA / 101325.0);
    f += nj * (p.THDATA.GRT(j) + pterm);
  }
  return f;
}

// Random relative composition changes y that keep every element balance:
// sum_j a_kj n_j y_j = 0 (projection of a random vector).
std::vector<double> balanced_direction(const vk::Program& p, std::mt19937& rng) {
  const int ns = p.STATE.NS, nel = p.COUNTS.NEL;
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> y(ns);
  for (int j = 1; j <= ns; ++j) y[j - 1] = cannot_form(p, j) ? 0 : u(rng);
  std::vector<int> rows;
  for (int k = 1; k <= nel; ++k)
    if (p.ELCOMP.B0(k) != 0) rows.push_back(k);
  const int m = static_cast<int>(rows.size());
  auto w = [&](int r, int j) {
    return p.ELCOMP.AEL(rows[r], j) * static_cast<double>(p.STATE.XMOL(j)) * (cannot_form(p, j) ? 0 : 1);
  };
  // (W W^T) c = W y, then y -= W^T c; Gauss-Jordan with partial pivoting.
  std::vector<std::vector<double>> a(m, std::vector<double>(m + 1, 0));
  for (int r = 0; r < m; ++r) {
    for (int q = 0; q < m; ++q)
      for (int j = 1; j <= ns; ++j) a[r][q] += w(r, j) * w(q, j);
    for (int j = 1; j <= ns; ++j) a[r][m] += w(r, j) * y[j - 1];
  }
  for (int c = 0; c < m; ++c) {
    int piv = c;
    for (int r = c + 1; r < m; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
    std::swap(a[c], a[piv]);
    for (int r = 0; r < m; ++r) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
      for (int q = c; q <= m; ++q) a[r][q] -= f * a[c][q];
    }
  }
  for (int j = 1; j <= ns; ++j)
    for (int r = 0; r < m; ++r) y[j - 1] -= w(r, j) * a[r][m] / a[r][r];
  return y;
}

void expect_free_energy_minimum(vk::Program& p, bool helmholtz) {
  const int mode = p.COUNTS.MODE;
  const int ns = p.STATE.NS;
  std::vector<double> n(ns);
  for (int j = 1; j <= ns; ++j) n[j - 1] = p.STATE.XMOL(j);
  const double f0 = free_energy(p, n, helmholtz);
  std::mt19937 rng(7);
  for (int trial = 0; trial < 6; ++trial) {
    const std::vector<double> y = balanced_direction(p, rng);
    for (double eps : {-0.1, -0.01, 0.01, 0.1}) {
      std::vector<double> m(ns);
      for (int j = 0; j < ns; ++j) m[j] = n[j] * (1 + eps * y[j]);
      EXPECT_GE(free_energy(p, m, helmholtz) - f0, -1e-12 * std::fabs(f0))
          << (helmholtz ? "Helmholtz" : "Gibbs") << " trial " << trial << " step " << eps;
    }
  }
  p.COUNTS.MODE = mode;
}

void expect_element_balance(const vk::Program& p) {
  double bmax = 0;
  for (int k = 1; k <= p.COUNTS.NEL; ++k) bmax = std::max(bmax, static_cast<double>(p.ELCOMP.B0(k)));
  for (int k = 1; k <= p.COUNTS.NEL; ++k) {
    double b = 0;
    for (int j = 1; j <= p.STATE.NS; ++j) b += static_cast<double>(p.ELCOMP.AEL(k, j)) * p.STATE.XMOL(j);
    EXPECT_LE(std::fabs(b - p.ELCOMP.B0(k)), 1e-5 * bmax) << "element " << k;
  }
}

TEST(EquilibriumPhysics, BalanceMinimumAndFastConvergence) {
  REQUIRE_LIBRARY();
  for (const Mixture& m : physics_mixtures()) {
    SCOPED_TRACE(label(m));
    Session hp;
    ASSERT_EQ(solve(hp, m, Kind::HP), SolveResult::Converged);
    EXPECT_LE(hp.p.COUNTS.ITER, 20);
    expect_element_balance(hp.p);
    expect_free_energy_minimum(hp.p, false);

    // The same reactants at a fixed temperature and at a fixed density.
    Session tp;
    ASSERT_EQ(solve(tp, m, Kind::TP, 1800.0f), SolveResult::Converged);
    EXPECT_LE(tp.p.COUNTS.ITER, 20);
    expect_element_balance(tp.p);
    expect_free_energy_minimum(tp.p, false);
    Session uv;
    ASSERT_EQ(solve(uv, m, Kind::UV), SolveResult::Converged);
    EXPECT_LE(uv.p.COUNTS.ITER, 20);
    expect_element_balance(uv.p);
    expect_free_energy_minimum(uv.p, true);
  }
}

// TP solve of mixture m at temperature t and pressure patm.
void solve_tp(Session& s, Mixture m, float t, float patm) {
  m.patm = patm;
  ASSERT_EQ(solve(s, m, Kind::TP, t), SolveResult::Converged);
}

TEST(EquilibriumPhysics, HeatCapacityAndIsentropicExponentAgreeWithFiniteDifferences) {
  REQUIRE_LIBRARY();
  for (const Mixture& m : physics_mixtures()) {
    SCOPED_TRACE(label(m));
    Session hp;
    ASSERT_EQ(solve(hp, m, Kind::HP), SolveResult::Converged);
    const float t = hp.p.STATE.TK;
    const double cp = hp.p.EQPROP.CPEQ;
    const double gamma = hp.p.EQPROP.GAMEQ;
    const double s0 = entropy(hp.p);

    // Cp = dh/dT at constant pressure, from equilibrium enthalpies at T +/- 20 K.
    const float dt = 20.0f;
    Session up, down;
    solve_tp(up, m, t + dt, m.patm);
    solve_tp(down, m, t - dt, m.patm);
    const double cp_fd = (enthalpy(up.p) - enthalpy(down.p)) / (up.p.STATE.TK - down.p.STATE.TK);
    expect_rel(cp, cp_fd, 0.01, "Cp eq");

    // gamma_s = dln p/dln rho along the equilibrium isentrope through the HP state.
    double lnrho[2], lnp[2];
    int side = 0;
    for (double f : {1.0 / 1.02, 1.02}) {
      const float patm = static_cast<float>(m.patm * f);
      float tk = static_cast<float>(t * std::pow(f, (gamma - 1) / gamma));
      for (int it = 0; it < 6; ++it) {
        Session s;
        solve_tp(s, m, tk, patm);
        const double ds = s0 - entropy(s.p);
        if (it == 5 || std::fabs(ds) < 1e-6 * s0) {
          EXPECT_LT(std::fabs(ds), 1e-5 * s0);
          lnrho[side] = std::log(density(s.p));
          lnp[side] = std::log(static_cast<double>(s.p.STATE.PA));
          break;
        }
        tk = static_cast<float>(tk + ds * tk / s.p.EQPROP.CPEQ);
      }
      ++side;
    }
    expect_rel(gamma, (lnp[1] - lnp[0]) / (lnrho[1] - lnrho[0]), 0.005, "gamma_s");
  }
}

TEST(EquilibriumPhysics, FixedTemperatureAndFixedDensityReproduceTheHpState) {
  REQUIRE_LIBRARY();
  for (const Mixture& m : physics_mixtures()) {
    SCOPED_TRACE(label(m));
    Session hp;
    ASSERT_EQ(solve(hp, m, Kind::HP), SolveResult::Converged);
    const vk::Program& h = hp.p;

    Session tp;
    solve_tp(tp, m, h.STATE.TK, m.patm);
    for (int j = 1; j <= h.STATE.NS; ++j) {
      const double x = h.STATE.XMOL(j) / h.STATE.TMOLE;
      if (x < 1e-8) continue;
      expect_rel(tp.p.STATE.XMOL(j) / tp.p.STATE.TMOLE, x, 2e-3, h.SPNAME.SNAM(j).str());
    }

    // UV at the HP products' density and internal energy u = h - p/rho.
    Session uv;
    vkt::load_library(uv.p);
    vkt::set_reactants(uv.p, m, Kind::UV);
    uv.p.STATE.RHO = static_cast<float>(density(h));
    uv.p.STATE.HSUB0 = static_cast<float>(enthalpy(h) - h.PHYS.RGAS * h.STATE.TK * h.STATE.TMOLE);
    vk::start_run(uv.p);
    ASSERT_EQ(vk::spceqv(uv.p).result, SolveResult::Converged);
    expect_rel(uv.p.STATE.TK, h.STATE.TK, 5e-4, "T");
    expect_rel(uv.p.STATE.PA, h.STATE.PA, 1e-3, "P");
    expect_rel(uv.p.PHYS.WMIX, h.PHYS.WMIX, 1e-4, "M");
  }
}

// ---------------------------------------------------------------------------
// Failures and the non-reacting limit, on small libraries.

TEST(EquilibriumLimits, NonReactingMixtureHasFrozenHeatCapacities) {
  REQUIRE_LIBRARY();
  // N2 and AR share no element: nothing can shift, equilibrium = frozen.
  Session s;
  vkt::load_library(s.p, vkt::fixture_library({"N", "AR"}, {"N2", "AR"}));
  vk::Program& p = s.p;
  ASSERT_EQ(p.STATE.NS, 2);
  p.ELCOMP.B0(1) = 2 * 0.02f;  // kg-atoms of N
  p.ELCOMP.B0(2) = 0.01f;      // of AR
  vk::set_problem_type(p, vk::kTP);
  p.STATE.PA = 101325.0f;
  p.STATE.TK = 1500.0f;
  vk::start_run(p);
  ASSERT_EQ(vk::spceqv(p).result, SolveResult::Converged);
  EXPECT_NEAR(p.STATE.XMOL(1), 0.02f, 1e-7);
  EXPECT_NEAR(p.STATE.XMOL(2), 0.01f, 1e-7);
  const double cpsum = p.PHYS.CPSUM, n = p.STATE.TMOLE;
  EXPECT_NEAR(p.EQPROP.CPEQ, p.PHYS.RGAS * cpsum, 1e-4 * p.EQPROP.CPEQ);
  EXPECT_NEAR(p.EQPROP.CVEQ, p.PHYS.RGAS * (cpsum - n), 1e-4 * p.EQPROP.CVEQ);
  EXPECT_NEAR(p.EQPROP.GAMEQ, cpsum / (cpsum - n), 1e-5);
  EXPECT_EQ(p.COUNTS.MODE, 3);
}

TEST(EquilibriumLimits, ElementThatNoProductHoldsStopsTheSolve) {
  REQUIRE_LIBRARY();
  // With the product loop cut to CO2, H2O and N2, the argon and sulfur rows of
  // the correction matrix are empty.
  Session s;
  ASSERT_NO_FATAL_FAILURE(vkt::load_library(s.p));
  vkt::set_reactants(s.p, vkt::ch4_air(1.0f), Kind::HP);
  vk::start_run(s.p);
  s.p.EQPROP.CPEQ = 1234.0f;
  s.p.STATE.NS = 3;
  const vk::SolveOutcome out = vk::spceqv(s.p);
  EXPECT_EQ(out.result, SolveResult::Singular);
  EXPECT_TRUE(out.singular_matrix);
  EXPECT_EQ(s.p.EQPROP.CPEQ, 1234.0f);
  EXPECT_TRUE(vk::words_of(out).warnings.empty());
}

TEST(EquilibriumLimits, UnreachableEnthalpyEndsWithTheWarning) {
  REQUIRE_LIBRARY();
  // An assigned enthalpy below that of the products at any temperature: the
  // temperature keeps falling and the iteration cannot converge.
  Session s;
  vkt::load_library(s.p);
  vk::Program& p = s.p;
  vkt::set_reactants(p, vkt::ch4_air(1.0f), Kind::HP);
  vk::start_run(p);
  p.STATE.HSUB0 = -5.0e6f;
  p.EQPROP.CPEQ = 1234.0f;
  const vk::SolveOutcome out = vk::spceqv(p);
  EXPECT_EQ(out.result, SolveResult::NotConverged);
  EXPECT_FALSE(out.singular_matrix);
  EXPECT_EQ(p.COUNTS.ITER, 50);
  // Not the heat capacity of an earlier solve: that of the last estimate, or
  // none at all where the estimate has none that is physical.
  EXPECT_NE(p.EQPROP.CPEQ, 1234.0f);
  EXPECT_TRUE(std::isnan(p.EQPROP.CPEQ) || p.EQPROP.CPEQ > 0.0f)
      << p.EQPROP.CPEQ << " at " << p.STATE.TK << " K";
  const std::vector<std::string> warning =
      vk::format(R"L(" WARNING:  NOT CONVERGED IN " I11 " ITERATIONS")L", {50});
  EXPECT_EQ(vk::words_of(out).warnings, warning);
  EXPECT_TRUE(std::isfinite(p.STATE.TK) && p.STATE.TK > 0);
  for (int j = 1; j <= p.STATE.NS; ++j) EXPECT_GE(p.STATE.XMOL(j), 1.0E-20f);
}

// The convergence test's balance rule at a solved state, the records'
// estimate in the full system: it holds as solved and with an error of a few
// parts in 1e6 of the largest element total, and it fails with 1e-4 (only the
// element that the changed species holds). A solve stops only where its
// corrections are small, so no solved state shows such an error: the rule is
// checked here directly.
TEST(ElementBalance, ToleranceIsOnePartIn1e5OfTheLargestTotal) {
  REQUIRE_LIBRARY();
  Session s;
  ASSERT_EQ(solve(s, vkt::ch4_air(1.0f), Kind::HP), SolveResult::Converged);
  const vk::Program& p = s.p;
  vk::System& sys = vk::full_system(p);
  for (int i = 1; i <= sys.ns; ++i) sys.x[i] = p.STATE.XMOL(sys.slot[i]);
  int n2 = 0;
  for (int i = 1; i <= sys.ns; ++i) n2 = sys.slot[i] == vkt::species_slot(p, "N2") ? i : n2;
  ASSERT_GT(n2, 0);
  int kn = 0;
  float bmax = 0.0f;
  for (int k = 1; k <= sys.nel; ++k) {
    bmax = std::fmax(bmax, std::fabs(sys.b0[k]));
    if (sys.a[n2][k] != 0.0f) kn = k;
  }
  ASSERT_GT(kn, 0);
  const float solved = sys.x[n2];
  struct Case {
    double error;  // of the largest b0, added to element N through N2
    bool balanced;
  };
  for (const Case c : {Case{0.0, true}, Case{3e-6, true}, Case{-3e-6, true}, Case{1e-4, false},
                       Case{-1e-4, false}, Case{2e-3, false}}) {
    SCOPED_TRACE(c.error);
    sys.x[n2] = static_cast<float>(solved + c.error * bmax / sys.a[n2][kn]);
    bool off[vk::MAXEL + 1] = {};
    EXPECT_EQ(vk::element_balance(sys, off), c.balanced);
    for (int k = 1; k <= sys.nel; ++k) EXPECT_EQ(off[k], k == kn && !c.balanced) << "element " << k;
  }
}

}  // namespace
