// The batch program's shortest float text (batch/float_text.cpp) against
// std::to_chars(first, last, float) over all 2^32 bit patterns, byte for
// byte. Built with the benchmarks (-DVOSKEL_BENCH=ON), never run by the
// tests: it takes about a minute and a half on three threads.
//   ./build/bench/float_text_exhaustive [threads]
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "batch/float_text.h"

namespace {

// Worker threads claim blocks of consecutive bit patterns from one shared counter until the range
// is used up. Each pattern is formatted both ways, and mismatches are tallied in shared atomics.
// main joins the workers before it reads the tally, then returns 0 on full agreement, or prints
// one mismatch and returns 1.
constexpr std::uint64_t kAll = std::uint64_t{1} << 32;
// Divides the range exactly into 1024 blocks, so the last one ends at 2^32 and no pattern is
// visited twice.
constexpr std::uint64_t kChunk = std::uint64_t{1} << 22;

// Needs 64 bits: threads keep adding after the range is used up, and a 32-bit counter would wrap
// to 0 and start over.
std::atomic<std::uint64_t> next_chunk{0};
std::atomic<std::uint64_t> differing{0};
std::atomic<std::uint32_t> first_differing{0};

void check_chunks() {
  char ours[vk::batch::kFloatTextChars], theirs[64];
  for (;;) {
    const std::uint64_t begin = next_chunk.fetch_add(kChunk);
    if (begin >= kAll) return;
    for (std::uint64_t b = begin; b < begin + kChunk; ++b) {
      const auto bits = static_cast<std::uint32_t>(b);
      float x;
      std::memcpy(&x, &bits, sizeof x);
      const char* end = vk::batch::write_shortest(ours, x);
      const char* lib = std::to_chars(theirs, theirs + sizeof theirs, x).ptr;
      const auto n = static_cast<std::size_t>(end - ours);
      // Equal lengths are required first, so memcmp reads only bytes both writers produced.
      if (n == static_cast<std::size_t>(lib - theirs) && std::memcmp(ours, theirs, n) == 0) continue;
      // Only the thread that raises the count from 0 records its pattern, which need not be the
      // lowest.
      if (differing.fetch_add(1) == 0) first_differing = bits;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number gives 0 from atoi, hence one thread.
  const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(check_chunks);
  for (std::thread& t : pool) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::uint64_t n = differing.load();
  if (n == 0) {
    std::printf("all 4294967296 floats written as to_chars writes them (%.1f s on %d threads)\n", seconds,
                threads);
    return 0;
  }
  float x;
  const std::uint32_t bits = first_differing.load();
  std::memcpy(&x, &bits, sizeof x);
  char ours[vk::batch::kFloatTextChars], theirs[64];
  const char* end = vk::batch::write_shortest(ours, x);
  const char* lib = std::to_chars(theirs, theirs + sizeof theirs, x).ptr;
  // to_chars adds no terminator, so the lengths come from the end pointers.
  std::printf("%llu floats differ, e.g. bits %08x: %.*s, to_chars %.*s\n", static_cast<unsigned long long>(n),
              bits, static_cast<int>(end - ours), ours, static_cast<int>(lib - theirs), theirs);
  return 1;
}
