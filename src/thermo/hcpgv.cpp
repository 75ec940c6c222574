// Species thermodynamic functions from the NASA seven-coefficient fits:
//   cp/R = a1 + a2 T + a3 T^2 + a4 T^3 + a5 T^4
//   H/RT = a1 + a2 T/2 + a3 T^2/3 + a4 T^3/4 + a5 T^4/5 + a6/T
//   S/R  = a1 ln T + a2 T + a3 T^2/2 + a4 T^3/3 + a5 T^4/4 + a7
// at the standard pressure of 1 atm, and the frozen heat capacity of the
// current mixture. Every term is held in single precision and the sums are
// formed in a fixed order, so that a result does not depend on the compiler.
#include "thermo/hcpgv.h"

#include <atomic>
#include <cstring>

namespace vk {

namespace {

std::atomic<bool> scalar_only{false};

// Four species at a time: the same operations on each lane as on one float.
typedef float Lanes __attribute__((vector_size(16)));

// Species i .. i+3 (0-based) in mode `mode`: their functions into hrt, srt,
// grt at i, their cp/R into cp[0..3]. `a` is species i's a1, and each next
// species' fit follows kStride floats on.
template <int kStride>
inline void four_species(const float* a, const FitTemperature& t, int mode, float* hrt, float* srt, float* grt,
                         float* cp) {
  Lanes c[7];
  for (int k = 0; k < 7; ++k) c[k] = Lanes{a[k], a[k + kStride], a[k + 2 * kStride], a[k + 3 * kStride]};
  Lanes h{}, sr{}, g{};
  const Lanes cpr = fit_functions(c[0], c[1], c[2], c[3], c[4], c[5], c[6], t, mode, h, sr, g);
  std::memcpy(hrt, &h, sizeof h);
  if (mode != kEnthalpies) {
    if (mode >= kGibbsEntropies) std::memcpy(srt, &sr, sizeof sr);
    std::memcpy(grt, &g, sizeof g);
  }
  std::memcpy(cp, &cpr, sizeof cpr);
}

}  // namespace

void use_scalar_evaluation(bool on) { scalar_only = on; }
bool scalar_evaluation() { return scalar_only.load(std::memory_order_relaxed); }

bool hcpgv(Program& p) {
  // The fits meet at 1000 K; the upper one covers 1000 K itself.
  FitTemperature t;
  if (!fit_temperature_of_tk(p, t)) return false;
  const int mode = p.COUNTS.MODE;
  const int NS = p.STATE.NS;

  float cpsum = 0.0f;
  float moles = 0.0f;  // total moles, for the cv sum of mode 4
  if (NS >= 1) {
    // Slots 1..NS checked once, then taken in turn.
    check_index(NS, MAXSP);
    const float* a = &p.THDATA.COEF(1, t.range, 1);  // a[0..6] = a1..a7 (first index runs fastest)
    const float* const xmol = &p.STATE.XMOL(1);
    float* const hrt = &p.THDATA.HRT(1);
    float* const srt = &p.THDATA.SR(1);
    float* const grt = &p.THDATA.GRT(1);
    constexpr int kStride = 7 * 2;  // COEF(1, r, i + 1) - COEF(1, r, i)
    int i = 0;
    if (!scalar_evaluation()) {
      // Four species' functions at once, then their terms of the frozen
      // sum in slot order, as the loop below adds them.
      for (; i + 4 <= NS; i += 4, a += 4 * kStride) {
        float cp[4];
        four_species<kStride>(a, t, mode, hrt + i, srt + i, grt + i, cp);
        for (int k = 0; k < 4; ++k) {
          const float x = xmol[i + k];
          cpsum = cpsum + cp[k] * x;
          if (mode == kHelmholtzEnergies) moles = moles + x;
        }
      }
    }
    for (; i < NS; ++i, a += kStride) {
      const float x = xmol[i];
      float h = 0.0f, sr = 0.0f, g = 0.0f;
      cpsum = cpsum + species_functions(a, t, mode, h, sr, g) * x;
      hrt[i] = h;
      if (mode == kEnthalpies) continue;
      if (mode >= kGibbsEntropies) srt[i] = sr;
      grt[i] = g;
      if (mode == kHelmholtzEnergies) moles = moles + x;
    }
  }
  if (mode == kHelmholtzEnergies) cpsum = cpsum - moles;
  p.PHYS.CPSUM = cpsum;
  return true;
}

}  // namespace vk
