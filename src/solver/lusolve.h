// Small dense linear systems: LU decomposition (Crout's factors) with implicit (scaled)
// partial pivoting. The matrix is stored by columns with leading dimension np.
#pragma once

// Leading dimension of the element-potential systems: at most 6 elements,
// the total-moles row, the temperature row and the right-hand-side column.
inline constexpr int kMatrixDim = 10;

namespace vk {

// Factors a (n x n, leading dimension np) in place and records the row
// interchanges in ipvt(1..n). A row that is entirely zero cannot be scaled:
// the matrix is singular and false is returned, the factors left unfinished.
bool lufac(double* a, int n, int np, int* ipvt);
// Whether lufac factors a: every row has an entry of non-zero magnitude.
bool lu_factorable(const double* a, int n, int np);
// Solves with the factors of lufac; b is replaced by the solution.
void lusub(const double* a, int n, int np, const int* ipvt, double* b);
// The same for two right-hand sides b and c at once.
void lusub2(const double* a, int n, int np, const int* ipvt, double* b, double* c);

// Whether the factorization and the substitution take their run-time-order
// form even for the orders (leading dimension kMatrixDim) that have one
// unrolled at compile time: a test compares the two.
bool general_lu();
void use_general_lu(bool general);

}  // namespace vk
