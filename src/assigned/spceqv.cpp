// The assigned-state equilibrium iteration (HP, TP, UV, TV and the detonation's
// trial states) and the equilibrium heat capacities of its result.
//
// The estimate is kept as logarithms: ln n_j, ln n and ln T. Each iteration
// takes one correction step (element potentials), limits it so that no major
// quantity changes by more than a factor e^2 and no growing trace species
// passes a mole fraction of 1e-4, and updates the estimate. Species are never
// taken below 1e-20 kmol/kg. With an assigned density the pressure follows the
// estimate through the ideal-gas law.
//
// A state is converged after an undamped step with small species corrections
// and only if it keeps the element balance. An iteration that fails is run
// once more from the same initial estimate with the dimensional energy row
// and a convergence test blind to species below the float resolution of the
// element totals; the iteration of every problem it solves the first time is
// untouched.
#include "assigned/spceqv.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "solver/equilv.h"
#include "solver/exp.h"
#include "solver/lusolve.h"
#include "solver/simd.h"
#include "solver/step.h"
#include "solver/sums.h"
#include "thermo/hcpgv.h"

namespace vk {

namespace {

constexpr int kMaxIter = 50;
constexpr float kLnAtm = 11.526089668f;  // ln 101325
constexpr int kLd = kMatrixDim;
constexpr double kBalance = 1.0E-5;      // element balance at convergence, of the largest b0
constexpr float kBroughtBack = 1.0E-6f;  // mole fraction of a floored species put back

std::atomic<SolveObserver*> installed_observer{nullptr};

SolveObserver* observer() { return installed_observer.load(std::memory_order_relaxed); }

std::atomic<bool> kept_only{false};

// The outcome of a solve that stopped at a step it could not take.
SolveOutcome stopped(Step step) {
  SolveOutcome out;
  out.result = SolveResult::Singular;
  out.singular_matrix = step == Step::SingularMatrix;
  return out;
}

// How one attempt of the iteration runs. The first attempt is the plain
// iteration. Only when it fails is the solve repeated from the same initial
// estimate with the dimensional energy row and a convergence test that
// passes over species held below the float resolution of the element totals.
struct Attempt {
  EnergyRow energy = EnergyRow::Reduced;
  bool resolution_test = false;
  // A converged attempt stores the species functions (false: the caller
  // evaluates them again first).
  bool functions = true;
};

// The initial estimate, kept so that a second attempt starts where the
// first did.
struct Estimate {
  float XMOL[MAXSP + 1] = {};
  float TMOLE = 0, WMIX = 0, TK = 0, PA = 0;
};

Estimate save_estimate(const Program& p) {
  Estimate e;
  const int NS = p.STATE.NS;
  if (NS >= 1) {
    check_index(NS, MAXSP);
    std::copy_n(&p.STATE.XMOL(1), NS, &e.XMOL[1]);
  }
  e.TMOLE = p.STATE.TMOLE;
  e.WMIX = p.PHYS.WMIX;
  e.TK = p.STATE.TK;
  e.PA = p.STATE.PA;
  return e;
}

void restore_estimate(Program& p, const Estimate& e) {
  for (int j = 1; j <= p.STATE.NS; ++j) p.STATE.XMOL(j) = e.XMOL[j];
  p.STATE.TMOLE = e.TMOLE;
  p.PHYS.WMIX = e.WMIX;
  p.STATE.TK = e.TK;
  p.STATE.PA = e.PA;
}

// The record values of the system's species, v[i] = rec(slot i) for i in
// 1..ns: the full system's slots are 1..ns in order, one block; the compact
// system's are formed within 1..MAXSP.
void gather(const System& s, const Arr1<float, MAXSP>& rec, float* v) {
  if (s.ns < 1) return;
  check_index(s.ns, MAXSP);
  if (!s.compact) {
    std::copy_n(&rec(1), s.ns, &v[1]);
    return;
  }
  for (int i = 1; i <= s.ns; ++i) v[i] = rec.v[s.slot[i] - 1];
}

}  // namespace

bool element_balance(const System& s, bool off[]) {
  const int NEL = s.nel;
  double bmax = 0.0;
  for (int k = 1; k <= NEL; ++k) bmax = std::fmax(bmax, std::fabs(static_cast<double>(s.b0[k])));
  const double tol = kBalance * bmax;
  // Each element's sum in species order, all elements side by side: a row
  // of atoms a[j][0..7] reads as two vectors (a[j][0] and the entries past
  // the carried elements are zero, and their sums are not looked at).
  static_assert(8 <= System::kAtomRow && MAXEL < 8);
  double sum[8];
  simd::run([&]() VK_KERNEL {
    simd::d4 lo = {}, hi = {};
    for (int j = 1; j <= s.ns; ++j) {
      const double xj = s.x[j];
      lo += simd::load4d(&s.a[j][0]) * xj;
      hi += simd::load4d(&s.a[j][4]) * xj;
    }
    std::memcpy(&sum[0], &lo, sizeof lo);
    std::memcpy(&sum[4], &hi, sizeof hi);
  });
  bool all = true;
  for (int k = 1; k <= NEL; ++k) {
    off[k] = !(std::fabs(static_cast<double>(s.b0[k]) - sum[k]) <= tol);
    all = all && !off[k];
  }
  return all;
}

namespace {

// When species taken to the floor leave the others unable to span the
// element balance, the corrections vanish while the balance stays broken.
// Species on the floor that hold an element out of balance are put back at
// a small mole fraction so that the next corrections can restore it.
void bring_back_floored(System& s, float tmole, const bool off[]) {
  const float n = kBroughtBack * tmole;
  for (int j = 1; j <= s.ns; ++j) {
    if (s.held[j] || s.xln[j] > kFloorLn) continue;
    bool needed = false;
    for (int k = 1; k <= s.nel; ++k) needed = needed || (off[k] && s.a[j][k] != 0.0f);
    if (!needed) continue;
    s.x[j] = n;
    s.xln[j] = std::log(n);
  }
}

// A species whose every element amount a_kj n_j lies below one float step of
// b0_k changes nothing that the float element totals can resolve.
bool below_resolution(const System& s, int j) {
  for (int k = 1; k <= s.nel; ++k) {
    const float a = s.a[j][k];
    if (a == 0.0f) continue;
    const float b0 = s.b0[k];
    const float step = std::nextafter(b0, std::numeric_limits<float>::infinity()) - b0;
    if (!(std::fabs(a * s.x[j]) < step)) return false;
  }
  return true;
}

// Up to kMaxIter iterations from the estimate in the system: converged, not
// converged, or stopped at a step it could not take.
SolveOutcome iterate(System& s, Program& p, const Attempt& attempt) {
  auto& S = p.STATE;
  auto& PH = p.PHYS;
  auto& C = p.COUNTS;
  const int NS = s.ns;
  const bool TFIX = PH.TFIX != 0;
  const bool VFIX = S.VFIX != 0;

  for (C.ITER = 1; C.ITER <= kMaxIter; ++C.ITER) {
    if (VFIX) {
      S.PA = S.RHO * PH.RGAS * S.TK * S.TMOLE;
      PH.PLOG = std::log(S.PA) - kLnAtm;
    }
    if (const Step step = equilv(s, p, attempt.energy); step != Step::Taken) return stopped(step);
    if (SolveObserver* o = observer(); o != nullptr) [[unlikely]] {
      o->stepped(s, p);
    }

    // Step factor: the largest growth of a major quantity is limited to 2 in
    // the logarithm; a growing trace species stops the step at x = 1e-4.
    float lambda = 1.0f;
    float lambda2 = 1.0f;
    float b = std::fabs(s.dln[s.n1]);
    if (std::fabs(s.dln[s.n2]) > b) b = std::fabs(s.dln[s.n2]);
    step_bounds(s, PH.WMIX, b, lambda2);
    if (b > 2.0f) lambda = 2.0f / b;
    if (lambda2 < lambda) lambda = lambda2;

    // Update the estimate: the new logarithms, their exponentials in one
    // run, then each species at its new amount or at the floor.
    // The lanes past the last species are computed too, and not taken.
    const int lanes = (NS + 7) / 8 * 8;
    float xln[kSpeciesRoom];
    float x[kSpeciesRoom];
    for (int j = 1; j <= lanes; ++j) xln[j] = s.xln[j] + lambda * s.dln[j];
    exp_floats(&xln[1], &x[1], lanes);
    take_step(s, xln, x);
    s.xln[s.n1] = s.xln[s.n1] + lambda * s.dln[s.n1];
    S.TMOLE = std::exp(s.xln[s.n1]);
    PH.WMIX = 1.0f / S.TMOLE;
    if (!TFIX) {
      s.xln[s.n2] = s.xln[s.n2] + lambda * s.dln[s.n2];
      PH.TLOG = s.xln[s.n2];
      S.TK = std::exp(PH.TLOG);
      PH.TINV = 1.0f / S.TK;
    }

    // Converged after an undamped step whose species corrections are all
    // small, and only at a state that keeps the element balance.
    bool converged = lambda >= 1.0f;
    if (!attempt.resolution_test) {
      converged = converged && small_corrections(s);
    } else {
      for (int j = 1; converged && j <= NS; ++j) {
        if (std::fabs(s.dln[j]) > kTest && !below_resolution(s, j)) converged = false;
      }
    }
    if (converged) {
      bool off[MAXEL + 1] = {};
      if (element_balance(s, off)) return {};
      bring_back_floored(s, S.TMOLE, off);
    }
  }
  C.ITER = kMaxIter;
  SolveOutcome out;
  out.result = SolveResult::NotConverged;
  return out;
}

// One attempt from the estimate in the records: the system takes the
// estimate, iterates, and gives the records the state it ends at. A compact
// system that stops at a step it could not take leaves the records as the
// full system would: the species functions and CPSUM of every product
// species at that estimate.
SolveOutcome attempt(System& s, Program& p, const Attempt& how) {
  auto& S = p.STATE;
  auto& PH = p.PHYS;
  PH.PLOG = std::log(S.PA) - kLnAtm;
  PH.TINV = 1.0f / S.TK;
  PH.TLOG = std::log(S.TK);
  s.xln[s.n2] = PH.TLOG;
  s.xln[s.n1] = std::log(S.TMOLE);
  gather(s, S.XMOL, s.x);
  for (int j = 1; j <= s.ns; ++j) {
    if (s.held[j]) {
      s.x[j] = kFloor;
      s.xln[j] = kFloorLn;
      s.dln[j] = 0.0f;
    } else {
      s.xln[j] = std::log(s.x[j]);
    }
  }
  s.steps = 0;
  s.evaluations = 0;
  s.t_eval = 0.0f;
  SolveOutcome out = iterate(s, p, how);
  store(s, p, how.functions || out.result != SolveResult::Converged);
  if (s.compact && out.result == SolveResult::Singular && s.evaluations > 0 && S.TK == s.t_eval) hcpgv(p);
  return out;
}

// The derivative system: the matrix D(k, l) = sum a_kj a_lj n_j,
// D(k, NEL1) = sum a_kj n_j, and the right-hand sides CP(k) = sum a_kj n_j,
// CT(k) = -sum a_kj n_j h_j, CP(NEL1) = sum n_j, CT(NEL1) = -sum n_j h_j,
// the lower triangle of the matrix from the upper one. With hrt null only
// the matrix is formed.
void derivative_system(const System& s, const float* hrt, double* dm, double* cp, double* ct) {
  // The sums straight into the matrix and the right-hand sides: a_k a_l n_j
  // in D(k, l), a_k n_j in D(k, NEL1), a_k (n_j h_j) and n_j h_j in CT (then
  // negated), n_j in CP(NEL1).
  struct Sink {
    double* dm;
    double* cp;
    double* ct;
    int nel;
    VK_KERNEL_INLINE double& pair(int k, int l) { return dm[(l - 1) * kLd + (k - 1)]; }
    VK_KERNEL_INLINE double& an(int k) { return dm[nel * kLd + (k - 1)]; }
    VK_KERNEL_INLINE double& aw(int, int k) { return ct[k - 1]; }
    VK_KERNEL_INLINE double& row(int r) { return r == 0 ? cp[nel] : ct[nel]; }
  } sums{dm, cp, ct, s.nel};
  element_sums<1, 2>(
      s,
      [&](int j, double& nj, double* u, double* t) VK_KERNEL {
        nj = s.x[j];
        const double e = hrt != nullptr ? nj * hrt[j] : 0.0;
        u[0] = e;
        t[0] = nj;
        t[1] = e;
      },
      sums);
  auto D = [dm](int i, int j) -> double& { return dm[(j - 1) * kLd + (i - 1)]; };
  const int NEL1 = s.nel + 1;
  for (int k = 1; k <= NEL1; ++k) {
    if (k <= s.nel) cp[k - 1] = D(k, NEL1);
    ct[k - 1] = 0.0 - ct[k - 1];
  }
  D(NEL1, NEL1) = 0.0;
  for (int i = 1; i <= NEL1; ++i) {
    for (int j = i; j <= NEL1; ++j) D(j, i) = D(i, j);
  }
}

// Equilibrium derivatives at constant pressure and at constant temperature:
// one symmetric system in the element-multiplier and total-moles derivatives,
// with a right-hand side for d/dln T and one for d/dln p. The heat capacities
// and the isentropic exponent follow. Held in double precision inside. The
// enthalpies of every product species are evaluated into the records, and
// the frozen part CPSUM is their sum; the system's species make the sums.
//
// The enthalpies are evaluated in `mode`: kEnthalpies, or kGibbsEntropies for
// a caller that takes the evaluation as its own (the same enthalpies and
// frozen sum, with the Gibbs functions and entropies beside them).
Step derivatives(const System& s, Program& p, int mode_of_evaluation = kEnthalpies) {
  auto& S = p.STATE;
  auto& TH = p.THDATA;
  const int NS = s.ns;
  const int NEL = s.nel, NEL1 = NEL + 1;

  const int mode = p.COUNTS.MODE;
  p.COUNTS.MODE = mode_of_evaluation;
  const bool evaluated = evaluate_products(s, p);
  p.COUNTS.MODE = mode;
  if (!evaluated) return Step::Unsolvable;

  double dm[kLd * kLd] = {};
  double cp[kLd] = {};
  double ct[kLd] = {};
  auto CP = [&cp](int i) -> double& { return cp[i - 1]; };
  auto CT = [&ct](int i) -> double& { return ct[i - 1]; };
  int ipvt[kLd];
  float hrt[kSpeciesRoom];
  gather(s, TH.HRT, hrt);
  for (int j = NS + 1; j <= NS + 3 && j < kSpeciesRoom; ++j) hrt[j] = 0.0f;  // the last vector's lanes

  derivative_system(s, hrt, dm, cp, ct);
  if (!lufac(dm, NEL1, kLd, ipvt)) return Step::SingularMatrix;
  lusub2(dm, NEL1, kLd, ipvt, cp, ct);

  // Cp/R per kg: frozen part plus the shift of composition with temperature.
  // Each species' term h_j n_j (h_j + dln n/dln T + sum_k a_kj dpi_k/dln T),
  // four species to a vector (the atoms of one element lie in consecutive
  // slots), then the terms added in species order. The lanes past the last
  // species are formed and not added.
  double term[kSpeciesRoom];
  const double ct_n = CT(NEL1);
  auto terms = [&](auto elements) VK_KERNEL {
    const int nel = elements;
    for (int j = 1; j <= NS; j += 4) {
      const simd::d4 h = simd::load4d(&hrt[j]);
      simd::d4 shift = h + ct_n;
      for (int k = 1; k <= nel; ++k) shift += simd::load4d(&s.atoms[k][j]) * ct[k - 1];
      const simd::d4 t = h * simd::load4d(&s.x[j]) * shift;
      std::memcpy(&term[j], &t, sizeof t);
    }
    return true;
  };
  // The element count a constant of the loop where a library can have it.
  const bool by_count = simd::by_elements(NEL, [&](auto e) { return simd::run([&]() VK_KERNEL { return terms(e); }); });
  if (!by_count) simd::run([&]() VK_KERNEL { return terms(NEL); });
  double cpeq = p.PHYS.CPSUM;
  for (int j = 1; j <= NS; ++j) cpeq += term[j];
  const double dlnvdlnt = CT(NEL1) + 1.0;
  const double mdlnvdlnp = 1.0 - CP(NEL1);  // -(dln v/dln p)_T
  double cveq = cpeq - dlnvdlnt * dlnvdlnt * S.TMOLE / mdlnvdlnp;
  const double rgas = p.PHYS.RGAS;
  cpeq *= rgas;
  cveq *= rgas;
  p.EQPROP.CPEQ = static_cast<float>(cpeq);
  p.EQPROP.CVEQ = static_cast<float>(cveq);
  p.EQPROP.GAMEQ = static_cast<float>(cpeq / (mdlnvdlnp * cveq));
  p.EQPROP.DLNVP = static_cast<float>(-mdlnvdlnp);
  p.EQPROP.DLNVT = static_cast<float>(dlnvdlnt);
  return Step::Taken;
}

// The equilibrium heat capacities of a state that did not converge: those of
// the last estimate where its system allows them and they are physical
// (finite, positive), otherwise no value (the report prints asterisks),
// never those of an earlier solve. Returns the derivatives' step, so that a
// singular matrix met here is still reported.
Step estimate_derivatives(Program& p) {
  const Step step = eqderiv(p);
  if (step == Step::Taken) {
    const Eqprop& e = p.EQPROP;
    const bool physical = e.CPEQ > 0.0f && e.CVEQ > 0.0f && e.GAMEQ > 0.0f && std::isfinite(e.CPEQ) &&
                          std::isfinite(e.CVEQ) && std::isfinite(e.GAMEQ);
    if (physical) return step;
  }
  const float none = std::numeric_limits<float>::quiet_NaN();
  p.EQPROP.CPEQ = none;
  p.EQPROP.CVEQ = none;
  p.EQPROP.GAMEQ = none;
  p.EQPROP.DLNVP = none;
  p.EQPROP.DLNVT = none;
  return step;
}

// The system s with the estimate of the records.
System& with_records_estimate(System& s, const Program& p) {
  gather(s, p.STATE.XMOL, s.x);
  return s;
}

// Whether eqderiv would form the derivatives of the state in the records:
// the species properties can be evaluated at TK and the factorization takes
// the derivative matrix. The matrix holds no enthalpies, so it is formed
// alone. Within a solve, whose systems are keyed to the records already.
bool derivatives_formable(Program& p) {
  if (!evaluable_temperature(p.STATE.TK)) return false;
  const System& s = with_records_estimate(full_system_unchanged(p), p);
  double dm[kLd * kLd] = {};
  double cp[kLd] = {};
  double ct[kLd] = {};
  derivative_system(s, nullptr, dm, cp, ct);
  return lu_factorable(dm, s.nel + 1, kLd);
}

// The solve of spceqv, between the observer's calls.
SolveOutcome solve(Program& p, Capacities capacities, Functions functions) {
  // The compact system where it can be formed and its first attempt
  // converges. A solve it cannot finish there is made again from the same
  // initial estimate on the full system, as the records hold it: where the
  // compact system stops or fails to converge the estimate is in a region
  // where the 1e-20-sized terms of the species held at the floor decide the
  // path, and the full system's matrix is the one that shows an element
  // balance without a solution.
  const bool rederived =
      functions == Functions::Rederived && capacities == Capacities::Formed && !kept_functions();
  const Estimate start = save_estimate(p);
  SolveOutcome out;
  bool solved = false;
  System* last = nullptr;  // the system of the attempt that ended the solve
  if (System* compact = compact_system(p)) {
    Attempt first;
    first.functions = !rederived;
    out = attempt(*compact, p, first);
    last = compact;
    solved = out.result == SolveResult::Converged;
    if (!solved) restore_estimate(p, start);
  }
  if (!solved) {
    System& full = full_system_unchanged(p);
    out = attempt(full, p, Attempt{});
    if (out.result == SolveResult::NotConverged) {
      restore_estimate(p, start);
      out = attempt(full, p, Attempt{EnergyRow::Dimensional, true});
    }
    last = &full;
  }
  if (out.result == SolveResult::Singular) return out;
  if (out.result == SolveResult::Converged) {
    if (capacities == Capacities::Deferred && derivatives_formable(p)) {
      out.capacities_deferred = true;
    } else if (const Step step = derivatives(with_records_estimate(full_system_unchanged(p), p), p,
                                             rederived ? kGibbsEntropies : kEnthalpies);
               step != Step::Taken) {
      if (rederived) {
        // The records as the solve would leave them for any caller: the
        // attempt's functions (the floored species' too), then the
        // enthalpies at the solution.
        store(*last, p);
        const int mode = p.COUNTS.MODE;
        p.COUNTS.MODE = kEnthalpies;
        hcpgv(p);
        p.COUNTS.MODE = mode;
      }
      return stopped(step);
    } else {
      out.functions_at_solution = rederived;
    }
    if (p.STATE.VFIX) p.STATE.PA = p.STATE.RHO * p.PHYS.RGAS * p.STATE.TK * p.STATE.TMOLE;
    return out;
  }

  out.iterations = kMaxIter;
  out.singular_matrix = estimate_derivatives(p) == Step::SingularMatrix;
  return out;
}

}  // namespace

SolveObserver* observe_solves(SolveObserver* o) { return installed_observer.exchange(o); }

void use_kept_functions(bool on) { kept_only = on; }
bool kept_functions() { return kept_only.load(std::memory_order_relaxed); }

Step eqderiv(Program& p) { return derivatives(with_records_estimate(full_system(p), p), p); }

SolveOutcome spceqv(Program& p, Capacities capacities, Functions functions) {
  SolveObserver* const o = observer();
  if (o == nullptr) [[likely]] {
    return solve(p, capacities, functions);
  }
  o->started(p);
  SolveOutcome out = solve(p, capacities, functions);
  o->ended(p, out);
  return out;
}

}  // namespace vk
