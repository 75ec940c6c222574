// The dense LU solver: pivot choice by scaled magnitude, the tie and zero-pivot
// rules, the singular-row report, and solutions checked against A x = b.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "solver/lusolve.h"
#include "solver/simd.h"

namespace {

constexpr int kLd = 10;

// A column-major kLd x kLd block whose unused entries are NaN, so that any
// read outside the leading n x n block poisons the result.
struct Matrix {
  std::vector<double> a = std::vector<double>(kLd * kLd, std::numeric_limits<double>::quiet_NaN());
  Matrix(int n, std::initializer_list<double> rows) {
    auto it = rows.begin();
    if (rows.size() == 0) return;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) (*this)(i, j) = *it++;
  }
  double& operator()(int i, int j) { return a[(j - 1) * kLd + (i - 1)]; }
};

// Factor, solve, and return the largest row residual |A x - b|, relative to
// the size of the terms of that row.
double residual(Matrix m, int n, const std::vector<double>& b) {
  Matrix orig = m;
  int ipvt[kLd];
  EXPECT_TRUE(vk::lufac(m.a.data(), n, kLd, ipvt));
  std::vector<double> x = b;
  vk::lusub(m.a.data(), n, kLd, ipvt, x.data());
  double worst = 0;
  for (int i = 1; i <= n; ++i) {
    double s = 0, size = std::fabs(b[i - 1]);
    for (int j = 1; j <= n; ++j) {
      s += orig(i, j) * x[j - 1];
      size += std::fabs(orig(i, j) * x[j - 1]);
    }
    worst = std::max(worst, std::fabs(s - b[i - 1]) / size);
  }
  return worst;
}

// The forms of the factorization and the substitution: the one unrolled for
// each order (leading dimension 10) in the processor's wider instruction set
// and in the baseline one, and the run-time-order one, forced.
struct Form {
  const char* name;
  bool baseline;
  bool general;
};
const Form kForms[] = {{"unrolled", false, false}, {"unrolled, baseline", true, false}, {"run-time order", false, true}};

struct TakeForm {
  explicit TakeForm(const Form& f) {
    vk::simd::use_baseline(f.baseline);
    vk::use_general_lu(f.general);
  }
  ~TakeForm() {
    vk::simd::use_baseline(false);
    vk::use_general_lu(false);
  }
};

TEST(LuSolve, PivotChoiceFollowsScaledMagnitude) {
  struct Case {
    const char* what;
    int n;
    std::initializer_list<double> rows;
    std::vector<int> pivots;
  };
  const Case cases[] = {
      // Plain partial pivoting would keep row 1 (2 > 1); scaled, row 2 wins (1 > 0.002).
      {"implicit scaling", 2, {2, 1000, 1, 1}, {2, 2}},
      // Equal scaled magnitudes: the lower row is taken.
      {"tie goes to the last row", 2, {2, 1, 2, 1.5}, {2, 2}},
      // After rows 1 and 3 change places, row 3 must carry row 1's scale (0.01):
      // with its old scale (1) it would tie with row 2 in column 2 and win.
      {"scale factor follows the exchanged row", 3, {0.5, 1, 100, 0, 1, 1, 1, 0, 0.5}, {3, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Matrix m(c.n, c.rows);
    int ipvt[kLd];
    ASSERT_TRUE(vk::lufac(m.a.data(), c.n, kLd, ipvt));
    EXPECT_EQ(std::vector<int>(ipvt, ipvt + c.n), c.pivots);
    EXPECT_LT(residual(Matrix(c.n, c.rows), c.n, std::vector<double>(c.n, 1.0)), 1e-12);
  }
}

TEST(LuSolve, TieRuleFactorsAreThoseOfTheExchangedRows) {
  Matrix m(2, {2, 1, 2, 1.5});
  int ipvt[kLd];
  ASSERT_TRUE(vk::lufac(m.a.data(), 2, kLd, ipvt));
  EXPECT_EQ(m(1, 1), 2.0);  // U of row 2 now on top
  EXPECT_EQ(m(1, 2), 1.5);
  EXPECT_EQ(m(2, 1), 1.0);   // multiplier
  EXPECT_EQ(m(2, 2), -0.5);  // 1 - 1 * 1.5
}

TEST(LuSolve, SolvesGeneralSystemsAndSeveralRightHandSides) {
  // An 8 x 8 system like the correction matrix: rows of very different scale.
  const int n = 8;
  Matrix m(n, {});
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      m(i, j) = std::pow(10.0, i - 4) * (std::sin(1.3 * i + 0.7 * j * j) + (i == j ? 3.0 : 0.0));
  std::vector<double> b1(n), b2(n);
  for (int i = 1; i <= n; ++i) {
    b1[i - 1] = std::pow(10.0, i - 4) * std::cos(i);
    b2[i - 1] = i;
  }
  EXPECT_LT(residual(m, n, b1), 1e-12);
  EXPECT_LT(residual(m, n, b2), 1e-12);

  // A right-hand side whose leading permuted entries are zero.
  Matrix t(3, {4, 1, 2, 1, 5, 1, 2, 1, 6});
  EXPECT_LT(residual(t, 3, {0, 0, 1}), 1e-14);
  EXPECT_LT(residual(t, 3, {0, 2, 0}), 1e-14);
}

TEST(LuSolve, OrderOne) {
  Matrix m(1, {-4});
  int ipvt[kLd];
  ASSERT_TRUE(vk::lufac(m.a.data(), 1, kLd, ipvt));
  EXPECT_EQ(ipvt[0], 1);
  double b = 2;
  vk::lusub(m.a.data(), 1, kLd, ipvt, &b);
  EXPECT_EQ(b, -0.5);
}

TEST(LuSolve, ZeroPivotIsReplacedAndFactorizationCompletes) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const TakeForm take(form);
    // Rank 1 with no zero row: the pivots of columns 2 and 3 vanish. In
    // column 2 both candidates are 0, so the last row is taken.
    Matrix m(3, {1, 1, 0, 1, 1, 0, 0, 0, 1});
    int ipvt[kLd];
    ASSERT_TRUE(vk::lufac(m.a.data(), 3, kLd, ipvt));
    EXPECT_EQ(std::vector<int>(ipvt, ipvt + 3), (std::vector<int>{2, 3, 3}));
    EXPECT_EQ(m(2, 2), 1.0E-20);
    EXPECT_EQ(m(3, 3), 1.0E-20);
    double b[3] = {1, 2, 3};
    vk::lusub(m.a.data(), 3, kLd, ipvt, b);
    for (double v : b) EXPECT_TRUE(std::isfinite(v));
    EXPECT_GT(std::fabs(b[0]) + std::fabs(b[1]), 1e15);  // huge, not an error
  }
}

