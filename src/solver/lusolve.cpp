// LU decomposition with implicit partial pivoting (Crout's factors), and the
// forward and backward substitution that goes with it.
//
// Each row is scaled by its largest magnitude only for the choice of the pivot;
// the stored factors are those of the unscaled, row-permuted matrix. Of several
// rows with the same scaled magnitude the last one is taken. An exact zero pivot
// is replaced by a tiny number so that the factorization always completes.
#include "solver/lusolve.h"

#include <cmath>
#include <type_traits>

namespace vk {

namespace {

constexpr int kMaxOrder = 100;  // capacity of the row scale factors
constexpr double kTinyPivot = 1.0E-20;

// The order and the leading dimension are either run-time ints or
// compile-time constants (std::integral_constant): the element-potential
// systems of every order up to kMatrixDim are factored by code whose loop
// bounds are known, the same operations in the same order.
template <int N>
using Fixed = std::integral_constant<int, N>;

// vv[i] = 1/(largest magnitude) of row i; false where a row has none (a row
// of zeros has no scale: the system has no unique solution).
template <class Order, class Lead>
bool row_scales(const double* a, Order n, Lead np, double* vv) {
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

template <class Order, class Lead>
bool factor(double* a, Order n, Lead np, int* ipvt) {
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
template <int R, class Order, class Lead>
void substitute(const double* a, Order n, Lead np, const int* ipvt, double* const (&b)[R]) {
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

template <class Fn>
bool by_order(int n, int np, Fn&& fn) {
  if (np != kMatrixDim) return false;
  switch (n) {
    case 1:
      fn(Fixed<1>{});
      return true;
    case 2:
      fn(Fixed<2>{});
      return true;
    case 3:
      fn(Fixed<3>{});
      return true;
    case 4:
      fn(Fixed<4>{});
      return true;
    case 5:
      fn(Fixed<5>{});
      return true;
    case 6:
      fn(Fixed<6>{});
      return true;
    case 7:
      fn(Fixed<7>{});
      return true;
    case 8:
      fn(Fixed<8>{});
      return true;
    case 9:
      fn(Fixed<9>{});
      return true;
    case 10:
      fn(Fixed<10>{});
      return true;
    default:
      return false;
  }
}

template <int R>
void substitute_any(const double* a, int n, int np, const int* ipvt, double* const (&b)[R]) {
  if (by_order(n, np, [&](auto order) { substitute<R>(a, order, Fixed<kMatrixDim>{}, ipvt, b); })) return;
  substitute<R>(a, n, np, ipvt, b);
}

}  // namespace

bool lu_factorable(const double* a, int n, int np) {
  double vv[kMaxOrder + 1];
  return n <= kMaxOrder && row_scales(a, n, np, vv);
}

bool lufac(double* a, int n, int np, int* ipvt) {
  bool ok = false;
  if (by_order(n, np, [&](auto order) { ok = factor(a, order, Fixed<kMatrixDim>{}, ipvt); })) return ok;
  return factor(a, n, np, ipvt);
}

void lusub(const double* a, int n, int np, const int* ipvt, double* b) {
  double* const rhs[1] = {b};
  substitute_any(a, n, np, ipvt, rhs);
}

void lusub2(const double* a, int n, int np, const int* ipvt, double* b, double* c) {
  double* const rhs[2] = {b, c};
  substitute_any(a, n, np, ipvt, rhs);
}

}  // namespace vk
