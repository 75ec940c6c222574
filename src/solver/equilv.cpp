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

#include <type_traits>

#include "solver/lusolve.h"
#include "solver/simd.h"
#include "solver/sums.h"

namespace vk {

namespace {

constexpr int kLd = kMatrixDim;  // leading dimension of the correction matrix

// The species corrections from the solution x (element multipliers, dln n,
// dln T):  dln n_j = dlnt h_j - mu_j + dln n + sum_k a_kj pi_k, with
// mu_j = g_j - ln n + ln n_j + ln p, four species to a vector. A species
// that does not move (held, or a lane past the last species) keeps its
// correction.
template <int N>
VK_KERNEL_INLINE void corrections_body(System& s, double xlnn, double plog, double dlnn, double dlnt,
                                       const double* x) {
  using simd::d4;
  using simd::load4d;
  // The solution and the count in locals: the stores (bytes, to the
  // compiler) would otherwise have them read again for every vector.
  d4 pi[N];
  for (int k = 0; k < N; ++k) pi[k] = d4{x[k], x[k], x[k], x[k]};
  const int ns = s.ns;
  for (int j = 1; j <= ns; j += 4) {
    const d4 mu = load4d(&s.grt[j]) - xlnn + load4d(&s.xln[j]) + plog;
    d4 d = dlnt * load4d(&s.hrt[j]) - mu + dlnn;
    for (int k = 1; k <= N; ++k) d += load4d(&s.atoms[k][j]) * pi[k - 1];
    simd::store4f(&s.dln[j], simd::mask4(&s.moves[j]) ? d : load4d(&s.dln[j]));
  }
}

template <int N>
bool corrections(simd::Elements<N>, System& s, double xlnn, double plog, double dlnn, double dlnt,
                 const double* x) {
  simd::run([&]() VK_KERNEL { corrections_body<N>(s, xlnn, plog, dlnn, dlnt, x); });
  return true;
}

// The same for any number of elements, species by species.
void corrections(int nel, System& s, double xlnn, double plog, double dlnn, double dlnt, const double* x) {
  for (int j = 1; j <= s.ns; ++j) {
    if (s.moves[j] == 0) continue;
    const float* aj = s.a[j];
    const double mu = s.grt[j] - xlnn + s.xln[j] + plog;
    double d = dlnt * s.hrt[j] - mu + dlnn;
    for (int k = 1; k <= nel; ++k) d += static_cast<double>(aj[k]) * x[k - 1];
    s.dln[j] = static_cast<float>(d);
  }
}

// The correction system's species terms, for one species (V = double)
// and for four at once (V = simd::d4): the same operations lane by lane.
struct SpeciesTerms {
  const System& s;
  bool tfix;
  double xlnn, plog;
  template <class V>
  VK_KERNEL_INLINE static V at(const float* v, int j) {
    if constexpr (std::is_same_v<V, double>) {
      return v[j];
    } else {
      return simd::load4d(v + j);
    }
  }
  template <class V>
  VK_KERNEL_INLINE void terms(int j, V& nj, V* u, V* t) const {
    nj = at<V>(s.x, j);
    const V hj = at<V>(s.hrt, j);
    const V e = tfix ? V{} : hj * nj;
    const V w = (at<V>(s.grt, j) - xlnn + at<V>(s.xln, j) + plog) * nj;
    u[0] = e;
    u[1] = w;
    t[0] = nj;
    t[1] = e;
    t[2] = w;
    t[3] = hj * e;
    t[4] = hj * w;
  }
  VK_KERNEL_INLINE void operator()(int j, double& nj, double* u, double* t) const { terms(j, nj, u, t); }
  VK_KERNEL_INLINE void four(int j, simd::d4& nj, simd::d4* u, simd::d4* t) const { terms(j, nj, u, t); }
};

}  // namespace

Step equilv(System& s, Program& p, EnergyRow row) {
  auto& S = p.STATE;
  auto& C = p.COUNTS;
  const int NEL = s.nel, NEL1 = NEL + 1, NEL2 = NEL + 2, NEL3 = NEL + 3;
  const bool TFIX = p.PHYS.TFIX != 0;

  // Every entry the factorization reads is written below (the lower
  // triangle by symmetry).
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

  // The element rows' sums, with n_j, the energy term e_j = h_j n_j (none
  // with an assigned temperature) and the potential term w_j = mu_j n_j as
  // weights, straight into the matrix: a_k a_l n_j in (k, l), a_k n_j in
  // column NEL1, a_k e_j in NEL2 and a_k w_j in NEL3; the species terms of
  // the total-moles and energy rows besides.
  struct Sink {
    double* g;
    int nel;
    double rows[5];
    VK_KERNEL_INLINE double& pair(int k, int l) { return g[(l - 1) * kLd + (k - 1)]; }
    VK_KERNEL_INLINE double& an(int k) { return g[nel * kLd + (k - 1)]; }
    VK_KERNEL_INLINE double& aw(int m, int k) { return g[(nel + 1 + m) * kLd + (k - 1)]; }
    VK_KERNEL_INLINE double& row(int r) { return rows[r]; }
  } sums{g, NEL, {}};
  element_sums<2, 5>(s, SpeciesTerms{s, TFIX, xlnn, plog}, sums);
  const double sn = sums.rows[0], hsum = sums.rows[1], g13 = sums.rows[2], g22 = sums.rows[3],
               g23 = sums.rows[4];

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

  // The system is symmetric: only the upper triangle was summed. Its order
  // as a constant where it is one a library can have, the copies unrolled.
  if (!simd::by_elements(NEL, [&](auto nel) {
        constexpr int M = decltype(nel)::value + 2;
#pragma GCC unroll 16
        for (int i = 1; i <= M; ++i) {
#pragma GCC unroll 16
          for (int j = i; j <= M; ++j) G(j, i) = G(i, j);
        }
        return true;
      })) {
    for (int i = 1; i <= NEL2; ++i) {
      for (int j = i; j <= NEL2; ++j) G(j, i) = G(i, j);
    }
  }

  if (!lufac(g, NEL2, kLd, ipvt)) return Step::SingularMatrix;
  lusub(g, NEL2, kLd, ipvt, x);

  for (int k = 1; k <= NEL; ++k) s.piel[k] = static_cast<float>(X(k));
  const double dlnn = X(NEL1);
  const double dlnt = TFIX ? 0.0 : X(NEL2);
  s.dln[s.n1] = static_cast<float>(dlnn);
  s.dln[s.n2] = static_cast<float>(dlnt);

  if (general_sums() ||
      !simd::by_elements(NEL, [&](auto order) { return corrections(order, s, xlnn, plog, dlnn, dlnt, x); })) {
    corrections(NEL, s, xlnn, plog, dlnn, dlnt, x);
  }
  ++s.steps;
  return Step::Taken;
}

}  // namespace vk
