#include "batch/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <ostream>

#include <signal.h>

#include "batch/names.h"
#include "batch/options.h"
#include "batch/output.h"
#include "batch/plot.h"
#include "batch/runner.h"
#include "batch/sweep.h"
#include "batch/table.h"
#include "library/locate.h"

namespace vk::batch {

namespace {

// Most points one run may compute.
constexpr std::int64_t kMaxPoints = 10000000;

struct Bad {
  std::string message;
};

// Every name of the options against the library, before anything is computed.
void check_names(const Options& o, const Catalogue& cat) {
  if (std::string fault = unknown_name(o.study, cat, kOptionWords); !fault.empty()) throw Bad{fault};
  if (o.species) {
    std::string unknown;
    if (!listed_species(row_species(o.study, cat), *o.species, unknown)) {
      throw Bad{"--species: unknown species \"" + unknown + "\" (not a product species of the library)"};
    }
  }
}

// A progress line on a terminal once the sweep has run for a second.
class Progress {
 public:
  Progress(std::ostream& err, bool enabled, std::size_t total)
      : err_(err), enabled_(enabled), total_(total), start_(std::chrono::steady_clock::now()) {}
  void step(std::size_t done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::seconds(1) || (shown_ && now - last_ < std::chrono::milliseconds(200)))
      return;
    last_ = now;
    shown_ = true;
    err_ << "\rvoskel-batch: " << done << " of " << total_ << " points" << std::flush;
  }
  void cancel() {
    if (shown_) err_ << "\n" << std::flush;
    shown_ = false;
  }
  ~Progress() {
    if (shown_) err_ << "\rvoskel-batch: " << total_ << " of " << total_ << " points\n" << std::flush;
  }

