// The exponential of a run of floats, bit for bit std::exp of each.
#pragma once

namespace vk {

// y[i] = std::exp(x[i]) for i in [0, n). On a processor whose C library
// takes its fused-multiply-add exponential, eight values at a time by the
// same operations (the library's scaled table of 2^(i/32), its polynomial,
// its rounding steps); everywhere else, and for arguments of magnitude 88
// or more, by std::exp itself.
void exp_floats(const float* x, float* y, int n);

// Whether exp_floats takes its vector form here (it has checked itself
// against std::exp at a set of arguments first). A test can turn it off to
// compare the two forms.
bool vector_exp();
void use_vector_exp(bool use);

}  // namespace vk
