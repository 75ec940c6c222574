// The library's number reader gives, bit for bit, what the general field
// reader gives, or refuses what it refuses: on a table of the shapes either
// side of its quick path (halfway cases, digit and exponent limits, implied
// decimals, signs), and on many generated fields.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "format/format.h"
#include "library/voskl0.h"

namespace {

// "ok" when both readers agree, else both results.
std::string agree(const std::string& field, int d) {
  const std::optional<float> quick = vk::library_real(field, d);
  const std::optional<float> general = vk::read_real_field(field, static_cast<int>(field.size()), d);
  const auto show = [](const std::optional<float>& v) {
    if (!v) return std::string("refused");
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.9g (0x%08x)", *v, std::bit_cast<std::uint32_t>(*v));
    return std::string(buf);
  };
  if (quick.has_value() == general.has_value() &&
      (!quick || std::bit_cast<std::uint32_t>(*quick) == std::bit_cast<std::uint32_t>(*general)))
    return "ok";
  return "\"" + field + "\" d=" + std::to_string(d) + ": " + show(quick) + " against " + show(general);
}

TEST(LibraryReal, TheGeneralReadersValueOnEveryShape) {
  const std::vector<std::pair<std::string, int>> cases = {
      // The shipped library's forms.
      {" 5.61063985E+04", 8},
      {"+5.61063985E+04", 8},
      {" 0.00000000E-05", 8},
      {"-0.00000000E-05", 8},
      {" 1.00000000E+23", 8},
      {" 1.00000000E-15", 8},
      {" 1.00000000E-14", 8},
      {"-1.18896535E-03", 8},
      {"  12.01070", 6},
      {"  0", 0},
      {"   ", 0},
      {"   200.000", 3},
      {"  1", 0},
      {" 0.00000000E+00", 8},
      {"-0.00000000E+00", 8},
      // Halfway between two floats (ties to even), and just beside it.
      {"16777217.", 0},
      {"16777219.", 0},
      {"1.6777217E+07", 8},
      {"33554434", 0},
      {"33554438", 0},
      {"16777217.000001", 0},
      {"1.00000005960464478", 0},
      {"8388609.5", 0},
      // Not halfway, but their nearest double is.
      {"5.96047335932326E-08", 0},
      {"5.96048828072071E-08", 0},
      {"5.96050178103269E-08", 0},
      // Implied decimals, typed points and exponents overriding them.
      {"123456", 3},
      {"123456", 8},
      {"1.5", 8},
      {"15E1", 8},
      {"15D-1", 3},
      {"1.0+3", 8},
      {"1.0-3", 8},
      {"1 2 3", 1},
      {" - 1.5", 0},
      {"+.5", 0},
      {".5e+2", 0},
      // Around the quick path's limits: 15 and 16 significant digits, powers
      // of ten beyond 1e22, exponents beyond a float.
      {"123456789012345", 0},
      {"1234567890123456", 0},
      {"0.000000000000000012345", 0},
      {"1E22", 0},
      {"1E23", 0},
      {"1E-22", 0},
      {"1E-23", 0},
      {"9.99E38", 0},
      {"1E39", 0},
      {"1E-46", 0},
      {"1E999999", 0},
      {"1E-999999", 0},
      // Refused, or left to the general reader: signs alone, bare points, commas, letters.
      {"-", 0},
      {"+", 0},
      {".", 0},
      {"-.", 0},
      {"1E", 0},
      {"1.0+", 0},
      {"1,5", 0},
      {"1.2.3", 0},
      {"--1", 0},
      {"1E+-2", 0},
      {"1x", 0},
      {"E5", 0},
      {"1E5.0", 0},
      {"1E5E5", 0},
      {"0x10", 0},
      {std::string("1\0"
                   "2",
                   3),
       0}};
  for (const auto& [field, d] : cases) EXPECT_EQ(agree(field, d), "ok");
}

TEST(LibraryReal, TheGeneralReadersValueOnGeneratedFields) {
  std::mt19937_64 gen(20261224);
  auto pick = [&gen](int n) { return static_cast<int>(gen() % static_cast<std::uint64_t>(n)); };
  int differ = 0;
  for (int i = 0; i < 300000 && differ < 10; ++i) {
    std::string f;
    if (i % 3 == 0) {
      // Any characters a number column may hold.
      static const char kChars[] = " 0123456789.+-EeDd,";
      for (int n = 1 + pick(15); n > 0; --n) f += kChars[pick(sizeof kChars - 1)];
    } else if (i % 3 == 1) {
      // The form fit coefficients are written in, " d.ddddddddE+dd", with now and
      // then one character of another kind.
      f = std::string(1, " -+"[pick(3)]) + static_cast<char>('0' + pick(10)) + '.';
      for (int k = 0; k < 8; ++k) f += static_cast<char>('0' + pick(10));
      f += 'E';
      f += "+-"[pick(2)];
      const int ex = pick(4) == 0 ? pick(100) : pick(25);
      f += static_cast<char>('0' + ex / 10);
      f += static_cast<char>('0' + ex % 10);
      if (pick(8) == 0) f[static_cast<std::size_t>(pick(15))] = " 0123456789.+-EeDd,/:"[pick(21)];
    } else {
      // Well-formed decimals: sign, 1-17 digits with a point among them, an exponent.
      const char* const signs[] = {"", " ", "-", "+"};
      f = signs[pick(4)];
      const int n = 1 + pick(17), at = pick(n + 2);
      for (int k = 0; k < n; ++k) {
        if (k == at) f += '.';
        f += static_cast<char>('0' + (k == 0 && pick(4) == 0 ? 0 : pick(10)));
      }
      if (pick(3) != 0) {
        const char* const marks[] = {"E", "E+", "E-", "D", "+", "-"};
        f += marks[pick(6)];
        f += std::to_string(pick(4) == 0 ? pick(60) : pick(25));
      }
    }
    const std::string result = agree(f, pick(10));
    if (result != "ok") {
      ADD_FAILURE() << result;
      ++differ;
    }
  }
}

}  // namespace
