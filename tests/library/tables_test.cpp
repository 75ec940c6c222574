// The 1-based tables: an index outside a table's capacity never reaches
// memory; it is an internal fault whose text names the index and the bounds.
#include <gtest/gtest.h>

#include <string>

#include "records/arrays.h"

namespace {

TEST(Tables, AnIndexOutsideTheCapacityIsAnInternalFault) {
  vk::Arr1<float, 80> xmol;
  vk::Arr2<float, 7, 80> ael;
  xmol(80) = 1.0f;
  ael(7, 80) = 2.0f;
  EXPECT_EQ(xmol(80), 1.0f);
  EXPECT_EQ(ael(7, 80), 2.0f);
  const auto text = [](auto&& f) {
    try {
      f();
    } catch (const vk::InternalFault& e) {
      return std::string(e.what());
    }
    return std::string("no fault");
  };
  EXPECT_EQ(text([&] { xmol(0) = 1; }), "voskel: internal error: index 0 outside 1..80");
  EXPECT_EQ(text([&] { xmol(81) = 1; }), "voskel: internal error: index 81 outside 1..80");
  EXPECT_EQ(text([&] { ael(8, 1) = 1; }), "voskel: internal error: index 8 outside 1..7");
  EXPECT_EQ(text([&] { ael(1, 81) = 1; }), "voskel: internal error: index 81 outside 1..80");
}

}  // namespace
