// The interactive program's default problem (its data menu's first
// statement: H2 + 2 CO in air at phi 0.85, 5 atm, fuel 298 K, air 750 K,
// products 2500 K) as voskel-batch options, whose own defaults are 1 atm,
// 298.15 K and phi 1 with the fuel stated. Tests that compare a batch row
// with the dialogue's report state it; an option the arguments give, or one
// the problem type does not take, is left out.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace vkt {

inline std::vector<std::string> with_interactive_defaults(std::vector<std::string> args) {
  std::string problem = "HP";
  bool gas_alone = false;  // a shock into the oxidizer alone takes no ratio
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--problem") problem = args[i + 1];
    if (args[i] == "--fuel" && args[i + 1] == "none") gas_alone = true;
  }
  const bool hp = problem == "HP", tp = problem == "TP", tv = problem == "TV";
  struct Default {
    const char* option;
    const char* value;
    bool taken;
  };
  const Default defaults[] = {
      {"--fuel", "H2:1,CO:2", true},
      {"--ratio", "0.85", !gas_alone},
      {"--pressure", "5", true},
      {"--fuel-temperature", "298", hp},
      {"--air-temperature", "750", !tp},
      {"--product-temperature", "2500", tp || tv},
  };
  for (const Default& d : defaults) {
    if (d.taken && std::find(args.begin(), args.end(), d.option) == args.end()) {
      args.insert(args.begin(), {d.option, d.value});
    }
  }
  return args;
}

}  // namespace vkt
