// One run: the steps between the reactant set-up and the report, in the
// order the solution needs them.
#include "run/run.h"

#include <utility>

#include "assigned/spceqv.h"
#include "detonation/deton.h"
#include "mixture/setup.h"
#include "run/words.h"

namespace vk {

void start_run(Program& p) {
  p.INPUT.NSSAV = p.STATE.NS;
  p.STATE.NS = p.INPUT.NSALL;
  eratio(p);

  // Initial estimate: the product species share 0.1 kmol/kg evenly.
  p.STATE.NS = p.UCONV.NPROD;
  const int NS = p.STATE.NS;
  if (NS > 0) {
    p.STATE.TMOLE = 0.1f / static_cast<float>(NS);
    for (int j = 1; j <= NS; ++j) p.STATE.XMOL(j) = p.STATE.TMOLE;
  }
  p.STATE.TMOLE = 0.1f;
  p.PHYS.WMIX = 10.0f;
  if (p.INPUT.IPROB != kCJ && !p.PHYS.TFIX) p.STATE.TK = kStartTemperature;
}

RunOutcome run_problem(Program& p) {
  start_run(p);

  RunOutcome out;
  SolutionWords words;
  if (p.INPUT.IPROB == kCJ) {
    const DetonOutcome cj = deton(p);
    out.solved = cj.result != DetonResult::Failed;
    out.converged = cj.result == DetonResult::Converged && cj.solves_converged;
    out.passes = cj.passes;
    out.singular_matrix = cj.singular_matrix;
    words = words_of(cj);
  } else {
    const SolveOutcome eq = spceqv(p);
    out.solved = eq.result != SolveResult::Singular;
    out.converged = eq.result == SolveResult::Converged;
    out.singular_matrix = eq.singular_matrix;
    words = words_of(eq);
  }
  out.singular_after = std::move(words.singular_after);
  out.warnings = std::move(words.warnings);
  out.refusal = std::move(words.refusal);
  if (out.solved) out.report = derive_report(p);

  p.STATE.NS = p.INPUT.NSSAV;
  return out;
}

}  // namespace vk
