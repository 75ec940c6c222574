// The equilibrium detonation and the shocks against published states (NASA
// RP-1311 examples 6 and 7, and the same code's CJ, air-shock and ideal
// argon figures with this library's species) and against physics: the
// products leave the CJ wave at the equilibrium sound speed, and mass,
// momentum and energy balance across every wave computed.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cj_problem.h"
#include "detonation/waves.h"
#include "library/voskl0.h"
#include "mixture/setup.h"
#include "records/units.h"
#include "run/run.h"
#include "run/words.h"
#include "support/program.h"

namespace vkt {
namespace {

using vk::GasAhead;
using vk::WaveChemistry;
using vk::WaveFailure;
using vk::WaveOutcome;
using vk::WaveResult;
using vk::WaveSide;
using vk::WaveState;
using vk::WaveWarning;

// A gas stated as the batch program states DET and SHOCK: the reactants of
// a CJ problem, in bar; with no fuel the oxidizer stream alone (all the mass
// in one stream, air-fuel mass ratio 0).
struct Gas {
  std::vector<Part> fuel;  // empty: the oxidizer stream alone
  std::vector<Part> oxid;
  float phi = 1.0f;
  float T = 300.0f;
  float pbar = 1.0f;
};

struct WaveProblem {
  explicit WaveProblem(const Gas& g) : p(std::make_unique<vk::Program>()) {
    read_library(*p);
    vk::default_problem(*p);
    const bool alone = g.fuel.empty();
    const std::vector<Part>* streams[2] = {alone ? &g.oxid : &g.fuel, &g.oxid};
    for (int s = 1; s <= 2; ++s) {
      p->INPUT.NCOMP(s) = static_cast<int>(streams[s - 1]->size());
      int k = 0;
      for (const Part& c : *streams[s - 1]) {
        ++k;
        p->INPUT.ISPEC(s, k) = species_slot(*p, c.name);
        p->INPUT.RMOLE(s, k) = c.moles;
      }
    }
    p->INPUT.ITUNIT = 1;
    p->INPUT.TAIR = g.T;
    p->INPUT.TFU = g.T;
    p->UCONV.IPUNIT = 4;
    p->INPUT.PRESIN = g.pbar;
    p->UCONV.IRUNIT = alone ? 1 : 5;
    p->INPUT.RATIO = alone ? 0.0f : g.phi;
    vk::set_problem_type(*p, vk::kCJ);
    const std::vector<vk::SetupFault> faults = vk::reactant_setup(*p);
    EXPECT_TRUE(faults.empty()) << (faults.empty() ? "" : vk::words_of(*p, faults).front());
    ahead = vk::gas_ahead(*p);
    vk::start_run(*p);
  }

  WaveOutcome det(float overdrive = 1.0f) { return vk::equilibrium_detonation(*p, ahead, overdrive); }
  WaveOutcome shock(float speed, WaveChemistry c = WaveChemistry::Equilibrium) {
    return vk::incident_shock(*p, ahead, speed, c);
  }
  // The equilibrium sound speed of the main state in the records.
  double a_eq() const {
    return std::sqrt(static_cast<double>(p->EQPROP.GAMEQ) * p->PHYS.RGAS * p->STATE.TK * p->STATE.TMOLE);
  }

