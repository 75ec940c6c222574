// The sweep's shortest float text against std::to_chars, byte for byte, on
// the floats where the two could part: every binary exponent, subnormals,
// powers of ten and their neighbours (where the notation changes), whole
// numbers up to 2^24 and beyond (their exact digits), the range's ends.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/compute.h"
#include "batch/float_text.h"
#include "fake_engine.h"

namespace {

std::string ours(float v) {
  char buf[vk::batch::kFloatTextChars];
  return std::string(buf, vk::batch::write_shortest(buf, v));
}

std::string library(float v) {
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Compares the two writers on every float of `values`; returns how many
// differ, reporting the first few.
int differing(const std::vector<float>& values, const char* what) {
  int n = 0;
  for (float v : values) {
    const std::string a = ours(v), b = library(v);
    if (a == b) continue;
    if (++n <= 5) {
      ADD_FAILURE() << what << ": bits " << std::hex << std::bit_cast<std::uint32_t>(v) << " written " << a
                    << ", to_chars " << b;
    }
  }
  return n;
}

TEST(FloatText, TheNotationIsTheShorterOneWithFixedOnATieAndWholeNumbersExact) {
  struct Case {
    float v;
    const char* text;
  };
  const Case cases[] = {
      {0.85f, "0.85"},           {2350.3171f, "2350.3171"},   {1e-4f, "1e-04"},
      {1.2e-4f, "0.00012"},      {1.5e-5f, "1.5e-05"},        {1e-7f, "1e-07"},
      {1e4f, "10000"},           {1e5f, "1e+05"},             {1.5e5f, "150000"},
      {3.1e5f, "310000"},        {1e16f, "1e+16"},            {123456789.0f, "123456792"},
      {1.2345678e12f, "1234567823360"}, {1.23456e12f, "1.23456e+12"}, {9.999999e9f, "9999998976"},
      {3.4e38f, "3.4e+38"},      {FLT_MAX, "3.4028235e+38"},  {FLT_MIN, "1.1754944e-38"},
      {FLT_TRUE_MIN, "1e-45"},   {-0.0f, "-0"},               {0.0f, "0"},
      {-1.0f / 3.0f, "-0.33333334"}, {16777217.0f, "16777216"}, {-INFINITY, "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(ours(c.v), c.text) << library(c.v);
  EXPECT_EQ(ours(NAN), library(NAN));
}

TEST(FloatText, EqualsToCharsOnMillionsOfFloatsOfEveryKind) {
  std::mt19937 rng(20260525);
  std::vector<float> random;
  // Random significands and signs at every binary exponent, subnormals
  // (exponent 0) included.
  for (std::uint32_t e = 0; e < 255; ++e) {
    for (int k = 0; k < 8000; ++k) random.push_back(std::bit_cast<float>((e << 23) | (static_cast<std::uint32_t>(rng()) & 0x807fffffu)));
  }
  EXPECT_EQ(differing(random, "random significand"), 0);

  // Every power of ten a float can hold, and short decimals of each decade
  // (one to nine digits), with the 40 floats on either side: where the
  // fixed and scientific forms change places and the digits run out.
  std::vector<float> decades;
  const double leads[] = {1.0, 1.5, 2.5, 1.25, 9.875, 1.2345, 3.14159, 1.234567, 9.9999999, 1.23456789};
  for (int k = -45; k <= 38; ++k) {
    for (double lead : leads) {
      const float centre = static_cast<float>(lead * std::pow(10.0, k));
      if (!std::isfinite(centre) || centre == 0.0f) continue;
      float up = centre, down = centre;
      decades.push_back(centre);
      for (int i = 0; i < 40; ++i) {
        up = std::nextafter(up, INFINITY);
        down = std::nextafter(down, 0.0f);
        decades.push_back(up);
        decades.push_back(down);
      }
    }
  }
  EXPECT_EQ(differing(decades, "near a power of ten"), 0);

  // Whole numbers: every one to 2^20, then every 37th to 2^24, and the
  // floats from 2^24 to 2^30 (whole numbers with more digits than the
  // significand holds), every 61st.
  std::vector<float> whole;
  for (std::uint32_t i = 1; i <= (1u << 20); ++i) whole.push_back(static_cast<float>(i));
  for (std::uint32_t i = (1u << 20); i <= (1u << 24); i += 37) whole.push_back(static_cast<float>(i));
  for (std::uint32_t b = std::bit_cast<std::uint32_t>(16777216.0f); b < std::bit_cast<std::uint32_t>(1073741824.0f);
       b += 61) {
    whole.push_back(std::bit_cast<float>(b));
  }
  EXPECT_EQ(differing(whole, "whole number"), 0);

  // Binary fractions (exact short decimals, where the digits end on a tie)
  // and the ends of the range.
  std::vector<float> ends = {FLT_MAX, FLT_MIN, FLT_TRUE_MIN, std::nextafter(FLT_MIN, 0.0f),
                             std::nextafter(FLT_MAX, 0.0f), 2 * FLT_TRUE_MIN, 3 * FLT_TRUE_MIN};
  for (int k = -149; k <= 127; ++k) {
    for (float m = 1.0f; m < 2.0f; m += 1.0f / 64) ends.push_back(std::ldexp(m, k));
  }
  EXPECT_EQ(differing(ends, "binary fraction or range end"), 0);
}

// Whole sweeps of every problem type, as CSV and JSON, in several units,
// through both writers: the tables are the same bytes.
TEST(FloatText, EverySweepIsTheSameTableThroughEitherWriter) {
  const std::vector<std::vector<std::string>> sweeps = {
      {"--problem", "HP", "--fuel", "CH4:1", "--ratio", "0.6:1.6:0.25", "--pressure", "1,20"},
      {"--problem", "HP", "--fuel", "C2H2:1", "--ratio", "2.5,3", "--condensed", "--temperature-unit", "F"},
      {"--problem", "TP", "--fuel", "H2:1", "--ratio", "0.5,1,2", "--product-temperature", "1500:3500:1000",
       "--pressure-unit", "psi", "--pressure", "14.7,300"},
      {"--problem", "UV", "--fuel", "C3H8:1", "--ratio-unit", "air-fuel-mass", "--ratio", "12,15.6,20",
       "--air-temperature", "300,700"},
      {"--problem", "TV", "--fuel", "CH4:1", "--product-temperature", "2000,2800", "--temperature-unit", "C",
       "--pressure-unit", "kPa", "--pressure", "101.325"},
      {"--problem", "CJ", "--fuel", "H2:1", "--oxidizer", "O2:1", "--ratio", "0.5,1,1.5", "--pressure-unit", "bar"},
      {"--problem", "DET", "--fuel", "C2H4:1", "--overdrive", "1,1.3", "--temperature-unit", "R"},
      {"--problem", "SHOCK", "--fuel", "none", "--oxidizer", "O2:1,AR:4", "--shock-mach", "2,4,6"},
      {"--problem", "SHOCK", "--fuel", "H2:1", "--shock-speed", "1500:2500:500", "--shock-chemistry", "frozen"},
  };
  auto table = [](std::vector<std::string> args) {
    const vkt::BatchRun run = vkt::run_real_batch(std::move(args), "2");
    return std::to_string(run.status) + "\n" + run.out + run.err;
  };
  for (const auto& sweep : sweeps) {
    for (const char* format : {"csv", "json"}) {
      std::vector<std::string> args = sweep;
      args.insert(args.end(), {"--format", format});
      vk::batch::use_library_float_text(true);
      const std::string library_table = table(args);
      vk::batch::use_library_float_text(false);
      const std::string our_table = table(args);
      std::string line;
      for (const std::string& a : args) line += a + " ";
      ASSERT_GT(our_table.size(), 1000u) << line << our_table;
      EXPECT_EQ(our_table.substr(0, 2), "0\n") << line << our_table.substr(0, 400);
      if (our_table == library_table) continue;
      // The first line that differs, rather than two whole tables.
      std::istringstream a(our_table), b(library_table);
      std::string la, lb;
      while (std::getline(a, la) && std::getline(b, lb) && la == lb) {
      }
      ADD_FAILURE() << line << "\nwritten:  " << la << "\nto_chars: " << lb;
    }
  }
}

}  // namespace
