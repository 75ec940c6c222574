// The program state: the shared records and the one value that belongs to no
// record. Nothing here knows of a console or a file, so the core (set-up,
// solution, report values) can be driven by any caller.
//
// One Program is everything an execution computes with; a test builds a fresh one.
#pragma once

#include "records/records.h"

namespace vk {

struct Program : Records {
  // The data menu's own product-gas temperature, in the display unit.
  float TPROD = 0;
};

}  // namespace vk
