// The Chapman-Jouguet detonation at unit level: the trial states it hands to
// the equilibrium solve, the products' cp/cv it keeps, the state it ends on,
// the figures of stoichiometric hydrogen-air and methane-air, and the ways it
// gives up.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "assigned/spceqv.h"
#include "cj_problem.h"
#include "detonation/deton.h"
#include "run/run.h"
#include "run/words.h"
#include "solve_probe.h"

namespace vkt {
namespace {

constexpr double kRgas = 8314.4;  // J/(kmol K)
constexpr double kAtm = 101325.0;

const char* const kNoState = "No Chapman-Jouguet state was found for these reactants";

// The reactants' gas constant, frozen cp/cv and sound speed squared.
struct Upstream {
  double R1, gam1, a1sq;
};
Upstream upstream(const Reactant& r) {
  Upstream u;
  u.R1 = kRgas * r.moles;
  u.gam1 = r.cpsum / (r.cpsum - r.moles);
  u.a1sq = u.gam1 * u.R1 * r.T1;
  return u;
}

// Runs deton on the problem with the recorder cleared first.
// The outcome of the last detonation run here.
vk::DetonOutcome outcome;

vk::DetonResult run(CjProblem& cj) {
  probe().reset();
  outcome = vk::deton(cj.p);
  return outcome.result;
}

// The words of the last detonation's outcome.
vk::SolutionWords said() { return vk::words_of(outcome); }

// What the last detonation reports: its warnings, then its refusal.
std::vector<std::string> reported() {
  const vk::SolutionWords words = said();
  std::vector<std::string> lines = record_lines(words.warnings);
  for (const std::string& l : record_lines(words.refusal)) lines.push_back(l);
  return lines;
}

int count_starting(const std::vector<std::string>& lines, const std::string& head) {
  int n = 0;
  for (const std::string& l : lines) n += l.rfind(head, 0) == 0;
  return n;
}

const char* const kFuels[] = {"H2", "CH4"};

// The first solve is made as if the wave moved at the reactants' sound speed:
// enthalpy h1 + a1^2/2, pressure (P1 + rho1 a1^2)/2.2, started at 3800 K.
TEST(Detonation, FirstTrialStateFromTheReactantSoundSpeed) {
  for (const char* fuel : kFuels) {
    SCOPED_TRACE(fuel);
    CjProblem cj(with_air(fuel));
    const Reactant& r = cj.r;
    const Upstream u = upstream(r);
    // The set-up's density is the ideal-gas density of the reactants.
    ASSERT_NEAR(r.rho1, r.P1 / (u.R1 * r.T1), r.rho1 * 1e-5);
    ASSERT_NEAR(r.P1, kAtm, 0.5);
    ASSERT_NEAR(r.T1, 298.15, 1e-3);

    run(cj);
    ASSERT_GE(probe().calls.size(), 2u);
    const SolveCall& first = probe().calls[0];
    EXPECT_NEAR(first.HSUB0, r.h1 + 0.5 * u.a1sq, 1e-5 * u.a1sq);
    EXPECT_NEAR(first.PA, (r.P1 + r.rho1 * u.a1sq) / 2.2, 1e-5 * first.PA);
    EXPECT_EQ(first.TK_start, 3800.0f);
    EXPECT_NEAR(cj.p.INPUT.GAM1, u.gam1, 1e-6 * u.gam1);
  }
}

// The products' frozen cp/cv comes from the first solve and is held through
// every pass; each pass assigns the pressure and enthalpy that the Rayleigh
// line, the sonic (Chapman-Jouguet) condition for that cp/cv and the energy
// balance give for the gas constant and temperature of the previous solve.
TEST(Detonation, PassesHoldTheFirstSolvesCpCv) {
  for (const char* fuel : kFuels) {
    SCOPED_TRACE(fuel);
    CjProblem cj(with_air(fuel));
    const Reactant& r = cj.r;
    run(cj);
    const std::vector<SolveCall> calls = probe().calls;
    ASSERT_GE(calls.size(), 3u);

    const SolveCall& first = calls.front();
    const double g2 = first.CPSUM / (first.CPSUM - first.TMOLE);
    EXPECT_NEAR(cj.p.INPUT.GAM2, g2, 1e-6 * g2);
    const SolveCall& last = calls.back();
    const double g_last = last.CPSUM / (last.CPSUM - last.TMOLE);
    ASSERT_GT(std::fabs(g_last - g2), 1e-3) << "the test cannot tell the first solve's cp/cv from the last's";

    const double q1 = r.P1 / r.rho1;
    double mu = 0;
    for (std::size_t k = 1; k < calls.size(); ++k) {
      SCOPED_TRACE("pass " + std::to_string(k));
      const SolveCall& prev = calls[k - 1];
      const SolveCall& c = calls[k];
      const double R2 = kRgas * prev.TMOLE;
      // After the first solve the temperature is restarted from the density
      // ratio 1 + 1/(2 gamma2); afterwards each pass starts where the last ended.
      double T2 = prev.TK;
      if (k == 1) {
        const double mu0 = 1.0 + 0.5 / g2;
        T2 = q1 / (R2 * mu0 * (1.0 + (1.0 - mu0) * g2));
      }
      EXPECT_NEAR(c.TK_start, T2, 1e-5 * T2);

      mu = c.PA / (r.rho1 * R2 * T2);  // rho2/rho1 by the ideal-gas law
      const double a2sq = g2 * R2 * T2;
      const double D = mu * std::sqrt(a2sq);  // the products leave at their sound speed
      const double u2 = D / mu;
      // Larger root: the upper Chapman-Jouguet point (compression, mu > 1).
      EXPECT_GT(mu, 0.5 * (g2 + 1.0) / g2);
      EXPECT_GT(mu, 1.0);
      // Rayleigh line (momentum) and energy balance.
      EXPECT_NEAR(r.P1 + r.rho1 * D * D, c.PA + mu * r.rho1 * u2 * u2, 1e-5 * c.PA);
      EXPECT_NEAR(c.HSUB0 + 0.5 * u2 * u2, r.h1 + 0.5 * D * D, 1e-5 * D * D);
    }
    // The velocity is that of the last pass with the last solve's state.
    const double R2 = kRgas * last.TMOLE;
    const double D = mu * std::sqrt(g2 * R2 * last.TK);
    EXPECT_NEAR(cj.p.PHYS.VDET, D, 1e-5 * D);
    EXPECT_NEAR(cj.p.STATE.RMACH, D / std::sqrt(upstream(r).a1sq), 1e-5 * cj.p.STATE.RMACH);
  }
}

// After the call PA, TK and HSUB0 are the Chapman-Jouguet state: an
// assigned-enthalpy solve at PA and HSUB0 from a fresh estimate gives TK back,
// and the state satisfies the jump conditions with the velocity found.
TEST(Detonation, EndsOnTheChapmanJouguetState) {
  for (const char* fuel : kFuels) {
    SCOPED_TRACE(fuel);
    CjProblem cj(with_air(fuel));
    const Reactant& r = cj.r;
    ASSERT_EQ(run(cj), vk::DetonResult::Converged);
    vk::Program& p = cj.p;
    const float PA = p.STATE.PA, TK = p.STATE.TK, HSUB0 = p.STATE.HSUB0, TMOLE = p.STATE.TMOLE;
    EXPECT_GT(PA, 10.0f * r.P1);
    EXPECT_GT(TK, 2500.0f);
    EXPECT_EQ(PA, probe().calls.back().PA);
    EXPECT_EQ(HSUB0, probe().calls.back().HSUB0);
    EXPECT_NEAR(probe().calls.back().TK_start, TK, 1e-4);

    // Jump conditions across the wave, products at their frozen sound speed.
    const double D = p.PHYS.VDET;
    const double rho2 = PA / (kRgas * TMOLE * TK);
    const double u2 = D * r.rho1 / rho2;
    EXPECT_NEAR(r.P1 + r.rho1 * D * D, PA + rho2 * u2 * u2, 1e-5 * PA);
    EXPECT_NEAR(HSUB0 + 0.5 * u2 * u2, r.h1 + 0.5 * D * D, 1e-5 * D * D);
    EXPECT_NEAR(u2, std::sqrt(p.INPUT.GAM2 * kRgas * TMOLE * TK), 1e-5 * u2);

    // A fresh assigned-enthalpy solve at that pressure and enthalpy.
    p.INPUT.IPROB = vk::kHP;
    vk::start_run(p);
    ASSERT_EQ(p.STATE.TK, vk::kStartTemperature);
    ASSERT_EQ(vk::spceqv(p).result, vk::SolveResult::Converged);
    EXPECT_NEAR(p.STATE.TK, TK, 0.05);
    EXPECT_NEAR(p.STATE.TMOLE, TMOLE, 1e-4 * TMOLE);
  }
}

// Stoichiometric hydrogen-air and methane-air: the method's figures.
TEST(Detonation, StoichiometricFuelAirFigures) {
  struct Case {
    const char* fuel;
    double D, Pbar, T, M1;
  };
  const Case cases[] = {{"H2", 1970.0, 15.23, 2929.0, 4.835}, {"CH4", 1804.2, 16.79, 2764.0, 5.115}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fuel);
    CjProblem cj(with_air(c.fuel));
    EXPECT_NEAR(cj.p.STATE.PHI, 1.0, 1e-5);
    EXPECT_EQ(run(cj), vk::DetonResult::Converged);
    const vk::Program& p = cj.p;
    const double Pbar = p.STATE.PA / 1e5;
    EXPECT_NEAR(p.PHYS.VDET, c.D, 0.003 * c.D);
    EXPECT_NEAR(Pbar, c.Pbar, 0.01 * c.Pbar);
    EXPECT_NEAR(p.STATE.TK, c.T, 0.003 * c.T);
    EXPECT_NEAR(p.STATE.RMACH, c.M1, 0.003 * c.M1);
    EXPECT_TRUE(said().warnings.empty());
    const int passes = static_cast<int>(probe().calls.size()) - 1;
    EXPECT_LT(passes, 100);
    std::cout << "[ figures  ] " << c.fuel << "-air: D " << p.PHYS.VDET << " m/s, P " << Pbar << " bar, T "
              << p.STATE.TK << " K, M1 " << p.STATE.RMACH << ", " << passes << " passes\n";
  }
}

// A solve that breaks down abandons the detonation with one line, whether in
// the first solve or in a pass; one that merely fails to converge does not.
TEST(Detonation, SolveBreakdownAbandonsTheDetonation) {
  struct Case {
    int call;
    vk::SolveResult result;
    vk::DetonResult expected;
  };
  const Case cases[] = {{1, vk::SolveResult::Singular, vk::DetonResult::Failed},
                        {3, vk::SolveResult::Singular, vk::DetonResult::Failed},
                        {2, vk::SolveResult::NotConverged, vk::DetonResult::Converged}};
  for (const Case& c : cases) {
    SCOPED_TRACE("call " + std::to_string(c.call));
    CjProblem cj(with_air("H2"));
    probe().reset();
    probe().replace_call = c.call;
    probe().replacement = c.result;
    outcome = vk::deton(cj.p);
    EXPECT_EQ(outcome.result, c.expected);
    const int n_calls = static_cast<int>(probe().calls.size());
    probe().reset();
    const int abandoned = count_starting(reported(), kNoState);
    if (c.expected == vk::DetonResult::Failed) {
      EXPECT_EQ(n_calls, c.call);  // nothing more is solved
      EXPECT_EQ(abandoned, 1);
    } else {
      EXPECT_GT(n_calls, c.call);
      EXPECT_EQ(abandoned, 0);
    }
  }
}

// A singular matrix met by one solve keeps its place among the warning lines
// of the solves: after the warnings before it, before those after it, and
// the detonation goes on when that solve was only held unconverged.
TEST(Detonation, SingularMatrixKeepsItsPlaceAmongTheWarnings) {
  struct Case {
    int call;
    vk::SolveResult result;
    vk::DetonResult expected;
    std::size_t warnings;  // warning lines of the whole detonation
  };
  const Case cases[] = {{1, vk::SolveResult::Singular, vk::DetonResult::Failed, 0},
                        {3, vk::SolveResult::NotConverged, vk::DetonResult::Converged, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("call " + std::to_string(c.call));
    CjProblem cj(with_air("H2"));
    probe().reset();
    probe().replace_call = c.call;
    probe().replacement = c.result;
    probe().replacement_singular_matrix = true;
    if (c.result == vk::SolveResult::NotConverged) probe().replacement_iterations = 50;
    outcome = vk::deton(cj.p);
    probe().reset();
    EXPECT_EQ(outcome.result, c.expected);
    EXPECT_TRUE(outcome.singular_matrix);
    ASSERT_EQ(said().warnings.size(), c.warnings);
    EXPECT_EQ(said().singular_after, std::vector<std::size_t>{c.warnings});
  }
  // Without a singular matrix there is no place for one.
  CjProblem cj(with_air("H2"));
  probe().reset();
  outcome = vk::deton(cj.p);
  EXPECT_FALSE(outcome.singular_matrix);
  EXPECT_TRUE(said().singular_after.empty());
}

// Air with a trace of hydrogen releases almost no heat: the wave tends to a
// sound wave (density ratio 1), where the fixed point is approached too slowly
// for the pass bound. The last state is kept and one warning says so.
TEST(Detonation, NearlyInertMixtureStopsAtThePassBound) {
  CjReactants air = with_air("H2");
  air.phi = 1.0e-6f;
  CjProblem cj(air);
  EXPECT_EQ(run(cj), vk::DetonResult::PassLimit);
  EXPECT_EQ(probe().calls.size(), 101u);  // the first solve and 100 passes
  const std::string warning = "WARNING:  DETONATION NOT CONVERGED IN  100 PASSES";
  EXPECT_EQ(count_starting(reported(), warning), 1);
  ASSERT_EQ(said().warnings.size(), 1u);
  EXPECT_EQ(said().warnings[0], " " + warning);
  EXPECT_TRUE(said().refusal.empty());
  // A weak wave: close to the reactants' sound speed and temperature.
  const double a1 = std::sqrt(upstream(cj.r).a1sq);
  EXPECT_NEAR(cj.p.PHYS.VDET, a1, 0.02 * a1);
  EXPECT_NEAR(cj.p.STATE.RMACH, 1.0, 0.02);
  EXPECT_NEAR(cj.p.STATE.TK, cj.r.T1, 5.0);
}

// Steam taken in undissociated at 3500 K dissociates behind the wave and comes
// out colder than the Rayleigh line allows: the pass formula has no real root.
TEST(Detonation, HotSteamHasNoChapmanJouguetState) {
  CjReactants steam;
  steam.fuel = {{"H2O", 1.0f}};
  steam.oxid = {{"H2", 1.0f}};
  steam.phi = 1.0e6f;  // all but a trace of the mixture is steam
  steam.T = 3500.0f;
  CjProblem cj(steam);
  EXPECT_EQ(run(cj), vk::DetonResult::Failed);
  EXPECT_EQ(probe().calls.size(), 2u);
  const SolveCall& last = probe().calls.back();
  EXPECT_LT(last.TK, 0.97 * cj.r.T1);
  const std::vector<std::string> lines = reported();
  EXPECT_EQ(count_starting(lines, kNoState), 1);
  EXPECT_FALSE(outcome.singular_matrix);
  for (const std::string& l : lines) {
    EXPECT_EQ(l.find("nan"), std::string::npos) << l;
    EXPECT_EQ(l.find("inf"), std::string::npos) << l;
  }
}

}  // namespace
}  // namespace vkt
