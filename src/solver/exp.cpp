#include "solver/exp.h"

#include "solver/simd.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

namespace vk {

namespace {

#if defined(__x86_64__)
// The single-precision exponential of the C library (x86-64, with FMA):
//   k + r = x 32/ln 2 (k an integer, |r| <= 1/2),
//   exp(x) = 2^(k/32) 2^(r/32) ~ s (C0 r^3 + C1 r^2 + C2 r + 1),
// with s from a table of 2^(i/32), i = k mod 32, whose exponents are
// lowered by i/32 so that adding k << 47 to the bits gives 2^(k/32). Every
// step is rounded in double as the library rounds it, the last to float.
constexpr double kInvLn2N = 0x1.71547652b82fep+5;  // 32 / ln 2
constexpr double kShift = 0x1.8p+52;               // rounds to an integer in the low bits
constexpr double kC0 = 0x1.c6af84b912394p-20;      // ln(2)^3/6 / 32^3, fitted
constexpr double kC1 = 0x1.ebfce50fac4f3p-13;      // ln(2)^2/2 / 32^2, fitted
constexpr double kC2 = 0x1.62e42ff0c52d6p-6;       // ln(2) / 32, fitted
// bits(2^(i/32) rounded to double) - (i << 47)
constexpr std::uint64_t kTable[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};

// Eight exponentials; a lane whose argument has magnitude 88 or more (or is
// not a number) is left to std::exp, as the library leaves it to its own
// slow path.
[[gnu::target("avx2,fma")]] void exp8(const float* x, float* y) {
  const __m256 xf = _mm256_loadu_ps(x);
  const __m256i top =
      _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(xf), 20), _mm256_set1_epi32(0x7ff));
  const int slow = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(top, _mm256_set1_epi32(0x42a))));
  const __m256d inv = _mm256_set1_pd(kInvLn2N);
  const __m256d shift = _mm256_set1_pd(kShift);
  __m128 half[2];
  for (int h = 0; h < 2; ++h) {
    const __m256d xd = _mm256_cvtps_pd(h == 0 ? _mm256_castps256_ps128(xf) : _mm256_extractf128_ps(xf, 1));
    const __m256d z = _mm256_fmadd_pd(inv, xd, shift);
    const __m256i ki = _mm256_castpd_si256(z);
    const __m256d kd = _mm256_sub_pd(z, shift);
    const __m256d r = _mm256_fmsub_pd(inv, xd, kd);
    const __m256i index = _mm256_and_si256(ki, _mm256_set1_epi64x(31));
    const __m256i t =
        _mm256_add_epi64(_mm256_i64gather_epi64(reinterpret_cast<const long long*>(kTable), index, 8),
                         _mm256_slli_epi64(ki, 47));
    const __m256d s = _mm256_castsi256_pd(t);
    const __m256d p = _mm256_fmadd_pd(r, _mm256_set1_pd(kC0), _mm256_set1_pd(kC1));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d q = _mm256_fmadd_pd(r, _mm256_set1_pd(kC2), _mm256_set1_pd(1.0));
    q = _mm256_fmadd_pd(p, r2, q);
    half[h] = _mm256_cvtpd_ps(_mm256_mul_pd(q, s));
  }
  _mm_storeu_ps(y, half[0]);
  _mm_storeu_ps(y + 4, half[1]);
  if (slow != 0) {
    for (int l = 0; l < 8; ++l) {
      if (slow & (1 << l)) y[l] = std::exp(x[l]);
    }
  }
}

// Whether the vector form gives std::exp's values here: the C library is
// the one it was checked against over every float, the processor has AVX2
// and FMA (where that library takes its FMA exponential) and the two agree
// at a spread of arguments. The first two are the only fast-path
// arguments of all 2^32 floats where the fused and the unfused evaluation
// of this algorithm round differently, so a library that takes the unfused
// form is told apart.
bool self_check() {
  if (!simd::has_avx2() || !simd::has_fma()) return false;
#if defined(__GLIBC__)
  if (std::strcmp(gnu_get_libc_version(), kVectorExpLibrary) != 0) return false;
#else
  return false;
#endif
  float x[64] = {0x1.04845ep+5f, -0x1.f8cbb2p+5f};
  float y[64];
  std::uint32_t bits = 0x3c000000u;
  for (int i = 2; i < 64; ++i) {
    bits = bits * 1664525u + 1013904223u;
    const std::uint32_t b =
        (bits & 0x807fffffu) | ((0x78u + (bits >> 24) % 12u) << 23);  // |x| in 2^-7 .. 2^5
    std::memcpy(&x[i], &b, sizeof b);
  }
  for (int i = 0; i < 64; i += 8) exp8(x + i, y + i);
  for (int i = 0; i < 64; ++i) {
    const float e = std::exp(x[i]);
    if (std::memcmp(&e, &y[i], sizeof e) != 0) return false;
  }
  return true;
}
#else
// Elsewhere the C library's exponential is another algorithm: std::exp
// throughout.
void exp8(const float* x, float* y) {
  for (int l = 0; l < 8; ++l) y[l] = std::exp(x[l]);
}

bool self_check() { return false; }
#endif

std::atomic<int> wanted{1};

}  // namespace

bool vector_exp() {
  static const bool agrees = self_check();
  return agrees && wanted.load(std::memory_order_relaxed) != 0;
}

void use_vector_exp(bool use) { wanted.store(use ? 1 : 0, std::memory_order_relaxed); }

bool exp8_vector(const float* x, float* y) {
  if (!simd::has_avx2() || !simd::has_fma()) return false;
  exp8(x, y);
  return true;
}

void exp_floats(const float* x, float* y, int n) {
  int i = 0;
  if (vector_exp()) {
    for (; i + 8 <= n; i += 8) exp8(x + i, y + i);
  }
  for (; i < n; ++i) y[i] = std::exp(x[i]);
}

}  // namespace vk
