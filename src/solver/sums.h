// The element sums of the solver's symmetric systems, over a system's
// species.
//
// The correction system (element potentials) and the equilibrium derivative
// system have element rows made of the same sums over the species j:
//   pair(k, l) = sum (a_kj a_lj) n_j      (k <= l),
//   an(k)      = sum a_kj n_j,
//   aw(m, k)   = sum a_kj u_mj            (the caller's weights u_m, m < W),
//   row(r)     = sum t_rj                 (the caller's species terms, r < R),
// each formed in ascending order of species. The caller gives, for each
// species, n_j, its weights and its terms (a functor called once per species
// in order).
//
// Two forms. The general one goes over the elements each species holds. The
// dense one adds every species to every element entry, its zero atoms
// included, four entries to a vector, for an element count known at compile
// time. Where n_j and every weight are finite a zero atom adds a zero to a
// sum that is never -0 (each starts at +0), which leaves it unchanged, and
// (a_k a_l) n_j is a_l (a_k n_j) (a product of two floats is exact in
// double, so both are the one rounding of the exact product), so the dense
// sums are bit for bit the general ones. The dense form checks that
// condition on its sums and leaves them to the general form where it fails
// (0 times an infinite or undefined weight would not be zero).
#pragma once

#include <cstring>

#include "records/program.h"
#include "solver/simd.h"
#include "solver/system.h"

