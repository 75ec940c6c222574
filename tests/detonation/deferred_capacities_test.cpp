// The detonation's passes leave the equilibrium heat capacities of their
// trial states to the end; the detonation must end with the records and the
// outcome of forming them at every pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "assigned/spceqv.h"
#include "cj_problem.h"
#include "detonation/deton.h"
#include "run/words.h"
#include "solve_probe.h"

namespace {

using vkt::CjProblem;
using vkt::CjReactants;
using vkt::probe;
using vkt::with_air;

// Compares object bytes, not values: a difference in the last bit fails, +0 and -0 differ, and
// identical NaNs match. Padding bytes, where a type has them, count too.
template <class T>
bool same_bits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST(Detonation, CapacitiesLeftToTheEndLeaveTheRecordsOfEveryPass) {
  struct Case {
    const char* fuel;
    float phi;
    float patm;
  };
  // The cases run from lean to rich (phi 0.5 to 2.2) and from 0.2 to 10 atm.
  const Case cases[] = {{"H2", 1.0f, 1.0f},  {"CH4", 1.0f, 1.0f},  {"H2", 0.5f, 10.0f},
                        {"CH4", 1.6f, 0.2f}, {"C3H8", 1.0f, 1.0f}, {"C2H2", 2.2f, 5.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fuel) + " phi " + std::to_string(c.phi) + " p " + std::to_string(c.patm));
    CjReactants r = with_air(c.fuel);
    r.phi = c.phi;
    r.patm = c.patm;
    // deton changes the records in place, so each run needs its own problem; both are built from
    // the same r, which leaves the capacities mode as the only difference.
    CjProblem every(r);
    CjProblem end(r);
    // The recorder is shared by the tests and can hold a replaced solve, so it is cleared before
    // each run and once more afterwards.
    probe().reset();
    const vk::DetonOutcome a = vk::deton(every.p, vk::Capacities::Formed);
    probe().reset();
    const vk::DetonOutcome b = vk::deton(end.p, vk::Capacities::Deferred);
    probe().reset();
    // With fewer passes there would be hardly any trial states whose capacities could be left to
    // the end, and the comparison would show little.
    ASSERT_GT(a.passes, 2);
    EXPECT_EQ(a.result, b.result);
    EXPECT_EQ(a.passes, b.passes);
    EXPECT_EQ(vk::words_of(a).warnings, vk::words_of(b).warnings);
    EXPECT_EQ(vk::words_of(a).refusal, vk::words_of(b).refusal);
    const vk::Program& x = every.p;
    const vk::Program& y = end.p;
    EXPECT_TRUE(same_bits(x.EQPROP, y.EQPROP)) << x.EQPROP.CPEQ << " " << y.EQPROP.CPEQ;
    EXPECT_TRUE(same_bits(x.THDATA.HRT, y.THDATA.HRT));
    EXPECT_TRUE(same_bits(x.THDATA.GRT, y.THDATA.GRT));
    EXPECT_TRUE(same_bits(x.THDATA.SR, y.THDATA.SR));
    EXPECT_TRUE(same_bits(x.STATE.XMOL, y.STATE.XMOL));
    EXPECT_TRUE(same_bits(x.SOLVE.XLN, y.SOLVE.XLN));
    EXPECT_TRUE(same_bits(x.SOLVE.DLN, y.SOLVE.DLN));
    EXPECT_TRUE(same_bits(x.ELCOMP.PIEL, y.ELCOMP.PIEL));
    // The explicit std::pair on the first entry fixes the element type, which the bare braces
    // after it could not supply. A failure prints both values but not the field's name.
    for (const auto& [u, v] : {std::pair{x.PHYS.CPSUM, y.PHYS.CPSUM},
                               {x.PHYS.TINV, y.PHYS.TINV},
                               {x.PHYS.TLOG, y.PHYS.TLOG},
                               {x.PHYS.VDET, y.PHYS.VDET},
                               {x.STATE.TK, y.STATE.TK},
                               {x.STATE.PA, y.STATE.PA},
                               {x.STATE.TMOLE, y.STATE.TMOLE},
                               {x.STATE.RMACH, y.STATE.RMACH},
                               {x.SOLVE.HSUM, y.SOLVE.HSUM}}) {
      EXPECT_TRUE(same_bits(u, v)) << u << " " << v;
    }
  }
}

}  // namespace
