// The points of a sweep: the cartesian product of the value lists, with the
// pressure outermost, then the fuel, air and product temperatures, and the
// ratio, and for DET and SHOCK the wave list (overdrive, shock speed or Mach
// number) innermost. Point indices count from 0 over the whole product.
#pragma once

#include <cstdint>
#include <vector>

#include "batch/options.h"

namespace vk::batch {

// Number of points of the whole product (before any shard).
std::int64_t point_count(const Options& o);

// The points this run computes, made one at a time from their position, so
// that a sweep of any size needs no list of its points: every point, or with
// --shard K/N those whose index modulo N is K, in index order. For every type
// but HP and TP the fuel temperature is the reactant (air) temperature, as
// the menus keep it.
class PointGrid {
 public:
  explicit PointGrid(const Options& o);
  std::int64_t size() const { return size_; }
  // The k-th point of this run, 0 <= k < size().
  Point at(std::int64_t k) const;

 private:
  std::vector<float> pressure_, fuel_, air_, product_, ratio_, wave_;
  bool one_reactant_temperature_ = false;
  std::int64_t shard_k_ = 0, shard_n_ = 1, size_ = 0;
};

// Every point of PointGrid(o), in order.
std::vector<Point> expand(const Options& o);

}  // namespace vk::batch
