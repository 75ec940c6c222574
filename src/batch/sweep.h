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

// The points this run computes: every point, or with --shard K/N those whose
// index modulo N is K, in index order. For UV, TV and CJ the fuel temperature
// is the reactant (air) temperature, as the menus keep it.
std::vector<Point> expand(const Options& o);

}  // namespace vk::batch
