// Computing the points on a pool of worker threads. Each worker computes its
// points and formats their rows; the calling thread only receives the rows,
// in point order whatever the number of threads.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "batch/engine.h"
#include "batch/plot.h"
#include "batch/table.h"

namespace vk::batch {

// Computes `points` on `threads` workers (1: on the calling thread) and hands
// every row to `sink`, on the calling thread, in the order of `points`. With
// `plot_y`, each row's chart values are filled in too; `finish`, when given,
// runs on the worker after the row is formatted (to render its text there).
void run_points(const Engine& engine, const TableLayout& layout, const std::vector<Point>& points,
                int threads, const std::vector<PlotY>& plot_y, const std::function<void(TableRow&&)>& sink,
                const std::function<void(TableRow&)>& finish = {});

// Renders every row (render_on_worker) on `threads` threads, in blocks.
void render_rows(const TableWriter& writer, std::vector<TableRow>& rows, int threads);

}  // namespace vk::batch
