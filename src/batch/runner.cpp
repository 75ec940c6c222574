#include "batch/runner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace vk::batch {

namespace {

TableRow one_row(const Engine& engine, const TableLayout& layout, const Point& pt, WorkerState& state,
                 const std::vector<PlotY>& plot_y, const std::function<void(TableRow&)>& finish) {
  PointResult r;
  try {
    r = engine.compute(pt, state);
  } catch (const std::exception& e) {
    r = PointResult{};
    r.status = Status::Refused;
    r.message = std::string("internal error: ") + e.what();
  }
  TableRow row = layout.format(pt, r);
  for (const PlotY& y : plot_y) row.plot_y.push_back(plot_value(y, r));
  if (finish) finish(row);
  return row;
}

}  // namespace

void run_points(const Engine& engine, const TableLayout& layout, const std::vector<Point>& points,
                int threads, const std::vector<PlotY>& plot_y, const std::function<void(TableRow&&)>& sink,
                const std::function<void(TableRow&)>& finish) {
  const std::size_t n = points.size();
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), n);
  if (workers <= 1) {
    std::unique_ptr<WorkerState> state = engine.make_worker();
    for (const Point& pt : points) sink(one_row(engine, layout, pt, *state, plot_y, finish));
    return;
  }

  // Workers take the points in chunks, so that the lock is taken once per
  // chunk; the calling thread writes the chunks in order as they complete.
  const std::size_t chunk = std::clamp<std::size_t>(n / (workers * 16), 1, 64);
  const std::size_t chunks = (n + chunk - 1) / chunk;
  std::vector<std::optional<std::vector<TableRow>>> done(chunks);
  std::mutex m;
  std::condition_variable ready;
  std::atomic<std::size_t> next{0};
  std::size_t wanted = 0;  // the chunk the calling thread waits for
  std::vector<std::thread> pool;
  pool.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      std::unique_ptr<WorkerState> state = engine.make_worker();
      for (std::size_t c = next++; c < chunks; c = next++) {
        std::vector<TableRow> rows;
        rows.reserve(chunk);
        for (std::size_t k = c * chunk; k < std::min(n, (c + 1) * chunk); ++k) {
          rows.push_back(one_row(engine, layout, points[k], *state, plot_y, finish));
        }
        std::lock_guard<std::mutex> lock(m);
        done[c] = std::move(rows);
        if (c == wanted) ready.notify_one();
      }
    });
  }
  for (std::size_t c = 0; c < chunks; ++c) {
    std::vector<TableRow> rows;
    {
      std::unique_lock<std::mutex> lock(m);
      wanted = c;
      ready.wait(lock, [&] { return done[c].has_value(); });
      rows = std::move(*done[c]);
      done[c].reset();
    }
    for (TableRow& row : rows) sink(std::move(row));
  }
  for (std::thread& t : pool) t.join();
}

void render_rows(const TableWriter& writer, std::vector<TableRow>& rows, int threads) {
  const std::size_t n = rows.size();
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), n);
  if (workers <= 1) {
    for (TableRow& row : rows) render_on_worker(writer, row);
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    pool.emplace_back([&, w] {
      for (std::size_t k = n * w / workers; k < n * (w + 1) / workers; ++k) render_on_worker(writer, rows[k]);
    });
  }
  for (std::thread& t : pool) t.join();
}

}  // namespace vk::batch