namespace vk {

// Whether the sums (and the species corrections) take their general form
// even where the dense one applies: a test compares the two.
bool general_sums();
void use_general_sums(bool general);

// Where the sums go: the caller's matrix entries, by references that
// sink.pair(k, l) (k <= l), sink.an(k), sink.aw(m, k) and sink.row(r) give.
// The general form adds into them after setting them to zero; the dense one
// only stores.

// Terms that can also be formed for four species at once: terms.four(j, nj,
// u, t) with vectors nj, u[0..W-1] and t[0..R-1] of species j .. j+3, each
// lane by the same operations as terms(j + lane, ...) (the lanes past the
// last species read the tables' spare room and are never used).
template <class Terms>
concept FourAtOnce = requires(const Terms& terms, int j, simd::d4& nj, simd::d4* u, simd::d4* t) {
  terms.four(j, nj, u, t);
};

namespace sums_detail {

template <int N, int W, int R, class Terms, class Sink>
VK_KERNEL_INLINE bool dense(const System& s, const Terms& terms, Sink& out) {
  using simd::d4;
  constexpr int NP = N * (N + 1) / 2;  // entries of the upper triangle
  constexpr int VP = (NP + 3) / 4;     // and vectors of four of them
  constexpr int V = (N + 3) / 4;       // vectors of four elements
  constexpr int VR = (R + 3) / 4;      // vectors of four row sums
  // pair: lane by lane in the order of System::pairs; lane l of an element
  // vector v is element 4 v + l + 1.
  d4 pair[VP] = {};
  d4 an_sum[V] = {};
  d4 aw_sum[W][V] = {};
  d4 rows[VR] = {};
  // The species' contributions to the element entries, given n_j and the
  // weights u_mj.
  auto add_species = [&](int j, double nj, const double* u) VK_KERNEL {
    simd::add_pairs<VP>(pair, s.pairs[j], nj);
    for (int v = 0; v < V; ++v) {
      const d4 a = simd::atoms4(s.a[j], v);
      an_sum[v] += a * nj;
      for (int m = 0; m < W; ++m) aw_sum[m][v] += a * u[m];
    }
  };
  if constexpr (FourAtOnce<Terms>) {
    // The terms first, four species to a vector, into tables: n_j and the
    // weights by quantity, to be taken one species at a time; the species
    // terms of the first rows, four rows at a time, as records by species
    // (vectors of four species turned into four vectors of rows), to be
    // added as the vectors of rows are; the remaining rows' terms by row.
    // Then the sums species by species from the tables.
    constexpr int RV = R / 4;       // rows summed four to a vector from the records
    constexpr int RS = R - 4 * RV;  // rows summed one by one
    double tn[kSpeciesRoom], tu[W][kSpeciesRoom], ts[RS > 0 ? RS : 1][kSpeciesRoom];
    d4 rec[kSpeciesRoom][RV > 0 ? RV : 1];
    for (int j = 1; j <= s.ns; j += 4) {
      d4 nj, u[W], t[R];
      terms.four(j, nj, u, t);
      std::memcpy(&tn[j], &nj, sizeof nj);
#pragma GCC unroll 8
      for (int m = 0; m < W; ++m) std::memcpy(&tu[m][j], &u[m], sizeof u[m]);
#pragma GCC unroll 8
      for (int q = 0; q < RV; ++q) {
        const d4 lo02 = __builtin_shufflevector(t[4 * q], t[4 * q + 1], 0, 4, 2, 6);
        const d4 hi13 = __builtin_shufflevector(t[4 * q], t[4 * q + 1], 1, 5, 3, 7);
        const d4 lo46 = __builtin_shufflevector(t[4 * q + 2], t[4 * q + 3], 0, 4, 2, 6);
        const d4 hi57 = __builtin_shufflevector(t[4 * q + 2], t[4 * q + 3], 1, 5, 3, 7);
        rec[j][q] = __builtin_shufflevector(lo02, lo46, 0, 1, 4, 5);
        rec[j + 1][q] = __builtin_shufflevector(hi13, hi57, 0, 1, 4, 5);
        rec[j + 2][q] = __builtin_shufflevector(lo02, lo46, 2, 3, 6, 7);
        rec[j + 3][q] = __builtin_shufflevector(hi13, hi57, 2, 3, 6, 7);
      }
#pragma GCC unroll 8
      for (int r = 0; r < RS; ++r) std::memcpy(&ts[r][j], &t[4 * RV + r], sizeof t[r]);
    }
    double rest[RS > 0 ? RS : 1] = {};
    for (int j = 1; j <= s.ns; ++j) {
      for (int q = 0; q < RV; ++q) rows[q] += rec[j][q];
      for (int r = 0; r < RS; ++r) rest[r] += ts[r][j];
      double u[W];
      for (int m = 0; m < W; ++m) u[m] = tu[m][j];
      add_species(j, tn[j], u);
    }
    for (int r = 0; r < RS; ++r) rows[RV + r / 4][r % 4] = rest[r];
  } else {
    for (int j = 1; j <= s.ns; ++j) {
      double nj;
      double u[W];
      double t[4 * VR] = {};
      terms(j, nj, u, t);
      for (int v = 0; v < VR; ++v) rows[v] += d4{t[4 * v], t[4 * v + 1], t[4 * v + 2], t[4 * v + 3]};
      add_species(j, nj, u);
    }
  }
  // An amount or weight that is not finite leaves a sum that is not finite
  // in every element lane (a sum never returns from infinite or undefined),
  // so finite sums of a_k n_j and a_k u_mj mean that every term was finite.
  double check = 0.0;
  for (int k = 0; k < N; ++k) {
    check += an_sum[k / 4][k % 4] * 0.0;
    for (int m = 0; m < W; ++m) check += aw_sum[m][k / 4][k % 4] * 0.0;
  }
  if (!(check == 0.0)) return false;
  int q = 0;
  for (int k = 1; k <= N; ++k) {
    for (int l = k; l <= N; ++l, ++q) out.pair(k, l) = pair[q / 4][q % 4];
    out.an(k) = an_sum[(k - 1) / 4][(k - 1) % 4];
    for (int m = 0; m < W; ++m) out.aw(m, k) = aw_sum[m][(k - 1) / 4][(k - 1) % 4];
  }
  for (int r = 0; r < R; ++r) out.row(r) = rows[r / 4][r % 4];
  return true;
}

template <int W, int R, class Terms, class Sink>
void general(const System& s, const Terms& terms, Sink& out) {
  for (int k = 1; k <= s.nel; ++k) {
    for (int l = k; l <= s.nel; ++l) out.pair(k, l) = 0.0;
    out.an(k) = 0.0;
    for (int m = 0; m < W; ++m) out.aw(m, k) = 0.0;
  }
  for (int r = 0; r < R; ++r) out.row(r) = 0.0;
  for (int j = 1; j <= s.ns; ++j) {
    double nj;
    double u[W];
    double t[R];
    terms(j, nj, u, t);
    for (int r = 0; r < R; ++r) out.row(r) += t[r];
    // Over the elements the species holds, in ascending order.
    const int nz = s.nz[j];
    const int* ek = s.nzk[j];
    const float* ea = s.nza[j];
    for (int m = 0; m < nz; ++m) {
      const int k = ek[m];
      const double akj = ea[m];
      const double an = akj * nj;
      for (int q = m; q < nz; ++q) out.pair(k, ek[q]) += static_cast<double>(ea[q]) * an;
      out.an(k) += an;
      for (int w = 0; w < W; ++w) out.aw(w, k) += akj * u[w];
    }
  }
}

}  // namespace sums_detail

// The sums of the system s with W weights and R species terms, given by
// terms(j, n_j, u, t) (u[0..W-1], t[0..R-1]), into sink: the dense form
// where it applies and is not switched off, otherwise the general one.
template <int W, int R, class Terms, class Sink>
void element_sums(const System& s, const Terms& terms, Sink& sink) {
  if (!general_sums() && simd::by_elements(s.nel, [&](auto order) {
        constexpr int N = decltype(order)::value;
        return simd::run([&]() VK_KERNEL { return sums_detail::dense<N, W, R>(s, terms, sink); });
      })) {
    return;
  }
  sums_detail::general<W, R>(s, terms, sink);
}

}  // namespace vk
