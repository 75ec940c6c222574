// voskel-batch's main with the program's own engine, and the CPU seconds of
// the whole process it took (every worker thread counted).
#pragma once

#include <ctime>
#include <ostream>
#include <vector>

#include "batch/batch.h"
#include "batch/compute.h"

inline double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Runs the arguments; `cpu` grows by the CPU seconds of the run.
inline int timed_batch_main(const std::vector<const char*>& argv, std::ostream& out, std::ostream& err,
                            double& cpu) {
  const double t0 = process_cpu_seconds();
  const int status = vk::batch::batch_main(static_cast<int>(argv.size()), argv.data(), out, err,
                                           vk::batch::load_voskel_engine);
  cpu += process_cpu_seconds() - t0;
  return status;
}
