// libFuzzer harness: the whole program in-process on the shipped library, the
// fuzz input being the console input, one answer per line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vkt::ScratchDir* dir = [] {
    auto* d = new vkt::ScratchDir;
    d->copy_library();
    return d;
  }();
  std::string fault =
      vkt::check_console_session(*dir, std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    std::fprintf(stderr, "fault: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
