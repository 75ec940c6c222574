// The extension module under the voskel Python package: the problem as the
// package has checked and normalised it becomes a Study and its Points, and
// they are computed by voskel-batch's engine and thread pool, so that a result
// is the batch program's row of the same point. The package (voskel/__init__.py)
// does the argument handling, the result object and the exceptions.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sys/stat.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "batch/compute.h"
#include "batch/engine.h"
#include "batch/float_text.h"
#include "batch/names.h"
#include "batch/options.h"
#include "batch/runner.h"
#include "batch/study.h"
#include "batch/sweep.h"
#include "batch/table.h"
#include "library/locate.h"
#include "library/voskl0.h"
#include "records/program.h"
#include "records/units.h"

namespace py = pybind11;
namespace fs = std::filesystem;

namespace vk::batch {

namespace {

// The stream and compound forms the package passes: (name, moles) pairs, and
// (name, [(symbol, atoms)], heat kind 0 none / 1 hf / 2 lhv, value, unit).
using Stream = std::optional<std::vector<std::pair<std::string, float>>>;
using CompoundArg = std::tuple<std::string, std::vector<std::pair<std::string, float>>, int, float, int>;

// What tells one version of a library file from another: the file itself
// (device and inode: a file renamed over the name is another), its size and
// its modification and change times (the change time moves on any write,
// even one that sets the modification time back).
struct FileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  std::int64_t modified_ns = 0, changed_ns = 0;
  bool operator==(const FileVersion&) const = default;
};

FileVersion version_of(const std::string& path) {
  FileVersion v;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return v;
  v.device = st.st_dev;
  v.inode = st.st_ino;
  v.size = st.st_size;
  v.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  v.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return v;
}

// A library file's engine, loaded once per file (and again when the file
// changes). One problem is stated on it at a time: the lock is held from the
// statement to the last point.
struct Loaded {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<WorkerState> single;  // the worker of one-point calls
  FileVersion version;
  std::mutex use;
};

std::mutex cache_lock;
std::map<std::string, std::shared_ptr<Loaded>> cache;

std::shared_ptr<Loaded> engine_for(const std::string& library) {
  const FileVersion version = version_of(library);
  std::lock_guard<std::mutex> lock(cache_lock);
  auto it = cache.find(library);
  if (it != cache.end() && it->second->version == version) return it->second;
  std::string error;
  std::unique_ptr<Engine> engine = load_voskel_engine(library, error);
  if (!engine) throw py::value_error("library: " + error);
  auto loaded = std::make_shared<Loaded>();
  loaded->engine = std::move(engine);
  loaded->single = loaded->engine->make_worker();
  loaded->version = version;
  cache[library] = loaded;
  return loaded;
}

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The statement of the problem, its names checked against the library as
// voskel-batch checks its options (the message names the argument).
Study make_study(const Catalogue& cat, int problem, const Stream& fuel, const Stream& oxidizer,
                 const std::vector<CompoundArg>& compounds, int ratio_unit, int pressure_unit,
                 int temperature_unit, int wave, bool frozen_shock, bool gas_alone,
                 bool condensed) {
  Study s;
  s.condensed = condensed;
  s.problem = static_cast<ProblemType>(problem);
  s.wave = static_cast<WaveInput>(wave);
  s.frozen_shock = frozen_shock;
  s.gas_alone = gas_alone;
  s.ratio_unit = ratio_unit;
  s.pressure_unit = pressure_unit;
  s.temperature_unit = temperature_unit;
  for (const auto& [name, atoms, heat, value, units] : compounds) {
    UserCompound u;
    u.name = name;
    u.atoms = atoms;
    u.heat = heat == 1   ? UserCompound::Heat::Formation
             : heat == 2 ? UserCompound::Heat::LowerHeatingValue
                         : UserCompound::Heat::None;
    u.value = value;
    u.units = units;
    s.compounds.push_back(u);
  }
  // A stream the package would refuse is refused here too, in its words:
  // the engine keeps only the components a stream has room for.
  auto stream = [](const char* argument, const Stream& given) -> std::optional<std::vector<Component>> {
    if (!given) return std::nullopt;
    if (given->size() > static_cast<std::size_t>(MAXCOMP))
      throw py::value_error(std::string(argument) + ": more than " + std::to_string(MAXCOMP) + " components");
    std::vector<Component> comps;
    for (const auto& [name, moles] : *given) {
      if (!(moles > 0.0f))
        throw py::value_error(std::string(argument) + ": the moles of '" + name +
                              "' are not a positive number");
      comps.push_back({name, moles});
    }
    return comps;
  };
  s.fuel = stream("fuel", fuel);
  s.oxidizer = stream("oxidizer", oxidizer);
  constexpr StudyWords kArguments{"compounds", "fuel", "oxidizer", "compounds", "one of the compounds"};
  if (std::string fault = unknown_name(s, cat, kArguments); !fault.empty()) throw py::value_error(fault);
  return s;
}

// The shortest decimal that reads back as the float (what the batch
// program writes) as the nearest double: 0.7f becomes 0.7, not 0.699999988.
double shortest(float v) {
  if (!std::isfinite(v)) return std::numeric_limits<double>::quiet_NaN();
  if (v == 0.0f) return static_cast<double>(v);  // 0 or -0, as the text reads back
  char buf[kFloatTextChars];
  const char* end = write_shortest(buf, v);
  double d = 0.0;
  std::from_chars(buf, end, d);
  return d;
}

// The value as the batch program writes it, as a Python float; None when empty.
py::object number(float v) {
  if (!std::isfinite(v)) return py::none();
  return py::float_(shortest(v));
}

py::object number(const std::optional<float>& v) { return v ? number(*v) : py::none(); }

// The table's columns over the rows, keyed by the batch program's column
// names: numbers as float64 arrays holding the decimals the table prints
// (NaN: empty), the point and iteration counts as integer arrays (-1: none),
// texts as lists. Beside the table's own columns, the mass fractions y_NAME.
py::dict columns_of(const Study& study, const TableLayout& layout, const std::vector<TableRow>& rows,
                    const std::vector<std::size_t>& species) {
  const std::size_t n = rows.size();
  py::dict out;
  const std::vector<std::string>& names = layout.columns();
  auto floats = [n](auto value) {
    py::array_t<double> a(static_cast<py::ssize_t>(n));
    double* d = a.mutable_data();
    for (std::size_t i = 0; i < n; ++i) d[i] = shortest(value(i));
    return a;
  };
  auto texts = [n](auto value) {
    py::list l(n);
    for (std::size_t i = 0; i < n; ++i) l[i] = py::str(value(i));
    return l;
  };
  for (std::size_t c = 0; c < names.size(); ++c) {
    const std::string& name = names[c];
    const py::str key(name);
    if (name == "point") {
      py::array_t<std::int64_t> a(static_cast<py::ssize_t>(n));
      for (std::size_t i = 0; i < n; ++i) a.mutable_data()[i] = rows[i].point.index;
      out[key] = a;
    } else if (name == "iterations") {
      py::array_t<std::int32_t> a(static_cast<py::ssize_t>(n));
      for (std::size_t i = 0; i < n; ++i) a.mutable_data()[i] = rows[i].iterations;
      out[key] = a;
    } else if (name == "problem") {
      out[key] = texts([&](std::size_t) { return std::string(problem_name(study.problem)); });
    } else if (name == "ratio_unit") {
      out[key] = texts([&](std::size_t) { return std::string(ratio_unit_name(study.ratio_unit)); });
    } else if (name == "status") {
      out[key] = texts([&](std::size_t i) { return std::string(status_name(rows[i].status)); });
    } else if (name == "message") {
      out[key] = texts([&](std::size_t i) { return rows[i].message; });
    } else if (name == "ratio") {
      out[key] = floats([&](std::size_t i) { return rows[i].point.ratio; });
    } else if (name.rfind("pressure_", 0) == 0) {
      out[key] = floats([&](std::size_t i) { return rows[i].point.pressure; });
    } else if (name.rfind("fuel_temperature_", 0) == 0) {
      out[key] = floats([&](std::size_t i) { return rows[i].point.fuel_temperature; });
    } else if (name.rfind("air_temperature_", 0) == 0) {
      out[key] = floats([&](std::size_t i) { return rows[i].point.air_temperature; });
    } else if (name.rfind("product_temperature_", 0) == 0) {
      out[key] = floats([&](std::size_t i) { return rows[i].point.product_temperature; });
    } else if (name == "overdrive" || name.rfind("shock_", 0) == 0) {
      out[key] = floats([&](std::size_t i) { return rows[i].point.wave; });
    }
  }
  for (int k = 0; k < kQuantities; ++k) {
    const int c = layout.column_of(static_cast<Quantity>(k));
    if (c < 0) continue;
    out[py::str(names[static_cast<std::size_t>(c)])] =
        floats([&](std::size_t i) { return rows[i].q[static_cast<std::size_t>(k)]; });
  }
  for (std::size_t j : species) {
    out[py::str("x_" + layout.products()[j])] = floats([&](std::size_t i) { return rows[i].x[j]; });
  }
  for (std::size_t j : species) {
    out[py::str("y_" + layout.products()[j])] = floats([&](std::size_t i) { return rows[i].y[j]; });
  }
  for (std::size_t j : species) {
    out[py::str("EI_" + layout.products()[j])] = floats([&](std::size_t i) { return rows[i].ei[j]; });
  }
  return out;
}

// The sweep's lists as voskel-batch's options hold them: its expansion gives
// the points (with its rule for the temperatures a type does not take).
Options make_options(Study study, std::vector<float> pressure, std::vector<float> fuel_temperature,
                     std::vector<float> air_temperature, std::vector<float> product_temperature,
                     std::vector<float> ratio, std::vector<float> wave) {
  Options o;
  o.wave = std::move(wave);
  o.study = std::move(study);
  o.pressure = std::move(pressure);
  o.fuel_temperature = std::move(fuel_temperature);
  o.air_temperature = std::move(air_temperature);
  o.product_temperature = std::move(product_temperature);
  o.ratio = std::move(ratio);
  return o;
}

constexpr std::int64_t kMaxPoints = 10000000;  // as voskel-batch allows

py::list species_values(const std::vector<std::string>& products,
                        const std::vector<std::optional<float>>& v) {
  py::list l;
  for (std::size_t i = 0; i < v.size() && i < products.size(); ++i) {
    if (v[i]) l.append(py::make_tuple(products[i], number(*v[i])));
  }
  return l;
}

// One state: the point's PointResult for the result's attributes, and its
// table row (the species columns chosen as voskel-batch chooses them).
py::dict equilibrate(const std::string& library, int problem, const Stream& fuel, const Stream& oxidizer,
                     const std::vector<CompoundArg>& compounds, int ratio_unit, int pressure_unit,
                     int temperature_unit, float pressure, float fuel_temperature, float air_temperature,
                     float product_temperature, float ratio, int wave_kind, bool frozen_shock, bool gas_alone,
                     float wave, bool condensed) {
  std::shared_ptr<Loaded> loaded = engine_for(library);
  const Catalogue& cat = loaded->engine->catalogue();
  const Options o = make_options(make_study(cat, problem, fuel, oxidizer, compounds, ratio_unit, pressure_unit,
                                            temperature_unit, wave_kind, frozen_shock, gas_alone, condensed),
                                 {pressure}, {fuel_temperature}, {air_temperature}, {product_temperature}, {ratio},
                                 {wave});
  const Point pt = expand(o).front();
  const TableLayout layout(o.study, cat);
  PointResult r;
  std::vector<TableRow> rows;
  {
    py::gil_scoped_release free;
    std::lock_guard<std::mutex> lock(loaded->use);
    loaded->engine->state_problem(o.study);
    try {
      r = loaded->engine->compute(pt, *loaded->single);
    } catch (const std::exception& e) {
      r = PointResult{};
      r.status = Status::Refused;
      r.message = std::string("internal error: ") + e.what();
    }
    rows.push_back(layout.format(pt, r));
  }
  py::dict out;
  out["status"] = status_name(r.status);
  out["message"] = r.message;
  out["iterations"] = r.iterations ? py::object(py::int_(*r.iterations)) : py::none();
  py::list q;
  for (const std::optional<float>& v : r.q) q.append(number(v));
  out["q"] = q;
  const std::vector<std::string> names = row_species(o.study, cat);
  out["x"] = species_values(names, r.x);
  out["ei"] = species_values(names, r.ei);
  out["y"] = species_values(names, r.y);
  out["warnings"] = r.warnings;  // the refusal or warning lines
  out["row"] = columns_of(o.study, layout, rows, columns_before_rows(layout, o, loaded->engine->formable_products()));
  return out;
}

// A sweep's statement and lists as voskel-batch's options, at most
// kMaxPoints points. The wave arguments: what the wave list holds (DET's
// overdrives, SHOCK's speeds or Mach numbers), the shock's chemistry, a
// shock into the oxidizer stream alone, and the list.
Options sweep_options(const Catalogue& cat, int problem, const Stream& fuel, const Stream& oxidizer,
                      const std::vector<CompoundArg>& compounds, int ratio_unit, int pressure_unit,
                      int temperature_unit, std::vector<float> pressure, std::vector<float> fuel_temperature,
                      std::vector<float> air_temperature, std::vector<float> product_temperature,
                      std::vector<float> ratio, int wave_kind, bool frozen_shock, bool gas_alone,
                      std::vector<float> wave) {
  Options o = make_options(make_study(cat, problem, fuel, oxidizer, compounds, ratio_unit, pressure_unit,
                                      temperature_unit, wave_kind, frozen_shock, gas_alone, false),
                           std::move(pressure), std::move(fuel_temperature), std::move(air_temperature),
                           std::move(product_temperature), std::move(ratio), std::move(wave));
  if (point_count(o) > kMaxPoints) {
    throw py::value_error("the sweep has " + std::to_string(point_count(o)) + " points, more than " +
                          std::to_string(kMaxPoints));
  }
  return o;
}

// Points per warm-start block, as voskel-batch takes them.
constexpr std::int64_t kWarmBlock = 64;

// A sweep's columns filled in place: every number column a float64 vector of
// one value per point, written by the worker that computed the point (each
// point has its own place), so that no row is held and memory is about 8
// bytes per value; the status as a small code, and the messages as the
// number of their text among the distinct texts met (most points have none,
// many share one warning), numbered by the calling thread as the rows come
// in. The input columns are not filled: the package gives them the values
// as they were given, not as the program's floats.
struct Filled {
  std::size_t n = 0;
  std::vector<std::int64_t> point;
  std::vector<std::int32_t> iterations;
  std::vector<std::uint8_t> status;
  // message[i]: point i's text as its place in `texts` (0: no message); left
  // empty while no point has one.
  std::vector<std::uint32_t> message;
  std::vector<const std::string*> texts{nullptr};
  std::unordered_map<std::string, std::uint32_t> numbered;
  std::vector<std::vector<double>> q;      // by quantity (empty where the layout has no column)
  std::vector<std::vector<double>> x, y, ei;  // by chosen species
  std::vector<std::size_t> species;

