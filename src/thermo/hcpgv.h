// Species thermodynamic functions and the frozen heat-capacity sum at TK.
#pragma once

#include <cmath>

#include "records/program.h"

namespace vk {

// Evaluates HRT, SR, GRT of slots 1..NS at TK in mode MODE, and CPSUM.
// Returns false, storing nothing, when TK is not a positive finite temperature.
bool hcpgv(Program& p);

// hcpgv forms several species' functions at once (the same operations on
// each); on, one species at a time, so that a test can compare the two.
void use_scalar_evaluation(bool on);
bool scalar_evaluation();

// The powers of T that the fits take, and its inverse and logarithm.
struct FitTemperature {
  float T, T2, T3, T4, tinv, tlog;
  int range;  // 1: the upper fit (1000 K and above), 2: the lower one
};

inline FitTemperature fit_temperature(float T, float tinv, float tlog) {
  const float T2 = T * T;
  const float T3 = T * T2;
  return {T, T2, T3, T * T3, tinv, tlog, T < 1000.0f ? 2 : 1};
}

// The start of every evaluation at TK: TINV and TLOG stored, the powers the
// fits take in `t`. False, storing nothing, when TK is not a positive finite
// temperature.
// A temperature the fits can be evaluated at: positive and finite.
inline bool evaluable_temperature(float T) { return T > 0.0f && std::isfinite(T); }

inline bool fit_temperature_of_tk(Program& p, FitTemperature& t) {
  const float T = p.STATE.TK;
  if (!evaluable_temperature(T)) return false;
  const float tinv = 1.0f / T;
  const float tlog = std::log(T);
  p.PHYS.TINV = tinv;
  p.PHYS.TLOG = tlog;
  t = fit_temperature(T, tinv, tlog);
  return true;
}

// A species' functions from its seven fit coefficients a1..a7 of the range
// at t, in mode `mode`: h (H/RT, mode 4 U/RT), and, outside mode 1, sr (S/R)
// and g (G/RT, mode 4 A/RT). Returns cp/R. F is float, or a vector of floats
// holding several species (every operation is the same in each lane). The
// one formula of every evaluation, so that a species' values never depend on
// where they are taken. Always inlined: the solver's kernels call it from
// functions built for a wider instruction set, whose vectors a call into a
// baseline function would pass by another convention (a build that does not
// inline on its own, such as one instrumented for coverage, crashed there).
template <class F>
[[gnu::always_inline]] inline F fit_functions(F a1, F a2, F a3, F a4, F a5, F a6, F a7, const FitTemperature& t, int mode, F& h,
                       F& sr, F& g) {
  const F c1 = a1;
  const F c2 = a2 * t.T;
  const F c3 = a3 * t.T2;
  const F c4 = a4 * t.T3;
  const F c5 = a5 * t.T4;
  const F hrt = a6 * t.tinv + c5 * 0.2f + c4 * 0.25f + c3 * 0.33333334f + c2 * 0.5f + c1;
  // Internal energy for the assigned-density problems: U/RT = H/RT - 1.
  h = mode == kHelmholtzEnergies ? hrt - 1.0f : hrt;
  if (mode != kEnthalpies) {
    sr = a7 + t.tlog * c1 + c5 * 0.25f + c4 * 0.33333334f + c3 * 0.5f + c2;
    g = h - sr;
  }
  return c1 + c2 + c3 + c4 + c5;
}

// One species' functions from its coefficients a[0..6] (a1..a7).
inline float species_functions(const float* a, const FitTemperature& t, int mode, float& h, float& sr,
                               float& g) {
  return fit_functions(a[0], a[1], a[2], a[3], a[4], a[5], a[6], t, mode, h, sr, g);
}

}  // namespace vk
