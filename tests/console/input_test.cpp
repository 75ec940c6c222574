// Input fields of a typed line: I, F and A fields, including read errors.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "format/format.h"

namespace {

struct IntCase {
  const char* line;
  int w;
  std::optional<long long> want;
};

TEST(InputFields, Integers) {
  const IntCase cases[] = {
      {"1", 1, 1},
      {"12", 1, 1},  // only the first w characters
      {"", 1, 0},    // an empty line reads zero
      {" ", 1, 0},
      {"     ", 2, 0},
      {"x", 1, std::nullopt},
      {"1x", 1, 1},  // what follows the field is ignored
      {"1x", 2, std::nullopt},
      {" 7", 2, 7},
      {"7 ", 2, 7},
      {"1 2", 3, 12},  // blanks inside a number are ignored
      {"-3", 2, -3},
      {"+3", 2, 3},
      {"-", 1, std::nullopt},  // a sign alone
      {"+ ", 2, std::nullopt},
      {"3-", 2, std::nullopt},
      {"--3", 3, std::nullopt},
      {"1.", 2, std::nullopt},  // no point in an integer field
      {"1,5", 3, 1},            // a comma ends the field
      {",5", 2, 0},
      {"\t1", 2, std::nullopt},
      {"99999999999999999999", 20, std::nullopt},
      {"9223372036854775807", 19, 9223372036854775807LL},
      {"-12", 5, -12},
  };
  for (const IntCase& c : cases) {
    std::optional<std::int64_t> got = vk::read_int_field(c.line, c.w);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << "[" << c.line << "] I" << c.w;
      EXPECT_EQ(*got, *c.want) << "[" << c.line << "] I" << c.w;
    } else {
      EXPECT_FALSE(got.has_value()) << "[" << c.line << "] I" << c.w << " read " << *got;
    }
  }
}

struct RealCase {
  const char* line;
  int w, d;
  std::optional<float> want;
};

TEST(InputFields, Reals) {
  const RealCase cases[] = {
      {"298.15", 15, 0, 298.15f},
      {"", 15, 0, 0.0f},
      {"               ", 15, 0, 0.0f},
      {"123", 15, 0, 123.0f},
      {"123", 10, 2, 1.23f},    // implied decimals without a point
      {"1 2 3", 10, 2, 1.23f},  // blanks ignored, also for the implied decimals
      {"1.5", 10, 2, 1.5f},     // a typed point overrides them
      {"15E1", 10, 2, 150.0f},  // so does an exponent
      {"1.0E3", 15, 0, 1000.0f},
      {"1.0e3", 15, 0, 1000.0f},
      {"1.0D3", 15, 0, 1000.0f},
      {"1.0d-3", 15, 0, 0.001f},
      {"1.0E+3", 15, 0, 1000.0f},
      {"1.0+3", 15, 0, 1000.0f},  // a bare signed exponent
      {"1.0-3", 15, 0, 0.001f},
      {"-2.5", 15, 0, -2.5f},
      {"+2.5", 15, 0, 2.5f},
      {".5", 15, 0, 0.5f},
      {"5.", 15, 0, 5.0f},
      {"  -  1 . 5 E 1", 15, 0, -15.0f},
      {"1.5,7", 15, 0, 1.5f},                   // a comma ends the field
      {"101325.0000000001", 15, 0, 101325.0f},  // the sixteenth character is ignored
      {"1234567890123456", 15, 0, 123456789012345.0f},
      {"0.1", 15, 0, 0.1f},
      {"3.4E38", 15, 0, 3.4e38f},
      {"1E-50", 15, 0, 0.0f},  // below the smallest float: zero
      {".", 15, 0, 0.0f},      // a point alone reads zero, as Fortran run-times do
      {"-.", 15, 0, 0.0f},
      // Read errors.
      {"-", 15, 0, std::nullopt},  // a sign alone
      {"+", 15, 0, std::nullopt},
      {"abc", 15, 0, std::nullopt},
      {"1.2.3", 15, 0, std::nullopt},
      {"1E", 15, 0, std::nullopt},
      {"1.0+", 15, 0, std::nullopt},
      {"E5", 15, 0, std::nullopt},
      {"1E5.0", 15, 0, std::nullopt},
      {"1E+-5", 15, 0, std::nullopt},
      {"1E5+", 15, 0, std::nullopt},
      {"--1", 15, 0, std::nullopt},
      {"1-+3", 15, 0, std::nullopt},
      {"12K", 15, 0, std::nullopt},
      {"3.5E39", 15, 0, std::nullopt},  // beyond the largest float
      {"1E99999999999", 15, 0, std::nullopt},
      {"nan", 15, 0, std::nullopt},
      {"inf", 15, 0, std::nullopt},
      {"0x10", 15, 0, std::nullopt},
  };
  for (const RealCase& c : cases) {
    std::optional<float> got = vk::read_real_field(c.line, c.w, c.d);
    const std::string what =
        std::string("[") + c.line + "] F" + std::to_string(c.w) + "." + std::to_string(c.d);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << what;
      EXPECT_EQ(*got, *c.want) << what;
    } else {
      EXPECT_FALSE(got.has_value()) << what << " read " << *got;
    }
  }
}

TEST(InputFields, TextTakesTheFirstCharactersPadded) {
  EXPECT_EQ(vk::read_text_field("y", 1), "y");
  EXPECT_EQ(vk::read_text_field("", 1), " ");
  EXPECT_EQ(vk::read_text_field("Yes please", 1), "Y");
  EXPECT_EQ(vk::read_text_field("CH4", 12), "CH4         ");
  EXPECT_EQ(vk::read_text_field("C12H23 JET-A FUEL", 12), "C12H23 JET-A");
  EXPECT_EQ(vk::read_text_field(" a,b ", 5), " a,b ");
}

}  // namespace
