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

using u128 = unsigned __int128;

// Bits kept of 5^i and of 2^k / 5^i: 61 and 59 are enough for every
// 24-bit significand (the paper's bound for single precision).
constexpr int kPow5Bits = 61;
constexpr int kPow5InvBits = 59;

// ceil(log2(5^e)) for 0 < e < 3529 (1 for e = 0); floor(log10(2^e)) and
// floor(log10(5^e)) for 0 <= e < 1650.
constexpr int pow5_bits(int e) { return static_cast<int>((static_cast<std::uint32_t>(e) * 1217359u) >> 19) + 1; }
constexpr int log10_pow2(int e) { return static_cast<int>((static_cast<std::uint32_t>(e) * 78913u) >> 18); }
constexpr int log10_pow5(int e) { return static_cast<int>((static_cast<std::uint32_t>(e) * 732923u) >> 20); }

// 5^i in its top 61 bits, i = 0..47 (the subnormals' binary exponent, the
// most negative, needs up to 5^47).
constexpr std::array<std::uint64_t, 48> kPow5 = [] {
  std::array<std::uint64_t, 48> t{};
  u128 p = 1;
  for (int i = 0; i < 48; ++i) {
    const int shift = pow5_bits(i) - kPow5Bits;
    t[static_cast<std::size_t>(i)] = static_cast<std::uint64_t>(shift >= 0 ? p >> shift : p << -shift);
    p *= 5;
  }
  return t;
}();

// 2^(pow5_bits(i) - 1 + 59) / 5^i, rounded up, i = 0..31 (the largest
// binary exponent of a float needs i = 30).
constexpr std::array<std::uint64_t, 32> kPow5Inv = [] {
  std::array<std::uint64_t, 32> t{};
  u128 p = 1;
  for (int i = 0; i < 32; ++i) {
    // Long division of 2^bits by 5^i, a bit at a time.
    const int bits = pow5_bits(i) - 1 + kPow5InvBits;
    u128 r = 1, q = 0;
    for (int b = 0; b < bits; ++b) {
      r <<= 1;
      q <<= 1;
      if (r >= p) {
        r -= p;
        q |= 1;
      }
    }
    t[static_cast<std::size_t>(i)] = static_cast<std::uint64_t>(q + 1);
    p *= 5;
  }
  return t;
}();

// The digit pairs "00" to "99".
constexpr std::array<char, 200> kPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

std::uint32_t mul_shift(std::uint32_t m, std::uint64_t factor, int shift) {
  return static_cast<std::uint32_t>((static_cast<u128>(m) * factor) >> shift);
}

int pow5_factor(std::uint32_t v) {
  int n = 0;
  while (v % 5 == 0) {
    v /= 5;
    ++n;
  }
  return n;
}
bool multiple_of_pow5(std::uint32_t v, int p) { return pow5_factor(v) >= p; }
bool multiple_of_pow2(std::uint32_t v, int p) { return (v & ((1u << p) - 1)) == 0; }

// The shortest decimal digits * 10^exponent inside the rounding interval
// of the float 2^e2 * m2 (a positive finite one).
struct Decimal {
  std::uint32_t digits;
  int exponent;
};

