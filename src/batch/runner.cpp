#include "batch/runner.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace vk::batch {

namespace {

FormattedRow one_row(const Engine& engine, const TableLayout& layout, const Point& pt, WorkerState& state,
                     const std::optional<PlotY>& plot_y) {
  PointResult r;
  try {
    r = engine.compute(pt, state);
  } catch (const std::exception& e) {
    r = PointResult{};
    r.status = Status::Refused;
    r.message = std::string("internal error: ") + e.what();
  }
  FormattedRow row = layout.format(pt, r);
  if (plot_y) row.plot_y = plot_value(*plot_y, r);
  return row;
}

}  // namespace

void run_points(const Engine& engine, const TableLayout& layout, const std::vector<Point>& points, int threads,
                const std::optional<PlotY>& plot_y, const std::function<void(FormattedRow&&)>& sink) {
  const std::size_t n = points.size();
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), n);
  if (workers <= 1) {
    std::unique_ptr<WorkerState> state = engine.make_worker();
    for (const Point& pt : points) sink(one_row(engine, layout, pt, *state, plot_y));
    return;
  }

  std::vector<std::optional<FormattedRow>> done(n);
  std::mutex m;
  std::condition_variable ready;
  std::atomic<std::size_t> next{0};
  std::size_t wanted = 0;  // the row the calling thread waits for
  std::vector<std::thread> pool;
  pool.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      std::unique_ptr<WorkerState> state = engine.make_worker();
      for (std::size_t k = next++; k < n; k = next++) {
        FormattedRow row = one_row(engine, layout, points[k], *state, plot_y);
        std::lock_guard<std::mutex> lock(m);
        done[k] = std::move(row);
        if (k == wanted) ready.notify_one();
      }
    });
  }
  for (std::size_t k = 0; k < n; ++k) {
    FormattedRow row;
    {
      std::unique_lock<std::mutex> lock(m);
      wanted = k;
      ready.wait(lock, [&] { return done[k].has_value(); });
      row = std::move(*done[k]);
      done[k].reset();
    }
    sink(std::move(row));
  }
  for (std::thread& t : pool) t.join();
}

}  // namespace vk::batch
