// The quick writers of F and E fields give, character for character, what
// the general writers give for the same float, wherever they take a field
// (and write nothing where they decline it): over every field the
// program's layouts use and a few beside them, on random floats of every
// exponent, on values scaled to each field, and on the rounding boundaries
// (halfway cases, values that round up to the next power of ten, the
// largest value that fits a field and the smallest that overflows it),
// zeros, negative zero, subnormals and the float's limits.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "format/format.h"
#include "format/number_fields.h"

namespace {

using vk::fields::Kind;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
constexpr int kRounds = 2000;  // the sanitizers run it ten times slower
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr int kRounds = 2000;
#else
constexpr int kRounds = 20000;
#endif
#else
constexpr int kRounds = 20000;
#endif

struct Field {
  Kind kind;
  int w, d, k;
};

std::string name(const Field& f) {
  char buf[32];
  if (f.kind == Kind::Fixed)
    std::snprintf(buf, sizeof buf, "F%d.%d", f.w, f.d);
  else
    std::snprintf(buf, sizeof buf, "%dPE%d.%d", f.k, f.w, f.d);
  return buf;
}

// The F and E fields of the program's layouts, and some beside them up to
// the quick writers' limits (and past them, where they must decline).
const std::vector<Field> kFields = {
    {Kind::Fixed, 4, 3, 0},   {Kind::Fixed, 5, 3, 0},   {Kind::Fixed, 7, 5, 0},  {Kind::Exp, 10, 4, 0},
    {Kind::Fixed, 5, 2, 0},   {Kind::Fixed, 6, 3, 0},   {Kind::Fixed, 8, 0, 0},  {Kind::Fixed, 8, 2, 0},
    {Kind::Fixed, 8, 3, 0},   {Kind::Fixed, 8, 4, 0},   {Kind::Fixed, 9, 1, 0},  {Kind::Fixed, 10, 1, 0},
    {Kind::Fixed, 10, 2, 0},  {Kind::Fixed, 10, 3, 0},  {Kind::Fixed, 10, 4, 0}, {Kind::Fixed, 10, 7, 0},
    {Kind::Fixed, 12, 6, 0},  {Kind::Fixed, 13, 1, 0},  {Kind::Fixed, 15, 3, 0}, {Kind::Fixed, 25, 12, 0},
    {Kind::Fixed, 40, 17, 0}, {Kind::Fixed, 41, 18, 0}, {Kind::Exp, 12, 4, 1},   {Kind::Exp, 10, 3, 1},
    {Kind::Exp, 9, 2, 1},     {Kind::Exp, 15, 3, 1},    {Kind::Exp, 8, 3, 1},    {Kind::Exp, 12, 4, 0},
    {Kind::Exp, 10, 3, 0},    {Kind::Exp, 9, 4, 0},     {Kind::Exp, 13, 6, 0},   {Kind::Exp, 12, 4, 2},
    {Kind::Exp, 12, 4, -1},   {Kind::Exp, 14, 5, 1},    {Kind::Exp, 16, 6, -3},  {Kind::Exp, 40, 5, 1},
    {Kind::Exp, 15, 7, 1},    {Kind::Exp, 12, 2, 3},    {Kind::Exp, 20, 9, -8},
};

// The significant digits an E field rounds to (for an F field, its decimals).
int digits_of(const Field& f) { return f.kind == Kind::Fixed ? f.d : (f.k <= 0 ? f.d + f.k : f.d + 1); }

class Checker {
 public:
  // Both writers on f in field `fl`; a failure where they part.
  void check(const Field& fl, float f) {
    if (!std::isfinite(f)) return;
    ++checked_;
    quick_.clear();
    general_.clear();
    const bool took = fl.kind == Kind::Fixed ? vk::fields::quick_fixed(quick_, f, fl.w, fl.d)
                                             : vk::fields::quick_exp(quick_, f, fl.w, fl.d, fl.k);
    vk::fields::write_general(general_, fl.kind, fl.w, fl.d, fl.k, vk::FArg(f));
    if (took) ++taken_;
    const bool ok = took ? quick_ == general_ : quick_.empty();
    if (!ok && ++faults_ <= 20)
      ADD_FAILURE() << name(fl) << " of " << show(f) << ": quick \"" << quick_ << "\""
                    << (took ? "" : " (declined)") << ", general \"" << general_ << "\"";
  }
  // f and its neighbours, `steps` floats either side.
  void around(const Field& fl, float f, int steps = 2) {
    check(fl, f);
    float up = f, down = f;
    for (int i = 0; i < steps; ++i) {
      up = std::nextafter(up, std::numeric_limits<float>::infinity());
      down = std::nextafter(down, -std::numeric_limits<float>::infinity());
      check(fl, up);
      check(fl, down);
    }
  }
  // The float nearest a decimal text, and its neighbours.
  void around(const Field& fl, const std::string& decimal) {
    around(fl, std::strtof(decimal.c_str(), nullptr));
    around(fl, -std::strtof(decimal.c_str(), nullptr), 0);
  }

