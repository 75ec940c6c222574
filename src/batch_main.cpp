// voskel-batch: sweeps of equilibrium problems from the command line.
#include <unistd.h>

#include <iostream>

#include "batch/batch.h"
#include "batch/compute.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return vk::batch::batch_main(argc, argv, std::cout, std::cerr, vk::batch::load_voskel_engine,
                               isatty(STDERR_FILENO) != 0);
}
