// The report's entropy leaves out the mixing terms n (s - ln x) too small to
// change the sum they are added to. Where the test says a term vanishes, the
// sum with it is the same float, also at the edges that make it hardest:
// sums at a power of two (where the floats below are twice as close), terms
// of either sign, the largest term the test lets go, extreme mole fractions
// and entropies. Beyond its range (non-finite values, sums near zero) it
// lets nothing go.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "run/report.h"

namespace {

float from_bits(std::uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}
std::uint32_t to_bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// The largest positive n the test lets go at (SS, s, x), 0 if none.
float largest_vanishing(float SS, float s, float x) {
  std::uint32_t lo = 0, hi = to_bits(std::numeric_limits<float>::max());
  if (!vk::entropy_term_vanishes(SS, from_bits(1), s, x)) return 0.0f;
  lo = 1;
  while (hi - lo > 1) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    (vk::entropy_term_vanishes(SS, from_bits(mid), s, x) ? lo : hi) = mid;
  }
  return from_bits(lo);
}

TEST(EntropyTerms, ATermLeftOutLeavesTheSumAsItIs) {
  const float min = std::numeric_limits<float>::denorm_min();
  const float xs[] = {min, 1.0e-38f, 1.0e-20f, 1.0e-3f, 0.5f, 1.0f, 1.0e30f, std::numeric_limits<float>::max()};
  const float ss[] = {-1.0e6f, -30.0f, -1.0f, 0.0f, 1.0f, 25.0f, 300.0f, 1.0e6f};
  std::vector<float> sums;
  for (int e = -60; e <= 100; e += 7) {
    const float p2 = std::ldexp(1.0f, e);
    for (const float v : {p2, std::nextafter(p2, 0.0f), std::nextafter(p2, 2.0f * p2), 1.37f * p2})
      for (const float sign : {1.0f, -1.0f}) sums.push_back(sign * v);
  }
  std::mt19937 random(27);
  std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
  for (int k = 0; k < 200; ++k) sums.push_back(std::ldexp(mantissa(random), static_cast<int>(random() % 80) - 30));
  int let_go = 0;
  for (const float SS : sums) {
    for (const float s : ss) {
      for (const float x : xs) {
        const float n = largest_vanishing(SS, s, x);
        if (n == 0.0f) continue;
        ++let_go;
        // The largest such term and some below it.
        for (float m = n; m > 0.0f && m > n * 1.0e-3f; m = m * 0.7f) {
          const float sum = SS + m * (s - std::log(x));
          ASSERT_EQ(to_bits(sum), to_bits(SS)) << "SS " << SS << " n " << m << " s " << s << " x " << x;
        }
      }
    }
  }
  // The test lets most of these go (none only where the sum is too small).
  EXPECT_GT(let_go, 5000);
}

TEST(EntropyTerms, NothingIsLeftOutBeyondTheRange) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float SS, n, s, x;
  };
  const Case cases[] = {
      {"a sum of zero", 0.0f, 1.0e-30f, 20.0f, 1.0e-20f},
      {"a sum below 1e-20", 1.0e-21f, 1.0e-45f, 20.0f, 1.0e-20f},
      {"a NaN sum", nan, 1.0e-30f, 20.0f, 1.0e-20f},
      {"an entropy of NaN", 30.0f, 1.0e-30f, nan, 1.0e-20f},
      {"an infinite entropy", 30.0f, 1.0e-30f, inf, 1.0e-20f},
      {"an entropy beyond 1e6", 30.0f, 1.0e-30f, 2.0e6f, 1.0e-20f},
      {"an infinite mole fraction", 30.0f, 1.0e-30f, 20.0f, inf},
      {"a NaN mole fraction", 30.0f, 1.0e-30f, 20.0f, nan},
      {"a term that counts", 30.0f, 1.0e-6f, 20.0f, 1.0e-3f},
  };
  for (const Case& c : cases) EXPECT_FALSE(vk::entropy_term_vanishes(c.SS, c.n, c.s, c.x)) << c.what;
  // A species at the floor of a flame's solution goes.
  EXPECT_TRUE(vk::entropy_term_vanishes(30.0f, 1.0e-21f, 25.0f, 3.0e-20f));
}

}  // namespace
