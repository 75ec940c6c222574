// Time of one run (equivalence ratio, initial estimate, assigned-state solve,
// report values) of the program's default problem with the shipped library
// (44 product species, 6 elements): HP, and the same reactants at an assigned
// 2500 K.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>

#include "library/voskl0.h"
#include "mixture/setup.h"
#include "run/run.h"

namespace {

struct Problem {
  vk::Program p;

  explicit Problem(bool assigned_temperature) {
    std::ifstream lib(VOSKEL_LIBRARY_FILE);
    vk::voskl0(p, lib);
    // Fuel H2 1 + CO 2 at 298 K, air O2 1 + N2 3.76 at 750 K, equivalence
    // ratio 0.85, 5 atm; TP at 2500 K.
    vk::default_problem(p);
    if (assigned_temperature) {
      p.INPUT.IPROB = vk::kTP;
      p.PHYS.TFIX = 1;
    }
    if (!vk::reactant_setup(p).empty()) std::exit(1);
  }
};

void run(benchmark::State& state, bool assigned_temperature) {
  Problem pr(assigned_temperature);
  for (auto _ : state) {
    const vk::RunOutcome r = vk::run_problem(pr.p);
    benchmark::DoNotOptimize(r.report.temperature);
    if (!r.solved || !r.warnings.empty()) state.SkipWithError("not converged");
  }
  state.counters["iterations"] = pr.p.COUNTS.ITER;
  state.counters["T_K"] = pr.p.STATE.TK;
}

void BM_RunHP(benchmark::State& state) { run(state, false); }
void BM_RunTP(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_RunHP)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_RunTP)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
