// Times of the program's default problem with the shipped library (44 product
// species, 6 elements), for every problem type with the switches the problem
// type menu sets (TP and TV at the default product temperature).
//
//   BM_Solve<type>  the solution alone: the run's start (equivalence ratio and
//                   the driver's initial estimate, which the solve overwrites)
//                   and the assigned-state solve, or the detonation for CJ
//   BM_Run<type>    the whole run_problem: start, solve and the report values
//
// Repetitions come from the command line (--benchmark_repetitions=N).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>

#include "assigned/spceqv.h"
#include "detonation/deton.h"
#include "library/voskl0.h"
#include "mixture/setup.h"
#include "records/units.h"
#include "run/run.h"

namespace {

// The default problem (fuel H2 1 + CO 2 at 298 K, air O2 1 + N2 3.76 at
// 750 K, equivalence ratio 0.85, 5 atm) as the given problem type.
struct Problem {
  vk::Program p;

  explicit Problem(int type) {
    std::ifstream lib(VOSKEL_LIBRARY_FILE);
    vk::voskl0(p, lib);
    vk::default_problem(p);
    vk::set_problem_type(p, type);
    if (vk::one_reactant_temperature(type)) p.INPUT.TFU = p.INPUT.TAIR;
    if (!vk::reactant_setup(p).empty()) std::exit(1);
    h = p.STATE.HSUB0;
    rho = p.STATE.RHO;
    tk = p.STATE.TK;
    pa = p.STATE.PA;
    cpsum = p.PHYS.CPSUM;
  }

  // The reactant state as the set-up left it: the detonation starts from it
  // and overwrites it (the dialogue sets up the reactants before every run).
  void reactants() {
    p.STATE.HSUB0 = h;
    p.STATE.RHO = rho;
    p.STATE.TK = tk;
    p.STATE.PA = pa;
    p.PHYS.CPSUM = cpsum;
  }

  float h = 0, rho = 0, tk = 0, pa = 0, cpsum = 0;
};

void counters(benchmark::State& state, const vk::Program& p) {
  state.counters["iterations"] = p.COUNTS.ITER;
  state.counters["T_K"] = p.STATE.TK;
}

void solve(benchmark::State& state, int type) {
  Problem pr(type);
  vk::Program& p = pr.p;
  for (auto _ : state) {
    pr.reactants();
    vk::start_run(p);
    bool ok = true;
    if (type == vk::kCJ) {
      const vk::DetonOutcome d = vk::deton(p);
      ok = d.result == vk::DetonResult::Converged && d.events.empty();
    } else {
      const vk::SolveOutcome s = vk::spceqv(p);
      ok = s.result == vk::SolveResult::Converged;
    }
    // A copy: the optimisation barrier may rewrite what it is given.
    float tk = p.STATE.TK;
    benchmark::DoNotOptimize(tk);
    p.STATE.NS = p.INPUT.NSSAV;
    if (!ok) state.SkipWithError("not converged");
  }
  counters(state, p);
}

void run(benchmark::State& state, int type) {
  Problem pr(type);
  for (auto _ : state) {
    pr.reactants();
    const vk::RunOutcome r = vk::run_problem(pr.p);
    float t = r.report.temperature;
    benchmark::DoNotOptimize(t);
    if (!r.solved || !r.warnings.empty()) state.SkipWithError("not converged");
  }
  counters(state, pr.p);
}

void BM_SolveHP(benchmark::State& state) { solve(state, vk::kHP); }
void BM_SolveTP(benchmark::State& state) { solve(state, vk::kTP); }
void BM_SolveUV(benchmark::State& state) { solve(state, vk::kUV); }
void BM_SolveTV(benchmark::State& state) { solve(state, vk::kTV); }
void BM_SolveCJ(benchmark::State& state) { solve(state, vk::kCJ); }
void BM_RunHP(benchmark::State& state) { run(state, vk::kHP); }
void BM_RunTP(benchmark::State& state) { run(state, vk::kTP); }
void BM_RunCJ(benchmark::State& state) { run(state, vk::kCJ); }

}  // namespace

BENCHMARK(BM_SolveHP)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SolveTP)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SolveUV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SolveTV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SolveCJ)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunHP)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunTP)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunCJ)->Unit(benchmark::kMicrosecond);
