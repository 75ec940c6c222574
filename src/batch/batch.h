// voskel-batch as a function: the command line in, the table on `out` (or
// the --output file), messages on `err`, the exit status back: 0 when every
// point converged, 3 when some did not, 2 for a bad option (nothing written),
// 1 when the table or the chart could not be written whole (a file named by
// --output or --plot then stays as it was).
#pragma once

#include <iosfwd>

#include "batch/engine.h"

namespace vk::batch {

int batch_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
               const EngineLoader& load, bool progress_to_terminal = false);

}  // namespace vk::batch
