// The vector exponential of the solver (solver/exp.cpp) against the C
// library's std::exp over all 2^32 floats, bit for bit.
//
// Run it on a new C library before adding its version to kVectorExpLibrary
// (solver/exp.h); the solve takes the vector form only on a version so
// checked. Built with the benchmarks (-DVOSKEL_BENCH=ON), never run by the
// tests: it takes about a minute on four threads.
//   ./build/bench/exp_exhaustive [threads]
#include <gnu/libc-version.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "solver/exp.h"

namespace {

constexpr std::uint64_t kAll = std::uint64_t{1} << 32;
constexpr std::uint64_t kChunk = std::uint64_t{1} << 24;

std::atomic<std::uint64_t> next_chunk{0};
std::atomic<std::uint64_t> differing{0};
std::atomic<std::uint32_t> first_differing{0};

void check_chunks() {
  float x[8], y[8];
  for (;;) {
    const std::uint64_t begin = next_chunk.fetch_add(kChunk);
    if (begin >= kAll) return;
    for (std::uint64_t b = begin; b < begin + kChunk; b += 8) {
      for (int l = 0; l < 8; ++l) {
        const auto bits = static_cast<std::uint32_t>(b + static_cast<std::uint64_t>(l));
        std::memcpy(&x[l], &bits, sizeof bits);
      }
      vk::exp8_vector(x, y);
      for (int l = 0; l < 8; ++l) {
        const float e = std::exp(x[l]);
        if (std::memcmp(&e, &y[l], sizeof e) == 0) continue;
        if (differing.fetch_add(1) == 0) {
          first_differing = static_cast<std::uint32_t>(b + static_cast<std::uint64_t>(l));
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
  std::printf("C library %s; the vector form is taken on %s\n", gnu_get_libc_version(),
              vk::kVectorExpLibrary);
  float probe[8] = {}, out[8];
  if (!vk::exp8_vector(probe, out)) {
    std::printf("this processor lacks AVX2 or FMA: nothing to check\n");
    return 2;
  }
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(check_chunks);
  for (std::thread& t : pool) t.join();
  const std::uint64_t n = differing.load();
  if (n == 0) {
    std::printf("all 4294967296 floats: the vector form equals std::exp\n");
    return 0;
  }
  float x;
  const std::uint32_t bits = first_differing.load();
  std::memcpy(&x, &bits, sizeof x);
  std::printf("%llu floats differ, e.g. %a (bits %08x)\n", static_cast<unsigned long long>(n),
              static_cast<double>(x), bits);
  return 1;
}
