// Placeholder until the formatter lands: literals and records only.
#include "console/format.h"

namespace vk {

std::vector<std::string> format(std::string_view layout, std::span<const FArg>) {
  return {std::string(layout)};
}
std::vector<std::string> format(std::string_view layout, std::initializer_list<FArg> args) {
  // The span only borrows the list's array, which outlives this call.
  return format(layout, std::span<const FArg>(args.begin(), args.size()));
}
std::optional<std::int64_t> read_int_field(std::string_view, int) { return 0; }
std::optional<float> read_real_field(std::string_view, int, int) { return 0.0f; }
// Cuts a longer line to w characters and pads a shorter one with blanks: "AB" at w = 4 gives "AB"
// and two blanks.
std::string read_text_field(std::string_view line, int w) {
  std::string s(line.substr(0, static_cast<std::size_t>(w)));
  s.resize(static_cast<std::size_t>(w), ' ');
  return s;
}

}  // namespace vk
