// A tiny product library set straight into the records, for the solver's
// own tests: elements by number, species by their atoms, each with a
// constant cp/R and enthalpy and entropy constants, so that a system can be
// formed and stepped without the library reader.
#pragma once

#include <memory>
#include <vector>

#include "records/program.h"

namespace tiny {

struct Species {
  std::vector<float> atoms;  // atoms of elements 1, 2, ...
  float cp_r = 3.5f;         // cp/R
  float h_r = 0.0f;          // a6: H/R at 0 K of the constant-cp fit, K
  float s_r = 0.0f;          // a7
};

// A program holding the species as products, element totals b0 (kmol/kg),
// an estimate of `moles` of each species at tk and 1 atm, and the
// counts a solve reads. Made on the heap: the records are large.
inline std::unique_ptr<vk::Program> program(const std::vector<Species>& species, const std::vector<float>& b0,
                                            float moles = 0.01f, float tk = 2500.0f) {
  auto p = std::make_unique<vk::Program>();
  const int nel = static_cast<int>(b0.size());
  const int ns = static_cast<int>(species.size());
  p->COUNTS.NEL = nel;
  p->COUNTS.NEL1 = nel + 1;
  p->COUNTS.NEL2 = nel + 2;
  p->COUNTS.NEL3 = nel + 3;
  p->STATE.NS = ns;
  p->COUNTS.NS1 = ns + 1;
  p->COUNTS.NS2 = ns + 2;
  p->COUNTS.MODE = vk::kGibbsEntropies;
  for (int k = 1; k <= nel; ++k) p->ELCOMP.B0(k) = b0[static_cast<std::size_t>(k - 1)];
  for (int j = 1; j <= ns; ++j) {
    const Species& s = species[static_cast<std::size_t>(j - 1)];
    for (int k = 1; k <= nel && k <= static_cast<int>(s.atoms.size()); ++k) {
      p->ELCOMP.AEL(k, j) = s.atoms[static_cast<std::size_t>(k - 1)];
    }
    for (int r = 1; r <= 2; ++r) {
      p->THDATA.COEF(1, r, j) = s.cp_r;
      p->THDATA.COEF(6, r, j) = s.h_r;
      p->THDATA.COEF(7, r, j) = s.s_r;
    }
    p->STATE.XMOL(j) = moles;
  }
  p->PHYS.RGAS = 8314.4f;
  p->PHYS.RINV = 1.0f / p->PHYS.RGAS;
  p->PHYS.TFIX = 1;
  p->STATE.TK = tk;
  p->STATE.PA = 101325.0f;
  p->PHYS.PLOG = 0.0f;
  p->STATE.TMOLE = moles * static_cast<float>(ns);
  return p;
}

}  // namespace tiny