TEST(LuSolve, AllZeroRowIsReportedSingular) {
  for (const Form& form : kForms) {
    const TakeForm take(form);
    for (int zero_row = 1; zero_row <= 3; ++zero_row) {
      SCOPED_TRACE(std::string(form.name) + ", row " + std::to_string(zero_row));
      Matrix m(3, {1, 2, 3, 4, 5, 6, 4, 5, 7});
      for (int j = 1; j <= 3; ++j) m(zero_row, j) = 0.0;
      int ipvt[kLd];
      EXPECT_FALSE(vk::lufac(m.a.data(), 3, kLd, ipvt));
    }
  }
}

// Crout's form of the same factorization, column by column (each entry's
// sum of products formed when its column is reached), with the same pivot,
// tie and zero-pivot rules; and the substitution, with the row interchanges,
// done plainly. The factorization's rows-below-at-once order must give the
// same factors, pivots and solutions to the last bit, in its fixed-order
// form (leading dimension 10) and its run-time one (any other).
void crout(std::vector<double>& a, int n, int np, std::vector<int>& pivots) {
  auto A = [&](int i, int j) -> double& { return a[static_cast<std::size_t>((j - 1) * np + (i - 1))]; };
  std::vector<double> vv(static_cast<std::size_t>(n + 1));
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int j = 1; j <= n; ++j) big = std::max(big, std::fabs(A(i, j)));
    vv[static_cast<std::size_t>(i)] = 1.0 / big;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      double sum = A(i, j);
      for (int k = 1; k < i; ++k) sum = sum - A(i, k) * A(k, j);
      A(i, j) = sum;
    }
    double best = 0.0;
    int p = j;
    for (int i = j; i <= n; ++i) {
      double sum = A(i, j);
      for (int k = 1; k < j; ++k) sum = sum - A(i, k) * A(k, j);
      A(i, j) = sum;
      const double d = vv[static_cast<std::size_t>(i)] * std::fabs(sum);
      if (d >= best) {
        best = d;
        p = i;
      }
    }
    if (p != j) {
      for (int k = 1; k <= n; ++k) std::swap(A(p, k), A(j, k));
      vv[static_cast<std::size_t>(p)] = vv[static_cast<std::size_t>(j)];
    }
    pivots.push_back(p);
    if (A(j, j) == 0.0) A(j, j) = 1.0E-20;
    if (j < n) {
      const double r = 1.0 / A(j, j);
      for (int i = j + 1; i <= n; ++i) A(i, j) = A(i, j) * r;
    }
  }
}

void crout_solve(const std::vector<double>& a, int n, int np, const std::vector<int>& pivots, std::vector<double>& b) {
  auto A = [&](int i, int j) { return a[static_cast<std::size_t>((j - 1) * np + (i - 1))]; };
  auto B = [&](int i) -> double& { return b[static_cast<std::size_t>(i - 1)]; };
  for (int i = 1; i <= n; ++i) {
    const int p = pivots[static_cast<std::size_t>(i - 1)];
    double s = B(p);
    B(p) = B(i);
    for (int j = 1; j < i; ++j) s = s - A(i, j) * B(j);
    B(i) = s;
  }
  for (int i = n; i >= 1; --i) {
    double s = B(i);
    for (int j = i + 1; j <= n; ++j) s = s - A(i, j) * B(j);
    B(i) = s / A(i, i);
  }
}

