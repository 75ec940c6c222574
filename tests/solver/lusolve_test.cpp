// The dense LU solver: pivot choice by scaled magnitude, the tie and zero-pivot
// rules, the singular-row report, and solutions checked against A x = b.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "solver/lusolve.h"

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
  // Rank 1 with no zero row: the pivots of columns 2 and 3 vanish. In column 2
  // both candidates are 0, so the last row is taken.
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

TEST(LuSolve, AllZeroRowIsReportedSingular) {
  for (int zero_row = 1; zero_row <= 3; ++zero_row) {
    SCOPED_TRACE(zero_row);
    Matrix m(3, {1, 2, 3, 4, 5, 6, 4, 5, 7});
    for (int j = 1; j <= 3; ++j) m(zero_row, j) = 0.0;
    int ipvt[kLd];
    EXPECT_FALSE(vk::lufac(m.a.data(), 3, kLd, ipvt));
  }
}

}  // namespace
