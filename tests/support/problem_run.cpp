#include "support/problem_run.h"

#include "support/session.h"

namespace vkt {

std::vector<SolveStat>& solve_log() {
  static std::vector<SolveStat> log;
  return log;
}

ProblemRun run_dialogue(const std::vector<std::string>& answers, bool hard_copy) {
  ScratchDir dir;
  dir.copy_library();
  std::vector<std::string> input = kStartup;
  input.insert(input.end(), answers.begin(), answers.end());
  input.push_back("");
  input.push_back(hard_copy ? "Y" : "N");

  solve_log().clear();
  const SessionResult s = run_session(dir, input);
  ProblemRun r;
  const std::string prompt = "Option number? (0-9) ";
  const std::size_t at = s.out.rfind(prompt);
  r.report = at == std::string::npos ? s.out : s.out.substr(at + prompt.size());
  if (hard_copy) r.hardcopy = dir.read("VOSKEL.OUT");
  r.solves = solve_log();
  return r;
}

}  // namespace vkt
