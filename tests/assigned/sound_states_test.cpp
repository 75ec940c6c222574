// States that the iteration once reported as converged though they were not
// (the element balance broken at low temperature), or could not declare
// converged though they were (float resolution, the energy row). Each result
// is checked against the physics: the element balance, a minimum of the
// Gibbs function over the compositions that keep it, and the figures of an
// established equilibrium code with the same 44 product species.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "assigned/spceqv.h"
#include "reactants.h"
#include "run/run.h"
#include "thermo/hcpgv.h"

namespace {

using vk::SolveResult;
using vkt::Kind;
using vkt::Mixture;
using vkt::Session;

const std::vector<vkt::Component> kAir = {{"O2", 1}, {"N2", 3.76f}};

vk::SolveOutcome solve(Session& s, const Mixture& m, Kind kind, float tprod = 0) {
  vkt::load_library(s.p);
  vkt::set_reactants(s.p, m, kind, tprod);
  vk::start_run(s.p);
  return vk::spceqv(s.p);
}

// max_k |b0_k - sum_j a_kj n_j| over the largest b0, in double.
double balance_error(const vk::Program& p) {
  double bmax = 0, worst = 0;
  for (int k = 1; k <= p.COUNTS.NEL; ++k) bmax = std::fmax(bmax, std::fabs(double{p.ELCOMP.B0(k)}));
  for (int k = 1; k <= p.COUNTS.NEL; ++k) {
    double sum = 0;
    for (int j = 1; j <= p.STATE.NS; ++j) sum += double{p.ELCOMP.AEL(k, j)} * p.STATE.XMOL(j);
    worst = std::fmax(worst, std::fabs(p.ELCOMP.B0(k) - sum) / bmax);
  }
  return worst;
}

// G/RT of the composition n at the solved T and P (ideal gases).
double gibbs(const vk::Program& p, const std::vector<double>& n) {
  double total = 0, g = 0;
  for (int j = 1; j <= p.STATE.NS; ++j) total += n[j];
  const double plog = std::log(p.STATE.PA / 101325.0);
  for (int j = 1; j <= p.STATE.NS; ++j) {
    if (n[j] > 0) g += n[j] * (p.THDATA.GRT(j) + std::log(n[j] / total) + plog);
  }
  return g;
}

// No small move that keeps the element balance lowers the Gibbs function:
// random directions over the species above a mole fraction of 1e-10, made
// balance-neutral by projection out of the element rows.
void expect_gibbs_minimum(Session& s) {
  vk::Program& p = s.p;
  const int NS = p.STATE.NS, NEL = p.COUNTS.NEL;
  const int mode = p.COUNTS.MODE;
  p.COUNTS.MODE = 3;  // G/RT at the solved temperature
  ASSERT_TRUE(vk::hcpgv(p));
  p.COUNTS.MODE = mode;
  std::vector<double> n(NS + 1, 0.0);
  std::vector<bool> major(NS + 1, false);
  for (int j = 1; j <= NS; ++j) {
    n[j] = p.STATE.XMOL(j);
    major[j] = n[j] > 1e-10 * p.STATE.TMOLE;
  }
  // Orthonormal basis of the element rows over the major species.
  std::vector<std::vector<double>> rows;
  for (int k = 1; k <= NEL; ++k) {
    std::vector<double> r(NS + 1, 0.0);
    for (int j = 1; j <= NS; ++j) r[j] = major[j] ? p.ELCOMP.AEL(k, j) : 0.0;
    for (const auto& q : rows) {
      double d = 0;
      for (int j = 1; j <= NS; ++j) d += r[j] * q[j];
      for (int j = 1; j <= NS; ++j) r[j] -= d * q[j];
    }
    double norm = 0;
    for (int j = 1; j <= NS; ++j) norm += r[j] * r[j];
    if (norm < 1e-20) continue;
    for (int j = 1; j <= NS; ++j) r[j] /= std::sqrt(norm);
    rows.push_back(r);
  }
  const double g0 = gibbs(p, n);
  std::mt19937 rng(12);
  std::normal_distribution<double> normal;
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<double> d(NS + 1, 0.0);
    for (int j = 1; j <= NS; ++j) d[j] = major[j] ? normal(rng) * n[j] : 0.0;
    double before = 0, after = 0;
    for (int j = 1; j <= NS; ++j) before += d[j] * d[j];
    for (const auto& q : rows) {
      double c = 0;
      for (int j = 1; j <= NS; ++j) c += d[j] * q[j];
      for (int j = 1; j <= NS; ++j) d[j] -= c * q[j];
    }
    for (int j = 1; j <= NS; ++j) after += d[j] * d[j];
    if (after < 1e-12 * before) continue;  // no balance-keeping move among these species
    double scale = 1e300;                  // keep every species positive
    for (int j = 1; j <= NS; ++j) {
      if (d[j] != 0) scale = std::fmin(scale, 0.01 * n[j] / std::fabs(d[j]));
    }
    for (double sign : {1.0, -1.0}) {
      std::vector<double> m = n;
      for (int j = 1; j <= NS; ++j) m[j] += sign * scale * d[j];
      EXPECT_GE(gibbs(p, m) - g0, -1e-9 * std::fabs(g0)) << "a balance-keeping move lowers G";
    }
  }
}