  std::unique_ptr<vk::Program> p;
  GasAhead ahead;
};

Gas h2_o2(float T = 300.0f, float pbar = 1.0f) { return {{{"H2", 1}}, {{"O2", 1}}, 1.0f, T, pbar}; }

constexpr double kBar = 1.0e5;

// Mass, momentum and energy across a wave between a (gas entering at u_a)
// and b (leaving at u_b), each within 1e-4 of the equation's largest term.
void expect_balanced(const WaveSide& a, const WaveSide& b, const std::string& what) {
  const double ma = double(a.rho) * a.u, mb = double(b.rho) * b.u;
  EXPECT_NEAR(ma, mb, 1e-4 * std::fabs(ma)) << what << ": mass";
  const double pa = a.p + double(a.rho) * a.u * a.u, pb = b.p + double(b.rho) * b.u * b.u;
  EXPECT_NEAR(pa, pb, 1e-4 * std::max(pa, pb)) << what << ": momentum";
  const double ea = a.h + 0.5 * double(a.u) * a.u, eb = b.h + 0.5 * double(b.u) * b.u;
  EXPECT_NEAR(ea, eb, 1e-4 * (std::fabs(double(a.h)) + 0.5 * double(a.u) * a.u)) << what << ": energy";
}

// The reflected shock in its own frame: gas 2 enters at u_R + v2, gas 5
// leaves at u_R.
void expect_reflection_balanced(const WaveOutcome& w, const std::string& what) {
  ASSERT_TRUE(w.has_reflected) << what;
  WaveSide two = w.behind;
  two.u = w.u_reflected + w.v2;
  WaveSide five = w.reflected;
  five.u = w.u_reflected;
  expect_balanced(two, five, what + " reflected");
}

struct CjCase {
  const char* name;
  Gas gas;
  double D, pbar, T;
};

TEST(EquilibriumDetonation, PublishedChapmanJouguetStates) {
  const std::vector<Part> air{{"O2", 1}, {"N2", 3.76f}};
  const CjCase cases[] = {
      {"H2-O2 1 bar 298.15 K", h2_o2(298.15f, 1), 2835.53, 18.7688, 3674.28},
      {"H2-O2 20 bar 298.15 K", h2_o2(298.15f, 20), 2993.81, 0, 4283.38},
      {"H2-O2 1 bar 500 K", h2_o2(500, 1), 2778.31, 0, 3600.03},
      {"H2-O2 300 K", h2_o2(), 2834.9, 18.648, 3673.33},
      {"H2-air", {{{"H2", 1}}, air, 1, 300, 1}, 1968.2, 15.475, 2941.53},
      {"CH4-air", {{{"CH4", 1}}, air, 1, 300, 1}, 1802.5, 17.063, 2776.77},
      {"CH4-O2", {{{"CH4", 1}}, {{"O2", 1}}, 1, 300, 1}, 2389.2, 29.123, 3718.48},
      {"C2H4-O2", {{{"C2H4", 1}}, {{"O2", 1}}, 1, 300, 1}, 2372.8, 33.196, 3930.51},
      {"C3H8-air", {{{"C3H8", 1}}, air, 1, 300, 1}, 1799.2, 18.120, 2818.79},
  };
  for (const CjCase& c : cases) {
    WaveProblem w(c.gas);
    const WaveOutcome d = w.det();
    ASSERT_EQ(d.result, WaveResult::Converged) << c.name;
    EXPECT_NEAR(d.D, c.D, 1e-3 * c.D) << c.name;
    EXPECT_NEAR(d.behind.T, c.T, 2.0) << c.name;
    if (c.pbar > 0) {
      EXPECT_NEAR(d.behind.p / kBar, c.pbar, 1e-3 * c.pbar) << c.name;
    }
    // Sonic in equilibrium: the products leave at the equilibrium sound speed.
    EXPECT_NEAR(d.behind.u, w.a_eq(), 1e-4 * w.a_eq()) << c.name;
    expect_balanced(d.ahead, d.behind, c.name);
    ASSERT_TRUE(d.has_znd) << c.name;
    expect_balanced(d.ahead, d.znd, std::string(c.name) + " ZND");
    expect_reflection_balanced(d, c.name);
    EXPECT_TRUE(d.warnings.empty()) << c.name << ": " << vk::words_of(d).warnings.front();
  }
}

TEST(EquilibriumDetonation, MolecularWeightAndIsentropicExponentOfRp1311Example6) {
  WaveProblem w(h2_o2(298.15f, 1));
  const WaveOutcome d = w.det();
  ASSERT_EQ(d.result, WaveResult::Converged);
  EXPECT_NEAR(1.0 / w.p->STATE.TMOLE, 14.500, 1e-3 * 14.5);
  EXPECT_NEAR(w.p->EQPROP.GAMEQ, 1.1288, 2e-4);
  // The Mach number over the gas ahead's frozen sound speed.
  EXPECT_NEAR(d.mach1, d.D / w.ahead.a, 1e-6 * d.mach1);
}

// Overdrive: F = 1 is the CJ state itself; above it the strong branch, which
// leaves the CJ point as the square root of F - 1 (the Rayleigh line turns
// about its tangent point): the excess pressure at F = 1.0001 is a tenth of
// that at F = 1.01.
TEST(EquilibriumDetonation, OverdrivenStatesLeaveTheCjPointOnTheStrongBranch) {
  WaveProblem base(h2_o2());
  const WaveOutcome cj = base.det();
  ASSERT_EQ(cj.result, WaveResult::Converged);
  WaveProblem one(h2_o2());
  const WaveOutcome f1 = one.det(1.0f);
  EXPECT_EQ(f1.behind.p, cj.behind.p);
  EXPECT_EQ(f1.behind.T, cj.behind.T);
  EXPECT_EQ(f1.D, cj.D);

  double excess[2] = {};
  const float F[] = {1.0001f, 1.01f, 1.001f, 1.3f};
  for (int k = 0; k < 4; ++k) {
    WaveProblem w(h2_o2());
    const WaveOutcome o = w.det(F[k]);
    ASSERT_EQ(o.result, WaveResult::Converged) << F[k];
    EXPECT_NEAR(o.D, F[k] * cj.D, 1e-5 * o.D);
    EXPECT_GT(o.behind.p, cj.behind.p) << F[k];
    EXPECT_LT(o.behind.u, w.a_eq()) << F[k] << ": subsonic behind a strong detonation";
    expect_balanced(o.ahead, o.behind, "F " + std::to_string(F[k]));
    expect_reflection_balanced(o, "F " + std::to_string(F[k]));
    if (k < 2) excess[k] = o.behind.p / cj.behind.p - 1.0;
    if (k == 2) {
      EXPECT_LT(o.behind.p / cj.behind.p - 1.0, 0.06);
    }
  }
  EXPECT_NEAR(excess[0] / excess[1], 0.1, 0.02);
}

TEST(EquilibriumDetonation, OverdriveBelowOneIsRefused) {
  WaveProblem w(h2_o2());
  const WaveOutcome o = w.det(0.9f);
  EXPECT_EQ(o.result, WaveResult::Refused);
  EXPECT_EQ(o.failure, WaveFailure::OverdriveBelowOne);
  const std::vector<std::string> refusal = vk::words_of(o).refusal;
  ASSERT_EQ(refusal.size(), 1u);
  EXPECT_EQ(refusal[0], " The overdrive 0.9 is below 1: a detonation runs at least at its CJ speed.");
}

// The reflected detonation is the SHOCK reflection applied to the CJ
// products moving at their laboratory speed.
TEST(EquilibriumDetonation, ReflectedDetonationIsTheReflectedShockOfTheProducts) {
  WaveProblem w(h2_o2());
  const WaveOutcome d = w.det();
  ASSERT_TRUE(d.has_reflected);
  EXPECT_NEAR(d.u_reflected, d.v2 * d.behind.rho / (d.reflected.rho - d.behind.rho), 1e-5 * d.u_reflected);
  EXPECT_GT(d.reflected.p, 2.0f * d.behind.p);
  EXPECT_GT(d.reflected.T, d.behind.T);
}

struct ShockCase {
  double u1, p2, T2, p5, T5, uR;  // bar, K, m/s
};

TEST(IncidentShock, Rp1311Example7EquilibriumShocksInHydrogenOxygenArgon) {
  // H2 0.05, O2 0.05, Ar 0.9 moles: phi 0.5 with O2 1 + Ar 18; 10 mmHg.
  const Gas gas{{{"H2", 1}}, {{"O2", 1}, {"AR", 18}}, 0.5f, 300.0f, 0.0133322f};
  const ShockCase cases[] = {{1100, 0.1093, 1528.5, 0.2590, 2108.4, 605.7},
                             {1200, 0.1642, 1816.4, 0.4832, 2576.8, 591.1},
                             {1300, 0.2104, 2040.8, 0.6880, 2829.4, 572.2},
                             {1400, 0.2591, 2249.1, 0.9248, 3039.5, 557.5}};
  for (const ShockCase& c : cases) {
    WaveProblem w(gas);
    const WaveOutcome s = w.shock(static_cast<float>(c.u1));
    const std::string at = std::to_string(c.u1) + " m/s";
    ASSERT_EQ(s.result, WaveResult::Converged) << at;
    EXPECT_NEAR(s.behind.p / kBar, c.p2, 1e-3 * c.p2) << at;
    EXPECT_NEAR(s.behind.T, c.T2, 2.0) << at;
    EXPECT_NEAR(s.reflected.p / kBar, c.p5, 1e-3 * c.p5) << at;
    EXPECT_NEAR(s.reflected.T, c.T5, 2.0) << at;
    EXPECT_NEAR(s.u_reflected, c.uR, 1e-3 * c.uR) << at;
    EXPECT_FLOAT_EQ(s.v2, s.D - s.behind.u);
    expect_balanced(s.ahead, s.behind, at);
    expect_reflection_balanced(s, at);
  }
}

TEST(IncidentShock, EquilibriumShocksInAirAndTheFitRangeWarning) {
  const Gas air{{}, {{"O2", 1}, {"N2", 3.7619f}}, 1, 300, 1};
  const ShockCase cases[] = {{2, 4.5112, 503.88, 15.019, 732.49, 338.3},
                             {4, 18.813, 1150.92, 116.15, 2029.75, 442.7},
                             {6, 43.203, 2096.18, 328.75, 3700.22, 534.1},
                             {8, 78.183, 3211.86, 686.61, 5463.37, 619.6}};
  for (const ShockCase& c : cases) {
    WaveProblem w(air);
    const WaveOutcome s = w.shock(static_cast<float>(c.u1 * w.ahead.a));
    const std::string at = "Mach " + std::to_string(c.u1);
    ASSERT_EQ(s.result, WaveResult::Converged) << at;
    EXPECT_NEAR(s.behind.p / kBar, c.p2, 1e-3 * c.p2) << at;
    EXPECT_NEAR(s.behind.T, c.T2, 2.0) << at;
    expect_balanced(s.ahead, s.behind, at);
    expect_reflection_balanced(s, at);
    if (c.T5 > 5000.0) {
      // Beyond the library's fits: the state is computed, and says so.
      ASSERT_EQ(s.warnings.size(), 1u) << at;
      EXPECT_EQ(s.warnings[0].kind, WaveWarning::Kind::OutsideFits);
      EXPECT_EQ(s.warnings[0].state, WaveState::ReflectedShock);
      EXPECT_GT(s.warnings[0].T, s.warnings[0].high);
      const std::vector<std::string> lines = vk::words_of(s).warnings;
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].rfind(" WARNING: THE REFLECTED-SHOCK STATE, ", 0), 0u) << lines[0];
      EXPECT_NE(lines[0].find(" K, IS OUTSIDE THE FITTED RANGE OF THE LIBRARY, "), std::string::npos) << lines[0];
      continue;
    }
    EXPECT_TRUE(s.warnings.empty()) << at << ": " << vk::words_of(s).warnings.front();
    EXPECT_NEAR(s.reflected.p / kBar, c.p5, 1e-3 * c.p5) << at;
    EXPECT_NEAR(s.reflected.T, c.T5, 2.0) << at;
    EXPECT_NEAR(s.u_reflected, c.uR, 1e-3 * c.uR) << at;
  }
}

