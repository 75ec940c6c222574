// Kept species evaluations, and the records filled from them as an
// evaluation would fill them.
#include "thermo/properties.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "thermo/hcpgv.h"

namespace vk {

namespace {
std::atomic<bool> uncached{false};
}  // namespace

void use_uncached_properties(bool on) { uncached = on; }
bool uncached_properties() { return uncached; }

bool evaluate_species(const Program& p, SpeciesEvaluation& e) {
  const float T = p.STATE.TK;
  // This test comes before the first write to e, so a false return leaves e as it was.
  if (!evaluable_temperature(T)) return false;
  // The same operations as hcpgv's, so that every value is the same bits.
  const float tinv = 1.0f / T;
  const float tlog = std::log(T);
  const FitTemperature t = fit_temperature(T, tinv, tlog);
  const int mode = p.COUNTS.MODE;
  const int NS = p.STATE.NS;
  e.TK = T;
  e.MODE = mode;
  e.NS = NS;
  e.TINV = tinv;
  e.TLOG = tlog;
  bool finite = true;
  for (int i = 1; i <= NS; ++i) {
    const float* a = &p.THDATA.COEF(1, t.range, i);
    float h = 0.0f, sr = 0.0f, g = 0.0f;
    e.CPR(i) = species_functions(a, t, mode, h, sr, g);
    e.HRT(i) = h;
    // In mode kEnthalpies these are the zeros set above, and store_evaluation does not copy them.
    e.SR(i) = sr;
    e.GRT(i) = g;
    finite = finite && std::isfinite(e.CPR(i));
  }
  e.finite_cp = finite;
  return true;
}

float frozen_cp_sum(const float* cp, const float* x, int n, int mode) {
  float cpsum = 0.0f;
  // The moles are taken off once at the end, as in hcpgv, because cp - 1 in each term would round
  // differently. With cp 3.5 and 4 and x 2 and 1, the sum is 11 - 3 = 8.
  if (mode == kHelmholtzEnergies) {
    float moles = 0.0f;
    for (int i = 0; i < n; ++i) {
      cpsum = cpsum + cp[i] * x[i];
      moles = moles + x[i];
    }
    return cpsum - moles;
  }
  for (int i = 0; i < n; ++i) cpsum = cpsum + cp[i] * x[i];
  return cpsum;
}

float frozen_sum(const SpeciesEvaluation& e, const Arr1<float, MAXSP>& XMOL) {
  const int NS = e.NS;
  if (NS < 1) return 0.0f;
  check_index(NS, MAXSP);
  return frozen_cp_sum(&e.CPR(1), &XMOL(1), NS, e.MODE);
}

float frozen_sum(const SpeciesEvaluation& e, const Arr1<float, MAXSP>& XMOL, const int* slots, int n) {
  // An infinite or NaN cp times zero moles is NaN, which skipping empty slots would lose, so the
  // full sum is formed.
  if (!e.finite_cp) return frozen_sum(e, XMOL);
  float cpsum = 0.0f;
  float moles = 0.0f;
  // The slots ascend, so the first one past NS ends the sum: with NS 5 and slots 2, 4, 7 it stops
  // at 7.
  for (int q = 0; q < n && slots[q] <= e.NS; ++q) {
    const int i = slots[q];
    cpsum = cpsum + e.CPR(i) * XMOL(i);
    moles = moles + XMOL(i);
  }
  return e.MODE == kHelmholtzEnergies ? cpsum - moles : cpsum;
}

void store_evaluation(Program& p, const SpeciesEvaluation& e) { store_evaluation(p, e, frozen_sum(e, p.STATE.XMOL)); }

void store_evaluation(Program& p, const SpeciesEvaluation& e, float cpsum) {
  const int mode = e.MODE;
  const int NS = e.NS;
  if (NS >= 1) {
    check_index(NS, MAXSP);
    std::copy_n(&e.HRT(1), NS, &p.THDATA.HRT(1));
    // Arrays the mode does not refresh keep their earlier contents in the records.
    if (mode != kEnthalpies) {
      std::copy_n(&e.GRT(1), NS, &p.THDATA.GRT(1));
      if (mode >= kGibbsEntropies) std::copy_n(&e.SR(1), NS, &p.THDATA.SR(1));
    }
  }
  p.PHYS.TINV = e.TINV;
  p.PHYS.TLOG = e.TLOG;
  p.PHYS.CPSUM = cpsum;
}

const SpeciesEvaluation* PropertyCache::at(const Program& p) {
  const float T = p.STATE.TK;
  // Counting up before use makes the first stamp 1, leaving 0 to mean an empty entry.
  ++clock_;
  std::size_t oldest = 0;
  for (std::size_t k = 0; k < kept_.size(); ++k) {
    Kept& e = kept_[k];
    // The match on temperature is exact, and XMOL is no part of it because the kept values do not
    // depend on the mixture.
    if (e.used != 0 && e.values.TK == T && e.values.MODE == p.COUNTS.MODE && e.values.NS == p.STATE.NS) {
      e.used = clock_;
      return &e.values;
    }
    // Empty entries have stamp 0, so they are filled before a kept one is replaced.
    if (e.used < kept_[oldest].used) oldest = k;
  }
  // A new temperature takes the place of the one used longest ago (a sweep
  // over one stream's temperature keeps the others').
  Kept& e = kept_[oldest];
  // If the evaluation fails, the entry stays marked empty and cannot be matched.
  e.used = 0;
  if (!evaluate_species(p, e.values)) return nullptr;
  e.used = clock_;
  // The pointer is into the cache's own storage, so a later miss may overwrite what it points to.
  return &e.values;
}

}  // namespace vk
