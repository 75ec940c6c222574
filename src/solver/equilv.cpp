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
#include "thermo/hcpgv.h"

namespace vk {

namespace {
constexpr int kLd = kMatrixDim;  // leading dimension of the correction matrix
}

Step equilv(Program& p, EnergyRow row) {
  auto& S = p.STATE;
  auto& C = p.COUNTS;
  auto& E = p.ELCOMP;
  auto& TH = p.THDATA;
  auto& SV = p.SOLVE;
  const int NS = S.NS;
  const int NEL = C.NEL, NEL1 = C.NEL1, NEL2 = C.NEL2, NEL3 = C.NEL3;
  const int NS1 = C.NS1, NS2 = C.NS2;
  const bool TFIX = p.PHYS.TFIX != 0;

  double g[kLd * kLd] = {};
  auto G = [&g](int i, int j) -> double& { return g[(j - 1) * kLd + (i - 1)]; };
  double x[kLd] = {};  // right-hand side, then solution (1-based through X)
  auto X = [&x](int i) -> double& { return x[i - 1]; };
  int ipvt[kLd];

  // The system has NEL + 2 unknowns and its right-hand side in column NEL + 3.
  if (NEL < 0 || NEL3 != NEL + 3 || NEL3 > kLd) return Step::Unsolvable;

  if (C.MODE < kGibbsEntropies) C.MODE = kGibbsEntropies;
  if (!hcpgv(p)) return Step::Unsolvable;

  // Assigned energy over RT.
  const double Q = static_cast<double>(S.HSUB0) * p.PHYS.RINV * p.PHYS.TINV;
  const double xlnn = SV.XLN(NS1);
  // With an assigned density GRT holds A/RT = G/RT - 1 at 1 atm; the
  // chemical potential is the same G/RT + ln(x_j P/1 atm) in both cases.
  const double plog = p.PHYS.PLOG + (C.MODE == kHelmholtzEnergies ? 1.0 : 0.0);

  double hsum = 0.0;
  double sn = 0.0;  // sum of the mole numbers
  for (int j = 1; j <= NS; ++j) {
    const double nj = S.XMOL(j);
    const double hj = TH.HRT(j);
    sn += nj;
    const double e = TFIX ? 0.0 : hj * nj;
    hsum += e;
    const double w = (TH.GRT(j) - xlnn + SV.XLN(j) + plog) * nj;
    G(NEL1, NEL3) += w;
    G(NEL2, NEL2) += hj * e;
    G(NEL2, NEL3) += hj * w;
    for (int k = 1; k <= NEL; ++k) {
      const double akj = E.AEL(k, j);
      if (akj == 0.0) continue;
      const double an = akj * nj;
      for (int l = k; l <= NEL; ++l) {
        const double alj = E.AEL(l, j);
        if (alj != 0.0) G(k, l) += alj * an;
      }
      G(k, NEL1) += an;
      G(k, NEL2) += akj * e;
      G(k, NEL3) += akj * w;
    }
  }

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
    G(k, NEL3) = G(k, NEL3) - G(k, NEL1) + E.B0(k);
    X(k) = G(k, NEL3);
  }
  SV.HSUM = static_cast<float>(hsum);

  // The system is symmetric: only the upper triangle was summed.
  for (int i = 1; i <= NEL2; ++i) {
    for (int j = i; j <= NEL2; ++j) G(j, i) = G(i, j);
  }

  if (!lufac(g, NEL2, kLd, ipvt)) return Step::SingularMatrix;
  lusub(g, NEL2, kLd, ipvt, x);

  for (int k = 1; k <= NEL; ++k) E.PIEL(k) = static_cast<float>(X(k));
  const double dlnn = X(NEL1);
  const double dlnt = TFIX ? 0.0 : X(NEL2);
  SV.DLN(NS1) = static_cast<float>(dlnn);
  SV.DLN(NS2) = static_cast<float>(dlnt);

  for (int j = 1; j <= NS; ++j) {
    const double mu = TH.GRT(j) - xlnn + SV.XLN(j) + plog;
    double d = dlnt * TH.HRT(j) - mu + dlnn;
    for (int k = 1; k <= NEL; ++k) d += static_cast<double>(E.AEL(k, j)) * X(k);
    SV.DLN(j) = static_cast<float>(d);
  }
  return Step::Taken;
}

}  // namespace vk