struct Reference {
  const char* label;
  Mixture mix;
  Kind kind;
  float tprod;
  double T;  // 0 when assigned
  std::vector<std::pair<const char*, double>> x;
};

void expect_reference(const Reference& c) {
  SCOPED_TRACE(c.label);
  Session s;
  ASSERT_EQ(solve(s, c.mix, c.kind, c.tprod).result, SolveResult::Converged);
  EXPECT_LE(balance_error(s.p), 1e-6);
  if (c.T > 0) {
    EXPECT_NEAR(s.p.STATE.TK, c.T, 1e-3 * c.T);
  }
  for (const auto& [name, x] : c.x) {
    const double got = vkt::mole_fraction(s.p, name);
    if (x > 1e-3) {
      EXPECT_NEAR(got, x, 0.01 * x) << name;
    } else {
      EXPECT_NEAR(got, x, 0.05 * x) << name;
    }
  }
  expect_gibbs_minimum(s);
}

// O2 (or H2 and NH3) taken to the floor in an early step left species that
// cannot span the element balance; the corrections then vanished and the
// state was declared converged with carbon and hydrogen in excess.
TEST(SoundStates, LowTemperatureStatesKeepTheElementBalance) {
  REQUIRE_LIBRARY();
  // clang-format off
  const Reference cases[] = {
      {"default reactants, TP 200 K, 5 atm", vkt::default_problem_mixture(), Kind::TP, 200.0f, 0,
       {{"CO2", 0.18622}, {"H2O", 0.09311}, {"O2", 0.041078}, {"N2", 0.67959}}},
      {"C6H6-air 0.5, TP 216 K, 5 atm", {"C6H6-air", {{"C6H6", 1}}, kAir, 0.5f, 298.0f, 298.0f, 5.0f}, Kind::TP,
       216.0f, 0, {{"CO2", 0.082305}, {"H2O", 0.041152}, {"O2", 0.10288}, {"N2", 0.77366}}},
      {"H2-air 2.0, TP 250 K, 5 atm", vkt::h2_air(2.0f, 5.0f), Kind::TP, 250.0f, 0,
       {{"H2O", 0.31117}, {"NH3", 0.20733}, {"N2", 0.48133}, {"H2", 1.7529e-4}}},
  };
  // clang-format on
  for (const Reference& c : cases) expect_reference(c);
}

TEST(SoundStates, DefaultReactantsBalancedFrom200To600K) {
  REQUIRE_LIBRARY();
  int balanced = 0;
  for (int T = 200; T <= 600; T += 10) {
    Session s;
    const SolveResult r = solve(s, vkt::default_problem_mixture(), Kind::TP, static_cast<float>(T)).result;
    const double err = balance_error(s.p);
    EXPECT_EQ(r, SolveResult::Converged) << T << " K";
    EXPECT_LE(err, 1e-6) << T << " K";
    balanced += r == SolveResult::Converged && err <= 1e-6;
  }
  EXPECT_EQ(balanced, 41);
}

// Stoichiometric oxygenated and heavy fuels at low temperature: O2 at about
// 2e-15 kmol/kg, far below what the float element totals resolve, flipped by
// 0.05 in ln every iteration and held the convergence test open. Methanol
// alone at 0.05 atm: the reduced energy row sent the temperature swinging
// between 925 and 1700 K. Both converge in the second attempt.
TEST(SoundStates, SecondAttemptConverges) {
  REQUIRE_LIBRARY();
  for (const char* fuel : {"CH3OH", "C2H5OH", "JET-A"}) {
    for (float T : {200.0f, 400.0f, 600.0f}) {
      SCOPED_TRACE(std::string(fuel) + " " + std::to_string(T));
      Session s;
      const Mixture m{fuel, {{fuel, 1}}, kAir, 1.0f, 298.15f, 298.15f, 5.0f};
      const vk::SolveOutcome out = solve(s, m, Kind::TP, T);
      EXPECT_EQ(out.result, SolveResult::Converged);
      EXPECT_LE(balance_error(s.p), 1e-6);
      EXPECT_GT(s.p.EQPROP.CPEQ, 900.0f);  // this state's own heat capacity
      EXPECT_LT(s.p.EQPROP.CPEQ, 1400.0f);
      if (T == 400.0f) {
        expect_gibbs_minimum(s);
      }
    }
  }
  const Reference methanol = {"CH3OH alone, HP, 0.05 atm",
                              {"CH3OH", {{"CH3OH", 1}}, kAir, 4.0f, 298.15f, 298.15f, 0.05f},
                              Kind::HP,
                              0,
                              710.11,
                              {}};
  expect_reference(methanol);
}

}  // namespace
