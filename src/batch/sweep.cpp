/*
 * Turns the option lists into numbered points without storing them: a point's index is read as a
 * mixed-radix number whose digits pick one value from each list. Lists the problem type does not
 * take shrink to one value, and a shard takes every shard_n-th index.
 */
#include "batch/sweep.h"

namespace vk::batch {

namespace {

std::size_t size_or_one(const std::vector<float>& v, bool used) { return used ? v.size() : 1; }

}  // namespace

// Counts the whole sweep, before any sharding.
std::int64_t point_count(const Options& o) {
  const ProblemType t = o.study.problem;
  return static_cast<std::int64_t>(o.pressure.size()) *
         static_cast<std::int64_t>(size_or_one(o.fuel_temperature, takes_fuel_temperature(t))) *
         static_cast<std::int64_t>(size_or_one(o.air_temperature, takes_air_temperature(t))) *
         static_cast<std::int64_t>(size_or_one(o.product_temperature, takes_product_temperature(t))) *
         static_cast<std::int64_t>(o.ratio.size()) * static_cast<std::int64_t>(size_or_one(o.wave, is_wave(t)));
}

PointGrid::PointGrid(const Options& o)
    : pressure_(o.pressure), ratio_(o.ratio), shard_k_(o.shard_k), shard_n_(o.shard_n < 1 ? 1 : o.shard_n) {
  const ProblemType t = o.study.problem;
  // An unused list still gives its first value, so it must not be empty.
  fuel_ = takes_fuel_temperature(t) ? o.fuel_temperature : std::vector<float>{o.fuel_temperature.front()};
  air_ = takes_air_temperature(t) ? o.air_temperature : std::vector<float>{o.air_temperature.front()};
  product_ =
      takes_product_temperature(t) ? o.product_temperature : std::vector<float>{o.product_temperature.front()};
  wave_ = is_wave(t) && !o.wave.empty() ? o.wave : std::vector<float>{1.0f};
  one_reactant_temperature_ = t != ProblemType::HP && t != ProblemType::TP;
  std::int64_t total = 1;
  for (const auto* v : {&pressure_, &fuel_, &air_, &product_, &ratio_, &wave_})
    total *= static_cast<std::int64_t>(v->size());
  // Rounds up: 10 points with shard_k 1 and shard_n 3 give (10 - 1 + 2) / 3 = 3, the indices 1, 4
  // and 7.
  size_ = total > shard_k_ ? (total - shard_k_ + shard_n_ - 1) / shard_n_ : 0;
}

Point PointGrid::at(std::int64_t k) const {
  Point pt;
  pt.index = k * shard_n_ + shard_k_;
  std::int64_t rest = pt.index;
  auto digit = [&rest](const std::vector<float>& v) {
    const auto n = static_cast<std::int64_t>(v.size());
    const float value = v[static_cast<std::size_t>(rest % n)];
    rest /= n;
    return value;
  };
  // The order of these calls fixes the numbering: wave varies fastest, pressure slowest. With 3
  // ratios, 2 pressures and single values elsewhere, index 4 takes ratio 4 % 3 = 1, then pressure
  // 1 % 2 = 1.
  pt.wave = digit(wave_);
  pt.ratio = digit(ratio_);
  pt.product_temperature = digit(product_);
  pt.air_temperature = digit(air_);
  const float tf = digit(fuel_);
  pt.pressure = digit(pressure_);
  pt.fuel_temperature = one_reactant_temperature_ ? pt.air_temperature : tf;
  return pt;
}

std::vector<Point> expand(const Options& o) {
  const PointGrid grid(o);
  std::vector<Point> points;
  points.reserve(static_cast<std::size_t>(grid.size()));
  for (std::int64_t k = 0; k < grid.size(); ++k) points.push_back(grid.at(k));
  return points;
}

}  // namespace vk::batch
