#include "batch/float_text.h"

#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace vk::batch {

namespace {

std::atomic<bool> library_only{false};

// The span of magnitudes above 2^-126 that take the fast path, less 2^-126:
// the normal floats, or none while the library's writer is asked for (one
// comparison for both).
constexpr std::uint32_t kNormalSpan = 0x7f000000u;
std::atomic<std::uint32_t> fast_span{kNormalSpan};

using u128 = unsigned __int128;

// floor(q log10 2), floor(q log10 2 + log10 3/4) and floor(e log2 10) by
// one fixed-point multiplication (arithmetic shifts: floors for negative
// arguments too); checked below over every float's exponent.
constexpr int floor_log10_pow2(int q) { return (q * 315653) >> 20; }
constexpr int floor_log10_three_quarters_pow2(int q) { return (q * 631305 - 261663) >> 21; }
constexpr int floor_log2_pow10(int e) { return (e * 1741647) >> 19; }

// The float as c * 2^q: q from -149 (the subnormals) to 104, so the decimal
// scale k = floor(log10 of the rounding gap) runs from -45 to 31.
constexpr int kMinQ = -149, kMaxQ = 104;
constexpr int kMinK = -45, kMaxK = 31;

constexpr u128 pow5(int n) {
  u128 p = 1;
  for (int i = 0; i < n; ++i) p *= 5;
  return p;
}

constexpr int bit_width128(u128 v) {
  int n = 0;
  for (; v != 0; v >>= 1) ++n;
  return n;
}

// Sign of a * 5^a5 * 2^a2 - b * 5^b5 * 2^b2, exactly (every product the
// checks below form fits in 128 bits).
constexpr int compare(u128 a, int a5, int a2, u128 b, int b5, int b2) {
  if (a5 >= b5) a *= pow5(a5 - b5); else b *= pow5(b5 - a5);
  if (a2 >= b2) a <<= a2 - b2; else b <<= b2 - a2;
  return a < b ? -1 : a > b ? 1 : 0;
}

// 10^k <= (num/den) 2^q < 10^(k+1).
constexpr bool is_floor_log10(int k, u128 num, u128 den, int q) {
  return compare(den, k, k, num, 0, q) <= 0 && compare(num, 0, q, den, k + 1, k + 1) < 0;
}

constexpr bool scale_formulas_hold() {
  for (int q = kMinQ; q <= kMaxQ; ++q) {
    if (!is_floor_log10(floor_log10_pow2(q), 1, 1, q)) return false;
    if (!is_floor_log10(floor_log10_three_quarters_pow2(q), 3, 4, q)) return false;
  }
  for (int e = -kMaxK - 1; e <= -kMinK; ++e) {
    const int b = floor_log2_pow10(e);
    if (compare(1, 0, b, 1, e, e) > 0 || compare(1, e, e, 1, 0, b + 1) >= 0) return false;
  }
  return true;
}
static_assert(scale_formulas_hold());
static_assert(floor_log10_pow2(kMinQ) == kMinK && floor_log10_pow2(kMaxQ) == kMaxK);

// 10^e normalized to 64 bits and rounded up: floor(10^e 2^(63 - b)) + 1
// with b = floor(log2 10^e), for e = -k = -32 ... 45 (-32: the scale
// k + 1 of the multiple-of-ten test). Above 10^e by at
// most one unit, so a 26-bit significand times it is the exact product
// plus less than a quarter of the 2^-32 place kept.
constexpr std::array<std::uint64_t, kMaxK - kMinK + 2> kPow10Scaled = [] {
  std::array<std::uint64_t, kMaxK - kMinK + 2> t{};
  for (int e = -kMaxK - 1; e <= -kMinK; ++e) {
    const int n = e < 0 ? -e : e;
    const u128 p = pow5(n);
    const int w = bit_width128(p);
    u128 g;
    if (e >= 0) {
      // 10^e = 5^e 2^e: the top 64 bits of 5^e.
      g = w <= 64 ? p << (64 - w) : p >> (w - 64);
    } else {
      // 2^(63 + w) / 5^n by long division, a bit at a time.
      u128 r = 1;
      g = 0;
      for (int i = 0; i < 63 + w; ++i) {
        r <<= 1;
        g <<= 1;
        if (r >= p) {
          r -= p;
          g |= 1;
        }
      }
    }
    t[static_cast<std::size_t>(e + kMaxK + 1)] = static_cast<std::uint64_t>(g + 1);
  }
  return t;
}();
static_assert(kPow10Scaled[kMaxK + 1] == (std::uint64_t{1} << 63) + 1);  // 10^0

// 10^-k as kept.
constexpr std::uint64_t pow10_scaled(int k) { return kPow10Scaled[static_cast<std::size_t>(kMaxK + 1 - k)]; }

// For each biased exponent of a float with the full gap below: the scale
// k = floor(log10 2^q), 10^-k and 10^-(k+1) from kPow10Scaled, and the
// shifts that put a significand's products with them in 32.32 (the
// subnormals share exponent 1's).
struct ExponentScale {
  std::uint64_t g, g10;
  std::int8_t shift, shift10;
  std::int8_t k;
};
constexpr std::array<ExponentScale, 255> kExponentScale = [] {
  std::array<ExponentScale, 255> t{};
  for (int e = 0; e < 255; ++e) {
    const int q = (e == 0 ? 1 : e) - 150;
    const int k = floor_log10_pow2(q);
    t[static_cast<std::size_t>(e)] = {pow10_scaled(k), pow10_scaled(k + 1),
                                      static_cast<std::int8_t>(q + floor_log2_pow10(-k) + 33),
                                      static_cast<std::int8_t>(q + floor_log2_pow10(-k - 1) + 33),
                                      static_cast<std::int8_t>(k)};
  }
  return t;
}();

// The digit pairs "00" to "99" (for the exponent).
constexpr std::array<char, 200> kPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// "e-45" to "e+38" as four-byte words, the 'e' in the lowest byte.
constexpr std::array<std::uint32_t, kMaxK - kMinK + 9> kExponentText = [] {
  std::array<std::uint32_t, kMaxK - kMinK + 9> t{};
  for (int e = kMinK; e <= kMaxK + 8; ++e) {
    const int m = e < 0 ? -e : e;
    const auto sign = static_cast<std::uint32_t>(e < 0 ? '-' : '+');
    t[static_cast<std::size_t>(e - kMinK)] = 'e' | sign << 8 | static_cast<std::uint32_t>('0' + m / 10) << 16 |
                                             static_cast<std::uint32_t>('0' + m % 10) << 24;
  }
  return t;
}();

constexpr std::array<std::uint32_t, 10> kPow10 = {1,      10,      100,      1000,      10000,
                                                  100000, 1000000, 10000000, 100000000, 1000000000};

inline std::uint64_t mul_high(std::uint64_t a, std::uint64_t b) {
  return static_cast<std::uint64_t>((static_cast<u128>(a) * b) >> 64);
}

// The shortest decimal digits * 10^exponent inside the rounding interval of
// the float c * 2^q (a positive finite one), the nearest of them to it, a
// tie to the even one; the digits may end in zeros.
struct Decimal {
  std::uint32_t digits;
  int exponent;
};

// Schubfach (Giulietti 2020). With k = floor(log10 of the gap 2^q) the
// interval scaled by 10^-k is 1 to 10 wide: it holds at most one multiple
// of ten (then that is the shortest) and else the shortest are whole
// numbers, of which the nearest is floor or floor + 1 of the scaled value.
// The value and the ends, times four, are held in 32.32 fixed point; a
// product whose exact value is a whole number comes out exact, any other
// keeps a nonzero fraction, so comparisons with whole numbers are exact.
struct Scaled {
  std::uint64_t vb, vbl, vbr;  // 4 v, 4 times the ends, in 32.32
  std::uint64_t open;          // 1 when the ends are outside the interval
  int k;
};

inline Scaled scale(std::uint32_t c, int q, int k, std::uint64_t cbl) {
  const std::uint64_t g = pow10_scaled(k);
  // q + floor(log2 10^-k) is 0 to 3, so the shifted significands stay
  // below 2^62.
  const int h = q + floor_log2_pow10(-k) + 33;
  const std::uint64_t cb = std::uint64_t{c} << 2;
  // The ends belong to the interval when c is even (reading rounds a tie
  // to even).
  return {mul_high(cb << h, g), mul_high(cbl << h, g), mul_high((cb + 2) << h, g), c & 1, k};
}

// The multiple of ten inside the interval, or 0.
inline std::uint32_t multiple_of_ten_inside(const Scaled& x) {
  const auto s = static_cast<std::uint32_t>(x.vb >> 34);
  const std::uint32_t sp10 = s / 10 * 10;
  if ((std::uint64_t{sp10} << 34) >= x.vbl + x.open) return sp10;
  if ((std::uint64_t{sp10 + 10} << 34) + x.open <= x.vbr) return sp10 + 10;
  return 0;
}

// The general case: floor or floor + 1, whichever is inside, the nearer
// if both are (a tie to the even one).
Decimal shortest_decimal(std::uint32_t c, int q, int k, std::uint64_t cbl) {
  const Scaled x = scale(c, q, k, cbl);
  if (const std::uint32_t m = multiple_of_ten_inside(x)) return {m, k};
  const auto s = static_cast<std::uint32_t>(x.vb >> 34);
  const std::uint32_t t = s + 1;
  const bool s_in = (std::uint64_t{s} << 34) >= x.vbl + x.open;
  const bool t_in = (std::uint64_t{t} << 34) + x.open <= x.vbr;
  if (s_in != t_in) return {s_in ? s : t, k};
  const std::uint64_t mid = std::uint64_t{2 * s + 1} << 33;
  return {x.vb < mid || (x.vb == mid && (s & 1) == 0) ? s : t, k};
}

// The whole number nearest the scaled value, from four times it in 32.32
// (its fraction in the low 34 bits), a tie to the even one.
inline std::uint32_t nearest_whole(std::uint64_t vb) {
  return static_cast<std::uint32_t>((vb + (std::uint64_t{1} << 33) - 1 + ((vb >> 34) & 1)) >> 34);
}

// The float c * 2^q with the full gap below (all but the powers of two):
// the interval reaches more than half a unit either side of the scaled
// value (exactly half only when it is a whole number), so the nearest
// whole number is always inside; rounded half to even from 32.32.
inline Decimal shortest_decimal_regular(std::uint32_t c, int q) {
  const int k = floor_log10_pow2(q);
  const Scaled x = scale(c, q, k, (std::uint64_t{c} << 2) - 2);
  if (const std::uint32_t m = multiple_of_ten_inside(x)) return {m, k};
  return {nearest_whole(x.vb), k};
}

int digit_count(std::uint32_t v) {
  const int t = (std::bit_width(v) * 1233) >> 12;
  return t + (v >= kPow10[static_cast<std::size_t>(t)] ? 1 : 0);
}

// The eight decimal digits of r < 10^8 as the bytes of a word, the first
// in the lowest byte: split into halves of four digits, each into pairs,
// each pair into digits, all lanes at once. Each split is one
// multiplication by a reciprocal of 10^4, 100 or 10 exact in its range; a
// lane v becomes v + q (2^w - d), the remainder below and the quotient
// above, so the digits come out last first and one byte swap orders them.
std::uint64_t eight_digits(std::uint32_t r) {
  const std::uint64_t hi = (std::uint64_t{r} * 109951163) >> 40;  // r / 10^4
  std::uint64_t x = r + hi * ((std::uint64_t{1} << 32) - 10000);
  std::uint64_t d = ((x * 10486) >> 20) & 0x0000007f0000007fu;
  x += d * ((1 << 16) - 100);
  d = ((x * 103) >> 10) & 0x000f000f000f000fu;
  x += d * ((1 << 8) - 10);
  return __builtin_bswap64(x);
}

// Stores the word's eight bytes at p, its lowest byte first.
void store8(char* p, std::uint64_t w) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &w, 8);
  } else {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(w >> (8 * i));
  }
}

