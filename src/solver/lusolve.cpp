// LU decomposition with implicit partial pivoting (Crout's factors), and the
// forward and backward substitution that goes with it.
//
// Each row is scaled by its largest magnitude only for the choice of the pivot;
// the stored factors are those of the unscaled, row-permuted matrix. Of several
// rows with the same scaled magnitude the last one is taken. An exact zero pivot
// is replaced by a tiny number so that the factorization always completes.
//
// Two forms of each, doing the same floating-point operations in the same
// order: one for any order and leading dimension, and one for each order of
// the element-potential systems (leading dimension kMatrixDim) with every
// loop unrolled at compile time. In its factorization the rows below the
// pivot are taken as vectors (simd.h), four or two rows to a vector, each
// lane a multiply and then a subtraction exactly as the scalar code does it
// (the build never fuses the two).
#include "solver/lusolve.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "solver/simd.h"

namespace vk {

namespace {

constexpr int kMaxOrder = 100;  // capacity of the row scale factors
constexpr double kTinyPivot = 1.0E-20;

std::atomic<bool> general_only{false};

// vv[i] = 1/(largest magnitude) of row i; false where a row has none (a row
// of zeros has no scale: the system has no unique solution).
bool row_scales(const double* a, int n, int np, double* vv) {
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int j = 1; j <= n; ++j) {
      const double t = std::fabs(a[(j - 1) * np + (i - 1)]);
      if (t > big) big = t;
    }
    if (big == 0.0) return false;
    vv[i] = 1.0 / big;
  }
  return true;
}

[[gnu::noinline]] bool factor(double* a, int n, int np, int* ipvt) {
  // Entry (i, j) of the column-major matrix, 1-based.
  auto A = [a, np](int i, int j) -> double& { return a[(j - 1) * np + (i - 1)]; };
  double vv[kMaxOrder + 1];  // 1/(largest magnitude) of each row
  if (!row_scales(a, n, np, vv)) return false;

  // Column by column, each step subtracting its pivot row from the rows
  // below it in every later column at once. Entry (i, j) receives
  // a_ik a_kj for k = 1, 2, ... in turn, as in the column-wise (Crout) form
  // of the same factorization, so the factors are the same to the last bit;
  // only the later columns' subtractions no longer wait for each other.
  for (int j = 1; j <= n; ++j) {
    // The pivot by scaled magnitude (last row wins a tie).
    double best = 0.0;
    int p = j;
    for (int i = j; i <= n; ++i) {
      const double d = vv[i] * std::fabs(A(i, j));
      if (d >= best) {
        best = d;
        p = i;
      }
    }
    if (p != j) {
      for (int k = 1; k <= n; ++k) {
        const double t = A(p, k);
        A(p, k) = A(j, k);
        A(j, k) = t;
      }
      vv[p] = vv[j];
    }
    ipvt[j - 1] = p;
    if (j < n) {
      if (A(j, j) == 0.0) A(j, j) = kTinyPivot;
      const double r = 1.0 / A(j, j);
      for (int i = j + 1; i <= n; ++i) A(i, j) = A(i, j) * r;
      for (int c = j + 1; c <= n; ++c) {
        const double u = A(j, c);
        for (int i = j + 1; i <= n; ++i) A(i, c) = A(i, c) - A(i, j) * u;
      }
    }
  }
  if (A(n, n) == 0.0) A(n, n) = kTinyPivot;
  return true;
}

// The substitution for R right-hand sides b[0..R-1], each by the same
// operations in the same order, in one pass so that their chains of
// subtractions and divisions overlap.
template <int R>
[[gnu::noinline]] void substitute(const double* a, int n, int np, const int* ipvt, double* const (&b)[R]) {
  auto A = [a, np](int i, int j) { return a[(j - 1) * np + (i - 1)]; };

  // Forward pass with the row interchanges; products are skipped until the
  // first non-zero right-hand side value, since every earlier one is zero.
  int first[R] = {};
  for (int i = 1; i <= n; ++i) {
    const int p = ipvt[i - 1];
    for (int r = 0; r < R; ++r) {
      double* const B = b[r] - 1;  // 1-based
      double s = B[p];
      B[p] = B[i];
      if (first[r] != 0) {
        for (int j = first[r]; j <= i - 1; ++j) s = s - A(i, j) * B[j];
      } else if (s != 0.0) {
        first[r] = i;
      }
      B[i] = s;
    }
  }
  // Backward pass.
  for (int i = n; i >= 1; --i) {
    double s[R];
    for (int r = 0; r < R; ++r) s[r] = b[r][i - 1];
    for (int j = i + 1; j <= n; ++j) {
      for (int r = 0; r < R; ++r) s[r] = s[r] - A(i, j) * b[r][j - 1];
    }
    for (int r = 0; r < R; ++r) b[r][i - 1] = s[r] / A(i, i);
  }
}

