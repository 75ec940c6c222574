// libFuzzer harness: a voskel-batch case file (--case FILE), written into a
// scratch folder and read back by the option parser.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/batch_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vkt::ScratchDir* dir = new vkt::ScratchDir;
  const std::string fault =
      vkt::check_batch_case(*dir, std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    std::fprintf(stderr, "fault: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
