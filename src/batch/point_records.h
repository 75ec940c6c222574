// The records a point writes, and their reset between points: a sweep's
// worker holds the study's statement in its records and, before each point,
// puts back only the blocks that a set-up, a run and a report write (the
// mixture and solution state, the evaluated properties, the solver's work
// vectors, the inputs), not the library's fits, compositions and names that
// no point changes.
#pragma once

#include "records/records.h"

namespace vk::batch {

// Copies into `p` every record block a point may write, from `statement`.
// After it, `p` equals `statement` wherever the two differed only by the
// points computed on `p` since it was a copy of `statement`.
void restore_point_records(Records& p, const Records& statement);

// The whole records copied before every point instead, so that a test can
// compare the two.
void use_whole_record_copy(bool on);
bool whole_record_copy();

}  // namespace vk::batch
