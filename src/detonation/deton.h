// The Chapman-Jouguet detonation.
#pragma once

#include <vector>

#include "assigned/spceqv.h"
#include "records/program.h"

namespace vk {

enum class DetonResult { Converged, PassLimit, Failed };

// Why a detonation found no Chapman-Jouguet state.
enum class DetonFailure {
  None,
  SingularSolve,  // an equilibrium solve was singular
  NoRoot,         // the Rayleigh line does not meet the Hugoniot (no real root)
};

// One thing a solve of the detonation met that the dialogue reports, in the
// order met: a solve that did not converge (in `iterations`), a singular
// matrix (a trial solve that did not converge may meet one in its estimate's
// heat capacities and the detonation go on).
struct SolveEvent {
  enum class Kind { NotConverged, SingularMatrix };
  Kind kind = Kind::NotConverged;
  int iterations = 0;
};

// What the detonation found. Failed: no Chapman-Jouguet state, for the
// reason `failure`. PassLimit: the passes reached their bound (`passes`)
// without converging; the last state is kept. singular_matrix: one of its
// solves met a singular matrix.
struct DetonOutcome {
  DetonResult result = DetonResult::Converged;
  DetonFailure failure = DetonFailure::None;
  int passes = 0;  // passes of the Rayleigh line and Hugoniot made
  // Every equilibrium the detonation solved (its first trial state and each
  // pass's) converged; a state found from one that did not is not converged
  // either, whatever the passes did.
  bool solves_converged = true;
  bool singular_matrix = false;
  std::vector<SolveEvent> events;
};

// The passes leave the heat capacities of their trial states to the end by
// default (the records end the same either way); Formed forms them at every
// pass.
DetonOutcome deton(Program& p, Capacities capacities = Capacities::Deferred);

}  // namespace vk