// A whole number's digits at p, two at a time from the right.
char* put_whole(char* p, std::uint64_t v) {
  int n = 1;
  for (std::uint64_t bound = 10; n < 20 && v >= bound; bound *= 10) ++n;
  char* q = p + n;
  while (v >= 100) {
    const std::uint64_t r = v % 100;
    v /= 100;
    q -= 2;
    std::memcpy(q, &kPairs[2 * r], 2);
  }
  if (v >= 10) {
    std::memcpy(q - 2, &kPairs[2 * v], 2);
  } else {
    q[-1] = static_cast<char>('0' + v);
  }
  return p + n;
}

// Stores the word's four bytes at p, its lowest byte first.
void store4(char* p, std::uint32_t w) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &w, 4);
  } else {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(w >> (8 * i));
  }
}

// Shortest digits as text: the first digit's value, the next eight as the
// digit values in the bytes of a word (the first in the lowest byte; zero
// bytes at the top are trailing zeros), and how many digits there are.
struct Digits {
  std::uint64_t rest;
  std::uint32_t first;
  int count;
};

// From the digits padded with zeros to nine.
inline Digits from_nine(std::uint32_t nine, int count) {
  const std::uint32_t lead = nine / 100000000;
  return {eight_digits(nine - lead * 100000000), lead, count};
}