// A monatomic gas with constant cp: the ideal-gas shock relations, exact.
TEST(IncidentShock, FrozenShocksInArgonAreTheIdealGasShocks) {
  const Gas argon{{}, {{"AR", 1}}, 1, 300, 1};
  for (const double M : {2.0, 3.0}) {
    WaveProblem w(argon);
    EXPECT_NEAR(w.ahead.gamma, 5.0 / 3.0, 1e-6);
    const WaveOutcome s = w.shock(static_cast<float>(M * w.ahead.a), WaveChemistry::Frozen);
    ASSERT_EQ(s.result, WaveResult::Converged);
    const double g = 5.0 / 3.0, m2 = M * M;
    const double p21 = (2 * g * m2 - (g - 1)) / (g + 1);
    const double r21 = (g + 1) * m2 / ((g - 1) * m2 + 2);
    const double p52 = ((3 * g - 1) * m2 - 2 * (g - 1)) / ((g - 1) * m2 + 2);
    const double t51 = (2 * (g - 1) * m2 + (3 - g)) * ((3 * g - 1) * m2 - 2 * (g - 1)) /
                       ((g + 1) * (g + 1) * m2);
    const double p2 = p21, T2 = 300.0 * p21 / r21;
    EXPECT_NEAR(s.behind.p / kBar, p2, 1e-5 * p2) << M;
    EXPECT_NEAR(s.behind.T, T2, 1e-5 * T2) << M;
    EXPECT_NEAR(s.reflected.p / kBar, p2 * p52, 1e-5 * p2 * p52) << M;
    EXPECT_NEAR(s.reflected.T, 300.0 * t51, 1e-5 * 300.0 * t51) << M;
    expect_balanced(s.ahead, s.behind, "argon");
    expect_reflection_balanced(s, "argon");
  }
  // The published figures to their digits.
  WaveProblem w(argon);
  const WaveOutcome s = w.shock(static_cast<float>(2 * w.ahead.a), WaveChemistry::Frozen);
  EXPECT_NEAR(s.behind.p / kBar, 4.7500, 5e-5);
  EXPECT_NEAR(s.behind.T, 623.44, 5e-3);
  EXPECT_NEAR(s.reflected.p / kBar, 14.929, 5e-4);
  EXPECT_NEAR(s.reflected.T, 1031.25, 5e-3);
}

TEST(IncidentShock, SpeedAtOrBelowTheFrozenSoundSpeedIsRefusedNamingIt) {
  WaveProblem w({{}, {{"AR", 1}}, 1, 300, 1});
  for (const float u : {w.ahead.a, 100.0f, -5.0f}) {
    const WaveOutcome s = w.shock(u);
    EXPECT_EQ(s.result, WaveResult::Refused) << u;
    EXPECT_EQ(s.failure, WaveFailure::SpeedAtOrBelowSound) << u;
    const std::vector<std::string> refusal = vk::words_of(s).refusal;
    ASSERT_EQ(refusal.size(), 1u);
    EXPECT_NE(refusal[0].find("frozen sound speed of the gas ahead, 322.6 m/s."), std::string::npos) << refusal[0];
  }
}

}  // namespace
}  // namespace vkt