Decimal shortest_decimal(std::uint32_t ieee_mantissa, std::uint32_t ieee_exponent) {
  // The float as m2 * 2^e2, with two more bits for the interval's ends.
  int e2;
  std::uint32_t m2;
  if (ieee_exponent == 0) {
    e2 = 1 - 127 - 23 - 2;
    m2 = ieee_mantissa;
  } else {
    e2 = static_cast<int>(ieee_exponent) - 127 - 23 - 2;
    m2 = (1u << 23) | ieee_mantissa;
  }
  // The interval's ends belong to it when the significand is even (reading
  // rounds a tie to even).
  const bool accept_bounds = (m2 & 1) == 0;
  const std::uint32_t mv = 4 * m2;
  const std::uint32_t mp = 4 * m2 + 2;
  // At a power of two the gap below is half the gap above.
  const std::uint32_t mm_shift = ieee_mantissa != 0 || ieee_exponent <= 1;
  const std::uint32_t mm = 4 * m2 - 1 - mm_shift;

  // The value and the interval's ends as decimals vr, vp, vm times 10^e10,
  // and whether the dropped part of each is exactly zero.
  std::uint32_t vr, vp, vm;
  int e10;
  bool vm_trailing_zeros = false, vr_trailing_zeros = false;
  std::uint32_t last_removed = 0;
  if (e2 >= 0) {
    const int q = log10_pow2(e2);
    e10 = q;
    const int k = kPow5InvBits + pow5_bits(q) - 1;
    const int i = -e2 + q + k;
    const std::uint64_t f = kPow5Inv[static_cast<std::size_t>(q)];
    vr = mul_shift(mv, f, i);
    vp = mul_shift(mp, f, i);
    vm = mul_shift(mm, f, i);
    if (q != 0 && (vp - 1) / 10 <= vm / 10) {
      // The loop below drops no digit: the last one dropped here is needed
      // for the rounding.
      const int l = kPow5InvBits + pow5_bits(q - 1) - 1;
      last_removed = mul_shift(mv, kPow5Inv[static_cast<std::size_t>(q - 1)], -e2 + q - 1 + l) % 10;
    }
    if (q <= 9) {
      // 5^10 needs more than 24 bits. At most one of mv, mp, mm is a
      // multiple of five.
      if (mv % 5 == 0) {
        vr_trailing_zeros = multiple_of_pow5(mv, q);
      } else if (accept_bounds) {
        vm_trailing_zeros = multiple_of_pow5(mm, q);
      } else {
        vp -= multiple_of_pow5(mp, q) ? 1 : 0;
      }
    }
  } else {
    const int q = log10_pow5(-e2);
    e10 = q + e2;
    const int i = -e2 - q;
    const int k = pow5_bits(i) - kPow5Bits;
    const int j = q - k;
    const std::uint64_t f = kPow5[static_cast<std::size_t>(i)];
    vr = mul_shift(mv, f, j);
    vp = mul_shift(mp, f, j);
    vm = mul_shift(mm, f, j);
    if (q != 0 && (vp - 1) / 10 <= vm / 10) {
      const int jj = q - 1 - (pow5_bits(i + 1) - kPow5Bits);
      last_removed = mul_shift(mv, kPow5[static_cast<std::size_t>(i + 1)], jj) % 10;
    }
    if (q <= 1) {
      // mv has at least two trailing zero bits, mp and mm one when the
      // gap below is the full one.
      vr_trailing_zeros = true;
      if (accept_bounds) {
        vm_trailing_zeros = mm_shift == 1;
      } else {
        --vp;
      }
    } else if (q < 31) {
      vr_trailing_zeros = multiple_of_pow2(mv, q - 1);
    }
  }

  // Drop digits while the interval still holds a shorter decimal.
  int removed = 0;
  std::uint32_t output;
  if (vm_trailing_zeros || vr_trailing_zeros) {
    // Exact ends or an exact half: the rare general case.
    while (vp / 10 > vm / 10) {
      vm_trailing_zeros &= vm % 10 == 0;
      vr_trailing_zeros &= last_removed == 0;
      last_removed = vr % 10;
      vr /= 10;
      vp /= 10;
      vm /= 10;
      ++removed;
    }
    if (vm_trailing_zeros) {
      while (vm % 10 == 0) {
        vr_trailing_zeros &= last_removed == 0;
        last_removed = vr % 10;
        vr /= 10;
        vp /= 10;
        vm /= 10;
        ++removed;
      }
    }
    // An exact half rounds to the even digit.
    if (vr_trailing_zeros && last_removed == 5 && vr % 2 == 0) last_removed = 4;
    output = vr + (((vr == vm && (!accept_bounds || !vm_trailing_zeros)) || last_removed >= 5) ? 1 : 0);
  } else {
    while (vp / 10 > vm / 10) {
      last_removed = vr % 10;
      vr /= 10;
      vp /= 10;
      vm /= 10;
      ++removed;
    }
    output = vr + ((vr == vm || last_removed >= 5) ? 1 : 0);
  }
  return {output, e10 + removed};
}