// Any count (at most 2^24 * 10 < 10^9).
Digits digits_of(std::uint32_t f) {
  const int count = digit_count(f);
  return from_nine(f * kPow10[static_cast<std::size_t>(9 - count)], count);
}

// The text of the positive float `bits` whose shortest digits are d.
// `zeros`: the digits may end in zeros (else all are significant).
template <bool zeros>
[[gnu::always_inline]] inline char* write_decimal(char* p, Digits d, int exponent, std::uint32_t bits) {
  const int n = zeros ? 1 + (std::bit_width(d.rest) + 7) / 8 : d.count;
  const std::uint64_t text = d.rest + 0x3030303030303030u;
  p[0] = static_cast<char>('0' + d.first);
  // The exponent of the first digit; fixed notation unless scientific is
  // shorter (a float's decimal exponent has two digits), on a tie fixed.
  const int sci_exp = exponent + d.count - 1;
  const int sci_length = n + (n > 1 ? 1 : 0) + 4;
  if (sci_exp >= 0) {
    const int whole_digits = sci_exp + 1;
    if (whole_digits < n) {
      // The point inside the digits: the fraction stored a second time, one
      // place on.
      store8(p + 1, text);
      store8(p + whole_digits + 1, text >> (8 * (whole_digits - 1)));
      p[whole_digits] = '.';
      return p + n + 1;
    }
    if (whole_digits <= sci_length) {
      const std::uint32_t ieee_exponent = bits >> 23;
      if (whole_digits > n && ieee_exponent > 150) {
        // A whole number above 2^24 with zeros after its shortest digits:
        // its digits are the float's exact value (the nearest text of that
        // length), not the shortest digits padded with zeros.
        return put_whole(p, std::uint64_t{(bits & 0x7fffff) | (1u << 23)} << (ieee_exponent - 150));
      }
      // Below 2^24 the shortest digits and their zeros are the exact value.
      store8(p + 1, text);
      return p + whole_digits;
    }
  } else if (n + 1 - sci_exp <= sci_length) {
    // "0." and up to three zeros (more and scientific is shorter).
    const int zeros_after_point = -sci_exp - 1;
    const char first = p[0];
    std::memcpy(p, "0.000000", 8);
    p[2 + zeros_after_point] = first;
    store8(p + 3 + zeros_after_point, text);
    return p + 2 + zeros_after_point + n;
  }
  // d.ddde+XX ("de+XX" for one digit: the point is overwritten).
  p[1] = '.';
  store8(p + 2, text);
  p += n + (n > 1 ? 1 : 0);
  store4(p, kExponentText[static_cast<std::size_t>(sci_exp - kMinK)]);
  return p + 4;
}

