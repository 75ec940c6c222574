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
//   BM_Lufac/n/g    one LU factorization of an order-n system shaped like the
//                   correction matrix (symmetric, rows of very different
//                   size), in the form unrolled for its order (g = 0) or the
//                   run-time-order one (g = 1)
//   BM_Lusub/n/g    one substitution with those factors
//
// Repetitions come from the command line (--benchmark_repetitions=N).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "assigned/spceqv.h"
#include "detonation/deton.h"
#include "detonation/waves.h"
#include "library/voskl0.h"
#include "mixture/setup.h"
#include "records/units.h"
#include "run/run.h"
#include "solver/lusolve.h"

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

// An order-n symmetric matrix with rows from 1e-4 to 1e4 in size and a
// dominant diagonal, so that pivots move as they do in the solver's systems.
struct LuSystem {
  double a[kMatrixDim * kMatrixDim] = {};
  double b[kMatrixDim] = {};
  explicit LuSystem(int n) {
    for (int i = 1; i <= n; ++i) {
      for (int j = i; j <= n; ++j) {
        const double v = std::sin(1.3 * i + 0.7 * j * j) * std::pow(10.0, (i + j) % 9 - 4.0) + (i == j ? 0.5 : 0.0);
        a[(j - 1) * kMatrixDim + (i - 1)] = v;
        a[(i - 1) * kMatrixDim + (j - 1)] = v;
      }
      b[i - 1] = std::cos(i);
    }
  }
};

// Sets the run-time-order form for the life of a benchmark.
struct LuForm {
  explicit LuForm(benchmark::State& state) { vk::use_general_lu(state.range(1) != 0); }
  ~LuForm() { vk::use_general_lu(false); }
};

void BM_Lufac(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const LuSystem sys(n);
  const LuForm form(state);
  double a[kMatrixDim * kMatrixDim];
  int ipvt[kMatrixDim];
  for (auto _ : state) {
    std::memcpy(a, sys.a, sizeof a);
    benchmark::DoNotOptimize(a);
    if (!vk::lufac(a, n, kMatrixDim, ipvt)) state.SkipWithError("singular");
    benchmark::ClobberMemory();
  }
}

void BM_Lusub(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  LuSystem sys(n);
  const LuForm form(state);
  int ipvt[kMatrixDim];
  if (!vk::lufac(sys.a, n, kMatrixDim, ipvt)) state.SkipWithError("singular");
  double x[kMatrixDim];
  for (auto _ : state) {
    std::memcpy(x, sys.b, sizeof x);
    benchmark::DoNotOptimize(x);
    vk::lusub(sys.a, n, kMatrixDim, ipvt, x);
    benchmark::ClobberMemory();
  }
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
BENCHMARK(BM_Lufac)->ArgsProduct({{4, 5, 6, 7, 8}, {0, 1}})->ArgNames({"n", "general"});
BENCHMARK(BM_Lusub)->ArgsProduct({{4, 5, 6, 7, 8}, {0, 1}})->ArgNames({"n", "general"});
