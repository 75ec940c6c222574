#include "batch/runner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace vk::batch {

namespace {

void one_row(const Engine& engine, const TableLayout& layout, const Point& pt, WorkerState& state,
             const std::vector<PlotY>& plot_y, const std::function<void(TableRow&)>& finish, TableRow& row) {
  // The worker's own result, so that a point allocates no new species
  // columns.
  PointResult& r = state.result;
  try {
    engine.compute_into(pt, state, r);
  } catch (const std::exception& e) {
    r = PointResult{};
    r.status = Status::Refused;
    r.message = std::string("internal error: ") + e.what();
    state.follows = false;
  }
  layout.format_into(pt, r, row);
  for (const PlotY& y : plot_y) row.plot_y.push_back(plot_value(y, r));
  if (finish) finish(row);
}

bool stopped(const RunControl& c) { return c.stop && c.stop->load(std::memory_order_relaxed); }

}  // namespace

bool run_points(const Engine& engine, const TableLayout& layout, std::int64_t count, const PointAt& at,
                const RunControl& control, const std::function<void(TableRow&&)>& sink,
                const std::function<void(TableRow&)>& finish, TableWriter* writer) {
  const auto n = static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
  const std::size_t workers =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(control.threads, 1)), n);
  // Workers take the points in chunks, so that the lock is taken once per
  // chunk and a chunk's rows go to the table in one write: up to 256 points,
  // a quarter of a megabyte of CSV with the default columns (a file system
  // takes one write of that size in larger pages, for less than four of a
  // quarter of it). With a warm start a chunk is whole blocks, each begun
  // cold, so that no point's start depends on where the chunks fall.
  const std::size_t block = control.warm_block > 0 ? static_cast<std::size_t>(control.warm_block) : 1;
  const std::size_t chunk =
      std::max(block, std::clamp<std::size_t>(n / (std::max<std::size_t>(workers, 1) * 16), 1, 256) / block * block);
  const std::size_t chunks = (n + chunk - 1) / chunk;
  // A chunk's rows, and with a writer their text.
  struct Done {
    std::vector<TableRow> rows;
    std::string text;
  };
  // The rows are made on the storage of the chunk's rows before (the
  // chunks go round between the workers and the calling thread), so that a
  // row allocates nothing once its vectors have their size.
  auto compute_chunk = [&](std::size_t c, WorkerState& state, Done& d) {
    d.text.clear();
    const std::size_t first = c * chunk, end = std::min(n, (c + 1) * chunk);
    if (d.rows.size() > end - first) d.rows.resize(end - first);
    for (std::size_t k = first; k < end; ++k) {
      if (stopped(control)) return false;
      state.follows = control.warm_block > 0 && k % block != 0;
      if (d.rows.size() <= k - first) d.rows.emplace_back();
      TableRow& row = d.rows[k - first];
      one_row(engine, layout, at(static_cast<std::int64_t>(k)), state, control.plot_y, finish, row);
      if (writer) writer->append_row(d.text, row);
    }
    return true;
  };
  auto hand_on = [&](Done& d) {
    const std::size_t rows = d.rows.size();
    for (TableRow& row : d.rows) sink(std::move(row));
    if (writer) writer->write_block(d.text, rows);
  };

  if (workers <= 1) {
    std::unique_ptr<WorkerState> state = engine.make_worker();
    Done d;
    for (std::size_t c = 0; c < chunks; ++c) {
      if (!compute_chunk(c, *state, d)) return false;
      hand_on(d);
    }
    return true;
  }

  // The calling thread hands the chunks on in order as they complete; a
  // worker does not start a chunk more than `window` ahead of the one the
  // calling thread waits for, so that at most `window` chunks are held: about
  // 16,384 points (some 20 MB of rendered rows, whatever the threads), enough
  // that one worker held up for a while (a busy machine takes its core away
  // for tens of milliseconds) does not stop the others.
  constexpr std::size_t kHeldPoints = 16384;
  const std::size_t window = std::max(workers * 4, kHeldPoints / chunk);
  std::vector<std::optional<Done>> done(window);
  // Chunks handed on go back to the workers with their storage: the rows'
  // vector and the text keep their capacity, so that a worker does not
  // allocate a new block for every chunk and the calling thread frees
  // nothing another thread allocated (a free into another thread's arena
  // takes its lock, and a large block given back to the system interrupts
  // every core the process runs on to flush its address translations).
  std::vector<Done> spare;
  spare.reserve(window + workers);
  std::mutex m;
  std::condition_variable ready, room;
  std::size_t next = 0;        // the next chunk a worker takes
  std::size_t wanted = 0;      // the chunk the calling thread waits for
  std::size_t waiting = 0;     // workers waiting for room in the window
  bool writer_waits = false;   // the calling thread waits for chunk `wanted`
  bool quit = false;           // the calling thread ends the run early
  std::vector<std::thread> pool;
  pool.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      std::unique_ptr<WorkerState> state = engine.make_worker();
      Done d;
      for (;;) {
        std::size_t c;
        {
          std::unique_lock<std::mutex> lock(m);
          ++waiting;
          room.wait(lock, [&] { return quit || next >= chunks || next < wanted + window; });
          --waiting;
          if (quit || next >= chunks) return;
          c = next++;
          if (!spare.empty()) {
            d = std::move(spare.back());
            spare.pop_back();
          }
        }
        d.rows.reserve(chunk);
        const bool whole = compute_chunk(c, *state, d);
        std::lock_guard<std::mutex> lock(m);
        if (!whole) {
          quit = true;
          room.notify_all();
          ready.notify_one();
          return;
        }
        done[c % window] = std::move(d);
        d = Done();
        if (c == wanted && writer_waits) ready.notify_one();
      }
    });
  }
  auto end_pool = [&] {
    {
      std::lock_guard<std::mutex> lock(m);
      quit = true;
    }
    room.notify_all();
    for (std::thread& t : pool) t.join();
  };
  bool whole = true;
  try {
    Done d;
    for (std::size_t c = 0; c < chunks && whole; ++c) {
      {
        std::unique_lock<std::mutex> lock(m);
        if (c > 0) spare.push_back(std::move(d));
        wanted = c;
        // The window moved by one chunk: one worker waiting for room can
        // take it (waking them all would have all but one go back to sleep,
        // every chunk, and take the cores from the threads that work).
        if (waiting > 0) room.notify_one();
        // Woken by the worker that completes the chunk, or by the poll of the
        // stop flag (a signal handler cannot notify).
        while (!done[c % window].has_value()) {
          if (quit || stopped(control)) {
            whole = false;
            break;
          }
          writer_waits = true;
          ready.wait_for(lock, std::chrono::milliseconds(50));
          writer_waits = false;
        }
        if (!whole) break;
        d = std::move(*done[c % window]);
        done[c % window].reset();
      }
      hand_on(d);
    }
  } catch (...) {
    end_pool();
    throw;
  }
  end_pool();
  return whole;
}

void run_points(const Engine& engine, const TableLayout& layout, const std::vector<Point>& points,
                int threads, const std::vector<PlotY>& plot_y, const std::function<void(TableRow&&)>& sink,
                const std::function<void(TableRow&)>& finish) {
  RunControl control;
  control.threads = threads;
  control.plot_y = plot_y;
  run_points(
      engine, layout, static_cast<std::int64_t>(points.size()),
      [&points](std::int64_t k) { return points[static_cast<std::size_t>(k)]; }, control, sink, finish);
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
