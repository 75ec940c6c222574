// voskel-batch's cost per point without the solve: making a full row
// (every report quantity, 44 product species with mole fraction and
// emission index) from a point's result, and that plus rendering it as CSV
// or JSON and writing it; and a 10,000-point sweep
// through the thread pool with an engine that returns a ready result, on 1
// and 8 threads, so that the pool and the ordering writer are measured too;
// and the same sweep with the program's own engine, the solve included;
// and the whole 10^6-point sweep of the scaling figures on 1 to 15 threads;
// and one worker of the program's engine on its own, through its kept forms
// and through the slow ones;
// and a row's numbers as shortest text, by the sweep's writer and by to_chars.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

#include "batch/batch.h"
#include "batch/compute.h"
#include "batch_cpu.h"
#include "batch/float_text.h"
#include "batch/point_records.h"
#include "batch/runner.h"
#include "batch/table.h"
#include "thermo/properties.h"

namespace {

using namespace vk::batch;

Catalogue make_catalogue() {
  Catalogue c;
  c.elements = {"C", "H", "O", "N", "AR", "S"};
  for (int i = 0; i < 44; ++i) c.products.push_back("SP" + std::to_string(i));
  c.species = c.products;
  return c;
}

PointResult full_result(const Point& p) {
  PointResult r;
  r.status = Status::Converged;
  r.iterations = 12;
  for (int k = 0; k < kQuantities; ++k) r.q[static_cast<std::size_t>(k)] = 1234.5678f + 0.37f * k + p.ratio;
  for (int i = 0; i < 44; ++i) {
    r.x.push_back(0.0123457f / static_cast<float>(i + 1));
    r.ei.push_back(17.23456f * static_cast<float>(i + 1));
  }
  return r;
}

struct ReadyEngine : Engine {
  Catalogue cat = make_catalogue();
  const Catalogue& catalogue() const override { return cat; }
  void state_problem(const Study&) override {}
  std::unique_ptr<WorkerState> make_worker() const override { return std::make_unique<WorkerState>(); }
  PointResult compute(const Point& p, WorkerState&) const override { return full_result(p); }
};

std::vector<std::size_t> all_species() {
  std::vector<std::size_t> s;
  for (std::size_t i = 0; i < 44; ++i) s.push_back(i);
  return s;
}

void BM_FormatRow(benchmark::State& state) {
  Study study;
  study.problem = ProblemType::CJ;
  const TableLayout layout(study, make_catalogue());
  Point p;
  const PointResult r = full_result(p);
  for (auto _ : state) {
    TableRow row = layout.format(p, r);
    benchmark::DoNotOptimize(row);
  }
}
BENCHMARK(BM_FormatRow);

void BM_FormatAndWriteRow(benchmark::State& state) {
  Study study;
  study.problem = ProblemType::CJ;
  const TableLayout layout(study, make_catalogue());
  Point p;
  const PointResult r = full_result(p);
  std::ostringstream out;
  auto writer = state.range(0) == 0 ? csv_writer(out) : json_writer(out);
  writer->begin(layout, all_species());
  for (auto _ : state) {
    writer->row(layout.format(p, r));
    if (out.tellp() > (1 << 22)) out.str("");
  }
  state.SetLabel(state.range(0) == 0 ? "csv" : "json");
}
BENCHMARK(BM_FormatAndWriteRow)->Arg(0)->Arg(1);

// 10,000 points through the pool and the ordering writer; the time per
// iteration is that of the whole sweep.
void BM_Sweep10000(benchmark::State& state) {
  ReadyEngine engine;
  Study study;
  const TableLayout layout(study, engine.cat);
  std::vector<Point> points(10000);
  for (std::size_t i = 0; i < points.size(); ++i) {
    points[i].index = static_cast<std::int64_t>(i);
    points[i].ratio = 0.5f + 0.0001f * static_cast<float>(i);
  }
  for (auto _ : state) {
    std::ostringstream out;
    auto writer = csv_writer(out);
    writer->begin(layout, all_species());
    run_points(
        engine, layout, points, static_cast<int>(state.range(0)), {},
        [&](TableRow&& row) { writer->write(row.rendered); },
        [&writer](TableRow& row) { render_on_worker(*writer, row); });
    writer->end();
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_Sweep10000)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
namespace {
// The same sweep with the rows rendered but not written: what the ordering
// writer's output costs on the calling thread is the difference.
void BM_SweepNoWrite(benchmark::State& state) {
  ReadyEngine engine;
  Study study;
  const TableLayout layout(study, engine.cat);
  std::vector<Point> points(10000);
  std::ostringstream out;
  auto writer = csv_writer(out);
  writer->begin(layout, all_species());
  for (auto _ : state) {
    std::size_t bytes = 0;
    run_points(
        engine, layout, points, static_cast<int>(state.range(0)), {},
        [&](TableRow&& row) { bytes += row.rendered.size(); },
        [&writer](TableRow& row) { render_on_worker(*writer, row); });
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_SweepNoWrite)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
namespace {
// The nonzero numbers of one row of a CH4-air HP sweep (the inputs, the
// report quantities, mole fractions and emission indices), written as
// shortest text by the sweep's own writer and by std::to_chars; the time
// per iteration is that of the whole row.
constexpr float kRowValues[] = {
      0.998f, 3.0f, 298.15f, 298.15f, 2245.564f, 3.0f, 0.9980001f, 2637.9807f, 27.480984f, 2.2350447f, 9.538429f,
      -256.13223f, -935.53f, 2.0367818f, 1.5160265f, 1.7000499f, 1.2134755f, 1.1980718f, 1.249326f, 901.3596f,
      921.2976f, -1.0018687f, 1.055962f, 1.1958373f, 0.44741833f, 0.08752293f, 0.18470624f, 0.7100998f,
      0.0036209882f, 0.0068319743f, 0.002654705f, 0.002482477f, 0.00021449501f, 0.0001237742f, 0.0017411325f,
      1.0257708e-08f, 6.0442034e-07f, 7.492746e-08f, 4.807421e-07f, 1.605356e-07f, 5.946843e-11f,
      4.9242184e-09f, 1.5244308e-09f, 2.382632e-09f, 5.860799e-08f, 2.4728547e-11f, 7.594606e-14f,
      2.1992139e-11f, 4.9097265e-10f, 2.2451358e-11f, 9.511428e-10f, 2544.6777f, 2198.3005f, 13141.645f,
      76.5465f, 126.42279f, 3.5354562f, 27.892414f, 0.14282902f, 1.3082728f, 34.51484f, 9.491845e-05f,
      0.013179721f, 0.0016837278f, 0.014611217f, 0.0046678283f, 1.8857143e-06f, 5.540255e-05f, 1.6136324e-05f,
      2.3633955e-05f, 0.001200825f, 4.4150366e-07f, 1.3053699e-09f, 6.104568e-07f, 1.39553285e-05f,
      4.4535298e-07f, 1.8233848e-05f,
};

void BM_RowNumbers(benchmark::State& state) {
  const bool library = state.range(0) != 0;
  char buf[vk::batch::kFloatTextChars];
  for (auto _ : state) {
    std::size_t chars = 0;
    for (float v : kRowValues) {
      benchmark::DoNotOptimize(v);
      const char* end = library ? std::to_chars(buf, buf + sizeof buf, v).ptr : write_shortest(buf, v);
      chars += static_cast<std::size_t>(end - buf);
      benchmark::DoNotOptimize(buf);
    }
    benchmark::DoNotOptimize(chars);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(kRowValues)));
  state.SetLabel(library ? "std::to_chars" : "write_shortest");
}
BENCHMARK(BM_RowNumbers)->Arg(0)->Arg(1);
}  // namespace
namespace {
// The real thing: 10,000 HP points of the default problem (the equivalence
// ratio 0.5 to 1.4999 by 0.0001) through voskel-batch's main with the
// program's engine and the shipped library, written as CSV with the default
// species choice, on 1 and 8 threads. The library read and the problem
// statement are in each iteration too (about 1 ms). Compare the time per
// point with bench_spceqv's solve.
void BM_RealSweep10000(benchmark::State& state) {
  const std::string threads = std::to_string(state.range(0));
  // The interactive program's default problem over the ratios.
  const char* argv[] = {"voskel-batch", "--library", VOSKEL_LIBRARY_FILE,  "--fuel",    "H2:1,CO:2",
                        "--pressure",   "5",         "--fuel-temperature", "298",       "--air-temperature",
                        "750",          "--ratio",   "0.5:1.4999:0.0001",  "--threads", threads.c_str()};
  for (auto _ : state) {
    std::ostringstream out, err;
    const int status = batch_main(static_cast<int>(std::size(argv)), argv, out, err, load_voskel_engine);
    if (status != 0) state.SkipWithError(err.str().c_str());
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_RealSweep10000)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
namespace {
// The whole sweep of the scaling figures: 10^6 HP points of CH4-air (fuel
// and air at 298.15 K, the equivalence ratio 0.5 to 1.499 by 0.001 inside
// 1000 pressures of 1 to 1000 atm), written as CSV with the default species
// columns to /dev/null, through voskel-batch's main on 1, 2, 4, 8 and 15
// threads; cold (every point from the initial estimate) and with
// --warm-start. One iteration each (a sweep takes seconds); the CPU time is
// the whole process's, and the counter cpu_us_per_point divides it by the
// points. VOSKEL_BENCH_PRESSURES=N sweeps N pressures (N thousand points)
// instead. bench/batch_scaling.py runs the same study through the programs
// (against shard processes, and for peak memory).
void BM_SweepCH4Air(benchmark::State& state) {
  const char* env = std::getenv("VOSKEL_BENCH_PRESSURES");
  const int pressures = env ? std::max(1, std::atoi(env)) : 1000;
  const std::string threads = std::to_string(state.range(0));
  const std::string pressure = "1:" + std::to_string(pressures) + ":1";
  std::vector<const char*> argv = {
      "voskel-batch",       "--library",  VOSKEL_LIBRARY_FILE, "--fuel",    "CH4:1",
      "--fuel-temperature", "298.15",     "--air-temperature", "298.15",    "--ratio",
      "0.5:1.499:0.001",    "--pressure", pressure.c_str(),    "--threads", threads.c_str(),
      "--output",           "/dev/null"};
  if (state.range(1) != 0) argv.push_back("--warm-start");
  const double points = 1000.0 * pressures;
  double cpu = 0.0;
  for (auto _ : state) {
    std::ostringstream out, err;
    const int status = timed_batch_main(argv, out, err, cpu);
    if (status != 0) state.SkipWithError(err.str().c_str());
  }
  state.counters["cpu_us_per_point"] = 1e6 * cpu / (points * static_cast<double>(state.iterations()));
  state.SetLabel(state.range(1) != 0 ? "warm start" : "cold start");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points));
  state.counters["points"] = points;
}
BENCHMARK(BM_SweepCH4Air)
    ->ArgsProduct({{1, 2, 4, 8, 15}, {0, 1}})
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
}  // namespace
namespace {
// One worker of the program's engine computing 1000 HP points of CH4-air
// (the equivalence ratio 0.5 to 1.499 by 0.001, fuel and air at 298.15 K,
// 1 atm), cold, with no row made or written: the set-up, the solve and the
// report values of a point. Arg 0: the worker's own forms (the record
// blocks a point writes put back, the evaluations at recurring temperatures
// kept); arg 1: the whole records copied before each point and every
// evaluation made. The difference is what the point costs outside the
// iterations and the kept forms save.
void BM_EnginePoints(benchmark::State& state) {
  const bool slow = state.range(0) != 0;
  std::string error;
  const std::unique_ptr<Engine> engine = load_voskel_engine(VOSKEL_LIBRARY_FILE, error);
  if (!engine) {
    state.SkipWithError(error.c_str());
    return;
  }
  Study study;
  study.fuel = std::vector<Component>{{"CH4", 1.0f}};
  engine->state_problem(study);
  vk::use_uncached_properties(slow);
  use_whole_record_copy(slow);
  const std::unique_ptr<WorkerState> worker = engine->make_worker();
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      Point pt;
      pt.index = i;
      pt.ratio = 0.5f + 0.001f * static_cast<float>(i);
      pt.fuel_temperature = 298.15f;
      pt.air_temperature = 298.15f;
      pt.pressure = 1.0f;
      benchmark::DoNotOptimize(engine->compute(pt, *worker));
    }
  }
  vk::use_uncached_properties(false);
  use_whole_record_copy(false);
  state.SetItemsProcessed(state.iterations() * 1000);
  state.SetLabel(slow ? "whole records copied, every evaluation made" : "point blocks put back, evaluations kept");
}
BENCHMARK(BM_EnginePoints)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}  // namespace
