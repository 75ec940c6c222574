/*
 * Runs the batch option and list parsers on one input and turns a broken property into a short
 * text, with an empty string when nothing broke. The options check and the case-file check each
 * build an argument list and end in check_parsed, which judges the parser's result. That function
 * and the list check share check_list_values for the bounds and finiteness of a list.
 */
#include "fuzz/batch_checks.h"

#include <cmath>
#include <cstring>

#include "batch/lists.h"
#include "batch/options.h"

namespace vkt {

namespace {

std::string check_list_values(const char* what, const std::vector<float>& values) {
  if (values.empty()) return std::string(what) + ": an empty list was accepted";
  if (values.size() > vk::batch::kMaxListValues) return std::string(what) + ": more values than the list may hold";
  for (float v : values) {
    if (!std::isfinite(v)) return std::string(what) + ": a value that is not finite was accepted";
  }
  return "";
}

std::string check_parsed(const std::vector<std::string>& args) {
  // Holds pointers into the strings of `args`, so `args` must stay unchanged until the parser has
  // returned.
  std::vector<const char*> argv{"voskel-batch"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  const vk::batch::Parsed p = vk::batch::parse_options(static_cast<int>(argv.size()), argv.data());
  if (p.options) {
    if (p.status != 0 || !p.error.empty() || !p.text.empty()) return "options together with a text or an error";
    const vk::batch::Options& o = *p.options;
    for (const auto& [what, list] : {std::pair{"ratio", &o.ratio}, std::pair{"pressure", &o.pressure},
                                     std::pair{"fuel temperature", &o.fuel_temperature},
                                     std::pair{"air temperature", &o.air_temperature},
                                     std::pair{"product temperature", &o.product_temperature}}) {
      std::string fault = check_list_values(what, *list);
      if (!fault.empty()) return fault;
    }
    // With N = 3, shards 0, 1 and 2 pass and 3 is a fault; the numbers are looked at only when
    // sharding is on.
    if (o.sharded && (o.shard_n < 1 || o.shard_k < 0 || o.shard_k >= o.shard_n)) return "a shard outside 0..N-1";
    return "";
  }
  if (!p.error.empty()) {
    if (p.status != 2) return "an error with status " + std::to_string(p.status);
    if (!p.text.empty()) return "an error together with a text";
    if (p.error.find('\n') != std::string::npos) return "an error of more than one line: " + p.error;
    return "";
  }
  if (p.status != 0) return "status " + std::to_string(p.status) + " without an error";
  if (p.text.empty()) return "neither options, nor a text, nor an error";
  return "";
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test:
// "--case=x" is dropped as well as "--case".
bool names_case_file(const std::string& arg) { return arg.rfind("--case", 0) == 0; }

}  // namespace

std::vector<std::string> batch_arguments(std::string_view input) {
  std::vector<std::string> args;
  std::size_t at = 0;
  while (at < input.size()) {
    std::size_t end = input.find('\n', at);
    if (end == std::string_view::npos) end = input.size();
    args.emplace_back(input.substr(at, end - at));
    // Steps over the line end: "a\n\nb" gives "a", "" and "b", while a final line end adds no
    // empty argument.
    at = end + 1;
  }
  return args;
}

std::string check_batch_options(std::string_view input) {
  std::vector<std::string> args;
  for (std::string& a : batch_arguments(input)) {
    if (!names_case_file(a)) args.push_back(std::move(a));
  }
  return check_parsed(args);
}

std::string check_batch_list(std::string_view input) {
  const auto values = vk::batch::parse_list(input);
  if (!values) return "";
  std::string fault = check_list_values("list", *values);
  if (!fault.empty()) return fault;
  if (input.find_first_of(",:") == std::string_view::npos) {
    const auto one = vk::batch::parse_float(input);
    // Comparing the bytes tells 0 from -0, which == would treat as equal.
    if (!one || values->size() != 1 || std::memcmp(&*one, &values->front(), sizeof(float)) != 0)
      return "a single number did not give itself";
  }
  return "";
}

std::string check_batch_case(const ScratchDir& dir, std::string_view input) {
  dir.write("case.txt", std::string(input));
  return check_parsed({"--case", (dir / "case.txt").string()});
}

}  // namespace vkt