  Filled(const TableLayout& layout, std::vector<std::size_t> chosen, std::size_t points)
      : n(points), species(std::move(chosen)) {
    point.resize(n);
    iterations.resize(n);
    status.resize(n);
    q.resize(kQuantities);
    for (int k = 0; k < kQuantities; ++k) {
      if (layout.column_of(static_cast<Quantity>(k)) >= 0) q[static_cast<std::size_t>(k)].resize(n);
    }
    for (auto* v : {&x, &y, &ei}) v->assign(species.size(), std::vector<double>(n));
  }

  // Point `at`'s values into their places, on the worker that made the row;
  // the row's species values are freed.
  void fill(std::size_t at, TableRow& row) {
    point[at] = row.point.index;
    iterations[at] = row.iterations;
    status[at] = static_cast<std::uint8_t>(row.status);
    for (std::size_t k = 0; k < q.size(); ++k) {
      if (!q[k].empty()) q[k][at] = shortest(row.q[k]);
    }
    for (std::size_t c = 0; c < species.size(); ++c) {
      const std::size_t j = species[c];
      x[c][at] = shortest(row.x[j]);
      y[c][at] = shortest(row.y[j]);
      ei[c][at] = shortest(row.ei[j]);
    }
    std::vector<float>().swap(row.x);
    std::vector<float>().swap(row.y);
    std::vector<float>().swap(row.ei);
  }

