#include "solver/system.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "solver/lusolve.h"
#include "solver/simd.h"
#include "thermo/hcpgv.h"
#include "thermo/properties.h"

namespace vk {

namespace {

// A species that holds an element of which the reactants have none cannot
// form: its element multiplier is undetermined and it would only drift down
// to the floor over many iterations. It is held at the floor instead.
bool cannot_form(const Program& p, int j) {
  const float* a = &p.ELCOMP.AEL(1, j);  // a[k - 1] = AEL(k, j)
  const float* b0 = &p.ELCOMP.B0(1);
  for (int k = 1; k <= p.COUNTS.NEL; ++k) {
    if (a[k - 1] != 0.0f && b0[k - 1] == 0.0f) return true;
  }
  return false;
}

void add_species(const Program& p, System& s, int j) {
  const int i = ++s.ns;
  const float* aj = &p.ELCOMP.AEL(1, j);  // aj[k - 1] = AEL(k, j)
  s.slot[i] = j;
  s.held[i] = false;
  s.moves[i] = -1;
  s.nz[i] = 0;
  for (int k = 0; k < System::kAtomRow; ++k) s.a[i][k] = 0.0f;
  for (int k = 1; k <= s.nel; ++k) {
    const float a = aj[s.element[k] - 1];
    s.a[i][k] = a;
    s.atoms[k][i] = a;
    if (a != 0.0f) {
      s.nzk[i][s.nz[i]] = k;
      s.nza[i][s.nz[i]] = a;
      ++s.nz[i];
    }
  }
  int q = 0;
  for (int k = 1; k <= s.nel; ++k) {
    for (int l = k; l <= s.nel; ++l) s.pairs[i][q++] = static_cast<double>(s.a[i][k]) * s.a[i][l];
  }
  while (q < System::kPairs) s.pairs[i][q++] = 0.0;
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 7; ++c) s.fit[r][c][i] = p.THDATA.COEF(c + 1, r + 1, j);
  }
  s.x[i] = p.STATE.XMOL(j);
}

// The lanes past the last species: no atoms, no fit, not moving.
void clear_past_species(System& s) {
  for (int i = s.ns + 1; i < kSpeciesRoom; ++i) {
    s.moves[i] = 0;
    for (int k = 1; k <= MAXEL; ++k) s.atoms[k][i] = 0.0f;
    for (auto& range : s.fit) {
      for (auto& c : range) c[i] = 0.0f;
    }
  }
}

void clear(System& s, bool compact) {
  s.compact = compact;
  s.ns = 0;
  s.nel = 0;
  s.nfloored = 0;
  s.steps = 0;
  s.evaluations = 0;
  s.t_eval = 0.0f;
}

}  // namespace

bool form_compact(const Program& p, System& s) {
  const Counts& C = p.COUNTS;
  const int NS = p.STATE.NS;
  if (NS < 0 || NS > MAXSP || C.NEL < 0 || C.NEL3 != C.NEL + 3 || C.NEL3 > kMatrixDim) return false;
  if (C.NS1 <= NS || C.NS2 <= NS || C.NS1 > MAXLN || C.NS2 > MAXLN) return false;
  // Which elements a species able to form holds, and which any species holds.
  bool formable[MAXSP + 1];
  bool by_formable[MAXEL + 1] = {};
  bool by_any[MAXEL + 1] = {};
  for (int j = 1; j <= NS; ++j) {
    formable[j] = !cannot_form(p, j);
    const float* a = &p.ELCOMP.AEL(1, j);  // a[k - 1] = AEL(k, j)
    for (int k = 1; k <= C.NEL; ++k) {
      if (a[k - 1] == 0.0f) continue;
      by_any[k] = true;
      by_formable[k] = by_formable[k] || formable[j];
    }
  }
  for (int k = 1; k <= C.NEL; ++k) {
    const bool present = p.ELCOMP.B0(k) != 0.0f;
    if (!(present ? by_formable[k] : by_any[k])) return false;
  }

  clear(s, true);
  for (int k = 1; k <= C.NEL; ++k) {
    if (p.ELCOMP.B0(k) == 0.0f) continue;
    s.element[++s.nel] = k;
    s.b0[s.nel] = p.ELCOMP.B0(k);
  }
  for (int j = 1; j <= NS; ++j) {
    if (formable[j])
      add_species(p, s, j);
    else
      s.floored[++s.nfloored] = j;
  }
  clear_past_species(s);
  s.n1 = s.ns + 1;
  s.n2 = s.ns + 2;
  return true;
}

