#include "solver/step.h"

#include <limits>

#include "solver/simd.h"

namespace vk {

namespace {

// The loops of a step over the species, eight species to a vector. Each
// gives what the loop over the species one by one gives: the bounds are a
// largest and a smallest value, which no order of comparison changes (a
// value that is not a number never passes a comparison), and the rest is
// lane by lane. A lane whose species does not move (held at the floor, or
// past the last species, where ln n and ln T may lie) takes no part: its
// correction is no bound and no test, and the step leaves it as it is.
using simd::abs8;
using simd::f8;
using simd::i8;
using simd::load8;
using simd::mask8;
using simd::store8;

// The step's bounds: b, the largest growth of a major quantity (from the
// totals' growth b), and lambda2, the smallest step that takes a growing
// trace species to x = 1e-4 (from 1).
VK_KERNEL_INLINE void bounds_body(const System& s, float wmix, float& b, float& lambda2) {
  const float dn = s.dln[s.n1];
  const float ln_n = s.xln[s.n1];
  const f8 zero = {};
  const f8 none = zero + std::numeric_limits<float>::infinity();
  f8 big = zero;
  f8 least = none;
  for (int j = 1; j <= s.ns; j += 8) {
    const f8 d = load8(&s.dln[j]);
    const i8 growing = mask8(&s.moves[j]) & (d > 0.0f);
    const i8 major = load8(&s.x[j]) * wmix > kMajor;
    const f8 g = (growing & major) ? d : zero;
    big = g > big ? g : big;
    const f8 r = abs8((ln_n - load8(&s.xln[j]) - kLnTrace) / (d - dn));
    const f8 q = (growing & ~major & (d != dn)) ? r : none;
    least = q < least ? q : least;
  }
  for (int l = 0; l < 8; ++l) {
    if (big[l] > b) b = big[l];
    if (least[l] < lambda2) lambda2 = least[l];
  }
}

// The species that move at their new logarithms xln and amounts x, or at
// the floor (with no correction) where the logarithm falls below it.
VK_KERNEL_INLINE void step_body(System& s, const float* xln, const float* x) {
  const f8 floor_ln = f8{} + kFloorLn;
  const f8 floor_x = f8{} + kFloor;
  const f8 zero = {};
  for (int j = 1; j <= s.ns; j += 8) {
    const i8 moves = mask8(&s.moves[j]);
    const f8 l = load8(&xln[j]);
    const i8 kept = l >= kFloorLn;
    store8(&s.xln[j], moves ? (kept ? l : floor_ln) : load8(&s.xln[j]));
    store8(&s.x[j], moves ? (kept ? load8(&x[j]) : floor_x) : load8(&s.x[j]));
    store8(&s.dln[j], (moves & ~kept) ? zero : load8(&s.dln[j]));
  }
}

// Whether the correction of every species that moves is at most kTest in
// magnitude.
VK_KERNEL_INLINE bool test_body(const System& s) {
  i8 large = {};
  for (int j = 1; j <= s.ns; j += 8) large |= mask8(&s.moves[j]) & (abs8(load8(&s.dln[j])) > kTest);
  for (int l = 0; l < 8; ++l) {
    if (large[l] != 0) return false;
  }
  return true;
}

}  // namespace

void step_bounds(const System& s, float wmix, float& b, float& lambda2) {
  simd::run([&]() VK_KERNEL { bounds_body(s, wmix, b, lambda2); });
}

void take_step(System& s, const float* xln, const float* x) {
  simd::run([&]() VK_KERNEL { step_body(s, xln, x); });
}

bool small_corrections(const System& s) {
  return simd::run([&]() VK_KERNEL { return test_body(s); });
}

}  // namespace vk
