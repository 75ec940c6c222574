// Time of one assigned-state solve from the driver's initial estimate, with
// the shipped library (44 product species, 6 elements): the default HP problem
// and the same reactants at an assigned 2500 K.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "assigned/spceqv.h"
#include "library/voskl0.h"
#include "mixture/setup.h"

namespace {

struct Problem {
  std::istringstream in;
  std::ostringstream out;
  vk::Console con{in, out};
  vk::Program p{con};

  explicit Problem(bool assigned_temperature) {
    std::ifstream lib(VOSKEL_LIBRARY_FILE);
    vk::voskl0(p, lib);
    p.INPUT.NSALL = p.STATE.NS;
    // Fuel H2 1 + CO 2 at 298 K, air O2 1 + N2 3.76 at 750 K, equivalence ratio 0.85, 5 atm.
    auto slot = [this](const char* name) {
      for (int i = 1; i <= p.STATE.NS; ++i)
        if (p.SPNAME.SNAM(i).equals(name)) return i;
      std::fprintf(stderr, "%s is not in the library\n", name);
      std::exit(1);
    };
    p.INPUT.NCOMP(1) = 2;
    p.INPUT.ISPEC(1, 1) = slot("H2");
    p.INPUT.RMOLE(1, 1) = 1;
    p.INPUT.ISPEC(1, 2) = slot("CO");
    p.INPUT.RMOLE(1, 2) = 2;
    p.INPUT.NCOMP(2) = 2;
    p.INPUT.ISPEC(2, 1) = slot("O2");
    p.INPUT.RMOLE(2, 1) = 1;
    p.INPUT.ISPEC(2, 2) = slot("N2");
    p.INPUT.RMOLE(2, 2) = 3.76f;
    p.INPUT.ITUNIT = 1;
    p.INPUT.TFU = 298;
    p.INPUT.TAIR = 750;
    p.UCONV.IPUNIT = 3;
    p.INPUT.PRESIN = 5;
    p.UCONV.IRUNIT = 5;
    p.INPUT.RATIO = 0.85f;
    p.INPUT.IPROB = assigned_temperature ? 2 : 1;
    p.PHYS.TFIX = assigned_temperature;
    p.TPROD = 2500;
    p.COUNTS.MODE = 2;
    if (!vk::setup_problems(p).empty()) std::exit(1);
    vk::reactant_setup(p);
    p.STATE.NS = p.UCONV.NPROD;
  }

  // The driver's initial estimate.
  void start() {
    const int NS = p.STATE.NS;
    for (int j = 1; j <= NS; ++j) p.STATE.XMOL(j) = 0.1f / static_cast<float>(NS);
    p.STATE.TMOLE = 0.1f;
    p.PHYS.WMIX = 10.0f;
    if (!p.PHYS.TFIX) p.STATE.TK = 3800.0f;
    p.COUNTS.MODE = 2;
  }
};

void solve(benchmark::State& state, bool assigned_temperature) {
  Problem pr(assigned_temperature);
  for (auto _ : state) {
    pr.start();
    vk::SolveResult r = vk::spceqv(pr.p);
    benchmark::DoNotOptimize(r);
    if (r != vk::SolveResult::Converged) state.SkipWithError("not converged");
  }
  state.counters["iterations"] = pr.p.COUNTS.ITER;
  state.counters["T_K"] = pr.p.STATE.TK;
}

void BM_SolveHP(benchmark::State& state) { solve(state, false); }
void BM_SolveTP(benchmark::State& state) { solve(state, true); }

}  // namespace

BENCHMARK(BM_SolveHP)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_SolveTP)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
