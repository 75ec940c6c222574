// One problem run through the whole program, the dialogue included (the
// run steps themselves are the program's vk::run_problem), with what the
// console printed, the hard-copy record and, for each assigned-state solve
// the run made, its iteration count, its outcome and its element balance.
//
// The solves are seen through the solve's observer, installed for the run.
#pragma once

#include <string>
#include <vector>

#include "assigned/spceqv.h"

namespace vkt {

struct SolveStat {
  int iter = 0;  // COUNTS.ITER after the solve
  vk::SolveResult result = vk::SolveResult::Converged;
  // max_k |b0_k - sum_j a_kj n_j| over the largest b0, in double, at return.
  double balance = 0.0;
};

struct ProblemRun {
  std::string report;    // the console text after the last data-menu prompt
  std::string hardcopy;  // VOSKEL.OUT ("" unless asked for)
  std::vector<SolveStat> solves;
};

// Start-up, the data-menu `answers` (ending with the 0 that runs), the
// report's pause, and the hard-copy question answered as `hard_copy`.
ProblemRun run_dialogue(const std::vector<std::string>& answers, bool hard_copy);

// The solves recorded by the last run_dialogue.
std::vector<SolveStat>& solve_log();

}  // namespace vkt
