// voskel-batch's cost per point without the solve: making a full row
// (every report quantity, 44 product species with mole fraction and
// emission index) from a point's result, and that plus rendering it as CSV
// or JSON and writing it; and a 10,000-point sweep
// through the thread pool with an engine that returns a ready result, on 1
// and 8 threads, so that the pool and the ordering writer are measured too;
// and the same sweep with the program's own engine, the solve included.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "batch/batch.h"
#include "batch/compute.h"
#include "batch/runner.h"
#include "batch/table.h"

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
