#include "solver/lusolve.h"

namespace vk {
bool lufac(double*, int, int, int*, Console&) { return true; }
void lusub(const double*, int, int, const int*, double*) {}
}  // namespace vk
