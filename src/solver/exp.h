// The exponential of a run of floats, bit for bit std::exp of each.
#pragma once

namespace vk {

// y[i] = std::exp(x[i]) for i in [0, n). With the C library whose
// exponential it was checked against over every float (kVectorExpLibrary)
// and a processor on which that library takes its fused-multiply-add form,
// eight values at a time by the same operations (the library's scaled table
// of 2^(i/32), its polynomial, its rounding steps); everywhere else, and for
// arguments of magnitude 88 or more, by std::exp itself.
void exp_floats(const float* x, float* y, int n);

// The GNU C library version on which the vector form was found equal to
// std::exp for all 2^32 floats (by tools/exp_exhaustive.cpp): taken only
// where the running library reports this version.
inline constexpr const char* kVectorExpLibrary = "2.36";

// Whether exp_floats takes its vector form here: the C library of
// kVectorExpLibrary, AVX2 and FMA, and agreement with std::exp at a set of
// arguments at start-up. A test can turn it off to compare the two forms.
bool vector_exp();
void use_vector_exp(bool use);

// The vector form on eight values whatever the C library (where the
// processor has AVX2 and FMA; false, leaving y alone, where not): for the
// exhaustive check of a C library.
bool exp8_vector(const float* x, float* y);

}  // namespace vk
