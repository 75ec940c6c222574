// The input fields of a typed line: integers, reals (with implied decimals)
// and texts read from their columns.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "format/format.h"

namespace vk {

namespace {

// The first w characters of the line, up to a comma.
std::string_view numeric_field(std::string_view line, int w) {
  std::string_view f =
      line.substr(0, std::min<std::size_t>(line.size(), static_cast<std::size_t>(std::max(w, 0))));
  std::size_t comma = f.find(',');
  return comma == std::string_view::npos ? f : f.substr(0, comma);
}

}  // namespace

std::optional<std::int64_t> read_int_field(std::string_view line, int w) {
  bool neg = false, sign = false, any = false;
  std::uint64_t v = 0;
  for (char c : numeric_field(line, w)) {
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !sign && !any) {
      sign = true;
      neg = c == '-';
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    any = true;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  }
  if (sign && !any) return std::nullopt;  // a sign alone
  const auto s = static_cast<std::int64_t>(v);
  return neg ? -s : s;
}

std::optional<float> read_real_field(std::string_view line, int w, int d) {
  bool neg = false, sign = false, point = false;
  std::string mant;  // every mantissa digit, the point left out
  int frac = 0;      // digits typed after the point
  bool expo = false, exp_sign = false, exp_neg = false, exp_digits = false;
  long ex = 0;
  for (char c : numeric_field(line, w)) {
    if (c == ' ') continue;
    const bool digit = c >= '0' && c <= '9';
    if (!expo) {
      if (digit) {
        mant += c;
        if (point) ++frac;
      } else if ((c == '+' || c == '-') && !sign && mant.empty() && !point) {
        sign = true;
        neg = c == '-';
      } else if (c == '.' && !point) {
        point = true;
      } else if ((c == 'E' || c == 'e' || c == 'D' || c == 'd') && !mant.empty()) {
        expo = true;
      } else if ((c == '+' || c == '-') && !mant.empty()) {  // a bare signed exponent: 1.0+3
        expo = exp_sign = true;
        exp_neg = c == '-';
      } else {
        return std::nullopt;
      }
    } else if (digit) {
      exp_digits = true;
      if (ex < 100000) ex = ex * 10 + (c - '0');
    } else if ((c == '+' || c == '-') && !exp_sign && !exp_digits) {
      exp_sign = true;
      exp_neg = c == '-';
    } else {
      return std::nullopt;
    }
  }
  if (expo && !exp_digits) return std::nullopt;  // "1E", "1.0+"
  if (mant.empty()) {
    // Nothing typed reads 0; so does a point without digits ("." or "-.").
    // A sign alone is an error.
    if (sign && !point) return std::nullopt;
    return 0.0f;  // never a negative zero
  }
  // A typed point or exponent overrides the implied decimals.
  const long scale = (expo ? (exp_neg ? -ex : ex) : 0) - (point ? frac : (expo ? 0 : d));
  const std::size_t nz = mant.find_first_not_of('0');
  if (nz == std::string::npos) return 0.0f;  // never a negative zero
  mant.erase(0, nz);
  // |value| = 0.MANT x 10^(size + scale): decide overflow and underflow
  // before the conversion, which would reject both alike.
  const long mag = static_cast<long>(mant.size()) + scale;
  if (mag > 40) return std::nullopt;
  if (mag < -50) return 0.0f;  // never a negative zero
  const std::string text = mant + "e" + std::to_string(scale);
  float v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Beyond the largest float is an error; below the smallest reads 0.
    if (mag > 0) return std::nullopt;
    v = 0;
  } else if (res.ec != std::errc() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return neg && v != 0 ? -v : v;
}

std::string read_text_field(std::string_view line, int w) {
  std::string s(line.substr(0, std::min<std::size_t>(line.size(), static_cast<std::size_t>(std::max(w, 0)))));
  s.resize(static_cast<std::size_t>(std::max(w, 0)), ' ');
  return s;
}

}  // namespace vk
