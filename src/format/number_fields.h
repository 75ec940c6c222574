// The number fields of a layout: one value in an I, F or E field (an E field
// with its scale factor), right-aligned in w columns at the end of a record.
//
// Two sets of writers give every field. The general writers work from the
// value's exact decimal digits (a float's shortest decimal form, an
// integer's own digits) and take any value in any field a layout may have.
// The quick writers write the F and E fields of a float straight from its
// binary value, where that gives the same text (see quick_fields.cpp), and
// decline the rest. use_general_fields(true) sends every field to the
// general writers, so that a test can hold the two against each other.
#pragma once

#include <cstdint>
#include <string>

namespace vk {
struct FArg;
}

namespace vk::fields {

enum class Kind { Int, Fixed, Exp };

// One value in a field of `kind`, w columns, d decimals, scale factor k.
// A text, NaN or an infinity fills the field with asterisks, as does a
// number too wide for it.
void write_number(std::string& out, Kind kind, int w, int d, int k, const FArg& value);

// The same through the general writers only.
void write_general(std::string& out, Kind kind, int w, int d, int k, const FArg& value);

// The quick writers of a finite float: false, with nothing written, for a
// field or value they leave to the general writers.
bool quick_fixed(std::string& out, float f, int w, int d);
bool quick_exp(std::string& out, float f, int w, int d, int k);

// Whether every field is written by the general writers (false: the quick
// writers take what they can).
void use_general_fields(bool general);

// w asterisks: a value that does not fit its field.
inline void stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w), '*'); }

}  // namespace vk::fields