void form_full(const Program& p, System& s) {
  // The tables, and the lanes past the last species, have room for MAXSP.
  if (p.STATE.NS < 0 || p.STATE.NS > MAXSP) index_fault(p.STATE.NS, 0, MAXSP);
  if (p.COUNTS.NEL < 0 || p.COUNTS.NEL > MAXEL) index_fault(p.COUNTS.NEL, 0, MAXEL);
  clear(s, false);
  for (int k = 1; k <= p.COUNTS.NEL; ++k) {
    s.element[++s.nel] = k;
    s.b0[k] = p.ELCOMP.B0(k);
  }
  for (int j = 1; j <= p.STATE.NS; ++j) {
    add_species(p, s, j);
    s.held[j] = cannot_form(p, j);
    s.moves[j] = s.held[j] ? 0 : -1;
  }
  clear_past_species(s);
  s.n1 = p.COUNTS.NS1;
  s.n2 = p.COUNTS.NS2;
  check_index(s.n1, MAXLN);
  check_index(s.n2, MAXLN);
}

namespace {

// The systems formed from one set of records, and what they were formed
// from. A system's structure (carried species and elements, atoms, held
// species, fit coefficients, ln n and ln T slots) follows from these alone;
// of the element totals only which are zero matters to it, so that a sweep
// over the mixture ratio keeps its systems and only their totals change.
struct Formed {
  bool keyed = false;  // the key below describes the records the systems were formed from
  const Program* program = nullptr;
  std::uint64_t token = 0;  // the caller's vouch the key was taken under (0: none)
  int ns = 0, nel = 0, nel3 = 0, ns1 = 0, ns2 = 0;
  float b0[MAXEL] = {};  // the element totals the systems hold
  float ael[MAXEL * MAXSP] = {};
  float coef[14 * MAXSP] = {};  // the fit coefficients, which the systems hold by coefficient
  bool compact_tried = false, compact_ok = false, full_formed = false;
  System compact;
  System full;
};

thread_local Formed formed;

std::atomic<bool> full_only{false};
std::atomic<bool> compared_only{false};
std::atomic<std::uint64_t> tokens_given{0};

// The vouch in force on this thread: records and token (none: null, 0).
thread_local const Program* vouched_program = nullptr;
thread_local std::uint64_t vouched_token = 0;

// The element totals of the records into the kept systems, as forming them
// would set them.
void take_totals(Formed& f, const Program& p) {
  if (f.compact_tried && f.compact_ok) {
    for (int k = 1; k <= f.compact.nel; ++k) f.compact.b0[k] = p.ELCOMP.B0(f.compact.element[k]);
  }
  if (f.full_formed) {
    for (int k = 1; k <= f.full.nel; ++k) f.full.b0[k] = p.ELCOMP.B0(k);
  }
}

// Makes the kept systems those of the records p: keeps them when they were
// formed from the same records, with the same elements present (their
// totals are taken over), otherwise forgets them. Counts that do not fit the
// tables are never kept.
void key_to(const Program& p) {
  Formed& f = formed;
  const int ns = p.STATE.NS;
  const Counts& C = p.COUNTS;
  const bool fits = ns >= 0 && ns <= MAXSP && C.NEL >= 0 && C.NEL <= MAXEL;
  const std::size_t ael_bytes = fits ? sizeof(float) * MAXEL * static_cast<std::size_t>(ns) : 0;
  const std::size_t b0_bytes = fits ? sizeof(float) * static_cast<std::size_t>(C.NEL) : 0;
  const std::size_t coef_bytes = fits ? sizeof(float) * 14 * static_cast<std::size_t>(ns) : 0;
  // Under the vouch the key was taken under, the fits and compositions are
  // the key's.
  const std::uint64_t vouch = vouched_program == &p && !compared_only.load(std::memory_order_relaxed) ? vouched_token : 0;
  auto same_fits = [&] {
    return (vouch != 0 && f.token == vouch) || (std::memcmp(f.ael, p.ELCOMP.AEL.v, ael_bytes) == 0 &&
                                                std::memcmp(f.coef, p.THDATA.COEF.v, coef_bytes) == 0);
  };
  if (f.keyed && fits && f.program == &p && f.ns == ns && f.nel == C.NEL && f.nel3 == C.NEL3 &&
      f.ns1 == C.NS1 && f.ns2 == C.NS2 && same_fits()) {
    bool same_present = true, same_totals = true;
    for (int k = 0; k < C.NEL; ++k) {
      const float b = p.ELCOMP.B0.v[k];
      same_present = same_present && ((f.b0[k] == 0.0f) == (b == 0.0f));
      same_totals = same_totals && std::memcmp(&f.b0[k], &b, sizeof b) == 0;
    }
    if (same_present) {
      if (!same_totals) {
        std::memcpy(f.b0, p.ELCOMP.B0.v, b0_bytes);
        take_totals(f, p);
      }
      return;
    }
  }
  f.compact_tried = f.compact_ok = f.full_formed = false;
  f.keyed = fits;
  if (!fits) return;
  f.program = &p;
  f.token = vouch;
  f.ns = ns;
  f.nel = C.NEL;
  f.nel3 = C.NEL3;
  f.ns1 = C.NS1;
  f.ns2 = C.NS2;
  std::memcpy(f.b0, p.ELCOMP.B0.v, b0_bytes);
  std::memcpy(f.ael, p.ELCOMP.AEL.v, ael_bytes);
  std::memcpy(f.coef, p.THDATA.COEF.v, coef_bytes);
}

// The full system of the kept systems f, formed from p if it is not yet.
System& full_of(Formed& f, const Program& p) {
  if (!f.keyed || !f.full_formed) {
    form_full(p, f.full);
    f.full_formed = f.keyed;
  }
  return f.full;
}

}  // namespace