int digit_count(std::uint64_t v) {
  int n = 1;
  for (std::uint64_t bound = 10; n < 20 && v >= bound; bound *= 10) ++n;
  return n;
}

int digit_count9(std::uint32_t v) {
  if (v >= 100000000) return 9;
  if (v >= 10000000) return 8;
  if (v >= 1000000) return 7;
  if (v >= 100000) return 6;
  if (v >= 10000) return 5;
  if (v >= 1000) return 4;
  if (v >= 100) return 3;
  if (v >= 10) return 2;
  return 1;
}

// The n digits of v at p, two at a time from the right (32-bit division
// for the shortest digits, 64-bit for a whole number's).
template <class Unsigned>
void put_digits(char* p, Unsigned v, int n) {
  char* q = p + n;
  while (v >= 100) {
    const Unsigned r = v % 100;
    v /= 100;
    q -= 2;
    std::memcpy(q, &kPairs[2 * r], 2);
  }
  if (v >= 10) {
    std::memcpy(q - 2, &kPairs[2 * v], 2);
  } else {
    q[-1] = static_cast<char>('0' + v);
  }
}

}  // namespace

void use_library_float_text(bool library) { library_only.store(library, std::memory_order_relaxed); }

char* write_shortest(char* p, float v) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  const std::uint32_t ieee_exponent = (bits >> 23) & 0xff;
  if (ieee_exponent == 0xff || library_only.load(std::memory_order_relaxed)) {
    return std::to_chars(p, p + kFloatTextChars, v).ptr;
  }
  const std::uint32_t ieee_mantissa = bits & 0x7fffff;
  if (bits >> 31) *p++ = '-';
  if (ieee_exponent == 0 && ieee_mantissa == 0) {
    *p = '0';
    return p + 1;
  }
  const Decimal d = shortest_decimal(ieee_mantissa, ieee_exponent);
  const int n = digit_count9(d.digits);
  const int sci_exp = d.exponent + n - 1;
  // The two notations' lengths; a float's decimal exponent has two digits.
  const int sci_length = n + (n > 1 ? 1 : 0) + 4;
  const int fixed_length = d.exponent >= 0 ? n + d.exponent : sci_exp >= 0 ? n + 1 : n + 1 - sci_exp;
  if (fixed_length <= sci_length) {
    if (d.exponent > 0) {
      // A whole number: its digits are the float's exact value (the nearest
      // text of that length), not the shortest digits padded with zeros.
      const auto whole = static_cast<std::uint64_t>(v < 0 ? -v : v);
      const int w = digit_count(whole);
      put_digits(p, whole, w);
      return p + w;
    }
    if (d.exponent == 0) {
      put_digits(p, d.digits, n);
      return p + n;
    }
    if (sci_exp >= 0) {
      // The point inside the digits: the fraction's digits (eight at most)
      // moved one place on, as one eight-byte word, to make room for it.
      put_digits(p, d.digits, n);
      char fraction[8];
      std::memcpy(fraction, p + sci_exp + 1, 8);
      std::memcpy(p + sci_exp + 2, fraction, 8);
      p[sci_exp + 1] = '.';
      return p + n + 1;
    }
    // "0." and up to three zeros (more and scientific is shorter).
    const int zeros = -sci_exp - 1;
    std::memcpy(p, "0.000000", 8);
    put_digits(p + 2 + zeros, d.digits, n);
    return p + 2 + zeros + n;
  }
  // d.ddde+XX: the digits one place on, the first moved before the point.
  put_digits(p + 1, d.digits, n);
  p[0] = p[1];
  if (n > 1) {
    p[1] = '.';
    p += n + 1;
  } else {
    p += 1;
  }
  p[0] = 'e';
  p[1] = sci_exp < 0 ? '-' : '+';
  const int e = sci_exp < 0 ? -sci_exp : sci_exp;
  std::memcpy(p + 2, &kPairs[static_cast<std::size_t>(2 * e)], 2);
  return p + 4;
}

}  // namespace vk::batch
