// The Chapman-Jouguet detonation.
#pragma once

#include <string>
#include <vector>

#include "records/program.h"

namespace vk {

enum class DetonResult { Converged, PassLimit, Failed };

// What the detonation found. Failed: no Chapman-Jouguet state (no real root,
// or a singular solve); `refusal` then holds the lines that say why. The
// warning lines of its solves and of the pass bound come in the order they
// arose; singular_matrix as for the assigned-state solve.
struct DetonOutcome {
  DetonResult result = DetonResult::Converged;
  bool singular_matrix = false;
  std::vector<std::string> warnings;
  std::vector<std::string> refusal;
};

DetonOutcome deton(Program& p);

}  // namespace vk