  // Point `at`'s message, on the calling thread: a text met before is
  // kept once.
  void note_message(std::size_t at, std::string&& text) {
    if (text.empty()) return;
    if (message.empty()) message.assign(n, 0);
    auto [it, added] = numbered.try_emplace(std::move(text), static_cast<std::uint32_t>(texts.size()));
    if (added) texts.push_back(&it->first);
    message[at] = it->second;
  }
};

// A vector handed to numpy without a copy: the array owns it.
template <typename T>
py::array_t<T> owned_array(std::vector<T>&& v) {
  auto* held = new std::vector<T>(std::move(v));
  py::capsule owner(held, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return py::array_t<T>(static_cast<py::ssize_t>(held->size()), held->data(), owner);
}

// A str the interpreter keeps once (interned): every column, chunk and
// sweep that holds the text refers to the same object.
py::str interned(const char* text) {
  PyObject* s = PyUnicode_InternFromString(text);
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// A text column as a numpy object array of n references, row i to
// strs[code(i)]: 8 bytes a row whatever the texts, each text one str.
template <typename Code>
py::array shared_texts(std::size_t n, const std::vector<py::str>& strs, Code code) {
  py::array a(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(n)});
  auto** places = static_cast<PyObject**>(a.mutable_data());
  for (std::size_t i = 0; i < n; ++i) {
    PyObject* s = strs[code(i)].ptr();
    Py_INCREF(s);
    Py_XDECREF(places[i]);  // a new object array's places are empty (NULL)
    places[i] = s;
  }
  return a;
}

// The columns of `f` under voskel-batch's names, in the order columns_of
// gives them: the text columns as object arrays sharing one str per text,
// the input columns None (the package fills them).
py::dict columns_of(const Study& study, const TableLayout& layout, Filled&& f) {
  py::dict out;
  const std::size_t n = f.n;
  auto same_text = [n](const char* text) {
    return shared_texts(n, {interned(text)}, [](std::size_t) { return 0; });
  };
  for (const std::string& name : layout.columns()) {
    const py::str key(name);
    if (name == "point") {
      out[key] = owned_array(std::move(f.point));
    } else if (name == "iterations") {
      out[key] = owned_array(std::move(f.iterations));
    } else if (name == "problem") {
      out[key] = same_text(problem_name(study.problem));
    } else if (name == "ratio_unit") {
      out[key] = same_text(ratio_unit_name(study.ratio_unit));
    } else if (name == "status") {
      constexpr Status kStatuses[] = {Status::Converged, Status::NotConverged, Status::Refused, Status::NoCjState,
                                      Status::Singular};
      std::vector<py::str> names;
      for (Status s : kStatuses) names.push_back(interned(status_name(s)));
      const std::vector<std::uint8_t>& status = f.status;
      out[key] = shared_texts(n, names, [&status](std::size_t i) { return std::min<std::size_t>(status[i], 4); });
    } else if (name == "message") {
      std::vector<py::str> texts{interned("")};
      for (std::size_t k = 1; k < f.texts.size(); ++k) texts.emplace_back(*f.texts[k]);
      const std::vector<std::uint32_t>& message = f.message;
      out[key] = shared_texts(n, texts, [&message](std::size_t i) { return message.empty() ? 0u : message[i]; });
      f.texts.clear();
      f.numbered.clear();
    } else if (name == "ratio" || name.rfind("pressure_", 0) == 0 || name.rfind("fuel_temperature_", 0) == 0 ||
               name.rfind("air_temperature_", 0) == 0 || name.rfind("product_temperature_", 0) == 0 ||
               name == "overdrive" || name.rfind("shock_", 0) == 0) {
      out[key] = py::none();
    }
  }
  const std::vector<std::string>& names = layout.columns();
  for (int k = 0; k < kQuantities; ++k) {
    const int c = layout.column_of(static_cast<Quantity>(k));
    if (c < 0) continue;
    out[py::str(names[static_cast<std::size_t>(c)])] = owned_array(std::move(f.q[static_cast<std::size_t>(k)]));
  }
  for (std::size_t c = 0; c < f.species.size(); ++c)
    out[py::str("x_" + layout.products()[f.species[c]])] = owned_array(std::move(f.x[c]));
  for (std::size_t c = 0; c < f.species.size(); ++c)
    out[py::str("y_" + layout.products()[f.species[c]])] = owned_array(std::move(f.y[c]));
  for (std::size_t c = 0; c < f.species.size(); ++c)
    out[py::str("EI_" + layout.products()[f.species[c]])] = owned_array(std::move(f.ei[c]));
  return out;
}

// Runs `work` (given the stop flag) on a thread of its own with the
// interpreter lock released, while this thread checks every 0.1 s for a
// signal the interpreter has to handle (Ctrl-C: KeyboardInterrupt): then the
// flag stops the workers, and once they have ended the exception is raised.
void interruptible(const std::function<void(const std::atomic<bool>&)>& work) {
  std::atomic<bool> stop{false};
  std::mutex m;
  std::condition_variable ended;
  bool finished = false;
  std::exception_ptr failure;
  bool interrupted = false;
  {
    py::gil_scoped_release free;
    std::thread runner([&] {
      try {
        work(stop);
      } catch (...) {
        failure = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(m);
      finished = true;
      ended.notify_one();
    });
    std::unique_lock<std::mutex> lock(m);
    while (!ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished; })) {
      if (interrupted) continue;
      lock.unlock();
      {
        py::gil_scoped_acquire hold;
        if (PyErr_CheckSignals() != 0) {
          interrupted = true;
          stop.store(true);
        }
      }
      lock.lock();
    }
    lock.unlock();
    runner.join();
  }
  if (interrupted) throw py::error_already_set();
  if (failure) std::rethrow_exception(failure);
}

// Computes the points [first, stop) of the sweep (every point for stop < 0)
// on `threads` workers, filling its columns in place; interruptible.
Filled compute_points(Loaded& loaded, const TableLayout& layout, const Options& o, int threads,
                      std::int64_t first, std::int64_t stop, bool warm_start) {
  const PointGrid grid(o);
  if (stop < 0 || stop > grid.size()) stop = grid.size();
  if (first > stop) first = stop;
  const auto count = static_cast<std::size_t>(stop - first);
  std::unique_ptr<Filled> f;
  interruptible([&](const std::atomic<bool>& stopping) {
    std::lock_guard<std::mutex> lock(loaded.use);
    loaded.engine->state_problem(o.study);
    f = std::make_unique<Filled>(layout, columns_before_rows(layout, o, loaded.engine->formable_products()), count);
    RunControl control;
    control.threads = threads;
    control.warm_block = warm_start ? kWarmBlock : 0;
    control.stop = &stopping;
    Filled& filled = *f;
    run_points(
        *loaded.engine, layout, static_cast<std::int64_t>(count), [&](std::int64_t k) { return grid.at(first + k); },
        control,
        [&filled, first](TableRow&& row) {
          filled.note_message(static_cast<std::size_t>(row.point.index - first), std::move(row.message));
        },
        [&filled, first](TableRow& row) { filled.fill(static_cast<std::size_t>(row.point.index - first), row); });
  });
  return std::move(*f);
}

// The cartesian product of the lists (its points [first, stop); stop < 0:
// to the end), computed on `threads` workers with the interpreter lock
// released; the columns of the table in point order.
py::dict sweep(const std::string& library, int problem, const Stream& fuel, const Stream& oxidizer,
               const std::vector<CompoundArg>& compounds, int ratio_unit, int pressure_unit,
               int temperature_unit, std::vector<float> pressure, std::vector<float> fuel_temperature,
               std::vector<float> air_temperature, std::vector<float> product_temperature,
               std::vector<float> ratio, int threads, int wave_kind, bool frozen_shock, bool gas_alone,
               std::vector<float> wave, bool condensed, bool warm_start, std::int64_t first,
               std::int64_t stop) {
  if (first < 0) throw py::value_error("the point range starts before the first point");
  std::shared_ptr<Loaded> loaded = engine_for(library);
  const Catalogue& cat = loaded->engine->catalogue();
  Options o = sweep_options(cat, problem, fuel, oxidizer, compounds, ratio_unit, pressure_unit,
                                  temperature_unit, std::move(pressure), std::move(fuel_temperature),
                                  std::move(air_temperature), std::move(product_temperature), std::move(ratio),
                                  wave_kind, frozen_shock, gas_alone, std::move(wave));
  o.study.condensed = condensed;
  const TableLayout layout(o.study, cat);
  return columns_of(o.study, layout, compute_points(*loaded, layout, o, threads, first, stop, warm_start));
}

// The number of points of a sweep.
std::int64_t sweep_size(const std::string& library, int problem, const Stream& fuel, const Stream& oxidizer,
                        const std::vector<CompoundArg>& compounds, int ratio_unit, int pressure_unit,
                        int temperature_unit, std::vector<float> pressure, std::vector<float> fuel_temperature,
                        std::vector<float> air_temperature, std::vector<float> product_temperature,
                        std::vector<float> ratio, int wave_kind, bool frozen_shock, bool gas_alone,
                        std::vector<float> wave) {
  std::shared_ptr<Loaded> loaded = engine_for(library);
  return point_count(sweep_options(loaded->engine->catalogue(), problem, fuel, oxidizer, compounds,
                                   ratio_unit, pressure_unit, temperature_unit, std::move(pressure),
                                   std::move(fuel_temperature), std::move(air_temperature),
                                   std::move(product_temperature), std::move(ratio), wave_kind, frozen_shock,
                                   gas_alone, std::move(wave)));
}

// The points [first, stop) of a sweep, one task of a sweep split over many
// processes, with the sweep's own species columns (those the reactants can
// form, the same for every task), so that the tasks' tables join into the whole sweep's: as
// columns, or with `csv` as the text voskel-batch writes for them.
py::object sweep_range(const std::string& library, int problem, const Stream& fuel, const Stream& oxidizer,
                       const std::vector<CompoundArg>& compounds, int ratio_unit, int pressure_unit,
                       int temperature_unit, std::vector<float> pressure, std::vector<float> fuel_temperature,
                       std::vector<float> air_temperature, std::vector<float> product_temperature,
                       std::vector<float> ratio, int threads, std::int64_t first, std::int64_t stop, bool csv,
                       int wave_kind, bool frozen_shock, bool gas_alone, std::vector<float> wave,
                       bool condensed) {
  if (first < 0 || stop < first) throw py::value_error("the point range is empty or reversed");
  std::shared_ptr<Loaded> loaded = engine_for(library);
  const Catalogue& cat = loaded->engine->catalogue();
  Options o = sweep_options(cat, problem, fuel, oxidizer, compounds, ratio_unit, pressure_unit, temperature_unit,
                            std::move(pressure), std::move(fuel_temperature), std::move(air_temperature),
                            std::move(product_temperature), std::move(ratio), wave_kind, frozen_shock, gas_alone,
                            std::move(wave));
  o.study.condensed = condensed;
  const TableLayout layout(o.study, cat);
  if (!csv) return columns_of(o.study, layout, compute_points(*loaded, layout, o, threads, first, stop, false));
  // The CSV text: rows rendered and joined on the workers.
  std::ostringstream text;
  const PointGrid grid(o);
  stop = std::min(stop, grid.size());
  first = std::min(first, stop);
  interruptible([&](const std::atomic<bool>& stopping) {
    std::lock_guard<std::mutex> lock(loaded->use);
    loaded->engine->state_problem(o.study);
    std::unique_ptr<TableWriter> writer = csv_writer(text);
    writer->begin(layout, columns_before_rows(layout, o, loaded->engine->formable_products()));
    RunControl control;
    control.threads = threads;
    control.stop = &stopping;
    run_points(
        *loaded->engine, layout, stop - first, [&](std::int64_t k) { return grid.at(first + k); }, control,
        [](TableRow&&) {}, {}, writer.get());
    writer->end();
  });
  return py::bytes(text.str());
}

// The stoichiometric ratio (phi 1) in the statement's ratio unit, as the
// batch program takes it for its default; None when the streams give none.
py::object stoichiometric_ratio(const std::string& library, int problem, const Stream& fuel,
                                const Stream& oxidizer, const std::vector<CompoundArg>& compounds, int ratio_unit,
                                int pressure_unit, int temperature_unit, int wave_kind, bool frozen_shock,
                                bool gas_alone) {
  std::shared_ptr<Loaded> loaded = engine_for(library);
  const Study study = make_study(loaded->engine->catalogue(), problem, fuel, oxidizer, compounds, ratio_unit,
                                 pressure_unit, temperature_unit, wave_kind, frozen_shock, gas_alone, false);
  std::optional<float> r;
  {
    py::gil_scoped_release free;
    std::lock_guard<std::mutex> lock(loaded->use);
    loaded->engine->state_problem(study);
    r = loaded->engine->stoichiometric_ratio();
  }
  return r ? number(*r) : py::none();
}

// The library's species: name, formula (element symbol to atoms) and whether
// it is a product species.
py::list species(const std::string& library) {
  engine_for(library);  // a library that cannot be read is refused as for a computation
  std::ifstream in(library);
  auto p = std::make_unique<Program>();
  voskl0(*p, in, vk::NulBytes::Refused);
  py::list out;
  for (int i = 1; i <= p->STATE.NS; ++i) {
    py::dict formula;
    for (int j = 1; j <= p->COUNTS.NEL; ++j) {
      const float n = p->ELCOMP.AEL(j, i);
      if (n != 0.0f) formula[py::str(trimmed(p->SPNAME.ELNAM(j).str()))] = number(n);
    }
    out.append(py::make_tuple(trimmed(p->SPNAME.SNAM(i).str()), formula, i <= p->UCONV.NPROD));
  }
  return out;
}

}  // namespace

}  // namespace vk::batch

