/*
 * Runs a scripted session in a fresh scratch folder and gathers what it printed, filed and solved.
 * An observer appends an entry to one static log as a solve ends; the log is cleared before the
 * session and copied into the result after it, so runs must not overlap.
 */
#include "support/problem_run.h"

#include <cmath>

#include "support/session.h"

namespace vkt {

namespace {

// Notes each solve's iteration count, outcome and element balance.
class SolveRecorder : public vk::SolveObserver {
 public:
  void ended(vk::Program& p, vk::SolveOutcome& r) override {
    SolveStat s;
    s.iter = p.COUNTS.ITER;
    s.result = r.result;
    double bmax = 0.0;
    for (int k = 1; k <= p.COUNTS.NEL; ++k)
      bmax = std::fmax(bmax, std::fabs(static_cast<double>(p.ELCOMP.B0(k))));
    for (int k = 1; k <= p.COUNTS.NEL; ++k) {
      double sum = 0.0;
      for (int j = 1; j <= p.STATE.NS; ++j) {
        sum += static_cast<double>(p.ELCOMP.AEL(k, j)) * static_cast<double>(p.STATE.XMOL(j));
      }
      // With b0 = {2, 1} and sums {1.99, 1} the errors are 0.005 and 0, so the balance is 0.005;
      // when every b0 is zero the error stays absolute.
      const double off = std::fabs(static_cast<double>(p.ELCOMP.B0(k)) - sum) / (bmax > 0.0 ? bmax : 1.0);
      s.balance = std::fmax(s.balance, off);
    }
    solve_log().push_back(s);
  }
};

}  // namespace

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
  SolveRecorder recorder;
  vk::SolveObserver* const before = vk::observe_solves(&recorder);
  const SessionResult s = run_session(dir, input);
  // The recorder is local, so the earlier observer goes back before it is destroyed.
  vk::observe_solves(before);
  ProblemRun r;
  const std::string prompt = "Option number? (0-9) ";
  // Without a prompt the whole output is kept.
  const std::size_t at = s.out.rfind(prompt);
  r.report = at == std::string::npos ? s.out : s.out.substr(at + prompt.size());
  if (hard_copy) r.hardcopy = dir.read("VOSKEL.OUT");
  r.solves = solve_log();
  return r;
}

}  // namespace vkt
