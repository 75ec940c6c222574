// libFuzzer harness: one value list of voskel-batch's sweep options
// ("5", "1,5,20", "0.6:1.4:0.1").
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/batch_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string fault = vkt::check_batch_list(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    std::fprintf(stderr, "fault: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
