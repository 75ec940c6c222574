/*
 * Watches each solve: started() notes the inputs, ended() applies a test's scripted overrides and
 * then logs inputs and outputs as one entry in the recorder that probe() returns.
 */
#include "solve_probe.h"

namespace vkt {

namespace {

// Logs each call and applies the probe's replacements.
class ProbeObserver : public vk::SolveObserver {
 public:
  void started(vk::Program& p) override {
    call_ = SolveCall{};
    call_.HSUB0 = p.STATE.HSUB0;
    call_.PA = p.STATE.PA;
    call_.TK_start = p.STATE.TK;
  }

  void ended(vk::Program& p, vk::SolveOutcome& r) override {
    SolveProbe& pr = probe();
    const std::size_t n = pr.calls.size();
    // This call is not in the log yet, so the first has n = 0 and number 1; the default 0 matches
    // none.
    if (pr.replace_call == static_cast<int>(n) + 1) {
      r.result = pr.replacement;
      r.singular_matrix = pr.replacement_singular_matrix;
      if (pr.replacement == vk::SolveResult::NotConverged) r.iterations = pr.replacement_iterations;
    }
    // Forced before the copies below, so log and program state agree; TMOLE and CPSUM keep their
    // values.
    if (n < pr.forced_TK.size() && pr.forced_TK[n] > 0.0f) p.STATE.TK = pr.forced_TK[n];
    call_.TK = p.STATE.TK;
    call_.TMOLE = p.STATE.TMOLE;
    call_.CPSUM = p.PHYS.CPSUM;
    call_.result = r.result;
    pr.calls.push_back(call_);
  }

 private:
  SolveCall call_;
};

}  // namespace

SolveProbe& probe() {
  static SolveProbe the_probe;
  static ProbeObserver observer;
  // A static initializer runs once, so later calls do not install the observer again.
  static const bool installed = (vk::observe_solves(&observer), true);
  (void)installed;
  return the_probe;
}

// Every solve of the executable is seen, from before its first test.
[[maybe_unused]] const bool probe_installed = (probe(), true);

}  // namespace vkt
