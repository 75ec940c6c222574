// Computing the points on a pool of worker threads. Each worker computes its
// points and formats their rows; the calling thread only receives the rows,
// in point order whatever the number of threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "batch/engine.h"
#include "batch/plot.h"
#include "batch/table.h"

namespace vk::batch {

struct RunControl {
  int threads = 1;            // workers (1: the calling thread computes)
  std::vector<PlotY> plot_y;  // fill in each row's chart values
  // Above 0: the points go in blocks of this many consecutive positions, each
  // computed in order on one worker, and every point but a block's first may
  // start from the state of the one before it (WorkerState::follows).
  std::int64_t warm_block = 0;
  // Polled by the workers before each point and by the calling thread while
  // it waits: once true, no further point is started and no further row is
  // handed on (a signal handler may set it).
  const std::atomic<bool>* stop = nullptr;
};

// The points at(0) .. at(count - 1).
using PointAt = std::function<Point(std::int64_t)>;

// Computes the points on control.threads workers and hands every row to
// `sink`, on the calling thread, in point order; `finish`, when given, runs
// on the worker after the row is formatted (to render its text there). The
// rows held at any moment are bounded by the thread count, not the number of
// points. False when stopped before every row was handed on. An exception
// from `sink` stops the workers and is passed on once they have ended.
//
// With `writer`, each row is rendered on its worker and joined there into
// its chunk's text (TableWriter::append), which the calling thread puts out
// with one write_block() after handing on the chunk's rows (their text
// already empty): the calling thread does little more than the writes.
bool run_points(const Engine& engine, const TableLayout& layout, std::int64_t count, const PointAt& at,
                const RunControl& control, const std::function<void(TableRow&&)>& sink,
                const std::function<void(TableRow&)>& finish = {}, TableWriter* writer = nullptr);

// The same over a list of points.
void run_points(const Engine& engine, const TableLayout& layout, const std::vector<Point>& points,
                int threads, const std::vector<PlotY>& plot_y, const std::function<void(TableRow&&)>& sink,
                const std::function<void(TableRow&)>& finish = {});

// Renders every row (render_on_worker) on `threads` threads, in blocks.
void render_rows(const TableWriter& writer, std::vector<TableRow>& rows, int threads);

}  // namespace vk::batch