PYBIND11_MODULE(_voskel, m) {
  using namespace vk::batch;
  m.doc() = "The computing core of the voskel package (use the package's functions).";
  // The last argument, condensed products in the equilibrium, may be left
  // out: the gas phase alone.
  m.def("equilibrate", &equilibrate);
  m.def("equilibrate", [](const std::string& library, int problem, const Stream& fuel, const Stream& oxidizer,
                          const std::vector<CompoundArg>& compounds, int ratio_unit, int pressure_unit,
                          int temperature_unit, float pressure, float fuel_temperature, float air_temperature,
                          float product_temperature, float ratio, int wave_kind, bool frozen_shock, bool gas_alone,
                          float wave) {
    return equilibrate(library, problem, fuel, oxidizer, compounds, ratio_unit, pressure_unit, temperature_unit,
                       pressure, fuel_temperature, air_temperature, product_temperature, ratio, wave_kind,
                       frozen_shock, gas_alone, wave, false);
  });
  m.def("sweep", &sweep);
  // The sweep of every point, cold-started.
  m.def("sweep", [](const std::string& library, int problem, const Stream& fuel, const Stream& oxidizer,
                    const std::vector<CompoundArg>& compounds, int ratio_unit, int pressure_unit,
                    int temperature_unit, std::vector<float> pressure, std::vector<float> fuel_temperature,
                    std::vector<float> air_temperature, std::vector<float> product_temperature,
                    std::vector<float> ratio, int threads, int wave_kind, bool frozen_shock, bool gas_alone,
                    std::vector<float> wave) {
    return sweep(library, problem, fuel, oxidizer, compounds, ratio_unit, pressure_unit, temperature_unit,
                 std::move(pressure), std::move(fuel_temperature), std::move(air_temperature),
                 std::move(product_temperature), std::move(ratio), threads, wave_kind, frozen_shock, gas_alone,
                 std::move(wave), false, false, 0, -1);
  });
  m.def("sweep_size", &sweep_size);
  m.def("sweep_range", &sweep_range);
  m.def("species", &species);
  m.def("stoichiometric_ratio", &stoichiometric_ratio);
  // The defaults of the module and voskel-batch, 1 atm and 298.15 K, in a unit.
  m.def("default_pressure", [](int unit) { return number(default_pressure(unit)); });
  m.def("default_temperature", [](int unit) { return number(default_temperature(unit)); });
  // The library to open when none is named: the current folder's VOSKEL.DAT,
  // else the copy installed under `prefix` (PREFIX/share/voskel), found as the
  // programs installed in PREFIX/bin find theirs; empty when neither exists.
  m.def("locate_library", [](const std::string& prefix) {
    const fs::path local = vk::locate_library(".", {});
    if (!local.empty()) return local.string();
    // PREFIX/bin need not exist: the path is normalised before it is looked at.
    const fs::path installed = vk::installed_library(fs::path(prefix) / "bin").lexically_normal();
    std::error_code ec;
    return fs::exists(fs::symlink_status(installed, ec)) ? installed.string() : std::string();
  });
  m.def("display_temperature",
        [](float kelvin, int unit) { return number(vk::display_temperature(kelvin, unit)); });
  m.def("hardware_threads", [] { return std::max(1u, std::thread::hardware_concurrency()); });
  // The names of the problem types and units in the menus' numbering, as
  // the program holds them.
  auto names = [](const auto& table) {
    py::list out;
    for (int k = 1; k <= table.size(); ++k) out.append(table(k));
    return py::tuple(out);
  };
  m.attr("problem_names") = names(vk::kStudyProblemNames);
  m.attr("ratio_unit_names") = names(vk::kRatioUnitNames);
  m.attr("pressure_unit_names") = names(vk::kPressureUnitNames);
  m.attr("temperature_unit_names") = names(vk::kTemperatureUnitNames);
  m.attr("heat_unit_names") = names(vk::kHeatUnitNames);
}
