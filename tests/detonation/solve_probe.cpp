#include "solve_probe.h"

#include "support/wrapped_solve.h"

namespace vkt {

SolveProbe& probe() {
  static SolveProbe the_probe;
  return the_probe;
}

}  // namespace vkt

extern "C" vk::SolveOutcome __wrap__ZN2vk6spceqvERNS_7ProgramENS_10CapacitiesE(vk::Program& p,
                                                                               vk::Capacities c) {
  vkt::SolveProbe& pr = vkt::probe();
  vkt::SolveCall call;
  call.HSUB0 = p.STATE.HSUB0;
  call.PA = p.STATE.PA;
  call.TK_start = p.STATE.TK;
  vk::SolveOutcome r = __real__ZN2vk6spceqvERNS_7ProgramENS_10CapacitiesE(p, c);
  const std::size_t n = pr.calls.size();
  if (pr.replace_call == static_cast<int>(n) + 1) {
    r.result = pr.replacement;
    r.singular_matrix = pr.replacement_singular_matrix;
    if (pr.replacement == vk::SolveResult::NotConverged) r.iterations = pr.replacement_iterations;
  }
  if (n < pr.forced_TK.size() && pr.forced_TK[n] > 0.0f) p.STATE.TK = pr.forced_TK[n];
  call.TK = p.STATE.TK;
  call.TMOLE = p.STATE.TMOLE;
  call.CPSUM = p.PHYS.CPSUM;
  call.result = r.result;
  pr.calls.push_back(call);
  return r;
}
