// The species loops of a correction step of the equilibrium iteration: the
// step's bounds, the step itself and the convergence test, over the species
// that move (a system's lane mask: not held, not past the last species).
#pragma once

#include "solver/system.h"

namespace vk {

inline constexpr float kLnTrace = 9.2103405f;  // ln 1e4: a trace species may grow to x = 1e-4 per step
inline constexpr float kTest = 1.0E-4f;        // largest species correction of a converged state
// Mole amount times molecular weight (a mole fraction) above which a species
// is major: its growth limits the step like that of the totals.
inline constexpr float kMajor = 1.0E-8f;

// The step's bounds: b, the largest growth of a major species (from the
// totals' growth b), and lambda2, the smallest step that takes a growing
// trace species to x = 1e-4 (from 1).
void step_bounds(const System& s, float wmix, float& b, float& lambda2);

// The species that move at their new logarithms xln[j] and amounts x[j], or
// at the floor (with no correction) where the logarithm falls below it.
// xln and x have a value (any) for every lane of the last vector.
void take_step(System& s, const float* xln, const float* x);

// Whether the correction of every species that moves is at most kTest in
// magnitude.
bool small_corrections(const System& s);

}  // namespace vk
