// The cost of condensed products in voskel-batch, one thread, the library
// read and the problem statement in each iteration (about 1 ms):
//  - 1,000 HP points of the default problem where nothing condenses
//    (phi 0.5 to 1.499), gas only and with --condensed: the stability test
//    is the whole extra cost;
//  - C2H2 in air at 1 atm, phi 1 to 5 by 0.01 (401 points, graphite from
//    phi 2.7 on), gas only and with --condensed.
// Compare the time per point (items per second) of each pair.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/compute.h"

namespace {

using namespace vk::batch;

void sweep(benchmark::State& state, std::vector<const char*> argv, int points) {
  argv.insert(argv.begin(), {"voskel-batch", "--library", VOSKEL_LIBRARY_FILE, "--threads", "1"});
  if (state.range(0) != 0) argv.push_back("--condensed");
  for (auto _ : state) {
    std::ostringstream out, err;
    const int status = batch_main(static_cast<int>(argv.size()), argv.data(), out, err, load_voskel_engine);
    if (status != 0) state.SkipWithError(err.str().c_str());
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * points);
  state.SetLabel(state.range(0) != 0 ? "--condensed" : "gas only");
}

void BM_NothingCondenses1000(benchmark::State& state) { sweep(state, {"--ratio", "0.5:1.499:0.001"}, 1000); }
BENCHMARK(BM_NothingCondenses1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AcetyleneAirPhi1To5(benchmark::State& state) {
  sweep(state,
        {"--fuel", "C2H2:1", "--fuel-temperature", "298.15", "--air-temperature", "298.15", "--pressure", "1",
         "--ratio", "1:5:0.01"},
        401);
}
BENCHMARK(BM_AcetyleneAirPhi1To5)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
