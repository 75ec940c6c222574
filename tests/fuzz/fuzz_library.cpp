// libFuzzer harness: arbitrary library file content, read at start-up.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_checks.h"

// Checks each fuzz input as the content of the library file, reusing one scratch folder; a fault
// is printed, then abort makes libFuzzer report the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vkt::ScratchDir* dir = new vkt::ScratchDir;
  std::string fault =
      vkt::check_library_file(*dir, std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    std::fprintf(stderr, "fault: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
