// The quick writers of F and E fields: a float's field text straight from
// its binary value, where rounding that value gives the same digits as
// rounding its shortest decimal form (which the general writers round).
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "format/number_fields.h"

namespace vk::fields {

namespace {

// The shortest decimal form of a float, rounded to a place, mostly rounds
// like the float's exact binary value: both lie in the interval of values
// that read back as the float (within half a unit in the last place of it),
// so where no rounding boundary falls in that interval they round alike.
// scaled_round gives |f| x 10^s truncated, and whether it rounds up (half
// away from zero), from the exact value in that case, and false where a
// boundary may lie in the interval (the shortest form is then needed).
[[gnu::always_inline]] inline bool scaled_round(float f, int s, std::uint64_t& whole, bool& up) {
  if (s < 0 || s > 27) return false;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(f) & 0x7fffffffu;
  const std::uint32_t field = bits >> 23;
  if (field == 0xff) return false;
  const std::uint64_t mant = field == 0 ? (bits & 0x7fffffu) : ((bits & 0x7fffffu) | 0x800000u);
  const int e2 = field == 0 ? -149 : static_cast<int>(field) - 150;  // |f| = mant x 2^e2
  static constexpr auto kPow5 = [] {
    std::array<std::uint64_t, 28> t{};
    t[0] = 1;
    for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 5;
    return t;
  }();
  const std::uint64_t p5 = kPow5[static_cast<std::size_t>(s)];
  // |f| x 10^s = mant 5^s 2^(e2+s); counted in units of 2^(e2+s-1), in which
  // half a unit in the last place of f, times 10^s, is 5^s.
  const int shift = -(e2 + s) + 1;  // the units below one
  if (shift < 2 || shift > 120) return false;
  if (s <= 16 && shift < 64) {
    // The same in 64 bits: mant < 2^24 and 5^16 < 2^38.
    const std::uint64_t x2 = mant * p5 * 2;
    const std::uint64_t one = std::uint64_t{1} << shift;
    const std::uint64_t frac = x2 & (one - 1);
    const std::uint64_t half = one >> 1;
    const std::uint64_t gap = frac > half ? frac - half : half - frac;
    if (gap <= p5) return false;
    whole = x2 >> shift;
    up = frac > half;
    return true;
  }
  const unsigned __int128 x2 = static_cast<unsigned __int128>(mant) * p5 * 2;
  const unsigned __int128 one = static_cast<unsigned __int128>(1) << shift;
  const unsigned __int128 frac = x2 & (one - 1);
  const unsigned __int128 half = one >> 1;
  const unsigned __int128 gap = frac > half ? frac - half : half - frac;
  if (gap <= p5) return false;
  const unsigned __int128 below = x2 >> shift;
  if (below >= (static_cast<unsigned __int128>(1) << 63)) return false;
  whole = static_cast<std::uint64_t>(below);
  up = frac > half;
  return true;
}

// The quick fields below write their text straight into the record, right-
// aligned in its w blank columns, one character at a time from values held
// in registers (no text is built elsewhere and copied, which would read
// back characters just stored). A field wider than kQuickWidth, or of more
// digits than they write, is left to the general writers.
constexpr int kQuickWidth = 40;

// The two digits of every number below 100, as one 16-bit value each (the
// first digit in the low byte).
constexpr auto kPairs = [] {
  std::array<std::uint16_t, 100> t{};
  for (int i = 0; i < 100; ++i)
    t[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(('0' + i / 10) | (('0' + i % 10) << 8));
  return t;
}();

constexpr std::uint64_t kTens[] = {1,
                                   10,
                                   100,
                                   1000,
                                   10000,
                                   100000,
                                   1000000,
                                   10000000,
                                   100000000,
                                   1000000000,
                                   10000000000,
                                   100000000000,
                                   1000000000000,
                                   10000000000000,
                                   100000000000000,
                                   1000000000000000,
                                   10000000000000000,
                                   100000000000000000,
                                   1000000000000000000,
                                   10000000000000000000u};

// w blank columns added to the record: where the field is written.
char* blank_field(std::string& out, int w) {
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(w), ' ');
  return out.data() + at;
}

// The number of decimal digits of q (1 for zero).
int digit_count(std::uint64_t q) {
  int n = 1;
  while (n < 20 && q >= kTens[n]) ++n;
  return n;
}

// The n decimal digits of q < 10^n written backwards, the last one at end[-1].
void digits_back(char* end, std::uint64_t q, int n) {
  for (; n >= 2; n -= 2) {
    const std::uint16_t pair = kPairs[q % 100];
    q /= 100;
    *--end = static_cast<char>(pair >> 8);
    *--end = static_cast<char>(pair & 0xff);
  }
  if (n == 1) *--end = static_cast<char>('0' + q % 10);
}

}  // namespace

// An F field straight from the float where scaled_round decides it.
bool quick_fixed(std::string& out, float f, int w, int d) {
  std::uint64_t q;
  bool up = false;
  if (d > 17 || w > kQuickWidth || !scaled_round(f, d, q, up)) return false;
  q += up ? 1 : 0;
  // q = |f| x 10^d rounded: integer part q / 10^d, d decimals q % 10^d.
  const std::uint64_t ip = q / kTens[d];
  const std::uint64_t fp = q % kTens[d];
  const bool neg = f < 0;
  const int ip_len = ip == 0 ? 1 : digit_count(ip);
  int len = (neg ? 1 : 0) + ip_len + 1 + d;
  const bool drop_zero = len > w && ip == 0;  // "0." -> "."
  if (drop_zero) --len;
  if (len > w) {
    stars(out, w);
    return true;
  }
  char* const end = blank_field(out, w) + w;
  digits_back(end, fp, d);
  char* c = end - d;
  *--c = '.';
  if (ip != 0) {
    digits_back(c, ip, ip_len);
    c -= ip_len;
  } else if (!drop_zero) {
    *--c = '0';
  }
  if (neg) *--c = '-';
  return true;
}

// An E field of at most six significant digits straight from the float: the
// decimal exponent is found first, then the digits are rounded at it.
bool quick_exp(std::string& out, float f, int w, int d, int k) {
  const int n = k <= 0 ? d + k : d + 1;
  if (n <= 0 || n > 6 || k > d + 1 || -k > 8 || w > kQuickWidth) return false;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
  const int field = static_cast<int>((bits >> 23) & 0xffu);
  if (field == 0 || field == 0xff) return false;  // zero and the subnormals: the general path
  const std::uint64_t lo = kTens[n - 1], hi = kTens[n];
  // |f| = 0.DDD x 10^ex: a first guess from the binary exponent (|f| lies in
  // [2^(b2-1), 2^b2)), off by one at most.
  const int b2 = field - 126;
  static constexpr auto kPow10 = [] {  // 10^(i - 50), near enough for a guess
    std::array<double, 100> t{};
    t[50] = 1;
    for (std::size_t i = 51; i < t.size(); ++i) t[i] = t[i - 1] * 10;
    for (std::size_t i = 50; i-- > 0;) t[i] = t[i + 1] / 10;
    return t;
  }();
  const float a = std::fabs(f);
  int ex = (b2 * 78913) >> 18;  // floor(b2 log10 2): ex or ex - 1
  if (static_cast<double>(a) >= kPow10[static_cast<std::size_t>(ex + 50)]) ++ex;
  for (int tries = 0; tries < 4; ++tries) {
    // The leading n digits: |f| x 10^(n - ex), truncated, must have n digits.
    std::uint64_t q;
    bool up = false;
    if (!scaled_round(a, n - ex, q, up)) return false;
    if (q < lo) {
      --ex;
      continue;
    }
    if (q >= hi) {
      ++ex;
      continue;
    }
    q += up ? 1 : 0;
    int ve = ex;
    if (q == hi) {  // 9.9995 -> 10.00: one more power of ten
      q = lo;
      ++ve;
    }
    const int e = ve - k;  // shown exponent: |e| stays below 60 for a float
    const int ae = e < 0 ? -e : e;
    const bool neg = f < 0;
    int len = (neg ? 1 : 0) + (k <= 0 ? 2 - k + n : n + 1) + 4;
    const bool drop_zero = len > w && k <= 0;  // "0." -> "."
    if (drop_zero) --len;
    if (len > w) {
      stars(out, w);
      return true;
    }
    char* const end = blank_field(out, w) + w;
    const std::uint16_t exp_pair = kPairs[static_cast<std::size_t>(ae)];
    end[-1] = static_cast<char>(exp_pair >> 8);
    end[-2] = static_cast<char>(exp_pair & 0xff);
    end[-3] = e < 0 ? '-' : '+';
    end[-4] = 'E';
    // Backwards from the exponent: the digits after the point, the point,
    // what comes before it.
    char* c = end - 4;
    if (k > 0) {  // (k digits).(n - k digits)
      const int after = n - k;
      digits_back(c, q % kTens[after], after);
      c -= after;
      *--c = '.';
      digits_back(c, q / kTens[after], k);
      c -= k;
    } else {  // 0.(-k zeros)(n digits)
      digits_back(c, q, n);
      c -= n;
      for (int i = 0; i < -k; ++i) *--c = '0';
      *--c = '.';
      if (!drop_zero) *--c = '0';
    }
    if (neg) *--c = '-';
    return true;
  }
  return false;
}

}  // namespace vk::fields
