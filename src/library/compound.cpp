// The set-up of a user compound: its slot, molecular weight and H/RT.
#include "library/compound.h"

namespace vk {

namespace {

// Standard heats of formation at 298 K, J/kmol, of the complete-combustion
// products the lower heating value is referred to.
constexpr float kHfH2O = -241827008.0f;  // water vapour
constexpr float kHfCO2 = -393521984.0f;
constexpr float kHfNO2 = 33723000.0f;
constexpr float kHfSO2 = -300363008.0f;

// Atoms of element j in slot i; an element the library lacks (index 0) counts 0.
float atoms(const Program& p, int j, int i) { return j >= 1 ? p.ELCOMP.AEL(j, i) : 0.0f; }

}  // namespace

int take_compound_slot(Program& p, const Text<12>& name) {
  if (p.INPUT.NSALL >= MAXSP) return 0;
  const int i = ++p.INPUT.NSALL;
  p.SPNAME.SNAM(i) = name;
  return i;
}

float formula_weight(const Program& p, int i) {
  float wmol = 0.0f;
  for (int j = 1; j <= p.COUNTS.NEL; ++j) wmol = wmol + p.ELCOMP.AEL(j, i) * p.ELCOMP.ELDAT(1, j);
  return wmol;
}

float compound_hrt(const Program& p, int i, HeatKind kind, int units, float q) {
  const float j_per_kmol = heat_to_j_per_kmol(q, units, p.THDATA.WMOL(i));
  const float hf = kind == HeatKind::LowerHeatingValue ? hf_from_lhv(p, i, j_per_kmol) : j_per_kmol;
  return hf / (p.PHYS.RGAS * kTref);
}

float heat_to_j_per_kmol(float q, int units, float wmol) {
  switch (units) {
    case 2:
      return wmol * q * 1000.0f;
    case 3:
      return wmol * q / 0.00043005816f;
    case 4:
      return wmol * q * 4186.7f;
    case 5:
      return 4186.7f * q;
    default:
      return 1000.0f * q;
  }
}

float hf_from_lhv(const Program& p, int i, float q) {
  float hf = (atoms(p, p.COUNTS.IEH, i) / 2.0f) * kHfH2O;
  hf = hf + atoms(p, p.COUNTS.IEC, i) * kHfCO2;
  hf = hf + atoms(p, p.ELINDX.IEN, i) * kHfNO2;
  hf = hf + atoms(p, p.ELINDX.IES, i) * kHfSO2;
  hf = hf + q;
  return hf;
}

}  // namespace vk
