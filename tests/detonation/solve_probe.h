// A recorder of the assigned-state solve, installed as the solve's observer
// for the whole test executable. Each call is logged with
// the assigned enthalpy, pressure and start temperature it was given and the
// state it returned; a test may also replace the result of one call.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "assigned/spceqv.h"
#include "records/program.h"

namespace vkt {

struct SolveCall {
  // What the solve was given.
  float HSUB0 = 0, PA = 0, TK_start = 0;
  // What it returned.
  float TK = 0, TMOLE = 0, CPSUM = 0;
  vk::SolveResult result = vk::SolveResult::Converged;
};

struct SolveProbe {
  std::vector<SolveCall> calls;
  // When set: call number (1-based) whose result is replaced, and by what;
  // the replaced call may also report a singular matrix, and a replacement
  // that did not converge the iterations it made.
  int replace_call = 0;
  vk::SolveResult replacement = vk::SolveResult::Singular;
  bool replacement_singular_matrix = false;
  int replacement_iterations = 0;
  // When entry n-1 is positive, call n returns that temperature instead of
  // the one it solved for (a scripted sequence of pass results).
  std::vector<float> forced_TK;

  void reset() { *this = SolveProbe{}; }
};

// The one recorder of the executable.
SolveProbe& probe();

}  // namespace vkt
