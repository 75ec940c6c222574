// A small hand-made library for the reactant set-up tests: six elements and
// seven species with constant heat capacities, so that every stream enthalpy
// can be worked out by hand: H(T) = HF + cp (T - 298.15).
#pragma once

#include <sstream>
#include <string>

#include "library/voskl0.h"
#include "records/program.h"

namespace mini {

inline constexpr double R = 8314.4;

struct Species {
  const char* name;
  double c, h, o, n, ar;  // atoms per molecule
  double cp_r;            // cp/R
  double hf;              // J/kmol at 298.15 K
};

// Slots 1..7; the first six are products, CH4 a fuel only.
inline constexpr Species kSpecies[] = {
    {"H2", 0, 2, 0, 0, 0, 3.5, 0.0},         {"CO", 1, 0, 1, 0, 0, 3.5, -110.53e6},
    {"O2", 0, 0, 2, 0, 0, 3.5, 0.0},         {"N2", 0, 0, 0, 2, 0, 3.5, 0.0},
    {"H2O", 0, 2, 1, 0, 0, 4.0, -241.826e6}, {"AR", 0, 0, 0, 0, 1, 2.5, 0.0},
    {"CH4", 1, 4, 0, 0, 0, 4.3, -74.6e6},
};
inline constexpr int kNs = 7;
enum Slot { H2 = 1, CO, O2, N2, H2O, AR, CH4 };

// Atomic weights and valences of C, H, O, N, AR, S.
inline constexpr double kWeight[] = {12.011, 1.008, 15.999, 14.007, 39.948, 32.06};
inline constexpr double kValence[] = {4, 1, -2, 0, 0, 4};

inline double wmol(const Species& s) {
  return s.c * kWeight[0] + s.h * kWeight[1] + s.o * kWeight[2] + s.n * kWeight[3] + s.ar * kWeight[4];
}
// Enthalpy (internal energy when `internal`) of one kmol at T, J/kmol.
inline double enthalpy(int slot, double t, bool internal = false) {
  const Species& s = kSpecies[slot - 1];
  return s.hf + s.cp_r * R * (t - 298.15) - (internal ? R * t : 0.0);
}

// The library tables, as the reader would leave them.
inline void load(vk::Program& p) {
  const char* el[] = {"C", "H", "O", "N", "AR", "S"};
  p.COUNTS.NEL = 6;
  for (int j = 1; j <= 6; ++j) {
    p.SPNAME.ELNAM(j) = vk::Text<4>(el[j - 1]);
    p.ELCOMP.ELDAT(1, j) = static_cast<float>(kWeight[j - 1]);
    p.ELCOMP.ELDAT(2, j) = static_cast<float>(kValence[j - 1]);
  }
  p.PHYS.RGAS = 8314.4f;
  p.PHYS.RINV = 1.0f / p.PHYS.RGAS;
  for (int i = 1; i <= kNs; ++i) {
    const Species& s = kSpecies[i - 1];
    p.SPNAME.SNAM(i) = vk::Text<12>(s.name);
    const double atoms[] = {s.c, s.h, s.o, s.n, s.ar};
    float w = 0;
    for (int j = 1; j <= 5; ++j) {
      p.ELCOMP.AEL(j, i) = static_cast<float>(atoms[j - 1]);
      w += p.ELCOMP.AEL(j, i) * p.ELCOMP.ELDAT(1, j);
    }
    p.THDATA.WMOL(i) = w;
    for (int r = 1; r <= 2; ++r) {
      p.THDATA.COEF(1, r, i) = static_cast<float>(s.cp_r);
      p.THDATA.COEF(6, r, i) = static_cast<float>(s.hf / R - s.cp_r * 298.15);
    }
    p.STATE.XMOL(i) = 1.0e-20f;
  }
  p.STATE.NS = kNs;
  p.UCONV.NPROD = 6;
  p.INPUT.NSALL = kNs;
  p.COUNTS.IEC = 1;
  p.COUNTS.IEH = 2;
  p.ELINDX.IEN = 4;
  p.ELINDX.IES = 6;
  p.COUNTS.ICO = CO;
  p.COUNTS.IH2 = H2;
  p.COUNTS.IN2 = N2;
  p.COUNTS.IO2 = O2;
}

// A program on a silent console, holding the small library and the program's
// own default problem (fuel H2 1 + CO 2 at 298 K, air O2 1 + N2 3.76 at 750 K,
// equivalence ratio 0.85, 5 atm, HP).
struct Bench {
  vk::Program p;
  Bench() {
    load(p);
    vk::default_problem(p);
  }
};

}  // namespace mini
