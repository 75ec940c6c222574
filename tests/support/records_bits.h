// Two sets of records compared bit for bit, block by block: the name of the
// first record that differs, or "" when every bit of every value is the same
// (a NaN equals the same NaN, +0 and -0 differ). Only the bytes that hold
// values are compared: the flag at the end of PHYS and STATE is followed by
// padding.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "records/records.h"

namespace vkt {

inline std::string first_record_difference(const vk::Records& a, const vk::Records& b) {
  struct Block {
    const char* name;
    const void* a;
    const void* b;
    std::size_t bytes;
  };
  const Block blocks[] = {
      {"PHYS", &a.PHYS, &b.PHYS, offsetof(vk::Phys, TFIX) + sizeof(vk::flag)},
      {"THDATA", &a.THDATA, &b.THDATA, sizeof(vk::Thdata)},
      {"ELCOMP", &a.ELCOMP, &b.ELCOMP, sizeof(vk::Elcomp)},
      {"ELINDX", &a.ELINDX, &b.ELINDX, sizeof(vk::Elindx)},
      {"STATE", &a.STATE, &b.STATE, offsetof(vk::State, VFIX) + sizeof(vk::flag)},
      {"SPNAME", &a.SPNAME, &b.SPNAME, sizeof(vk::Spname)},
      {"SOLVE", &a.SOLVE, &b.SOLVE, sizeof(vk::Solve)},
      {"INPUT", &a.INPUT, &b.INPUT, sizeof(vk::Input)},
      {"UNITS", &a.UNITS, &b.UNITS, sizeof(vk::Units)},
      {"UCONV", &a.UCONV, &b.UCONV, sizeof(vk::Uconv)},
      {"COUNTS", &a.COUNTS, &b.COUNTS, sizeof(vk::Counts)},
      {"PTYPE", &a.PTYPE, &b.PTYPE, sizeof(vk::Ptype)},
      {"EQPROP", &a.EQPROP, &b.EQPROP, sizeof(vk::Eqprop)},
      {"CONDNS", &a.CONDNS, &b.CONDNS, sizeof(vk::Condns)},
  };
  for (const Block& k : blocks) {
    const auto* x = static_cast<const unsigned char*>(k.a);
    const auto* y = static_cast<const unsigned char*>(k.b);
    for (std::size_t i = 0; i < k.bytes; ++i) {
      if (x[i] != y[i]) return std::string(k.name) + " at byte " + std::to_string(i);
    }
  }
  return "";
}

}  // namespace vkt
