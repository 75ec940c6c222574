// Times of the program's default problem with the shipped library (44 product
// species, 6 elements), for every problem type with the switches the problem
// type menu sets (TP and TV at the default product temperature).
//
//   BM_Solve<type>  the solution alone: the run's start (equivalence ratio and
//                   the driver's initial estimate, which the solve overwrites)
//                   and the assigned-state solve, or the detonation for CJ
//   BM_Run<type>    the whole run_problem: start, solve and the report values
//   BM_SolveDET     the equilibrium CJ detonation of the CJ problem's
//                   reactants (its start, the CJ state, the leading and the
//                   reflected shocks)
//   BM_SolveSHOCK   an equilibrium incident shock at Mach 6 into the air
//                   alone (at 750 K, 5 atm), and its reflection
//
// Repetitions come from the command line (--benchmark_repetitions=N).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>

#include "assigned/spceqv.h"
#include "detonation/deton.h"
#include "detonation/waves.h"
#include "library/voskl0.h"
#include "mixture/setup.h"
#include "records/units.h"
#include "run/run.h"

namespace {

// The default problem (fuel H2 1 + CO 2 at 298 K, air O2 1 + N2 3.76 at
// 750 K, equivalence ratio 0.85, 5 atm) as the given problem type.
struct Problem {
  vk::Program p;

  // alone: the air stream alone as the reactants (a gas ahead of a shock).
  explicit Problem(int type, bool alone = false) {
    std::ifstream lib(VOSKEL_LIBRARY_FILE);
    vk::voskl0(p, lib);
    vk::default_problem(p);
    if (alone) {
      for (int k = 1; k <= vk::MAXCOMP; ++k) {
        p.INPUT.ISPEC(1, k) = p.INPUT.ISPEC(2, k);
        p.INPUT.RMOLE(1, k) = p.INPUT.RMOLE(2, k);
      }
      p.INPUT.NCOMP(1) = p.INPUT.NCOMP(2);
      p.UCONV.IRUNIT = 1;
      p.INPUT.RATIO = 0.0f;
    }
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

// DET on the CJ problem's reactants, or SHOCK at Mach 6 into its air.
void wave(benchmark::State& state, bool detonation) {
  Problem pr(vk::kCJ, !detonation);
  vk::Program& p = pr.p;
  for (auto _ : state) {
    pr.reactants();
    const vk::GasAhead ahead = vk::gas_ahead(p);
    vk::start_run(p);
    const vk::WaveOutcome w = detonation ? vk::equilibrium_detonation(p, ahead)
                                         : vk::incident_shock(p, ahead, 6.0f * ahead.a, vk::WaveChemistry::Equilibrium);
    float t = w.behind.T;
    benchmark::DoNotOptimize(t);
    p.STATE.NS = p.INPUT.NSSAV;
    if (w.result != vk::WaveResult::Converged || !w.has_reflected) state.SkipWithError("not converged");
  }
  counters(state, p);
}

void BM_SolveHP(benchmark::State& state) { solve(state, vk::kHP); }
void BM_SolveTP(benchmark::State& state) { solve(state, vk::kTP); }
void BM_SolveUV(benchmark::State& state) { solve(state, vk::kUV); }
void BM_SolveTV(benchmark::State& state) { solve(state, vk::kTV); }
void BM_SolveCJ(benchmark::State& state) { solve(state, vk::kCJ); }
void BM_SolveDET(benchmark::State& state) { wave(state, true); }
void BM_SolveSHOCK(benchmark::State& state) { wave(state, false); }
void BM_RunHP(benchmark::State& state) { run(state, vk::kHP); }
void BM_RunTP(benchmark::State& state) { run(state, vk::kTP); }
void BM_RunCJ(benchmark::State& state) { run(state, vk::kCJ); }

}  // namespace

BENCHMARK(BM_SolveHP)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SolveTP)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SolveUV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SolveTV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SolveCJ)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SolveDET)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SolveSHOCK)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunHP)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunTP)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunCJ)->Unit(benchmark::kMicrosecond);
