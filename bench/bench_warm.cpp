// Warm-started sweeps against cold ones: 10^4 points of CH4-air (fuel and
// air at 298.15 K unless swept), the columns CO and NO, on one thread, each stepping one input
// evenly, through voskel-batch's main with the table kept in memory. The
// counters: cpu_us_per_point (the process's CPU over the points) and
// iterations_per_point (the table's iterations column, averaged over the
// converged points), for the sweep
//   ratio      HP, the ratio 0.5 to 1.499 by 0.001 at 1 to 10 atm
//   pressure   HP, phi 1, 0.1 to 100 atm by 0.01
//   ratios3    HP, the pressure 1 to 334 atm by 0.1 at phi 0.8, 1 and 1.2
//              (the ratio varies fastest: every third point in line)
//   fuel_T     HP, phi 1, the fuel temperature 250 to 1250 K by 0.1
//   TP, TV     phi 1, the product temperature 500 to 3000 K by 0.25
//              (across the 1000 K boundary of the species fits)
//   UV         the ratio 0.5 to 1.499 by 0.001 at 1 to 10 atm
// cold (every point from the initial estimate) and with --warm-start.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/compute.h"
#include "batch_cpu.h"

namespace {

using namespace vk::batch;

struct Sweep {
  const char* name;
  std::vector<const char*> args;
};

const Sweep kSweeps[] = {
    {"ratio",
     {"--ratio", "0.5:1.499:0.001", "--pressure", "1:10:1", "--fuel-temperature", "298.15",
      "--air-temperature", "298.15"}},
    {"pressure",
     {"--ratio", "1", "--pressure", "0.1:100.09:0.01", "--fuel-temperature", "298.15", "--air-temperature",
      "298.15"}},
    {"ratios3",
     {"--ratio", "0.8,1,1.2", "--pressure", "1:334.25:0.1", "--fuel-temperature", "298.15",
      "--air-temperature", "298.15"}},
    {"fuel_T", {"--ratio", "1", "--fuel-temperature", "250:1249.95:0.1", "--air-temperature", "298.15"}},
    {"TP", {"--problem", "TP", "--ratio", "1", "--product-temperature", "500:2999.9:0.25"}},
    {"TV",
     {"--problem", "TV", "--ratio", "1", "--product-temperature", "500:2999.9:0.25", "--air-temperature",
      "298.15"}},
    {"UV",
     {"--problem", "UV", "--ratio", "0.5:1.499:0.001", "--pressure", "1:10:1", "--air-temperature",
      "298.15"}},
};

// The mean of the iterations column over the converged rows of a CSV table.
double iterations_per_point(const std::string& csv) {
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  int iterations = -1, status = -1;
  {
    std::istringstream h(line);
    std::string cell;
    for (int c = 0; std::getline(h, cell, ','); ++c) {
      if (cell == "iterations") iterations = c;
      if (cell == "status") status = c;
    }
  }
  long sum = 0, rows = 0;
  while (std::getline(in, line)) {
    // The fixed fields before the species hold no comma (the message of a
    // converged point is empty).
    std::istringstream r(line);
    std::string cell, st;
    long it = 0;
    for (int c = 0; c <= iterations && std::getline(r, cell, ','); ++c) {
      if (c == status) st = cell;
      if (c == iterations && !cell.empty()) it = std::stol(cell);
    }
    if (st != "converged") continue;
    sum += it;
    ++rows;
  }
  return rows > 0 ? static_cast<double>(sum) / static_cast<double>(rows) : 0.0;
}

void BM_WarmSweep(benchmark::State& state) {
  const Sweep& sweep = kSweeps[state.range(0)];
  std::vector<const char*> argv = {"voskel-batch", "--library", VOSKEL_LIBRARY_FILE, "--fuel", "CH4:1",
                                   "--threads",    "1",         "--species",         "CO,NO"};
  argv.insert(argv.end(), sweep.args.begin(), sweep.args.end());
  if (state.range(1) != 0) argv.push_back("--warm-start");
  double cpu = 0.0, iterations = 0.0;
  std::size_t points = 0;
  for (auto _ : state) {
    std::ostringstream out, err;
    const int status = timed_batch_main(argv, out, err, cpu);
    if (status != 0) state.SkipWithError(err.str().c_str());
    const std::string csv = out.str();
    points = static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')) - 1;
    iterations = iterations_per_point(csv);
  }
  state.counters["cpu_us_per_point"] =
      1e6 * cpu / (static_cast<double>(points) * static_cast<double>(state.iterations()));
  state.counters["iterations_per_point"] = iterations;
  state.counters["points"] = static_cast<double>(points);
  state.SetLabel(std::string(sweep.name) + (state.range(1) != 0 ? ", warm start" : ", cold start"));
}
BENCHMARK(BM_WarmSweep)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1}})
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
