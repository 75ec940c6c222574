// The assigned-state solve, routed by the linker (--wrap) through a recorder
// that notes each call's iteration count, outcome and element balance, and
// otherwise passes the call on unchanged.
#include <cmath>

#include "support/problem_run.h"
#include "support/wrapped_solve.h"

extern "C" vk::SolveOutcome __wrap__ZN2vk6spceqvERNS_7ProgramENS_10CapacitiesE(vk::Program& p,
                                                                               vk::Capacities c) {
  vk::SolveOutcome r = __real__ZN2vk6spceqvERNS_7ProgramENS_10CapacitiesE(p, c);
  vkt::SolveStat s;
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
    const double off = std::fabs(static_cast<double>(p.ELCOMP.B0(k)) - sum) / (bmax > 0.0 ? bmax : 1.0);
    s.balance = std::fmax(s.balance, off);
  }
  vkt::solve_log().push_back(s);
  return r;
}
