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

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "solver/lusolve.h"
#include "solver/simd.h"

namespace vk {

namespace {

constexpr int kLd = kMatrixDim;  // leading dimension of the correction matrix

// The sums of the total-moles and energy rows, which no element row or
// column shares.
struct Sums {
  double hsum = 0.0;                       // sum h_j n_j (0 with an assigned temperature)
  double sn = 0.0;                         // sum of the mole numbers
  double g13 = 0.0, g22 = 0.0, g23 = 0.0;  // G(NEL1, NEL3), G(NEL2, NEL2), G(NEL2, NEL3)
};

using simd::by_elements;
using simd::Elements;

// Entry (i, j) of the column-major correction matrix, 1-based.
inline double& G(double* g, int i, int j) { return g[(j - 1) * kLd + (i - 1)]; }

// The sums over the species, each species adding to the entries of the
// elements it holds, in ascending order of species. The general form, for
// every estimate.
void sparse_sums(const System& s, bool TFIX, double xlnn, double plog, double* g, Sums& out) {
  const int NEL = s.nel, NEL1 = NEL + 1, NEL2 = NEL + 2, NEL3 = NEL + 3;
  Sums u;
  for (int j = 1; j <= s.ns; ++j) {
    const double nj = s.x[j];
    const double hj = s.hrt[j];
    u.sn += nj;
    const double e = TFIX ? 0.0 : hj * nj;
    u.hsum += e;
    const double w = (s.grt[j] - xlnn + s.xln[j] + plog) * nj;
    u.g13 += w;
    u.g22 += hj * e;
    u.g23 += hj * w;
    // Over the elements the species holds, in ascending order.
    const int nz = s.nz[j];
    const int* ek = s.nzk[j];
    const float* ea = s.nza[j];
    for (int m = 0; m < nz; ++m) {
      const int k = ek[m];
      const double akj = ea[m];
      const double an = akj * nj;
      for (int q = m; q < nz; ++q) G(g, k, ek[q]) += static_cast<double>(ea[q]) * an;
      G(g, k, NEL1) += an;
      G(g, k, NEL2) += akj * e;
      G(g, k, NEL3) += akj * w;
    }
  }
  out = u;
}

// The same sums with every species adding to every element entry, its zero
// atoms included, four entries to a vector. Where every term is finite a
// zero atom adds a zero to a sum that is never -0 (each starts at +0), which
// leaves it unchanged, and (a_k a_l) n_j is a_l (a_k n_j) (both are the one
// rounding of the exact product), so the sums are bit for bit those of the
// general form. Taken only where every input is finite (0 times an infinite
// or undefined one would not be zero).
template <int N>
VK_KERNEL_INLINE void dense_body(const System& s, bool TFIX, double xlnn, double plog, double* g, Sums& out) {
  using simd::d4;
  constexpr int NP = N * (N + 1) / 2;  // entries of the upper triangle
  constexpr int VP = (NP + 3) / 4;     // and vectors of four of them
  constexpr int V = (N + 3) / 4;       // vectors of four elements
  // pair: sum (a_k a_l) n_j, lane by lane in the order of System::pairs;
  // lane l of an element vector v is element 4 v + l + 1.
  d4 pair[VP] = {};
  d4 an_sum[V] = {}, ae_sum[V] = {}, aw_sum[V] = {};
  // The sums of the total-moles and energy rows in one vector (their lanes
  // sum n_j, sum e_j, sum w_j, sum h_j e_j) and sum h_j w_j apart.
  d4 rows = {};
  double g23 = 0.0;
  for (int j = 1; j <= s.ns; ++j) {
    const double nj = s.x[j];
    const double hj = s.hrt[j];
    const double e = TFIX ? 0.0 : hj * nj;
    const double w = (s.grt[j] - xlnn + s.xln[j] + plog) * nj;
    rows += d4{nj, e, w, hj * e};
    g23 += hj * w;
    simd::add_pairs<VP>(pair, s.pairs[j], nj);
    for (int v = 0; v < V; ++v) {
      const d4 a = simd::atoms4(s.a[j], v);
      an_sum[v] += a * nj;
      ae_sum[v] += a * e;
      aw_sum[v] += a * w;
    }
  }
  constexpr int NEL1 = N + 1, NEL2 = N + 2, NEL3 = N + 3;
  int q = 0;
  for (int k = 1; k <= N; ++k) {
    for (int l = k; l <= N; ++l, ++q) G(g, k, l) = pair[q / 4][q % 4];
    G(g, k, NEL1) = an_sum[(k - 1) / 4][(k - 1) % 4];
    G(g, k, NEL2) = ae_sum[(k - 1) / 4][(k - 1) % 4];
    G(g, k, NEL3) = aw_sum[(k - 1) / 4][(k - 1) % 4];
  }
  out.sn = rows[0];
  out.hsum = rows[1];
  out.g13 = rows[2];
  out.g22 = rows[3];
  out.g23 = g23;
}

// Whether every mole number, logarithm and species function of the system,
// and the two logarithms every chemical potential takes, is finite. An
// infinite or undefined one makes its sum undefined in every lane, and so
// does an overflow of the float sum, which is then only a false alarm.
VK_KERNEL_INLINE bool finite_body(const System& s, double xlnn, double plog) {
  using simd::f8;
  f8 check = {};
  int j = 1;
  for (; j + 7 <= s.ns; j += 8) {
    f8 x, h, g, l;
    std::memcpy(&x, &s.x[j], sizeof(f8));
    std::memcpy(&h, &s.hrt[j], sizeof(f8));
    std::memcpy(&g, &s.grt[j], sizeof(f8));
    std::memcpy(&l, &s.xln[j], sizeof(f8));
    check += (x + h + g + l) * 0.0f;
  }
  float rest = 0.0f;
  for (; j <= s.ns; ++j) rest += (s.x[j] + s.hrt[j] + s.grt[j] + s.xln[j]) * 0.0f;
  for (int l = 0; l < 8; ++l) rest += check[l];
  return rest == 0.0f && std::isfinite(xlnn) && std::isfinite(plog);
}

template <int N>
bool dense_sums(Elements<N>, const System& s, bool TFIX, double xlnn, double plog, double* g, Sums& out) {
  return simd::run([&]() VK_KERNEL {
    if (!finite_body(s, xlnn, plog)) return false;
    dense_body<N>(s, TFIX, xlnn, plog, g, out);
    return true;
  });
}

// The species corrections from the solution x (element multipliers, dln n,
// dln T):  dln n_j = dlnt h_j - mu_j + dln n + sum_k a_kj pi_k, with
// mu_j = g_j - ln n + ln n_j + ln p, four species to a vector.
template <int N>
VK_KERNEL_INLINE void corrections_body(System& s, double xlnn, double plog, double dlnn, double dlnt,
                                       const double* x) {
  using simd::d4;
  using simd::f4;
  auto load = [](const float* v) VK_KERNEL {
    f4 f;
    std::memcpy(&f, v, sizeof f);
    return __builtin_convertvector(f, d4);
  };
  int j = 1;
  for (; j + 3 <= s.ns; j += 4) {
    const d4 mu = load(&s.grt[j]) - xlnn + load(&s.xln[j]) + plog;
    d4 d = dlnt * load(&s.hrt[j]) - mu + dlnn;
    for (int k = 1; k <= N; ++k) d += load(&s.atoms[k][j]) * x[k - 1];
    const f4 out = __builtin_convertvector(d, f4);
    std::memcpy(&s.dln[j], &out, sizeof out);
  }
  for (; j <= s.ns; ++j) {
    const double mu = s.grt[j] - xlnn + s.xln[j] + plog;
    double d = dlnt * s.hrt[j] - mu + dlnn;
    for (int k = 1; k <= N; ++k) d += static_cast<double>(s.atoms[k][j]) * x[k - 1];
    s.dln[j] = static_cast<float>(d);
  }
}

template <int N>
bool corrections(Elements<N>, System& s, double xlnn, double plog, double dlnn, double dlnt,
                 const double* x) {
  simd::run([&]() VK_KERNEL { corrections_body<N>(s, xlnn, plog, dlnn, dlnt, x); });
  return true;
}

// The same for any number of elements.
void corrections(int nel, System& s, double xlnn, double plog, double dlnn, double dlnt, const double* x) {
  for (int j = 1; j <= s.ns; ++j) {
    const float* aj = s.a[j];
    const double mu = s.grt[j] - xlnn + s.xln[j] + plog;
    double d = dlnt * s.hrt[j] - mu + dlnn;
    for (int k = 1; k <= nel; ++k) d += static_cast<double>(aj[k]) * x[k - 1];
    s.dln[j] = static_cast<float>(d);
  }
}

}  // namespace

Step equilv(System& s, Program& p, EnergyRow row) {
  auto& S = p.STATE;
  auto& C = p.COUNTS;
  const int NEL = s.nel, NEL1 = NEL + 1, NEL2 = NEL + 2, NEL3 = NEL + 3;
  const bool TFIX = p.PHYS.TFIX != 0;

  // Every entry the factorization reads is written below (the lower
  // triangle by symmetry); the general sums add into zeros.
  double g[kLd * kLd];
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

  Sums sums;
  if (!by_elements(NEL, [&](auto order) { return dense_sums(order, s, TFIX, xlnn, plog, g, sums); })) {
    std::fill(g, g + kLd * kLd, 0.0);
    sparse_sums(s, TFIX, xlnn, plog, g, sums);
  }
  const double hsum = sums.hsum, sn = sums.sn, g13 = sums.g13, g22 = sums.g22, g23 = sums.g23;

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

  if (!by_elements(NEL, [&](auto order) { return corrections(order, s, xlnn, plog, dlnn, dlnt, x); })) {
    corrections(NEL, s, xlnn, plog, dlnn, dlnt, x);
  }
  ++s.steps;
  return Step::Taken;
}

}  // namespace vk
