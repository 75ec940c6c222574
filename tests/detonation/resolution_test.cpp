// The detonation's passes at the float resolution of the temperature: a
// fixed point that lies between two floats makes the passes alternate about
// it by a few float steps. Such a state has converged; a wide oscillation or
// a steady creep that never returns to an earlier temperature has not.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cj_problem.h"
#include "detonation/deton.h"
#include "run/words.h"
#include "solve_probe.h"

namespace vkt {
namespace {

const std::string kPassWarning = " WARNING:  DETONATION NOT CONVERGED IN  100 PASSES";

float steps_above(float T, int n) {
  for (int i = 0; i < n; ++i) T = std::nextafter(T, std::numeric_limits<float>::infinity());
  return T;
}

// Mixtures whose passes end in a two-temperature alternation of 5 to 6 float
// steps (about 1.5E-3 K): before, each ran to the pass bound and warned.
TEST(DetonationResolution, AlternationAtTheFloatStepIsConverged) {
  struct Case {
    const char* label;
    std::vector<Part> fuel;
    float phi, patm;
    double T;  // the temperature the passes alternate about, K
  };
  const Case cases[] = {
      {"H2-air 0.8, 1 atm", {{"H2", 1.0f}}, 0.8f, 1.0f, 2749.897},
      {"H2 + 2 CO with air 1.0, 2 atm", {{"H2", 1.0f}, {"CO", 2.0f}}, 1.0f, 2.0f, 0},
      {"JET-A-air 1.0, 2 atm", {{"JET-A", 1.0f}}, 1.0f, 2.0f, 0},
      {"C2H2-air 0.7, 1 atm", {{"C2H2", 1.0f}}, 0.7f, 1.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CjReactants r = with_air("H2");
    r.fuel = c.fuel;
    r.phi = c.phi;
    r.patm = c.patm;
    r.T = 298.0f;
    CjProblem cj(r);
    probe().reset();
    const vk::DetonOutcome out = vk::deton(cj.p);
    EXPECT_EQ(out.result, vk::DetonResult::Converged);
    EXPECT_TRUE(vk::words_of(out).warnings.empty());
    const std::vector<SolveCall>& calls = probe().calls;
    const int passes = static_cast<int>(calls.size()) - 1;
    EXPECT_LT(passes, 30);
    ASSERT_GE(passes, 3);
    // The last pass returned a temperature of an earlier pass, a few float
    // steps from the one before it; the state is that pass's.
    const float last = calls.back().TK;
    bool repeated = false;
    for (std::size_t i = 1; i + 1 < calls.size(); ++i) repeated = repeated || calls[i].TK == last;
    EXPECT_TRUE(repeated);
    EXPECT_LE(std::fabs(last - calls[calls.size() - 2].TK), 1.0e-5 * last);
    EXPECT_EQ(cj.p.STATE.TK, last);
    if (c.T > 0) {
      EXPECT_NEAR(cj.p.STATE.TK, c.T, 0.01);
    }
  }
}

// Scripted pass temperatures (the first solve as computed, then the passes):
// only a return to an earlier temperature within a few float steps stops the
// loop early.
TEST(DetonationResolution, OnlyANarrowReturnEndsTheLoop) {
  const float A = 2749.89673f;
  struct Case {
    const char* label;
    float B;  // the passes alternate A, B, A, B ... (0: creep upwards)
    bool converged;
    int passes;  // expected number of passes
  };
  const Case cases[] = {
      {"alternation of 6 float steps", steps_above(A, 6), true, 3},
      {"alternation of 0.5 K", A + 0.5f, false, 100},
      {"creep by one float step a pass", 0.0f, false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CjProblem cj(with_air("H2"));
    probe().reset();
    probe().forced_TK.push_back(0.0f);  // the first trial state as solved
    for (int pass = 1; pass <= 100; ++pass) {
      probe().forced_TK.push_back(c.B > 0.0f ? (pass % 2 ? A : c.B) : steps_above(A, pass));
    }
    const vk::DetonOutcome out = vk::deton(cj.p);
    EXPECT_EQ(out.result, c.converged ? vk::DetonResult::Converged : vk::DetonResult::PassLimit);
    EXPECT_EQ(static_cast<int>(probe().calls.size()) - 1, c.passes);
    if (c.converged) {
      EXPECT_TRUE(vk::words_of(out).warnings.empty());
    } else {
      EXPECT_EQ(vk::words_of(out).warnings, std::vector<std::string>{kPassWarning});
    }
    probe().reset();
  }
}

}  // namespace
}  // namespace vkt