// Random matrices of entries over many magnitudes, some zero, with the
// given share of them made infinite or undefined.
struct RandomMatrices {
  std::uint64_t state = 2024;
  double next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) * 0x1p-53;
  }
  std::vector<double> matrix(int n, int np, double non_finite = 0.0) {
    std::vector<double> a(static_cast<std::size_t>(np * np), 0.0);
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        // Entries over many magnitudes, some zero of either sign, some
        // repeated rows' scales (ties), as the element-potential matrices
        // have.
        const double u = next();
        double& e = a[static_cast<std::size_t>(j * np + i)];
        e = u < 0.15 ? std::copysign(0.0, next() - 0.5)
                     : (next() - 0.5) * std::pow(10.0, std::floor(12.0 * next()) - 6.0);
        if (next() < non_finite) e = next() < 0.5 ? std::numeric_limits<double>::infinity() : std::nan("");
      }
      a[static_cast<std::size_t>(j * np + j)] += 1e-3;
    }
    return a;
  }
  // A right-hand side whose first `zeros` entries are zero.
  std::vector<double> rhs(int n, int zeros) {
    std::vector<double> b(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i)] = i < zeros ? 0.0 : next() - 0.5;
    return b;
  }
};

TEST(LuSolve, FactorsAndSolutionsAreCroutsToTheLastBit) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const TakeForm take(form);
    RandomMatrices gen;
    for (int np : {kLd, 12}) {
      for (int n = 1; n <= 10; ++n) {
        for (int trial = 0; trial < 20; ++trial) {
          const std::vector<double> a = gen.matrix(n, np);
          // Two right-hand sides at once, the second with leading zeros
          // (their products are skipped in the forward pass).
          const std::vector<double> b = gen.rhs(n, 0), c = gen.rhs(n, trial % n);
          std::vector<double> mine = a, theirs = a, x = b, y = b, x2 = b, c2 = c, y2 = c;
          std::vector<int> ipvt(static_cast<std::size_t>(n)), pivots;
          ASSERT_TRUE(vk::lufac(mine.data(), n, np, ipvt.data()));
          crout(theirs, n, np, pivots);
          vk::lusub(mine.data(), n, np, ipvt.data(), x.data());
          vk::lusub2(mine.data(), n, np, ipvt.data(), x2.data(), c2.data());
          crout_solve(theirs, n, np, pivots, y);
          crout_solve(theirs, n, np, pivots, y2);
          const std::string where = "order " + std::to_string(n) + ", leading dimension " + std::to_string(np);
          EXPECT_EQ(ipvt, pivots) << where;
          EXPECT_EQ(std::memcmp(mine.data(), theirs.data(), sizeof(double) * mine.size()), 0) << where;
          EXPECT_EQ(std::memcmp(x.data(), y.data(), sizeof(double) * x.size()), 0) << where;
          EXPECT_EQ(std::memcmp(x2.data(), y.data(), sizeof(double) * x.size()), 0) << where;
          EXPECT_EQ(std::memcmp(c2.data(), y2.data(), sizeof(double) * x.size()), 0) << where;
        }
      }
    }
  }
}

// Entries that are infinite or undefined are passed over by the pivot
// search and the row scales alike in every form: the same pivots and the
// same factors (an undefined value matching an undefined one).
TEST(LuSolve, NonFiniteEntriesGiveTheSameFactorsInEveryForm) {
  auto same = [](double u, double v) { return std::isnan(u) ? std::isnan(v) : std::memcmp(&u, &v, sizeof u) == 0; };
  for (int n = 2; n <= 10; ++n) {
    RandomMatrices gen;
    gen.state += static_cast<std::uint64_t>(n);
    for (int trial = 0; trial < 20; ++trial) {
      const std::vector<double> a = gen.matrix(n, kLd, 0.05);
      std::vector<double> factors[3];
      std::vector<int> pivots[3];
      bool ok[3];
      for (int f = 0; f < 3; ++f) {
        const TakeForm take(kForms[f]);
        factors[f] = a;
        pivots[f].resize(static_cast<std::size_t>(n));
        ok[f] = vk::lufac(factors[f].data(), n, kLd, pivots[f].data());
      }
      for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(std::string(kForms[f].name) + ", order " + std::to_string(n));
        ASSERT_EQ(ok[f], ok[2]);
        if (!ok[f]) continue;
        EXPECT_EQ(pivots[f], pivots[2]);
        for (std::size_t e = 0; e < a.size(); ++e) EXPECT_TRUE(same(factors[f][e], factors[2][e])) << "entry " << e;
      }
    }
  }
}

}  // namespace
