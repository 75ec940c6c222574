// libFuzzer harness: the hard-copy writer's file-system sequence, the input
// read by hard_copy_plan (the way the first record is written, an old file,
// a folder that cannot be read, and for each record its size and which call
// of its write fails).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/faulty_fs.h"
#include "support/scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vkt::ScratchDir* dir = new vkt::ScratchDir;
  const vkt::HardCopyPlan plan =
      vkt::hard_copy_plan(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string fault = vkt::check_hard_copy(dir->path(), plan);
  if (!fault.empty()) {
    std::fprintf(stderr, "fault: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
