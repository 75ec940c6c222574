// The equilibrium iteration for an assigned state (HP, TP, UV, TV and the
// detonation's trial states), and the equilibrium heat capacities.
#pragma once

#include "library/program.h"

namespace vk {

enum class SolveResult { Converged, NotConverged, Singular };

SolveResult spceqv(Program& p);

// Equilibrium cp, cv and isentropic exponent of the current state (EQPROP):
// the converged one, or the last estimate of a solve that did not converge;
// false when its system is singular.
bool eqderiv(Program& p);

}  // namespace vk
