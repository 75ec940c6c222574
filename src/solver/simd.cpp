#include "solver/simd.h"

#include <atomic>

// The C library's own record of the processor's features: asking it costs
// nothing, while every CPUID instruction can cost microseconds under a
// hypervisor (and the compiler's feature check runs several at start-up).
// The header is written for GCC's C++ (it names C's _Bool).
// Off x86-64 there is no wider form to choose.
#if !defined(__x86_64__)
#define VK_FEATURE(name, text) false
#elif __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#define VK_FEATURE(name, text) CPU_FEATURE_ACTIVE(name)
#else
#define VK_FEATURE(name, text) __builtin_cpu_supports(text)
#endif

namespace vk::simd {

namespace {

std::atomic<bool> baseline_only{false};

}  // namespace

bool has_avx2() { return VK_FEATURE(AVX2, "avx2"); }

bool has_fma() { return VK_FEATURE(FMA, "fma"); }

bool wide() {
  static const bool avx2 = has_avx2();
  return avx2 && !baseline_only.load(std::memory_order_relaxed);
}

void use_baseline(bool baseline) { baseline_only.store(baseline, std::memory_order_relaxed); }

}  // namespace vk::simd
