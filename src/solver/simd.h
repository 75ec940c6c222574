// Vectors of the solver's loops and the choice of the wider instruction set.
//
// The kernels written with these types do in each lane exactly the
// operations the scalar code does for one species or one matrix entry: no
// reordered sums and no fused multiply-add (the build turns contraction
// off), so a lane's result is bit for bit the scalar result. Each kernel is
// compiled twice, for the baseline instruction set and for AVX2 (run below),
// and the wider one is taken where the processor has it.
#pragma once

#include <cstring>
#include <type_traits>

namespace vk::simd {

typedef double d4 __attribute__((vector_size(32)));
typedef double d2 __attribute__((vector_size(16)));
typedef float f4 __attribute__((vector_size(16)));
typedef float f8 __attribute__((vector_size(32)));
typedef int i8 __attribute__((vector_size(32)));        // lane masks of f8 comparisons
typedef int i4 __attribute__((vector_size(16)));
typedef long long l4 __attribute__((vector_size(32)));  // lane masks of d4 comparisons

// Whether the kernels take their AVX2 form: the processor's answer, unless a
// test has chosen the baseline form to compare the two.
bool wide();
void use_baseline(bool baseline);

// The processor's AVX2 and FMA, as the C library found them (it chooses its
// own functions' forms by the same); false off x86-64.
bool has_avx2();
bool has_fma();

}  // namespace vk::simd

// A kernel is written once, as a lambda marked VK_KERNEL (its helpers
// VK_KERNEL_INLINE), and run by simd::run, which inlines it into a function
// of each target. Off x86-64 there is only the baseline form.
#define VK_KERNEL_INLINE [[gnu::always_inline]] inline
#define VK_KERNEL __attribute__((always_inline))

namespace vk::simd {

#if defined(__x86_64__)
template <class Kernel>
[[gnu::target("avx2")]] auto run_wide(const Kernel& kernel) {
  return kernel();
}
#endif

template <class Kernel>
auto run_baseline(const Kernel& kernel) {
  return kernel();
}

// The kernel in its AVX2 form where the processor has it (see wide), else in
// its baseline form.
template <class Kernel>
auto run(const Kernel& kernel) {
#if defined(__x86_64__)
  return wide() ? run_wide(kernel) : run_baseline(kernel);
#else
  return run_baseline(kernel);
#endif
}

template <int N>
using Elements = std::integral_constant<int, N>;

// Calls fn with the element count as a compile-time constant where it is one
// of the counts a library can have (1 to 7); false where it is not.
template <class Fn>
bool by_elements(int nel, Fn&& fn) {
  switch (nel) {
    case 1:
      return fn(Elements<1>{});
    case 2:
      return fn(Elements<2>{});
    case 3:
      return fn(Elements<3>{});
    case 4:
      return fn(Elements<4>{});
    case 5:
      return fn(Elements<5>{});
    case 6:
      return fn(Elements<6>{});
    case 7:
      return fn(Elements<7>{});
    default:
      return false;
  }
}

// Eight floats from v[0..7], and back.
VK_KERNEL_INLINE f8 load8(const float* v) {
  f8 f;
  std::memcpy(&f, v, sizeof f);
  return f;
}

VK_KERNEL_INLINE void store8(float* v, f8 f) { std::memcpy(v, &f, sizeof f); }

VK_KERNEL_INLINE f8 abs8(f8 v) { return reinterpret_cast<f8>(reinterpret_cast<i8>(v) & 0x7fffffff); }

// Four floats from v[0..3] as doubles, and four doubles rounded to floats
// into v[0..3]. The widenings are written lane by lane: GCC makes one
// conversion of four lanes of that, but two halves and a join of
// __builtin_convertvector.
VK_KERNEL_INLINE d4 load4d(const float* v) {
  f4 f;
  std::memcpy(&f, v, sizeof f);
  return d4{f[0], f[1], f[2], f[3]};
}

VK_KERNEL_INLINE void store4f(float* v, d4 d) {
  const f4 f = __builtin_convertvector(d, f4);
  std::memcpy(v, &f, sizeof f);
}

// Eight lane masks from m[0..7], and four widened to the lanes of a d4.
VK_KERNEL_INLINE i8 mask8(const int* m) {
  i8 v;
  std::memcpy(&v, m, sizeof v);
  return v;
}

VK_KERNEL_INLINE l4 mask4(const int* m) {
  i4 v;
  std::memcpy(&v, m, sizeof v);
  return l4{v[0], v[1], v[2], v[3]};
}

// Four atoms of a species' row, from element 4 v + 1, as doubles.
VK_KERNEL_INLINE d4 atoms4(const float* row, int v) { return load4d(row + 1 + 4 * v); }

// The species' products (a_k a_l) n_j added to the sums of the VP vectors
// of the upper triangle.
template <int VP>
VK_KERNEL_INLINE void add_pairs(d4* pair, const double* products, double nj) {
  for (int v = 0; v < VP; ++v) {
    d4 p;
    std::memcpy(&p, products + 4 * v, sizeof p);
    pair[v] += p * nj;
  }
}

}  // namespace vk::simd