// The forms for a fixed order N and leading dimension kMatrixDim.
namespace fixed {

constexpr int kLd = kMatrixDim;

template <int N>
using Int = std::integral_constant<int, N>;

// Lanes of V (a vector of simd.h, or one double) from p, and back.
template <class V>
VK_KERNEL_INLINE V load(const double* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V>
VK_KERNEL_INLINE void store(double* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// f(Int<k>{}) for k = From .. To.
template <int From, int To, class F>
VK_KERNEL_INLINE void each(F&& f) {
  if constexpr (From <= To) {
    f(Int<From>{});
    each<From + 1, To>(f);
  }
}

// The row scales, as the general form takes them but with every row's
// scale formed (an unused one does no harm). One entry at a time: the
// matrix has just been stored entry by entry, and a vector read of entries
// still in the store buffer would wait for them to complete.
template <int N>
VK_KERNEL_INLINE bool row_scales(const double* a, double* vv) {
  bool ok = true;
  each<1, N>([&](auto i) VK_KERNEL {
    double big = 0.0;
    each<1, N>([&](auto c) VK_KERNEL {
      const double t = std::fabs(a[(c - 1) * kLd + (i - 1)]);
      big = t > big ? t : big;
    });
    ok &= big != 0.0;
    vv[i] = 1.0 / big;
  });
  return ok;
}

// Row numbers (1-based) of the lanes of a V from row offset + 1, for the
// lane masks of the interchange.
template <class V>
VK_KERNEL_INLINE V rows_from(int offset) {
  if constexpr (std::is_same_v<V, double>) {
    return offset + 1.0;
  } else if constexpr (sizeof(V) == sizeof(simd::d4)) {
    return V{offset + 1.0, offset + 2.0, offset + 3.0, offset + 4.0};
  } else {
    return V{offset + 1.0, offset + 2.0};
  }
}

// x in every lane (as it is: adding it to a zero vector would make -0 +0).
template <class V>
VK_KERNEL_INLINE V splat(double x) {
  if constexpr (std::is_same_v<V, double>) {
    return x;
  } else if constexpr (sizeof(V) == sizeof(simd::d4)) {
    return V{x, x, x, x};
  } else {
    return V{x, x};
  }
}

// Calls f(V{}, Int<offset>{}) for the pieces that cover the rows below row J
// of an order-N column (0-based rows J .. N-1): vectors of four counted from
// the last row, above them what is left, as one double and then a vector of
// two. Each piece of step J + 1 lies inside one piece of step J, so every
// vector read finds the one vector written there before, which the
// processor forwards from its store buffer (a read that spans two writes
// waits for both to complete).
template <int J, int N, class F>
VK_KERNEL_INLINE void rows_below(F&& f) {
  constexpr int L = N - J;
  constexpr int r = L % 4;
  if constexpr (r == 1 || r == 3) f(0.0, Int<J>{});
  if constexpr (r >= 2) f(simd::d2{}, Int<J + r - 2>{});
  each<0, L / 4 - 1>([&](auto q) VK_KERNEL { f(simd::d4{}, Int<J + r + 4 * q>{}); });
}

// Elimination step J of N: the pivot of column J, the row interchange, the
// multipliers below the pivot and the update of the later columns' rows
// below it; then step J + 1.
template <int N, int J>
VK_KERNEL_INLINE void eliminate(double* a, double* vv, int* ipvt) {
  auto A = [a](int i, int j) VK_KERNEL -> double& { return a[(j - 1) * kLd + (i - 1)]; };
  // The pivot by scaled magnitude (last row wins a tie).
  double best = 0.0;
  int p = J;
  each<J, N>([&](auto i) VK_KERNEL {
    const double d = vv[i] * std::fabs(A(i, J));
    if (d >= best) {
      best = d;
      p = i;
    }
  });
  // The row is known only here: without this the compiler carries every
  // column's interchange address through each of the comparisons above.
  asm("" : "+r"(p));
  ipvt[J - 1] = p;
  vv[p] = vv[J];
  // Rows J and p change places: in the earlier columns (multipliers) here,
  // in this and the later ones as each is updated, row p's entry put into
  // its piece by a blend rather than stored alone.
  if (p != J) {
    each<1, J - 1>([&](auto k) VK_KERNEL {
      const double t = A(p, k);
      A(p, k) = A(J, k);
      A(J, k) = t;
    });
  }
  double* const lower = a + (J - 1) * kLd;  // column J, 0-based rows
  double pivot = lower[p - 1];
  const double displaced = lower[J - 1];
  if (pivot == 0.0) pivot = kTinyPivot;
  lower[J - 1] = pivot;
  if constexpr (J < N) {
    const double row_p = p;
    const double r = 1.0 / pivot;
    alignas(32) double mult[N];
    rows_below<J, N>([&](auto v, auto off) VK_KERNEL {
      using V = decltype(v);
      const V x = rows_from<V>(off) == row_p ? splat<V>(displaced) : load<V>(lower + off);
      const V m = x * r;
      store(mult + off, m);
      store(lower + off, m);
    });
    each<J + 1, N>([&](auto c) VK_KERNEL {
      double* const col = a + (c - 1) * kLd;
      const double u = col[p - 1];
      const double t = col[J - 1];
      col[J - 1] = u;
      rows_below<J, N>([&](auto v, auto off) VK_KERNEL {
        using V = decltype(v);
        const V x = rows_from<V>(off) == row_p ? splat<V>(t) : load<V>(col + off);
        store(col + off, x - load<V>(mult + off) * u);
      });
    });
    eliminate<N, J + 1>(a, vv, ipvt);
  }
}

template <int N>
VK_KERNEL_INLINE bool factor(double* a, int* ipvt) {
  double vv[N + 1];
  if (!row_scales<N>(a, vv)) return false;
  eliminate<N, 1>(a, vv, ipvt);
  return true;
}

// The substitution. Forward: the interchanges first (each row's value is
// untouched until its own step, so taking them all at once moves the same
// values), then from the first non-zero value on, column by column, each
// solved value's products subtracted from the rows below it, which gives
// every row its products in the order of the row-by-row form. Backward: row
// by row, as in the general form. One value at a time: each is stored and
// soon read again, and a vector read of values stored one by one would wait
// for the stores to complete.
template <int N, int R>
VK_KERNEL_INLINE void substitute(const double* a, const int* ipvt, double* const (&b)[R]) {
  for (int r = 0; r < R; ++r) {
    double* const B = b[r];
    each<1, N>([&](auto i) VK_KERNEL {
      const int p = ipvt[i - 1];
      const double t = B[p - 1];
      B[p - 1] = B[i - 1];
      B[i - 1] = t;
    });
    int first = N + 1;
    for (int i = N; i >= 1; --i) first = B[i - 1] != 0.0 ? i : first;
    each<1, N - 1>([&](auto j) VK_KERNEL {
      if (j < first) return;
      const double* const lower = a + (j - 1) * kLd;
      const double u = B[j - 1];
      each<j + 1, N>([&](auto i) VK_KERNEL { B[i - 1] = B[i - 1] - lower[i - 1] * u; });
    });
  }
  auto A = [a](int i, int j) VK_KERNEL { return a[(j - 1) * kLd + (i - 1)]; };
  each<1, N>([&](auto k) VK_KERNEL {
    constexpr int i = N + 1 - k;
    double s[R];
    for (int r = 0; r < R; ++r) s[r] = b[r][i - 1];
    each<i + 1, N>([&](auto j) VK_KERNEL {
      for (int r = 0; r < R; ++r) s[r] = s[r] - A(i, j) * b[r][j - 1];
    });
    for (int r = 0; r < R; ++r) b[r][i - 1] = s[r] / A(i, i);
  });
}

// One function for each order (the factorization for each instruction
// set), reached through a table by order.
template <int N>
bool factor_order(double* a, int* ipvt) {
  return simd::run([&]() VK_KERNEL { return factor<N>(a, ipvt); });
}

template <int N, int R>
void substitute_order(const double* a, const int* ipvt, double* const (&b)[R]) {
  substitute<N, R>(a, ipvt, b);
}

// The forms by order, 1 to kMatrixDim.
template <std::size_t... I>
constexpr auto factor_table(std::index_sequence<I...>) {
  return std::array{&factor_order<static_cast<int>(I) + 1>...};
}

template <int R, std::size_t... I>
constexpr auto substitute_table(std::index_sequence<I...>) {
  return std::array{&substitute_order<static_cast<int>(I) + 1, R>...};
}

constexpr auto kFactor = factor_table(std::make_index_sequence<kLd>{});
template <int R>
constexpr auto kSubstitute = substitute_table<R>(std::make_index_sequence<kLd>{});

// Whether the fixed form of order n applies.
bool applies(int n, int np) { return np == kLd && n >= 1 && n <= kLd && !general_only.load(std::memory_order_relaxed); }

}  // namespace fixed

}  // namespace

bool general_lu() { return general_only.load(std::memory_order_relaxed); }

void use_general_lu(bool general) { general_only.store(general, std::memory_order_relaxed); }

bool lu_factorable(const double* a, int n, int np) {
  double vv[kMaxOrder + 1];
  return n <= kMaxOrder && row_scales(a, n, np, vv);
}

bool lufac(double* a, int n, int np, int* ipvt) {
  if (fixed::applies(n, np)) return fixed::kFactor[n - 1](a, ipvt);
  return factor(a, n, np, ipvt);
}

void lusub(const double* a, int n, int np, const int* ipvt, double* b) {
  double* const rhs[1] = {b};
  if (fixed::applies(n, np)) return fixed::kSubstitute<1>[n - 1](a, ipvt, rhs);
  substitute(a, n, np, ipvt, rhs);
}

void lusub2(const double* a, int n, int np, const int* ipvt, double* b, double* c) {
  double* const rhs[2] = {b, c};
  if (fixed::applies(n, np)) return fixed::kSubstitute<2>[n - 1](a, ipvt, rhs);
  substitute(a, n, np, ipvt, rhs);
}

}  // namespace vk
