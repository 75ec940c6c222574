// The assigned-state solve under the linker's --wrap: the real solve and the
// replacement a test program defines, by their C++ symbol
// (vk::spceqv(vk::Program&, vk::Capacities)). A test executable that defines
// the replacement links with
//   LINKER:--wrap=_ZN2vk6spceqvERNS_7ProgramENS_10CapacitiesE
#pragma once

#include "assigned/spceqv.h"

// The symbols are C++ functions named by their mangled names; the outcome
// is returned as C++ returns it, which clang would otherwise flag.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" vk::SolveOutcome __real__ZN2vk6spceqvERNS_7ProgramENS_10CapacitiesE(vk::Program& p,
                                                                               vk::Capacities c);
extern "C" vk::SolveOutcome __wrap__ZN2vk6spceqvERNS_7ProgramENS_10CapacitiesE(vk::Program& p,
                                                                               vk::Capacities c);
