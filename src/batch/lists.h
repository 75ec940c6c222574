// Value lists of the sweep options: one value ("5"), a comma list ("1,5,20")
// or a range "start:stop:step", whose stop is included when a step lands on
// it within rounding.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vk::batch {

// Most values one list may expand to.
inline constexpr std::size_t kMaxListValues = 100000;

// The values of a list, or nullopt when it is malformed (an empty entry, a
// word that is not a finite number, a zero step, a step pointing away from
// the stop, more than kMaxListValues values).
std::optional<std::vector<float>> parse_list(std::string_view text);

// Whether `text` is refused by parse_list only because it holds more than
// kMaxListValues values.
bool list_too_long(std::string_view text);

// A finite number, the whole of `text` but surrounding blanks; nullopt otherwise.
std::optional<float> parse_float(std::string_view text);

}  // namespace vk::batch
