#include "solver/simd.h"

#include <atomic>

namespace vk::simd {

namespace {

std::atomic<bool> baseline_only{false};

}  // namespace

bool wide() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && !baseline_only.load(std::memory_order_relaxed);
}

void use_baseline(bool baseline) { baseline_only.store(baseline, std::memory_order_relaxed); }

}  // namespace vk::simd
