// Condensed products: the stability test and the equilibrium with condensed
// species in double precision.
//
// Unknowns of one Newton step (Gordon and McBride, NASA RP-1311 Part I,
// reduced equations): the element potentials pi_k of the elements the
// reactants hold, the corrections dn_c of the condensed amounts present, at
// assigned pressure dln n (the gas moles), and dln T where the temperature is
// not assigned. Every gas species follows from them,
//   dln n_j = -mu_j + sum_k a_kj pi_k + dln n + E_j dln T,
// with mu_j = G_j/RT + ln(n_j/n) + ln(P/1 atm) (assigned density: P the
// gas's n R T rho) and E_j = H_j/RT (assigned density: U_j/RT). A condensed
// species present adds the row sum_k a_kc pi_k + H_c/RT dln T = G_c/RT.
#include "assigned/condensed.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vk {

namespace {

constexpr double kLnAtm = 11.526170517389872;  // ln 101325
// A condensed species is stable where its G/RT lies below its element
// potentials by more than this (the gas solution's own accuracy).
constexpr double kStable = 1.0e-4;
// The solver's element multipliers of its last correction (PIEL) are the
// element potentials to the convergence tolerance: a species that they put
// further than this from stability needs no closer look.
constexpr double kScreen = 0.01;
constexpr int kMaxIterations = 300;
constexpr int kMaxSetChanges = 24;
constexpr int kMaxUnknowns = MAXEL + MAXCS + 2;
// A gas phase below this share of all product moles is taken as gone (it
// would be no more than the float rounding of the reactant ratio leaves).
constexpr double kNoGas = 1.0e-6;

struct GasFunctions {
  double cp, h, s, g;
};

GasFunctions gas_functions(const Program& p, int j, double T, double lnT) {
  const int r = T < 1000.0 ? 2 : 1;
  const Thdata& TH = p.THDATA;
  const double a1 = TH.COEF(1, r, j), a2 = TH.COEF(2, r, j), a3 = TH.COEF(3, r, j), a4 = TH.COEF(4, r, j),
               a5 = TH.COEF(5, r, j), a6 = TH.COEF(6, r, j), a7 = TH.COEF(7, r, j);
  GasFunctions f;
  f.cp = a1 + T * (a2 + T * (a3 + T * (a4 + T * a5)));
  f.h = a1 + T * (a2 / 2 + T * (a3 / 3 + T * (a4 / 4 + T * a5 / 5))) + a6 / T;
  f.s = a1 * lnT + T * (a2 + T * (a3 / 2 + T * (a4 / 3 + T * a5 / 4))) + a7;
  f.g = f.h - f.s;
  return f;
}

// Elements the reactants hold, and the gas species made of them only.
struct Sets {
  int nel = 0;
  int element[MAXEL + 1] = {};
  int ns = 0;
  int gas[MAXSP + 1] = {};
};

Sets active_sets(const Program& p) {
  Sets s;
  bool held[MAXEL + 1] = {};
  for (int k = 1; k <= p.COUNTS.NEL; ++k) {
    if (p.ELCOMP.B0(k) > 0.0f) {
      s.element[++s.nel] = k;
      held[k] = true;
    }
  }
  for (int j = 1; j <= p.STATE.NS; ++j) {
    bool ok = true;
    for (int k = 1; k <= p.COUNTS.NEL; ++k) ok = ok && (held[k] || p.ELCOMP.AEL(k, j) == 0.0f);
    if (ok) s.gas[++s.ns] = j;
  }
  return s;
}

bool condensed_possible(const Program& p, int c) {
  for (int k = 1; k <= p.COUNTS.NEL; ++k) {
    if (p.CONDNS.ACL(k, c) != 0.0f && !(p.ELCOMP.B0(k) > 0.0f)) return false;
  }
  return true;
}

// Gaussian elimination with partial pivoting of the m x m system a x = b
// (row-major, leading dimension kMaxUnknowns); false when singular.
bool solve_dense(double (*a)[kMaxUnknowns + 1], int m, double* x) {
  for (int c = 0; c < m; ++c) {
    int piv = c;
    for (int r = c + 1; r < m; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
    if (!(std::fabs(a[piv][c]) > 1.0e-300)) return false;
    if (piv != c)
      for (int k = 0; k <= m; ++k) std::swap(a[c][k], a[piv][k]);
    for (int r = c + 1; r < m; ++r) {
      const double f = a[r][c] / a[c][c];
      if (f == 0.0) continue;
      for (int k = c; k <= m; ++k) a[r][k] -= f * a[c][k];
    }
  }
  for (int r = m - 1; r >= 0; --r) {
    double v = a[r][m];
    for (int k = r + 1; k < m; ++k) v -= a[r][k] * x[k];
    x[r] = v / a[r][r];
    if (!std::isfinite(x[r])) return false;
  }
  return true;
}

// The element potentials of a gas composition: the least-squares solution
// of mu_j = sum_k a_kj pi_k weighted by the amounts (at a converged gas
// solution the equations hold to its accuracy). Species below 1e-12 of the
// gas weigh nothing against the others and are left out. Where the gas does
// not determine every potential (at low temperature CO2, H2O and N2 alone
// fix three combinations of four), the potentials keep the solver's
// multipliers PIEL along what is left free: a faint pull towards them.
bool gas_potentials(const Program& p, const Sets& s, const double* nj, double T, double lnp, double* pi) {
  double a[kMaxUnknowns][kMaxUnknowns + 1] = {};
  double ntot = 0.0;
  for (int q = 1; q <= s.ns; ++q) ntot += nj[q];
  if (!(ntot > 0.0)) return false;
  const double lnT = std::log(T);
  const double lnn = std::log(ntot);
  for (int q = 1; q <= s.ns; ++q) {
    const int j = s.gas[q];
    if (!(nj[q] > 1.0e-12 * ntot)) continue;
    const double mu = gas_functions(p, j, T, lnT).g + std::log(nj[q]) - lnn + lnp;
    for (int r = 0; r < s.nel; ++r) {
      const double ar = p.ELCOMP.AEL(s.element[r + 1], j);
      if (ar == 0.0) continue;
      for (int c = 0; c < s.nel; ++c) a[r][c] += ar * p.ELCOMP.AEL(s.element[c + 1], j) * nj[q];
      a[r][s.nel] += ar * mu * nj[q];
    }
  }
  double top = 0.0;
  for (int r = 0; r < s.nel; ++r) top = std::max(top, a[r][r]);
  const double pull = 1.0e-10 * top;
  for (int r = 0; r < s.nel; ++r) {
    const double piel = p.ELCOMP.PIEL(s.element[r + 1]);
    a[r][r] += pull;
    a[r][s.nel] += pull * (std::isfinite(piel) ? piel : 0.0);
  }
  return solve_dense(a, s.nel, pi);
}

// G/RT of condensed species c minus its atoms' element potentials.
double margin(const Program& p, const Sets& s, int c, const double* pi, double g) {
  double sum = 0.0;
  for (int r = 0; r < s.nel; ++r) sum += p.CONDNS.ACL(s.element[r + 1], c) * pi[r];
  return g - sum;
}

// The pressure term ln(P/1 atm) of the gas of nj at T.
double log_pressure(const Program& p, double ngas, double T) {
  if (p.STATE.VFIX) return std::log(ngas * p.PHYS.RGAS * T * p.STATE.RHO) - kLnAtm;
  return std::log(static_cast<double>(p.STATE.PA)) - kLnAtm;
}

bool same_substance(const Condns& C, int a, int b) {
  for (int k = 1; k <= MAXEL; ++k)
    if (C.ACL(k, a) != C.ACL(k, b)) return false;
  return true;
}

// The phase of species c's substance whose range holds T (c itself when it
// does), 0 when none does.
int phase_at(const Condns& C, int c, double T) {
  if (T >= C.CTLOW(c) && T <= C.CTHIGH(c)) return c;
  for (int d = 1; d <= C.NCS; ++d)
    if (d != c && same_substance(C, c, d) && T >= C.CTLOW(d) && T <= C.CTHIGH(d)) return d;
  return 0;
}

}  // namespace

bool condensed_functions(const Condns& C, int c, double T, CondensedFunctions& f) {
  if (c < 1 || c > C.NCS || !(T >= C.CTLOW(c) && T <= C.CTHIGH(c))) return false;
  for (int e = 1; e <= C.NCE; ++e) {
    if (C.CSPEC(e) != c || T < C.ETLOW(e) || T > C.ETHIGH(e)) continue;
    const double a1 = C.CCOEF(1, e), a2 = C.CCOEF(2, e), a3 = C.CCOEF(3, e), a4 = C.CCOEF(4, e),
                 a5 = C.CCOEF(5, e), a6 = C.CCOEF(6, e), a7 = C.CCOEF(7, e);
    f.cp = a1 + T * (a2 + T * (a3 + T * (a4 + T * a5)));
    f.h = a1 + T * (a2 / 2 + T * (a3 / 3 + T * (a4 / 4 + T * a5 / 5))) + a6 / T;
    f.s = a1 * std::log(T) + T * (a2 + T * (a3 / 2 + T * (a4 / 3 + T * a5 / 4))) + a7;
    f.g = f.h - f.s;
    return true;
  }
  return false;
}

std::vector<int> condensing_species(const Program& p) {
  std::vector<int> found;
  const Condns& C = p.CONDNS;
  if (C.NCS == 0) return found;
  const double T = p.STATE.TK;
  if (!(T > 0.0) || !std::isfinite(T)) return found;
  // A first screen with the solver's multipliers: most states have every
  // condensed species far from stable.
  bool near = false;
  for (int c = 1; c <= C.NCS && !near; ++c) {
    CondensedFunctions f;
    if (!condensed_possible(p, c) || !condensed_functions(C, c, T, f)) continue;
    double sum = 0.0;
    for (int k = 1; k <= p.COUNTS.NEL; ++k) sum += static_cast<double>(C.ACL(k, c)) * p.ELCOMP.PIEL(k);
    near = !(f.g - sum > kScreen);  // NaN multipliers look closer
  }
  if (!near) return found;
  // The element potentials of the gas as it is.
  const Sets s = active_sets(p);
  if (s.nel == 0) return found;
  double nj[MAXSP + 1] = {};
  double ngas = 0.0;
  for (int q = 1; q <= s.ns; ++q) {
    nj[q] = p.STATE.XMOL(s.gas[q]);
    if (!(nj[q] > 0.0) || !std::isfinite(nj[q])) nj[q] = 0.0;
    ngas += nj[q];
  }
  if (!(ngas > 0.0)) return found;
  double pi[kMaxUnknowns] = {};
  const double lnp = log_pressure(p, ngas, T);
  if (!std::isfinite(lnp) || !gas_potentials(p, s, nj, T, lnp, pi)) return found;
  for (int c = 1; c <= C.NCS; ++c) {
    CondensedFunctions f;
    if (!condensed_possible(p, c) || !condensed_functions(C, c, T, f)) continue;
    if (margin(p, s, c, pi, f.g) < -kStable) found.push_back(c);
  }
  return found;
}

CondensedOutcome condensed_equilibrium(Program& p) { return condensed_equilibrium(p, condensing_species(p)); }

CondensedOutcome condensed_equilibrium(Program& p, const std::vector<int>& stable) {
  CondensedOutcome out;
  if (stable.empty()) return out;

  const Condns& C = p.CONDNS;
  const Sets s = active_sets(p);
  const bool vfix = p.STATE.VFIX != 0;
  const bool tfix = p.PHYS.TFIX != 0;
  const double R = p.PHYS.RGAS;
  const double rho = p.STATE.RHO;
  const double lnp_fixed = vfix ? 0.0 : std::log(static_cast<double>(p.STATE.PA)) - kLnAtm;
  const double e0 = p.STATE.HSUB0;  // assigned h (UV: u), J/kg

  double lnnj[MAXSP + 1], nj[MAXSP + 1];
  double btot = 0.0;
  for (int r = 1; r <= s.nel; ++r) btot += p.ELCOMP.B0(s.element[r]);
  for (int q = 1; q <= s.ns; ++q) {
    const double x = p.STATE.XMOL(s.gas[q]);
    nj[q] = (x > 1.0e-30 && std::isfinite(x)) ? x : 1.0e-30;
    lnnj[q] = std::log(nj[q]);
  }
  double ngas = 0.0;
  for (int q = 1; q <= s.ns; ++q) ngas += nj[q];
  double lnn = std::log(ngas);
  double T = p.STATE.TK;
  double nc[MAXCS + 1] = {};
  bool present[MAXCS + 1] = {};
  int changes = 0;
  bool converged = false;
  double pi[kMaxUnknowns] = {};
  GasFunctions gf[MAXSP + 1];
  double mu[MAXSP + 1];

  // The first potentials: the gas's own.
  gas_potentials(p, s, nj, T, log_pressure(p, ngas, T), pi);

  // Two phases of one substance held together at their transition
  // temperature (an assigned energy only): pin_b's row gives way to
  // dln T = 0, and the energy row sets how much of each there is.
  int pin_a = 0, pin_b = 0;
  int swaps[MAXCS + 1] = {};

  int it = 0;
  for (; it < kMaxIterations; ++it) {
    // A present phase whose range no longer holds T gives way to the phase
    // of its substance that does, with its amount. Where T goes back and
    // forth across the transition, both phases stay, at its temperature.
    for (int c = 1; c <= C.NCS; ++c) {
      if (!present[c] || c == pin_a || c == pin_b) continue;
      const int d = phase_at(C, c, T);
      if (d == c) continue;
      const double tb = d == 0                      ? 0.0
                        : C.CTHIGH(c) == C.CTLOW(d) ? static_cast<double>(C.CTHIGH(c))
                        : C.CTLOW(c) == C.CTHIGH(d) ? static_cast<double>(C.CTLOW(c))
                                                    : 0.0;
      if (!tfix && tb > 0.0 && ++swaps[c] + swaps[d] >= 3) {
        present[d] = true;
        nc[d] = 0.0;
        pin_a = c;
        pin_b = d;
        T = tb;
        ++changes;
        continue;
      }
      present[c] = false;
      if (d != 0) {
        present[d] = true;
        nc[d] = nc[c];
      }
      nc[c] = 0.0;
      ++changes;
    }
    int cl[MAXCS + 1];
    int ncl = 0;
    for (int c = 1; c <= C.NCS; ++c)
      if (present[c]) cl[++ncl] = c;
    CondensedFunctions cf[MAXCS + 1];
    for (int m = 1; m <= ncl; ++m) condensed_functions(C, cl[m], T, cf[m]);

    double nsum = 0.0;
    for (int q = 1; q <= s.ns; ++q) nsum += nj[q];
    double call = 0.0;
    for (int m = 1; m <= ncl; ++m) call += nc[cl[m]];
    // A gas on its way out (an iterate may pass near it on the way to a
    // state that keeps gas): where the iteration cannot go on, the state
    // has no gas phase.
    const bool scant = !(nsum > kNoGas * (nsum + call));
    const double n = vfix ? nsum : std::exp(lnn);
    const double lnp = vfix ? std::log(R * T * rho) - kLnAtm : lnp_fixed;
    const double lnT = std::log(T);
    for (int q = 1; q <= s.ns; ++q) {
      gf[q] = gas_functions(p, s.gas[q], T, lnT);
      mu[q] = gf[q].g + lnnj[q] + lnp - (vfix ? 0.0 : std::log(n));
    }

    // The system: element rows, condensed rows, the gas-moles row (assigned
    // pressure), the energy row (temperature not assigned).
    const int nA = s.nel;
    const int iN = nA + ncl;             // column of dln n
    const int iT = iN + (vfix ? 0 : 1);  // column of dln T
    const int m = iT + (tfix ? 0 : 1);
    double a[kMaxUnknowns][kMaxUnknowns + 1] = {};
    double resid[MAXEL] = {};
    double sumE = 0.0, sumEmu = 0.0, sumCE = 0.0, sumEE = 0.0, summu = 0.0, hall = 0.0;
    for (int q = 1; q <= s.ns; ++q) {
      const int j = s.gas[q];
      const double E = vfix ? gf[q].h - 1.0 : gf[q].h;
      const double cpj = vfix ? gf[q].cp - 1.0 : gf[q].cp;
      sumE += nj[q] * E;
      sumEmu += nj[q] * E * mu[q];
      sumCE += nj[q] * cpj;
      sumEE += nj[q] * E * E;
      summu += nj[q] * mu[q];
      hall += nj[q] * E;
      for (int r = 0; r < nA; ++r) {
        const double ar = p.ELCOMP.AEL(s.element[r + 1], j);
        if (ar == 0.0) continue;
        const double an = ar * nj[q];
        for (int k = 0; k < nA; ++k) a[r][k] += an * p.ELCOMP.AEL(s.element[k + 1], j);
        if (!vfix) a[r][iN] += an;
        if (!tfix) a[r][iT] += an * E;
        a[r][m] += an * mu[q];
        if (!vfix) a[iN][r] += an;
        if (!tfix) a[m - 1][r] += an * E;
      }
    }
    for (int r = 0; r < nA; ++r) {
      const int k = s.element[r + 1];
      double b = 0.0;
      for (int q = 1; q <= s.ns; ++q) b += p.ELCOMP.AEL(k, s.gas[q]) * nj[q];
      for (int mm = 1; mm <= ncl; ++mm) {
        b += C.ACL(k, cl[mm]) * nc[cl[mm]];
        a[r][nA + mm - 1] = C.ACL(k, cl[mm]);
        a[nA + mm - 1][r] = C.ACL(k, cl[mm]);
      }
      resid[r] = p.ELCOMP.B0(k) - b;
      a[r][m] += resid[r];
    }
    for (int mm = 1; mm <= ncl; ++mm) {
      hall += nc[cl[mm]] * cf[mm].h;
      a[nA + mm - 1][m] = cf[mm].g;
      if (!tfix) {
        a[nA + mm - 1][iT] = cf[mm].h;
        a[m - 1][nA + mm - 1] = cf[mm].h;
      }
    }
    if (!vfix) {
      a[iN][iN] = nsum - n;
      if (!tfix) a[iN][iT] = sumE;
      a[iN][m] = n - nsum + summu;
    }
    if (!tfix) {
      double ccp = 0.0;
      for (int mm = 1; mm <= ncl; ++mm) ccp += nc[cl[mm]] * cf[mm].cp;
      if (!vfix) a[m - 1][iN] = sumE;
      a[m - 1][iT] = sumCE + sumEE + ccp;
      a[m - 1][m] = e0 / (R * T) - hall + sumEmu;
    }
    // Potentials the gas does not determine (every species holding them
    // too scarce to weigh) stay where they were: a faint pull towards the
    // last potentials, which vanishes as they converge.
    double top = 0.0;
    for (int r = 0; r < nA; ++r) top = std::max(top, a[r][r]);
    for (int r = 0; r < nA; ++r) {
      a[r][r] += 1.0e-12 * top;
      a[r][m] += 1.0e-12 * top * pi[r];
    }
    for (int mm = 1; mm <= ncl && pin_b != 0; ++mm) {
      if (cl[mm] != pin_b) continue;
      for (int k = 0; k <= m; ++k) a[nA + mm - 1][k] = 0.0;
      a[nA + mm - 1][iT] = 1.0;
    }
    double x[kMaxUnknowns] = {};
    if (!solve_dense(a, m, x)) {
      out.result = scant ? CondensedResult::NoGas : CondensedResult::Failed;
      out.iterations = it + 1;
      return out;
    }
    for (int r = 0; r < nA; ++r) pi[r] = x[r];
    const double dlnn = vfix ? 0.0 : x[iN];
    const double dlnt = tfix ? 0.0 : x[iT];
    double dln[MAXSP + 1];
    for (int q = 1; q <= s.ns; ++q) {
      const int j = s.gas[q];
      double sum = 0.0;
      for (int r = 0; r < nA; ++r) sum += p.ELCOMP.AEL(s.element[r + 1], j) * pi[r];
      const double E = vfix ? gf[q].h - 1.0 : gf[q].h;
      dln[q] = -mu[q] + sum + dlnn + E * dlnt;
    }

    // Step length (RP-1311): the major species and n, T at most by a factor
    // e^2 a step; a trace species never beyond a mole fraction of 1e-4.
    double big = std::max(5.0 * std::fabs(dlnt), 5.0 * std::fabs(dlnn));
    const double lnnow = vfix ? std::log(nsum) : lnn;
    double lambda2 = 1.0;
    for (int q = 1; q <= s.ns; ++q) {
      const double lx = lnnj[q] - lnnow;
      if (lx > -18.420681 && dln[q] > 0.0) big = std::max(big, std::fabs(dln[q]));
      if (lx <= -18.420681 && dln[q] >= 0.0 && dln[q] - dlnn > 0.0)
        lambda2 = std::min(lambda2, std::fabs((-lx - 9.2103404) / (dln[q] - dlnn)));
    }
    const double lambda1 = big > 2.0 ? 2.0 / big : 1.0;
    const double lambda = std::min({1.0, lambda1, lambda2});

    // Converged with the present set?
    double ntot = nsum + call;
    bool done = std::fabs(dlnt) <= 1.0e-6;
    for (int q = 1; q <= s.ns && done; ++q) done = nj[q] * std::fabs(dln[q]) <= 1.0e-8 * ntot;
    for (int mm = 1; mm <= ncl && done; ++mm) done = std::fabs(x[nA + mm - 1]) <= 1.0e-8 * ntot;
    if (!vfix) done = done && nsum * std::fabs(dlnn) <= 1.0e-8 * ntot;
    for (int r = 0; r < nA && done; ++r) done = std::fabs(resid[r]) <= 1.0e-8 * btot;

    for (int q = 1; q <= s.ns; ++q) {
      lnnj[q] = std::max(lnnj[q] + lambda * dln[q], -230.0);
      nj[q] = std::exp(lnnj[q]);
    }
    if (!vfix) lnn += lambda * dlnn;
    if (!tfix) T *= std::exp(lambda * dlnt);
    if (!(T > 100.0 && T < 20000.0) || !std::isfinite(T)) {
      out.result = scant ? CondensedResult::NoGas : CondensedResult::Failed;
      out.iterations = it + 1;
      return out;
    }
    bool removed = false;
    for (int mm = 1; mm <= ncl; ++mm) {
      const int c = cl[mm];
      nc[c] += lambda * x[nA + mm - 1];
      if (nc[c] <= 0.0) {
        // Its amount went negative: the phase is not stable here.
        nc[c] = 0.0;
        present[c] = false;
        removed = true;
        ++changes;
        if (c == pin_a || c == pin_b) pin_a = pin_b = 0;
      }
    }
    if (removed || !done) continue;

    // Converged: the absent condensed species with the most negative G/RT
    // minus its element potentials goes in.
    int best = 0;
    double worst = -kStable;
    for (int c = 1; c <= C.NCS; ++c) {
      CondensedFunctions f;
      if (present[c] || !condensed_possible(p, c) || !condensed_functions(C, c, T, f)) continue;
      bool other = false;  // another phase of its substance is present
      for (int d = 1; d <= C.NCS; ++d) other = other || (present[d] && d != c && same_substance(C, c, d));
      if (other) continue;
      const double g = margin(p, s, c, pi, f.g);
      if (g < worst) {
        worst = g;
        best = c;
      }
    }
    if (best == 0) {
      converged = true;
      break;
    }
    if (changes >= kMaxSetChanges) break;
    present[best] = true;
    nc[best] = 0.0;
    ++changes;
  }
  out.iterations = std::min(it + 1, kMaxIterations);

  // Stable phases the solution could not hold are named by the caller.
  if (!converged) {
    for (const int c : stable)
      if (!present[c]) out.unresolved.push_back(c);
  }

  // The solution into the records: the gas amounts, T, n, the pressure.
  double nsum = 0.0;
  for (int q = 1; q <= s.ns; ++q) nsum += nj[q];
  double call = 0.0;
  for (int c = 1; c <= C.NCS; ++c) call += present[c] ? nc[c] : 0.0;
  if (!(nsum > kNoGas * (nsum + call))) {
    out.result = CondensedResult::NoGas;
    return out;
  }
  for (int q = 1; q <= s.ns; ++q) p.STATE.XMOL(s.gas[q]) = static_cast<float>(nj[q]);
  p.STATE.TK = static_cast<float>(T);
  p.STATE.TMOLE = static_cast<float>(nsum);
  p.PHYS.WMIX = static_cast<float>(1.0 / nsum);
  const double lnp = vfix ? std::log(nsum * R * T * rho) - kLnAtm : lnp_fixed;
  if (vfix) p.STATE.PA = static_cast<float>(nsum * R * T * rho);
  p.PHYS.PLOG = static_cast<float>(lnp);

  // Heat capacities with the condensed phase (RP-1311, the derivatives at
  // constant pressure and at constant temperature of the present set).
  int cl[MAXCS + 1];
  int ncl = 0;
  CondensedFunctions cf[MAXCS + 1];
  out.transition = pin_a != 0;
  for (int c = 1; c <= C.NCS; ++c) {
    if (!present[c]) continue;
    cl[++ncl] = c;
    condensed_functions(C, c, T, cf[ncl]);
  }
  double cpf = 0.0, sumH = 0.0, sumHH = 0.0;
  const double lnT = std::log(T);
  for (int q = 1; q <= s.ns; ++q) {
    gf[q] = gas_functions(p, s.gas[q], T, lnT);
    cpf += nj[q] * gf[q].cp;
    sumH += nj[q] * gf[q].h;
    sumHH += nj[q] * gf[q].h * gf[q].h;
  }
  double hc = 0.0, sc = 0.0, hf = 0.0;
  for (int mm = 1; mm <= ncl; ++mm) {
    const int c = cl[mm];
    cpf += nc[c] * cf[mm].cp;
    hc += nc[c] * cf[mm].h;
    sc += nc[c] * cf[mm].s;
    CondensedFunctions f298;
    const double tref = kTref;
    // Outside a phase's range at 298 K (ice) the heat of formation comes
    // from the substance's phase that holds 298 K, plus nothing: the heat
    // release is taken to that phase's formation enthalpy.
    const int d = phase_at(C, c, tref);
    if (d != 0 && condensed_functions(C, d, tref, f298)) hf += nc[c] * f298.h * tref;
    out.species.push_back(c);
    out.moles.push_back(static_cast<float>(nc[c]));
  }
  const int nA = s.nel;
  const int m = nA + ncl + 1;
  double aT[kMaxUnknowns][kMaxUnknowns + 1] = {};
  double aP[kMaxUnknowns][kMaxUnknowns + 1] = {};
  for (int q = 1; q <= s.ns; ++q) {
    const int j = s.gas[q];
    for (int r = 0; r < nA; ++r) {
      const double ar = p.ELCOMP.AEL(s.element[r + 1], j);
      if (ar == 0.0) continue;
      const double an = ar * nj[q];
      for (int k = 0; k < nA; ++k) aT[r][k] += an * p.ELCOMP.AEL(s.element[k + 1], j);
      aT[r][m - 1] += an;
      aT[m - 1][r] += an;
      aT[r][m] -= an * gf[q].h;
      aP[r][m] += an;
    }
  }
  for (int mm = 1; mm <= ncl; ++mm) {
    for (int r = 0; r < nA; ++r) {
      aT[r][nA + mm - 1] = aT[nA + mm - 1][r] = C.ACL(s.element[r + 1], cl[mm]);
    }
    aT[nA + mm - 1][m] = -cf[mm].h;
    aP[nA + mm - 1][m] = 0.0;
  }
  aT[m - 1][m] = -sumH;
  aP[m - 1][m] = nsum;
  for (int r = 0; r < m; ++r)
    for (int k = 0; k < m; ++k) aP[r][k] = aT[r][k];
  double xT[kMaxUnknowns] = {}, xP[kMaxUnknowns] = {};
  double hT[kMaxUnknowns] = {};  // sum_j a_kj n_j H_j
  for (int q = 1; q <= s.ns; ++q)
    for (int r = 0; r < nA; ++r) hT[r] += p.ELCOMP.AEL(s.element[r + 1], s.gas[q]) * nj[q] * gf[q].h;
  // At a transition held at its temperature the equilibrium heat capacity
  // is unbounded (heat goes into melting): it has no value.
  const bool derivatives = pin_a == 0 && solve_dense(aT, m, xT) && solve_dense(aP, m, xP);
  if (derivatives) {
    double cpe = cpf + sumHH + sumH * xT[m - 1];
    for (int r = 0; r < nA; ++r) cpe += hT[r] * xT[r];
    for (int mm = 1; mm <= ncl; ++mm) cpe += cf[mm].h * xT[nA + mm - 1];
    const double dvt = 1.0 + xT[m - 1];
    const double dvp = -1.0 + xP[m - 1];
    const double cve = cpe + nsum * dvt * dvt / dvp;
    p.EQPROP.CPEQ = static_cast<float>(R * cpe);
    p.EQPROP.CVEQ = static_cast<float>(R * cve);
    p.EQPROP.GAMEQ = static_cast<float>(cpe / (cve * -dvp));
    p.EQPROP.DLNVP = static_cast<float>(dvp);
    p.EQPROP.DLNVT = static_cast<float>(dvt);
  } else {
    const float none = std::numeric_limits<float>::quiet_NaN();
    p.EQPROP.CPEQ = p.EQPROP.CVEQ = p.EQPROP.GAMEQ = p.EQPROP.DLNVP = p.EQPROP.DLNVT = none;
  }
  p.PHYS.CPSUM = static_cast<float>(cpf);
  out.gas_moles = static_cast<float>(nsum);
  out.cp_frozen = static_cast<float>(cpf);
  out.h_condensed = static_cast<float>(hc);
  out.s_condensed = static_cast<float>(sc);
  out.hf_condensed = static_cast<float>(hf);
  out.result = converged ? CondensedResult::Converged : CondensedResult::NotConverged;
  return out;
}

}  // namespace vk
