/*
 * Holds one process-wide switch, which element_sums reads anew on each call.
 */
#include "solver/sums.h"

#include <atomic>

namespace vk {

namespace {

// Relaxed order suffices, since the flag publishes no other data.
std::atomic<bool> general_only{false};

}  // namespace

bool general_sums() { return general_only.load(std::memory_order_relaxed); }

void use_general_sums(bool general) { general_only.store(general, std::memory_order_relaxed); }

}  // namespace vk
