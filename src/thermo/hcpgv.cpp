// Species thermodynamic functions from the NASA seven-coefficient fits:
//   cp/R = a1 + a2 T + a3 T^2 + a4 T^3 + a5 T^4
//   H/RT = a1 + a2 T/2 + a3 T^2/3 + a4 T^3/4 + a5 T^4/5 + a6/T
//   S/R  = a1 ln T + a2 T + a3 T^2/2 + a4 T^3/3 + a5 T^4/4 + a7
// at the standard pressure of 1 atm, and the frozen heat capacity of the
// current mixture. Every term is held in single precision and the sums are
// formed in a fixed order, so that a result does not depend on the compiler.
#include "thermo/hcpgv.h"

namespace vk {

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
    for (int i = 0; i < NS; ++i, a += kStride) {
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
