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
  for (int i = 1; i <= NS; ++i) {
    const float* a = &p.THDATA.COEF(1, t.range, i);  // a[0..6] = a1..a7 (first index runs fastest)
    const float x = p.STATE.XMOL(i);
    float h = 0.0f, sr = 0.0f, g = 0.0f;
    cpsum = cpsum + species_functions(a, t, mode, h, sr, g) * x;
    p.THDATA.HRT(i) = h;
    if (mode == kEnthalpies) continue;
    if (mode >= kGibbsEntropies) p.THDATA.SR(i) = sr;
    p.THDATA.GRT(i) = g;
    if (mode == kHelmholtzEnergies) moles = moles + x;
  }
  if (mode == kHelmholtzEnergies) cpsum = cpsum - moles;
  p.PHYS.CPSUM = cpsum;
  return true;
}

}  // namespace vk