bool full_system_only() { return full_only.load(std::memory_order_relaxed); }

std::uint64_t new_fits_token() { return tokens_given.fetch_add(1, std::memory_order_relaxed) + 1; }

FitsVouched::FitsVouched(const Program& p, std::uint64_t token) {
  vouched_program = &p;
  vouched_token = token;
}

FitsVouched::~FitsVouched() {
  vouched_program = nullptr;
  vouched_token = 0;
}

void use_compared_fits(bool on) { compared_only.store(on, std::memory_order_relaxed); }
bool compared_fits() { return compared_only.load(std::memory_order_relaxed); }

void use_full_system(bool full) { full_only.store(full, std::memory_order_relaxed); }

System* compact_system(const Program& p) {
  key_to(p);
  if (full_system_only()) return nullptr;
  Formed& f = formed;
  if (!f.keyed || !f.compact_tried) {
    f.compact_ok = form_compact(p, f.compact);
    f.compact_tried = f.keyed;
  }
  return f.compact_ok ? &f.compact : nullptr;
}

System& full_system_unchanged(const Program& p) {
  if (!formed.keyed || formed.program != &p) key_to(p);
  return full_of(formed, p);
}

System& full_system(const Program& p) {
  key_to(p);
  return full_of(formed, p);
}

namespace {

// The species functions of every carried species at t, and each one's cp/R
// in cp[i], eight species to a vector (the lanes past the last species give
// the functions of a zero fit).
// Into hrt, sr, grt (room for kSpeciesRoom each).
VK_KERNEL_INLINE void carried_functions(const System& s, const FitTemperature& at, int mode, float* hrt, float* sr,
                                        float* grt, float* cp) {
  using simd::f8;
  const FitTemperature t = at;  // a copy no store of the loop can alias
  const auto& f = s.fit[t.range - 1];
  for (int i = 1; i <= s.ns; i += 8) {
    auto load = [i, &f](int c) VK_KERNEL { return simd::load8(&f[c][i]); };
    f8 h, srt, g;
    const f8 c =
        fit_functions(load(0), load(1), load(2), load(3), load(4), load(5), load(6), t, mode, h, srt, g);
    simd::store8(&hrt[i], h);
    if (mode != kEnthalpies) {
      simd::store8(&sr[i], srt);
      simd::store8(&grt[i], g);
    }
    simd::store8(&cp[i], c);
  }
}

}  // namespace

bool evaluate(System& s, Program& p) {
  FitTemperature t;
  if (!fit_temperature_of_tk(p, t)) return false;
  const int mode = p.COUNTS.MODE;
  float cp[kSpeciesRoom];
  simd::run([&]() VK_KERNEL { carried_functions(s, t, mode, s.hrt, s.sr, s.grt, cp); });
  p.PHYS.CPSUM = frozen_cp_sum(cp + 1, s.x + 1, s.ns, mode);
  s.t_eval = t.T;
  ++s.evaluations;
  return true;
}

