// A scripted engine for the front end's tests: a catalogue of three elements
// and four product species, and results made from the point's own values, so
// that every row shows which point it belongs to.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/engine.h"

namespace vkt {

struct FakeEngine : vk::batch::Engine {
  vk::batch::Catalogue cat{
      {"C", "H", "O", "N"}, {"CO2", "H2O", "N2", "NO", "CH4", "H2", "O2"}, {"CO2", "H2O", "N2", "NO"}, {}};
  // The result of a point; by default T = 1000 ratio + pressure, converged,
  // x = (0.5, 0.3, 0.2, 1e-6 at point 0 only).
  std::function<vk::batch::PointResult(const vk::batch::Point&)> result = [](const vk::batch::Point& p) {
    vk::batch::PointResult r;
    r.status = vk::batch::Status::Converged;
    r.iterations = 7;
    r.q[static_cast<std::size_t>(vk::batch::Quantity::T)] = 1000.0f * p.ratio + p.pressure;
    r.q[static_cast<std::size_t>(vk::batch::Quantity::P)] = p.pressure;
    r.x = {0.5f, 0.3f, 0.2f, p.index == 0 ? 1e-6f : 1e-7f};
    r.ei = {1.5f, 2.5f, std::nullopt, 0.25f};
    return r;
  };
  // When set, a point's result as its worker sees it (whether the point
  // follows the one before), in place of `result`.
  std::function<vk::batch::PointResult(const vk::batch::Point&, const vk::batch::WorkerState&)> result_on;
  vk::batch::Study stated;
  std::vector<std::size_t> formable{0, 1, 2, 3};  // what formable_products() answers

  const vk::batch::Catalogue& catalogue() const override { return cat; }
  void state_problem(const vk::batch::Study& s) override { stated = s; }
  std::vector<std::size_t> formable_products() const override { return formable; }
  std::unique_ptr<vk::batch::WorkerState> make_worker() const override {
    return std::make_unique<vk::batch::WorkerState>();
  }
  vk::batch::PointResult compute(const vk::batch::Point& p, vk::batch::WorkerState& state) const override {
    return result_on ? result_on(p, state) : result(p);
  }
};

struct BatchRun {
  int status = -1;
  std::string out, err;
};

// Runs voskel-batch over `args` with `engine` (the --library option is passed to no file), with
// --fuel CH4 first unless the arguments or a case file give the fuel.
BatchRun run_batch(const std::vector<std::string>& args, const FakeEngine& engine);

// Runs the real voskel-batch (the program's engine and the shipped library)
// over `args` on `threads` threads.
BatchRun run_real_batch(std::vector<std::string> args, const char* threads);

// Splits CSV text into records of fields (RFC 4180, quoted fields may hold line breaks).
std::vector<std::vector<std::string>> parse_csv(const std::string& text);

}  // namespace vkt