  long checked() const { return checked_; }
  long taken() const { return taken_; }
  long faults() const { return faults_; }

 private:
  static std::string show(float f) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.9g (0x%08x)", f, std::bit_cast<std::uint32_t>(f));
    return buf;
  }
  std::string quick_, general_;
  long checked_ = 0, taken_ = 0, faults_ = 0;
};

TEST(NumberFields, QuickWritersAsTheGeneralOnes) {
  std::mt19937_64 gen(20261225);
  auto pick = [&gen](int n) { return static_cast<int>(gen() % static_cast<std::uint64_t>(n)); };
  // n random digits, the first of them not a zero when `lead`.
  auto digits = [&pick](int n, bool lead) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(i == 0 && lead ? '1' + pick(9) : '0' + pick(10));
    return s;
  };
  const char* const tails[] = {"5", "4", "49", "51", "4999999", "5000001", "50000000001", ""};
  constexpr float kMax = std::numeric_limits<float>::max();
  constexpr float kMin = std::numeric_limits<float>::min();
  constexpr float kTiny = std::numeric_limits<float>::denorm_min();

  Checker c;
  for (const Field& fl : kFields) {
    const int n = digits_of(fl);
    // Zeros, the float's limits, subnormals.
    for (float f : {0.0f, -0.0f, kMax, -kMax, kMin, -kMin, kTiny, -kTiny, kMin - kTiny, 1.0f, -1.0f, 0.5f})
      c.around(fl, f);
    for (int r = 0; r < kRounds; ++r) {
      // Any float, of every exponent (subnormals among them).
      c.check(fl, std::bit_cast<float>(static_cast<std::uint32_t>(gen())));
      c.check(fl, std::bit_cast<float>(static_cast<std::uint32_t>(gen() & 0x807fffffu)));
      // A float of the size the field shows: for an F field up to its
      // integer places, or well below its last place.
      const int ex = fl.kind == Kind::Fixed ? pick(fl.w + 4) - fl.d - 3 : pick(84) - 45;
      c.check(fl, static_cast<float>((1.0 + std::ldexp(static_cast<double>(gen() >> 11), -53) * 9.0) *
                                     std::pow(10.0, ex - 1)));
      // A rounding boundary at the field's last place: some digits, then
      // half a unit there or a little either side of it.
      const char* tail = tails[pick(8)];
      if (fl.kind == Kind::Fixed) {
        const int whole = pick(fl.w - fl.d + 1);  // integer places, up to one too many
        if (r % 4 == 0) {
          // All nines: rounds up to the next power of ten, which may
          // overflow the field; the largest value that fits has one nine
          // less before the point.
          c.around(fl, std::string(static_cast<std::size_t>(whole), '9') + "." +
                           std::string(static_cast<std::size_t>(fl.d), '9') + tail);
        } else {
          c.around(fl, digits(whole, true) + "." + digits(fl.d, false) + tail);
        }
      } else {
        const int e10 = pick(84) - 45;
        const std::string mant = r % 4 == 0 ? std::string(static_cast<std::size_t>(std::max(n, 0)), '9')
                                            : digits(std::max(n, 0), true);
        c.around(fl, "0." + mant + tail + "e" + std::to_string(e10));
      }
    }
  }
  EXPECT_EQ(c.faults(), 0) << c.faults() << " of " << c.checked() << " fields differ";
  // The quick writers took a good share of the fields (they decline the
  // subnormals, fields past their limits, values too large for their
  // integers and values too near a boundary).
  EXPECT_GT(c.taken(), c.checked() / 4) << c.taken() << " of " << c.checked();
  ::testing::Test::RecordProperty("fields", std::to_string(c.checked()));
  std::printf("%ld fields compared, %ld of them written by the quick writers\n", c.checked(), c.taken());
}

}  // namespace