// The same for at most eight digits, held as byte values in `raw` (the
// first, nonzero, in the lowest byte; zero bytes after the last): stored
// as they are, the point or the exponent placed after them.
template <bool zeros>
[[gnu::always_inline]] inline char* write_eight(char* p, std::uint64_t raw, int count, int exponent, std::uint32_t bits) {
  // raw is not 0: (bit width + 7) / 8 bytes up to the last nonzero digit.
  const int n = zeros ? (71 - __builtin_clzll(raw)) / 8 : count;
  const std::uint64_t text = raw + 0x3030303030303030u;
  const int sci_exp = exponent + count - 1;
  const int sci_length = n + (n > 1 ? 1 : 0) + 4;
  if (sci_exp >= 0) {
    const int whole_digits = sci_exp + 1;
    if (whole_digits < n) {
      store8(p, text);
      store8(p + whole_digits + 1, text >> (8 * whole_digits));
      p[whole_digits] = '.';
      return p + n + 1;
    }
    if (whole_digits <= sci_length) {
      const std::uint32_t ieee_exponent = bits >> 23;
      if (whole_digits > n && ieee_exponent > 150) {
        return put_whole(p, std::uint64_t{(bits & 0x7fffff) | (1u << 23)} << (ieee_exponent - 150));
      }
      // Below 2^24: eight digits at most.
      store8(p, text);
      return p + whole_digits;
    }
  } else if (n + 1 - sci_exp <= sci_length) {
    const int zeros_after_point = -sci_exp - 1;
    std::memcpy(p, "0.000000", 8);
    store8(p + 2 + zeros_after_point, text);
    return p + 2 + zeros_after_point + n;
  }
  store8(p, text);
  store8(p + 2, text >> 8);
  p[1] = '.';
  p += n + (n > 1 ? 1 : 0);
  store4(p, kExponentText[static_cast<std::size_t>(sci_exp - kMinK)]);
  return p + 4;
}

