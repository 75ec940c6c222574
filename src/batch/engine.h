// The computation of one point, behind a narrow interface so that the front
// end (options, sweep, threads, writers) can be built and tested without the
// equilibrium code.
//
// An Engine is loaded once from the library file. The front end checks the
// options' names against its catalogue, states the fixed problem once, then
// every worker thread makes its own WorkerState and calls compute() for its
// points. compute() must be safe to call from several threads at once, each
// with its own WorkerState.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/study.h"

namespace vk::batch {

enum class Status { Converged, NotConverged, Refused, NoCjState, Singular };
const char* status_name(Status s);  // "converged", "not-converged", ...

// The report's quantities, in the order of the table's columns. D and Mach1
// are columns of CJ, DET and SHOCK tables, the leading-shock ones (P_ZND ..
// Mach2) of CJ and DET tables; the equilibrium derivatives and density are
// columns of every table; the wave quantities (rho2_rho1 .. u_reflected) of
// DET and SHOCK tables: see has_quantity().
enum class Quantity {
  T,
  P,
  phi,
  Qeff,
  M,
  v,
  s,
  h,
  u,
  Cp_eq,
  Cp_frozen,
  Cv_eq,
  Cv_frozen,
  gamma_eq,
  gamma_frozen,
  a_eq,
  a_frozen,
  D,
  Mach1,
  P_ZND,
  T_ZND,
  Mach2,
  dlnV_dlnP_T,  // (d ln v/d ln p) at constant T
  dlnV_dlnT_P,  // (d ln v/d ln T) at constant p
  gamma_s,      // isentropic exponent, a_eq^2 = gamma_s R T / M
  rho,          // density, kg/m3
  rho2_rho1,    // density ratio across the wave
  u2,           // gas speed behind the wave relative to it, m/s
  v2,           // gas speed behind the wave in the laboratory, m/s
  P_reflected,  // the shock reflected from a closed end: pressure,
  T_reflected,  // temperature,
  rho_reflected_rho1,  // density over the gas ahead's,
  u_reflected,  // and the reflected shock's laboratory speed, m/s
  MW,           // mass per mole of all products, gas and condensed: --condensed only
};
inline constexpr int kQuantities = static_cast<int>(Quantity::MW) + 1;
inline constexpr int kFirstCjQuantity = static_cast<int>(Quantity::D);

// Whether a table of problem type t has the quantity's column.
inline bool has_quantity(ProblemType t, Quantity q) {
  const bool wave = t == ProblemType::DET || t == ProblemType::SHOCK;
  if (q < Quantity::D) return true;
  if (q <= Quantity::Mach1) return t == ProblemType::CJ || wave;
  if (q <= Quantity::Mach2) return t == ProblemType::CJ || t == ProblemType::DET;
  if (q <= Quantity::rho) return true;
  if (q == Quantity::MW) return false;  // a column of --condensed tables, whatever the type
  return wave;
}

// What the library offers, for checking names before anything is computed.
struct Catalogue {
  std::vector<std::string> elements;  // element symbols, trimmed
  std::vector<std::string> species;   // every library species, slot order
  std::vector<std::string> products;  // the product species (the first of `species`)
  std::vector<std::string> condensed;  // the condensed species of the library
};

// The species of a study's rows: the product species, then, with condensed
// products in the equilibrium, the condensed species.
std::vector<std::string> row_species(const Study& study, const Catalogue& catalogue);

// The outcome of one point. Temperatures and pressures are in the study's
// units, the other quantities in the report's units (D in m/s). An empty
// quantity is one the point does not have (a refused point has none).
struct PointResult {
  Status status = Status::Refused;
  std::vector<std::string> warnings;  // the refusal or warning lines, in order
  std::string message;                // the same lines joined by "; ", for the table
  // Assigned state: the solution's iterations; detonation: its passes.
  std::optional<int> iterations;
  std::array<std::optional<float>, kQuantities> q{};
  // Per species of the rows (row_species order): mole fraction, mass
  // fraction, emission index (g per kg of fuel).
  std::vector<std::optional<float>> x, y, ei;
};

// A worker thread's own state (for the real engine: its copy of the records).
struct WorkerState {
  virtual ~WorkerState() = default;
  // Set by the runner: the point follows the previous one computed on this
  // state in a warm-start block, so it may start from that point's converged
  // state (when it converged). Cleared by the engine where it cannot.
  bool follows = false;
  // The result of the point last computed on this state, kept so that its
  // storage (the species columns, the warning lines) serves the next point.
  PointResult result;
};

class Engine {
 public:
  virtual ~Engine() = default;
  virtual const Catalogue& catalogue() const = 0;
  // States the fixed part of the problem; its names have been checked against
  // the catalogue. Called once, before any worker is made.
  virtual void state_problem(const Study& study) = 0;
  // The product species (catalogue.products indices, ascending) that the
  // stated problem's reactants can form: those of whose elements the streams
  // hold some. Known before any point is computed.
  virtual std::vector<std::size_t> formable_products() const {
    std::vector<std::size_t> all(catalogue().products.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    return all;
  }
  virtual std::unique_ptr<WorkerState> make_worker() const = 0;
  virtual PointResult compute(const Point& point, WorkerState& state) const = 0;
  // compute() into r, whose storage an engine may reuse: r ends as
  // compute() would return it, whatever it held before.
  virtual void compute_into(const Point& point, WorkerState& state, PointResult& r) const {
    r = compute(point, state);
  }
  // The stated problem's stoichiometric mixture (an equivalence ratio of 1)
  // in its ratio unit; nullopt when the streams give none (no valences, no
  // mixture at phi 1) or the engine cannot tell.
  virtual std::optional<float> stoichiometric_ratio() const { return std::nullopt; }
};

// Loads an engine from a library file; on failure returns null and sets `error`.
using EngineLoader =
    std::function<std::unique_ptr<Engine>(const std::filesystem::path& library, std::string& error)>;

}  // namespace vk::batch
