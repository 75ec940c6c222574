// Vectors of the solver's loops and the choice of the wider instruction set.
//
// The kernels written with these types do in each lane exactly the
// operations the scalar code does for one species or one matrix entry: no
// reordered sums and no fused multiply-add (the build turns contraction
// off), so a lane's result is bit for bit the scalar result. Each kernel is
// compiled twice, for the baseline instruction set and for AVX2, and the
// wider one is taken where the processor has it.
#pragma once

namespace vk::simd {

typedef double d4 __attribute__((vector_size(32)));
typedef float f4 __attribute__((vector_size(16)));
typedef float f8 __attribute__((vector_size(32)));

// Whether the kernels take their AVX2 form: the processor's answer, unless a
// test has chosen the baseline form to compare the two.
bool wide();
void use_baseline(bool baseline);

// The processor's AVX2 and FMA, as the C library found them (it chooses its
// own functions' forms by the same).
bool has_avx2();
bool has_fma();

}  // namespace vk::simd

// A kernel's body is written once as an always-inlined template and given
// the two targets by these attributes.
#define VK_KERNEL_INLINE [[gnu::always_inline]] inline
#define VK_KERNEL_WIDE [[gnu::target("avx2")]]