bool evaluate_products(const System& s, Program& p) {
  const int NS = p.STATE.NS;
  if (s.compact || s.ns != NS || NS < 1 || scalar_evaluation()) return hcpgv(p);
  check_index(NS, MAXSP);
  FitTemperature t;
  if (!fit_temperature_of_tk(p, t)) return false;
  const int mode = p.COUNTS.MODE;
  float hrt[kSpeciesRoom], sr[kSpeciesRoom], grt[kSpeciesRoom], cp[kSpeciesRoom];
  simd::run([&]() VK_KERNEL { carried_functions(s, t, mode, hrt, sr, grt, cp); });
  // The full system's species are the slots 1..NS in order.
  Thdata& TH = p.THDATA;
  std::memcpy(&TH.HRT(1), &hrt[1], sizeof(float) * static_cast<std::size_t>(NS));
  if (mode != kEnthalpies) {
    std::memcpy(&TH.GRT(1), &grt[1], sizeof(float) * static_cast<std::size_t>(NS));
    if (mode >= kGibbsEntropies) std::memcpy(&TH.SR(1), &sr[1], sizeof(float) * static_cast<std::size_t>(NS));
  }
  p.PHYS.CPSUM = frozen_cp_sum(cp + 1, s.x + 1, NS, mode);
  return true;
}

void store(const System& s, Program& p, bool with_functions) {
  State& S = p.STATE;
  Solve& SV = p.SOLVE;
  Thdata& TH = p.THDATA;
  const int mode = p.COUNTS.MODE;
  // A system's slots lie within 1..MAXSP (its forming takes them from the
  // records' product count, checked there): slot j is entry j - 1 of each
  // record array, the logarithms' too (MAXLN > MAXSP).
  static_assert(MAXLN >= MAXSP);
  if (s.ns >= 1) check_index(s.ns, MAXSP);
  float* const xmol = S.XMOL.v;
  float* const hrt = TH.HRT.v;
  float* const srt = TH.SR.v;
  float* const grt = TH.GRT.v;
  for (int i = 1; i <= s.ns; ++i) {
    const int j = s.slot[i] - 1;
    xmol[j] = s.x[i];
    if (s.evaluations > 0 && with_functions) {
      hrt[j] = s.hrt[i];
      if (mode == kEnthalpies) continue;
      if (mode >= kGibbsEntropies) srt[j] = s.sr[i];
      grt[j] = s.grt[i];
    }
  }
  // The logarithms after the mole numbers: where ln n or ln T shares a
  // species slot the shared value is the one the full system holds.
  float* const xln = SV.XLN.v;
  float* const dln = SV.DLN.v;
  for (int i = 1; i <= s.ns; ++i) {
    xln[s.slot[i] - 1] = s.xln[i];
    if (s.steps > 0) dln[s.slot[i] - 1] = s.dln[i];
  }
  SV.XLN(p.COUNTS.NS1) = s.xln[s.n1];
  SV.XLN(p.COUNTS.NS2) = s.xln[s.n2];
  if (s.steps > 0) {
    SV.DLN(p.COUNTS.NS1) = s.dln[s.n1];
    SV.DLN(p.COUNTS.NS2) = s.dln[s.n2];
    for (int k = 1; k <= p.COUNTS.NEL; ++k) p.ELCOMP.PIEL(k) = 0.0f;
    for (int k = 1; k <= s.nel; ++k) p.ELCOMP.PIEL(s.element[k]) = s.piel[k];
  }
  if (!s.compact) return;

  // The species not carried: at the floor, unchanged by every step, with
  // their functions at the temperature of the last evaluation.
  const bool functions = s.evaluations > 0 && with_functions;
  const FitTemperature t = functions ? fit_temperature(s.t_eval, 1.0f / s.t_eval, std::log(s.t_eval)) : FitTemperature{};
  // The slots not carried: the system's list where the records still count
  // the products it was formed over, otherwise found anew.
  int others[MAXSP + 1];
  const int* floored = s.floored;
  int nfloored = s.nfloored;
  if (s.ns + s.nfloored != S.NS) {
    if (S.NS >= 1) check_index(S.NS, MAXSP);
    bool carried[MAXSP + 1] = {};
    for (int i = 1; i <= s.ns; ++i) carried[s.slot[i]] = true;
    nfloored = 0;
    for (int j = 1; j <= S.NS; ++j)
      if (!carried[j]) others[++nfloored] = j;
    floored = others;
  }
  for (int q = 1; q <= nfloored; ++q) {
    const int j = floored[q];
    S.XMOL(j) = kFloor;
    SV.XLN(j) = kFloorLn;
    if (s.steps > 0) SV.DLN(j) = 0.0f;
    if (functions) {
      float h = 0.0f, sr = 0.0f, g = 0.0f;
      species_functions(&TH.COEF(1, t.range, j), t, mode, h, sr, g);
      TH.HRT(j) = h;
      if (mode == kEnthalpies) continue;
      if (mode >= kGibbsEntropies) TH.SR(j) = sr;
      TH.GRT(j) = g;
    }
  }
}

}  // namespace vk