 private:
  std::ostream& err_;
  bool enabled_;
  std::size_t total_;
  std::chrono::steady_clock::time_point start_, last_;
  bool shown_ = false;
};

// Points per warm-start block: each block's first point is solved cold, so
// that a row depends on the block's earlier points only, whatever the
// threads.
constexpr std::int64_t kWarmBlock = 64;

// SIGINT and SIGTERM, while the points are computed, only set a flag that
// the workers and the writing thread poll; the previous handlers come back
// at the end.
std::atomic<bool> g_stop{false};
volatile std::sig_atomic_t g_signal = 0;

extern "C" void on_stop_signal(int sig) {
  g_signal = sig;
  g_stop.store(true);
}

class StopSignals {
 public:
  StopSignals() {
    g_stop.store(false);
    g_signal = 0;
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &old_int_);
    sigaction(SIGTERM, &sa, &old_term_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  int signal() const { return g_signal == SIGTERM ? SIGTERM : SIGINT; }
  std::atomic<bool>& flag = g_stop;

 private:
  struct sigaction old_int_ = {};
  struct sigaction old_term_ = {};
};

}  // namespace

int batch_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
               const EngineLoader& load, bool progress_to_terminal) {
  Parsed parsed = parse_options(argc, argv);
  if (!parsed.options) {
    if (parsed.status == 0) {
      out << parsed.text << std::flush;
      if (!out) {
        err << "voskel-batch: cannot write to standard output: " << write_failure(out) << "\n";
        return 1;
      }
      return 0;
    }
    err << "voskel-batch: " << parsed.error << "\n";
    return 2;
  }
  Options& o = *parsed.options;

  std::string why;
  // Found as the interactive program finds it, unless named.
  std::filesystem::path library = o.library;
  const bool searched = library.empty() && (library = locate_library(".", executable_dir())).empty();
  if (searched) library = kLibraryName;
  std::unique_ptr<Engine> engine = load(library, why);
  if (!engine) {
    if (searched) {
      why = std::string("cannot open the library file ") + kLibraryName + " in this directory or " +
            installed_library(executable_dir()).lexically_normal().string();
    }
    err << "voskel-batch: " << (o.library.empty() ? "" : "--library: ") << why << "\n";
    return 2;
  }
  const TableLayout layout(o.study, engine->catalogue());
  std::vector<PlotY> plot_y;
  // "-" is standard output, as no --output is.
  const bool to_stdout = o.output.empty() || o.output == "-";
  std::unique_ptr<OutputFile> file, plot_file;
  std::unique_ptr<OutputFile> saved;
  try {
    check_names(o, engine->catalogue());
    engine->state_problem(o.study);
    if (o.stoichiometric_ratio) {
      const std::optional<float> r = engine->stoichiometric_ratio();
      if (!r) {
        throw Bad{std::string("--ratio-unit: the streams give no stoichiometric ") +
                  ratio_unit_name(o.study.ratio_unit) + " ratio to take as the default; give --ratio"};
      }
      o.ratio = {*r};
      const std::string value = number_text(*r);
      auto unit = std::find_if(o.case_lines.begin(), o.case_lines.end(),
                               [](const auto& line) { return line.first == "ratio-unit"; });
      if (unit != o.case_lines.end()) o.case_lines.insert(unit + 1, {"ratio", value});
    }
    if (point_count(o) > kMaxPoints) {
      throw Bad{"the sweep has " + std::to_string(point_count(o)) + " points, more than " +
                std::to_string(kMaxPoints)};
    }
    if (o.plot) {
      for (const std::string& y : o.plot->y) {
        std::optional<PlotY> one = resolve_plot_y(y, layout, why);
        if (!one) throw Bad{"--y: " + why};
        plot_y.push_back(*one);
      }
    }
    // Opened (a regular file: its temporary file made) before anything is
    // computed; an unfinished one is removed when it goes out of scope.
    if (o.plot) {
      plot_file = OutputFile::open(o.plot->file, why);
      if (!plot_file) throw Bad{"--plot: " + why};
    }
    if (!to_stdout) {
      file = OutputFile::open(o.output, why);
      if (!file) throw Bad{"--output: " + why};
    }
    // The case file is written whole before anything is computed: it
    // states the study, whatever the points give.
    if (!o.save_case.empty()) {
      saved = OutputFile::open(o.save_case, why);
      if (!saved) throw Bad{"--save-case: " + why};
      saved->stream() << "# voskel-batch case file: voskel-batch --case FILE gives this run's table\n";
      for (const auto& [key, value] : o.case_lines) saved->stream() << key << " = " << value << "\n";
      if (!saved->good(why) || !saved->commit(why)) throw Bad{"--save-case: " + why};
    }
  } catch (const Bad& b) {
    // A name the message quotes in whole (--y) is cut to a line's length,
    // and kept to one line.
    constexpr std::size_t kLongest = 400;
    std::string line = b.message.substr(0, kLongest);
    for (char& c : line) {
      if (static_cast<unsigned char>(c) < 0x20) c = '?';
    }
    err << "voskel-batch: " << line << (b.message.size() > kLongest ? "..." : "") << "\n";
    return 2;
  }
  std::ostream& table = to_stdout ? out : file->stream();
  std::unique_ptr<TableWriter> writer = o.format == Format::Json ? json_writer(table) : csv_writer(table);
  const PointGrid grid(o);

  // With the species columns known before the first row (listed, or every
  // formable species), rows are written as they come; --species auto needs
  // every row first (a shard's columns are the formable ones).
  const bool stream = !o.species_auto || o.sharded;
  std::vector<TableRow> held;
  std::vector<std::vector<std::optional<float>>> plot_values;
  bool all_converged = true;
  std::size_t done = 0;
  RunControl control;
  control.threads = o.threads;
  control.plot_y = plot_y;
  control.warm_block = o.warm_start ? kWarmBlock : 0;
  StopSignals stop;
  control.stop = &stop.flag;
  bool whole = false;
  {
    Progress progress(err, progress_to_terminal, static_cast<std::size_t>(grid.size()));
    if (stream) writer->begin(layout, columns_before_rows(layout, o, engine->formable_products()));
    // Streamed rows are rendered on the workers and joined there into
    // blocks, which the writer only puts out in order.
    // A table that can no longer be written stops the sweep: the failure is
    // reported below, as at the end of a whole one.
    struct Unwritable {};
    try {
      whole = run_points(
          *engine, layout, grid.size(), [&grid](std::int64_t k) { return grid.at(k); }, control,
          [&](TableRow&& row) {
            if (stream && !table) throw Unwritable{};
            all_converged = all_converged && row.status == Status::Converged;
            if (o.plot) plot_values.push_back(std::move(row.plot_y));
            if (!stream) held.push_back(std::move(row));
            progress.step(++done);
          },
          {}, stream ? writer.get() : nullptr);
    } catch (const Unwritable&) {
      whole = !stop.flag.load();
    }
    if (!whole) progress.cancel();
  }
  if (!whole) {
    err << "voskel-batch: stopped by " << (stop.signal() == SIGTERM ? "SIGTERM" : "SIGINT") << " after "
        << done << " of " << grid.size() << " points\n";
    return 128 + stop.signal();
  }
  if (!stream) {
    writer->begin(layout, choose_species(layout, o, held));
    render_rows(*writer, held, o.threads);
    for (const TableRow& row : held) writer->write(row.rendered);
  }
  writer->end();
  // Every write checked: the table (on standard output, or its file), then
  // the chart; only when both are whole are the files put in place.
  const auto failed = [&err](const std::string& message) {
    err << "voskel-batch: " << message << "\n";
    return 1;
  };
  if (to_stdout) {
    out.flush();
    if (!out) return failed("cannot write the table to standard output: " + write_failure(out));
  } else if (!file->good(why)) {
    return failed("--output: " + why);
  }
  if (o.plot) {
    plot_file->stream() << render_svg(o, plot_y, expand(o), plot_values);
    if (!plot_file->good(why)) return failed("--plot: " + why);
  }
  if (file && !file->commit(why)) return failed("--output: " + why);
  if (plot_file && !plot_file->commit(why)) return failed("--plot: " + why);
  return all_converged ? 0 : 3;
}

}  // namespace vk::batch