// A power of two 2^(q+23) (a normal float above the smallest): the gap
// below is half the gap above.
[[gnu::noinline]] char* write_power_of_two(char* p, int q, std::uint32_t bits) {
  const std::uint32_t c = 1u << 23;
  const Decimal d = shortest_decimal(c, q, floor_log10_three_quarters_pow2(q), (std::uint64_t{c} << 2) - 1);
  return write_decimal<true>(p, digits_of(d.digits), d.exponent, bits);
}

// Zero, subnormals, infinities, NaNs, and every float when the library's
// writer is asked for.
[[gnu::noinline]] char* write_uncommon(char* p, float v) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  if ((bits >> 23 & 0xff) == 0xff || library_only.load(std::memory_order_relaxed)) {
    return std::to_chars(p, p + kFloatTextChars, v).ptr;
  }
  if (bits >> 31) *p++ = '-';
  const std::uint32_t mantissa = bits & 0x7fffff;
  if (mantissa == 0) {
    *p = '0';
    return p + 1;
  }
  const Decimal d = shortest_decimal_regular(mantissa, 1 - 150);
  return write_decimal<true>(p, digits_of(d.digits), d.exponent, mantissa);
}

}  // namespace

void use_library_float_text(bool library) {
  library_only.store(library, std::memory_order_relaxed);
  fast_span.store(library ? 0 : kNormalSpan, std::memory_order_relaxed);
}

char* write_shortest(char* p, float v) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  const std::uint32_t magnitude = bits & 0x7fffffff;
  // Normal floats only (the biased exponent 1 to 254).
  if (magnitude - 0x00800000u >= fast_span.load(std::memory_order_relaxed)) {
    return write_uncommon(p, v);
  }
  if (bits >> 31) *p++ = '-';
  const std::uint32_t ieee_mantissa = bits & 0x7fffff;
  const std::uint32_t ieee_exponent = magnitude >> 23;
  const std::uint32_t c = ieee_mantissa | (1u << 23);
  const int q = static_cast<int>(ieee_exponent) - 150;
  if (ieee_mantissa == 0 && ieee_exponent != 1) return write_power_of_two(p, q, magnitude);
  // The full gap below.
  const ExponentScale& e = kExponentScale[ieee_exponent];
  const std::uint64_t cb = std::uint64_t{c} << 2;
  const std::uint64_t open = c & 1;
  // Scaled by 10^-(k+1) the interval is 0.1 to 1 wide: the multiple of ten
  // inside, if any, is the floor of its upper end (one less when that end
  // is a whole number outside the interval).
  const std::uint64_t upper = mul_high((cb + 2) << e.shift10, e.g10);
  const std::uint64_t lower = mul_high((cb - 2) << e.shift10, e.g10);
  const std::uint64_t tens = (upper - open) >> 34;
  if ((tens << 34) >= lower + open) {
    // Six to eight digits (the interval's lower end is above 2^23 - 5).
    const auto m = static_cast<std::uint32_t>(tens);
    std::uint32_t eight = m * 100;
    int count = 6;
    if (m >= 1000000) {
      eight = m * 10;
      count = 7;
    }
    if (m >= 10000000) {
      eight = m;
      count = 8;
    }
    return write_eight<true>(p, eight_digits(eight), count, e.k + 1, magnitude);
  }
  // Else the nearest whole number at 10^-k (see shortest_decimal_regular),
  // which ends in no zero.
  const std::uint64_t vb = mul_high(cb << e.shift, e.g);
  const std::uint32_t nearest = nearest_whole(vb);
  if (nearest >= 100000000) return write_decimal<false>(p, from_nine(nearest, 9), e.k, magnitude);
  const bool eight = nearest >= 10000000;
  return write_eight<false>(p, eight_digits(eight ? nearest : nearest * 10), 7 + eight, e.k, magnitude);
}

}  // namespace vk::batch
