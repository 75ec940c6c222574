// The Chapman-Jouguet detonation.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "assigned/spceqv.h"
#include "records/program.h"

namespace vk {

enum class DetonResult { Converged, PassLimit, Failed };

// What the detonation found. Failed: no Chapman-Jouguet state (no real root,
// or a singular solve); `refusal` then holds the lines that say why. The
// warning lines of its solves and of the pass bound come in the order they
// arose. singular_matrix: one of its solves met a singular matrix;
// singular_after holds, for each such solve, the number of warning lines
// before its "Singular matrix." (a trial solve that did not converge may meet
// one and the detonation go on).
struct DetonOutcome {
  DetonResult result = DetonResult::Converged;
  int passes = 0;  // passes of the Rayleigh line and Hugoniot made
  // Every equilibrium the detonation solved (its first trial state and each
  // pass's) converged; a state found from one that did not is not converged
  // either, whatever the passes did.
  bool solves_converged = true;
  bool singular_matrix = false;
  std::vector<std::size_t> singular_after;
  std::vector<std::string> warnings;
  std::vector<std::string> refusal;
};

// The passes leave the heat capacities of their trial states to the end by
// default (the records end the same either way); Formed forms them at every
// pass.
DetonOutcome deton(Program& p, Capacities capacities = Capacities::Deferred);

}  // namespace vk
