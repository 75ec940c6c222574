// Small dense linear systems: Crout LU decomposition with implicit (scaled)
// partial pivoting. The matrix is stored by columns with leading dimension np.
#pragma once

#include "console/console.h"

namespace vk {

// Factors a (n x n, leading dimension np) in place and records the row
// interchanges in ipvt(1..n). A row that is entirely zero cannot be scaled:
// "Singular matrix." is shown, the console pauses, and false is returned.
bool lufac(double* a, int n, int np, int* ipvt, Console& con);
// Solves with the factors of lufac; b is replaced by the solution.
void lusub(const double* a, int n, int np, const int* ipvt, double* b);

}  // namespace vk
