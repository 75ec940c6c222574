#include "batch/sweep.h"

namespace vk::batch {

namespace {

std::size_t size_or_one(const std::vector<float>& v, bool used) { return used ? v.size() : 1; }

}  // namespace

std::int64_t point_count(const Options& o) {
  const ProblemType t = o.study.problem;
  return static_cast<std::int64_t>(o.pressure.size()) *
         static_cast<std::int64_t>(size_or_one(o.fuel_temperature, takes_fuel_temperature(t))) *
         static_cast<std::int64_t>(size_or_one(o.air_temperature, takes_air_temperature(t))) *
         static_cast<std::int64_t>(size_or_one(o.product_temperature, takes_product_temperature(t))) *
         static_cast<std::int64_t>(o.ratio.size()) * static_cast<std::int64_t>(size_or_one(o.wave, is_wave(t)));
}

std::vector<Point> expand(const Options& o) {
  const ProblemType t = o.study.problem;
  const std::vector<float> one_fuel{o.fuel_temperature.front()};
  const std::vector<float> one_air{o.air_temperature.front()};
  const std::vector<float> one_prod{o.product_temperature.front()};
  const auto& fuel = takes_fuel_temperature(t) ? o.fuel_temperature : one_fuel;
  const auto& air = takes_air_temperature(t) ? o.air_temperature : one_air;
  const auto& prod = takes_product_temperature(t) ? o.product_temperature : one_prod;
  const bool one_reactant_temperature = t != ProblemType::HP && t != ProblemType::TP;
  const std::vector<float> one_wave{1.0f};
  const auto& waves = is_wave(t) && !o.wave.empty() ? o.wave : one_wave;

  std::vector<Point> points;
  std::int64_t index = 0;
  for (float p : o.pressure) {
    for (float tf : fuel) {
      for (float ta : air) {
        for (float tp : prod) {
          for (float r : o.ratio) {
            for (float w : waves) {
              if (index % o.shard_n == o.shard_k) {
                Point pt;
                pt.index = index;
                pt.pressure = p;
                pt.fuel_temperature = one_reactant_temperature ? ta : tf;
                pt.air_temperature = ta;
                pt.product_temperature = tp;
                pt.ratio = r;
                pt.wave = w;
                points.push_back(pt);
              }
              ++index;
            }
          }
        }
      }
    }
  }
  return points;
}

}  // namespace vk::batch
