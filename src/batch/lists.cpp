/*
 * Turns the text of a sweep option into floats. A text with a colon is taken as a range and
 * stepped out in double arithmetic before its values are narrowed to float; other text is cut at
 * its commas and read entry by entry. One bad entry refuses the whole list with nullopt.
 * parse_list and list_too_long cut the text in the same way, so a caller can ask the second why
 * the first refused.
 */
#include "batch/lists.h"

#include <charconv>
#include <cmath>

namespace vk::batch {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

template <typename F>
std::optional<F> parse_number(std::string_view text) {
  text = trim(text);
  // from_chars takes no leading plus sign, so one is removed here: "+5" reads as 5, while "+" and
  // "++5" are refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  F v{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end test refuses trailing text such as "5x", and isfinite refuses the "inf" and "nan" that
  // from_chars accepts.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The number of values of a range, or nullopt when it is malformed.
std::optional<double> range_count(std::string_view a, std::string_view b, std::string_view c) {
  const auto start = parse_number<double>(a);
  const auto stop = parse_number<double>(b);
  const auto step = parse_number<double>(c);
  if (!start || !stop || !step || *step == 0.0) return std::nullopt;
  const double q = (*stop - *start) / *step;
  // A step pointing away from the stop makes q negative. The allowance lets through a start that
  // equals the stop within rounding. For 0.6:1.4:0.1, q is about 8, which gives 9 values.
  if (!(q >= -1e-9)) return std::nullopt;
  // A step that lands on the stop within rounding includes it.
  return std::floor(q + 1e-9) + 1;
}

std::optional<std::vector<float>> parse_range(std::string_view a, std::string_view b, std::string_view c) {
  const auto start = parse_number<double>(a);
  const auto stop = parse_number<double>(b);
  const auto step = parse_number<double>(c);
  const auto count = range_count(a, b, c);
  if (!count) return std::nullopt;
  const double n = *count - 1;
  // Tested before the loop, so that a tiny step allocates nothing and the cast of n to int stays
  // in range.
  if (n + 1 > static_cast<double>(kMaxListValues)) return std::nullopt;
  std::vector<float> values;
  for (int i = 0; i <= static_cast<int>(n); ++i) {
    double v = *start + i * *step;
    // Each value comes from its index, not from adding up steps, so rounding does not build up
    // along the range.
    if (std::fabs(v - *stop) <= 1e-9 * std::fabs(*step)) v = *stop;
    values.push_back(static_cast<float>(v));
  }
  // The values run from the first to the last: those two are the largest.
  if (!std::isfinite(values.front()) || !std::isfinite(values.back())) return std::nullopt;
  return values;
}

}  // namespace

std::optional<float> parse_float(std::string_view text) { return parse_number<float>(text); }

bool list_too_long(std::string_view text) {
  text = trim(text);
  const std::size_t c1 = text.find(':');
  if (c1 != std::string_view::npos) {
    const std::size_t c2 = text.find(':', c1 + 1);
    if (c2 == std::string_view::npos || text.find(':', c2 + 1) != std::string_view::npos ||
        text.find(',') != std::string_view::npos) {
      return false;
    }
    const auto count = range_count(text.substr(0, c1), text.substr(c1 + 1, c2 - c1 - 1), text.substr(c2 + 1));
    return count && *count > static_cast<double>(kMaxListValues);
  }
  // A comma list of well-formed values, too many of them.
  std::size_t values = 0;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    if (!parse_float(text.substr(from, comma == std::string_view::npos ? comma : comma - from))) return false;
    ++values;
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return values > kMaxListValues;
}

std::optional<std::vector<float>> parse_list(std::string_view text) {
  text = trim(text);
  if (text.find(':') != std::string_view::npos) {
    const std::size_t c1 = text.find(':');
    const std::size_t c2 = text.find(':', c1 + 1);
    if (c2 == std::string_view::npos || text.find(':', c2 + 1) != std::string_view::npos ||
        text.find(',') != std::string_view::npos) {
      return std::nullopt;
    }
    return parse_range(text.substr(0, c1), text.substr(c1 + 1, c2 - c1 - 1), text.substr(c2 + 1));
  }
  std::vector<float> values;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    const auto v = parse_float(text.substr(from, comma == std::string_view::npos ? comma : comma - from));
    // The size is tested before the push, so a list of exactly kMaxListValues values still passes.
    if (!v || values.size() >= kMaxListValues) return std::nullopt;
    values.push_back(*v);
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return values;
}

}  // namespace vk::batch
