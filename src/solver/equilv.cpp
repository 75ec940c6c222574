// One Newton correction of the free-energy minimisation by element potentials
// (the reduced iteration equations: one row per element, one for the total
// moles, one for the energy).
//
// Unknowns: the element multipliers pi_k (k = 1..NEL), dln n (NEL1) and dln T
// (NEL2). From them every species correction follows,
//   dln n_j = sum_k a_kj pi_k + dln n + h_j dln T - mu_j,
// with mu_j = g_j + ln(n_j/n) + ln(P/1 atm) formed from the stored logarithms.
//
// The sums, the matrix and its solution are held in double precision: in single
// precision the corrections of multi-atom trace species pick up round-off from
// the multipliers that is larger than the iteration's convergence test. Only
// the results kept in the records (DLN, PIEL, HSUM) are stored as floats.
#include "solver/equilv.h"

#include "solver/lusolve.h"

namespace vk {

namespace {

constexpr int kLd = kMatrixDim;  // leading dimension of the correction matrix

}  // namespace

Step equilv(System& s, Program& p, EnergyRow row) {
  auto& S = p.STATE;
  auto& C = p.COUNTS;
  const int NS = s.ns;
  const int NEL = s.nel, NEL1 = NEL + 1, NEL2 = NEL + 2, NEL3 = NEL + 3;
  const bool TFIX = p.PHYS.TFIX != 0;

  double g[kLd * kLd] = {};
  auto G = [&g](int i, int j) -> double& { return g[(j - 1) * kLd + (i - 1)]; };
  double x[kLd] = {};  // right-hand side, then solution (1-based through X)
  auto X = [&x](int i) -> double& { return x[i - 1]; };
  int ipvt[kLd];

  // The system has NEL + 2 unknowns and its right-hand side in column NEL + 3.
  if (C.NEL < 0 || C.NEL3 != C.NEL + 3 || C.NEL3 > kLd) return Step::Unsolvable;

  if (C.MODE < kGibbsEntropies) C.MODE = kGibbsEntropies;
  if (!evaluate(s, p)) return Step::Unsolvable;

  // Assigned energy over RT.
  const double Q = static_cast<double>(S.HSUB0) * p.PHYS.RINV * p.PHYS.TINV;
  const double xlnn = s.xln[s.n1];
  // With an assigned density GRT holds A/RT = G/RT - 1 at 1 atm; the
  // chemical potential is the same G/RT + ln(x_j P/1 atm) in both cases.
  const double plog = p.PHYS.PLOG + (C.MODE == kHelmholtzEnergies ? 1.0 : 0.0);

  double hsum = 0.0;
  double sn = 0.0;  // sum of the mole numbers
  // The sums of the total-moles and energy rows, accumulated apart from the
  // element rows (no element row or column shares their entries).
  double g13 = 0.0, g22 = 0.0, g23 = 0.0;  // G(NEL1, NEL3), G(NEL2, NEL2), G(NEL2, NEL3)
  for (int j = 1; j <= NS; ++j) {
    const double nj = s.x[j];
    const double hj = s.hrt[j];
    sn += nj;
    const double e = TFIX ? 0.0 : hj * nj;
    hsum += e;
    const double w = (s.grt[j] - xlnn + s.xln[j] + plog) * nj;
    g13 += w;
    g22 += hj * e;
    g23 += hj * w;
    // Over the elements the species holds, in ascending order.
    const int nz = s.nz[j];
    const int* ek = s.nzk[j];
    const float* ea = s.nza[j];
    for (int m = 0; m < nz; ++m) {
      const int k = ek[m];
      const double akj = ea[m];
      const double an = akj * nj;
      for (int q = m; q < nz; ++q) G(k, ek[q]) += static_cast<double>(ea[q]) * an;
      G(k, NEL1) += an;
      G(k, NEL2) += akj * e;
      G(k, NEL3) += akj * w;
    }
  }

  G(NEL1, NEL3) = g13;
  G(NEL2, NEL2) = g22;
  G(NEL2, NEL3) = g23;
  const double n = S.TMOLE;
  G(NEL1, NEL1) = sn - n;
  G(NEL1, NEL3) = G(NEL1, NEL3) - (sn - n);
  X(NEL1) = G(NEL1, NEL3);
  G(NEL1, NEL2) = hsum;
  if (row == EnergyRow::Reduced) {
    G(NEL2, NEL2) = G(NEL2, NEL2) + p.PHYS.CPSUM - hsum + Q;
  } else {
    G(NEL2, NEL2) = G(NEL2, NEL2) + p.PHYS.CPSUM;
  }
  G(NEL2, NEL3) = G(NEL2, NEL3) - hsum + Q;
  X(NEL2) = G(NEL2, NEL3);
  for (int k = 1; k <= NEL; ++k) {
    G(k, NEL3) = G(k, NEL3) - G(k, NEL1) + s.b0[k];
    X(k) = G(k, NEL3);
  }
  p.SOLVE.HSUM = static_cast<float>(hsum);

  // The system is symmetric: only the upper triangle was summed.
  for (int i = 1; i <= NEL2; ++i) {
    for (int j = i; j <= NEL2; ++j) G(j, i) = G(i, j);
  }

  if (!lufac(g, NEL2, kLd, ipvt)) return Step::SingularMatrix;
  lusub(g, NEL2, kLd, ipvt, x);

  for (int k = 1; k <= NEL; ++k) s.piel[k] = static_cast<float>(X(k));
  const double dlnn = X(NEL1);
  const double dlnt = TFIX ? 0.0 : X(NEL2);
  s.dln[s.n1] = static_cast<float>(dlnn);
  s.dln[s.n2] = static_cast<float>(dlnt);

  for (int j = 1; j <= NS; ++j) {
    const float* aj = s.a[j];
    const double mu = s.grt[j] - xlnn + s.xln[j] + plog;
    double d = dlnt * s.hrt[j] - mu + dlnn;
    for (int k = 1; k <= NEL; ++k) d += static_cast<double>(aj[k]) * X(k);
    s.dln[j] = static_cast<float>(d);
  }
  ++s.steps;
  return Step::Taken;
}

}  // namespace vk
