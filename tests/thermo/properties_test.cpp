// Kept species evaluations: what they store in the records is what an
// evaluation at the same temperature stores, bit for bit, whatever mixture
// the frozen sum is formed over, in every mode and over either slot count,
// and a temperature that cannot be evaluated is refused and not kept.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/program.h"
#include "support/records_bits.h"
#include "thermo/hcpgv.h"
#include "thermo/properties.h"

namespace {

// The library, with every evaluated slot holding a value no evaluation
// gives, so that a slot written that an evaluation leaves alone shows.
vk::Program library_with_marks() {
  vk::Program p;
  vkt::read_library(p);
  for (int i = 1; i <= vk::MAXSP; ++i) {
    p.THDATA.HRT(i) = -7.25f;
    p.THDATA.GRT(i) = -8.5f;
    p.THDATA.SR(i) = -9.75f;
  }
  p.PHYS.CPSUM = -1.0f;
  return p;
}

void mixture(vk::Program& p, int seed) {
  for (int i = 1; i <= vk::MAXSP; ++i)
    p.STATE.XMOL(i) = 1.0e-3f * static_cast<float>((i * seed) % 17 + 1) / 3.0f;
}

TEST(KeptProperties, StoreWhatTheEvaluationStores) {
  const vk::Program base = library_with_marks();
  const int all = base.STATE.NS;
  const int products = base.UCONV.NPROD;
  ASSERT_GT(all, products);
  // One cache for every case, so that its entries are found again (with
  // another mixture), told apart by mode and slot count, and replaced.
  vk::PropertyCache cache;
  const float temperatures[] = {200.0f, 298.0f, 298.15f, 999.99f, 1000.0f, 3000.0f, 6000.0f};
  for (int pass = 1; pass <= 2; ++pass) {
    for (const float t : temperatures) {
      for (int mode = vk::kEnthalpies; mode <= vk::kHelmholtzEnergies; ++mode) {
        for (const int ns : {all, products}) {
          vk::Program evaluated = base;
          evaluated.STATE.TK = t;
          evaluated.COUNTS.MODE = mode;
          evaluated.STATE.NS = ns;
          mixture(evaluated, pass * 7 + mode);
          vk::Program kept = evaluated;
          ASSERT_TRUE(vk::hcpgv(evaluated));
          const vk::SpeciesEvaluation* e = cache.at(kept);
          ASSERT_NE(e, nullptr);
          vk::store_evaluation(kept, *e);
          EXPECT_EQ(vkt::first_record_difference(evaluated, kept), "")
              << t << " K, mode " << mode << ", " << ns << " slots, pass " << pass;
        }
      }
    }
  }
}

TEST(KeptProperties, TemperatureThatCannotBeEvaluatedIsNotKept) {
  vk::Program p = library_with_marks();
  p.COUNTS.MODE = vk::kGibbs;
  vk::PropertyCache cache;
  const float inf = std::numeric_limits<float>::infinity();
  for (const float t : {0.0f, -300.0f, std::numeric_limits<float>::quiet_NaN(), inf, -inf}) {
    p.STATE.TK = t;
    EXPECT_EQ(cache.at(p), nullptr) << t;
  }
  // Still a cache: a temperature that can be evaluated afterwards is.
  p.STATE.TK = 1500.0f;
  const vk::SpeciesEvaluation* e = cache.at(p);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->TK, 1500.0f);
  EXPECT_EQ(cache.at(p), e);
}

}  // namespace
