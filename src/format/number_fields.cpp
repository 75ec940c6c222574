// The general writers of number fields, from a value's exact decimal digits,
// and the choice between them and the quick writers.
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "format/format.h"
#include "format/layout.h"
#include "format/number_fields.h"

namespace vk::fields {

namespace {

// ---------------------------------------------------------------------------
// Decimal digits of a value: |value| = 0.DIGITS x 10^exp, DIGITS without
// leading or trailing zeros (empty for zero).

// The digits in place: a 64-bit integer has at most 19, a float's shortest
// form at most 9.
struct Digits {
  char c[24];
  std::size_t n = 0;
  bool empty() const { return n == 0; }
  std::size_t size() const { return n; }
  char operator[](std::size_t i) const { return c[i]; }
  void assign(const char* from, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) c[i] = from[i];
    n = len;
  }
  operator std::string_view() const { return {c, n}; }  // NOLINT: read as a digit string
};

struct Decimal {
  bool neg = false;
  Digits digits;
  int exp = 0;
};

// The shortest decimal form that reads back as the same float.
Decimal decimal_of(float f) {
  Decimal r;
  r.neg = f < 0;  // -0 is shown as 0
  if (f == 0) return r;
  // D.DDDDe+XX: at most nine significant digits for a float.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(f), std::chars_format::scientific);
  const char* c = buf;
  const char* const end = res.ptr;
  char digits[sizeof buf];
  std::size_t n = 0;
  for (; c < end && *c != 'e'; ++c)
    if (*c != '.') digits[n++] = *c;
  int e = 0;
  bool e_neg = false;
  if (c < end) ++c;  // the 'e'
  if (c < end && (*c == '-' || *c == '+')) e_neg = *c++ == '-';
  for (; c < end; ++c) e = e * 10 + (*c - '0');
  r.exp = (e_neg ? -e : e) + 1;
  while (n > 0 && digits[n - 1] == '0') --n;
  r.digits.assign(digits, n);
  return r;
}

Decimal decimal_of(std::int64_t v) {
  Decimal r;
  r.neg = v < 0;
  if (v == 0) return r;
  // Magnitude without overflow for the most negative value.
  std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  char buf[24];
  std::size_t n = static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, m).ptr - buf);
  r.exp = static_cast<int>(n);
  while (n > 0 && buf[n - 1] == '0') --n;
  r.digits.assign(buf, n);
  return r;
}

// Every float and 64-bit integer is below 10^39 in magnitude: exp <= 39.
constexpr int kMaxExp = 39;
// The most digits a field rounds to: an F field's, exp + d.
constexpr int kMaxRounded = kMaxExp + layout::kMaxNumberWidth;

// A field text built in place (at most kMaxRounded digits or, for an E
// field, the leading zeros of a negative scale factor, its digits and the
// exponent).
struct Chars {
  char c[kMaxRounded + layout::kMaxNumberWidth + 16];
  int n = 0;
  void put(char ch) { c[n++] = ch; }
  void put(const char* s, int len) {
    for (int i = 0; i < len; ++i) c[n++] = s[i];
  }
  void zeros(int len) {
    for (int i = 0; i < len; ++i) c[n++] = '0';
  }
};

// The first n digits of `digits` (zero-filled), rounded half away from zero
// on the digit after them, into `m` (room for n + 1 digits): the number of
// digits, n + 1 after a carry out of the first one.
int round_into(std::string_view digits, int n, char* m) {
  if (n <= 0) {
    m[0] = (n == 0 && !digits.empty() && digits[0] >= '5') ? '1' : '0';
    return 1;
  }
  const int have = static_cast<int>(digits.size());
  m[0] = '0';
  for (int i = 0; i < n; ++i) m[i + 1] = i < have ? digits[static_cast<std::size_t>(i)] : '0';
  if (n < have && digits[static_cast<std::size_t>(n)] >= '5') {
    int i = n;
    while (m[i] == '9') m[i--] = '0';
    ++m[i];
  }
  if (m[0] == '0') {
    for (int i = 0; i < n; ++i) m[i] = m[i + 1];
    return n;
  }
  return n + 1;
}

void right(std::string& out, const Chars& text, int w) {
  if (text.n > w) return stars(out, w);
  out.append(static_cast<std::size_t>(w - text.n), ' ');
  out.append(text.c, static_cast<std::size_t>(text.n));
}

void write_int(std::string& out, const Decimal& v, int w) {
  char m[kMaxExp + 2];
  const int len = round_into(v.digits, v.exp, m);
  int i = 0;
  while (i < len && m[i] == '0') ++i;
  Chars text;
  if (i == len) {
    text.put('0');
  } else {
    if (v.neg) text.put('-');
    text.put(m + i, len - i);
  }
  right(out, text, w);
}

// An F field from the value times 10^d rounded to an integer, given as the
// digits raw[0..len) without leading zeros ("0" for zero).
void lay_fixed(std::string& out, bool neg, const char* raw, int len, int w, int d) {
  char m[kMaxRounded + 2];
  const int pad = len <= d ? d + 1 - len : 0;
  for (int i = 0; i < pad; ++i) m[i] = '0';
  for (int i = 0; i < len; ++i) m[pad + i] = raw[i];
  len += pad;
  const int ip_len = len - d;  // integer part m[0..ip_len)
  int ip = 0;
  while (ip < ip_len && m[ip] == '0') ++ip;
  const bool ip_zero = ip == ip_len;
  Chars text;
  if (neg) text.put('-');
  if (ip_zero) {
    text.put('0');
  } else {
    text.put(m + ip, ip_len - ip);
  }
  text.put('.');
  text.put(m + ip_len, d);
  if (text.n > w && ip_zero) {  // "0." -> "."
    const int at = neg ? 1 : 0;
    for (int i = at; i + 1 < text.n; ++i) text.c[i] = text.c[i + 1];
    --text.n;
  }
  right(out, text, w);
}

void write_fixed(std::string& out, const Decimal& v, int w, int d) {
  // The value times 10^d, rounded to an integer, with at least d + 1 digits.
  char raw[kMaxRounded + 2];
  int len = 1;
  if (v.digits.empty()) {
    raw[0] = '0';
  } else {
    len = round_into(v.digits, v.exp + d, raw);
  }
  lay_fixed(out, v.neg, raw, len, w, d);
}

// An E field from its n significant digits m[0..len) and its shown exponent e.
void lay_exp(std::string& out, bool neg, const char* m, int len, int e, int w, int k) {
  Chars text;
  if (neg) text.put('-');
  const bool lead_zero = k <= 0;
  if (lead_zero) {
    text.put("0.", 2);
    text.zeros(-k);
    text.put(m, len);
  } else {
    text.put(m, k);
    text.put('.');
    text.put(m + k, len - k);
  }
  const int ae = std::abs(e);
  if (ae <= 99) {
    text.put('E');
    text.put(e < 0 ? '-' : '+');
    text.put(static_cast<char>('0' + ae / 10));
    text.put(static_cast<char>('0' + ae % 10));
  } else {
    text.put(e < 0 ? '-' : '+');
    char digits[16];
    const auto res = std::to_chars(digits, digits + sizeof digits, ae);
    text.put(digits, static_cast<int>(res.ptr - digits));
  }
  if (text.n > w && lead_zero) {
    const int at = neg ? 1 : 0;
    for (int i = at; i + 1 < text.n; ++i) text.c[i] = text.c[i + 1];
    --text.n;
  }
  right(out, text, w);
}

void write_exp(std::string& out, const Decimal& v, int w, int d, int k) {
  // k <= 0: 0.(-k zeros)(d+k digits); k > 0: (k digits).(d-k+1 digits).
  const int n = k <= 0 ? d + k : d + 1;
  if (n <= 0 || k > d + 1) return stars(out, w);
  // Here n <= d + 1 and -k < d.
  char m[layout::kMaxNumberWidth + 3];
  int len = n;
  int e = 0;  // shown exponent
  if (v.digits.empty()) {
    for (int i = 0; i < n; ++i) m[i] = '0';
  } else {
    len = round_into(v.digits, n, m);
    int ve = v.exp;
    if (len > n) {  // 9.99995 -> 10.0000: one more power of ten
      --len;
      ++ve;
    }
    e = ve - k;
  }
  lay_exp(out, v.neg, m, len, e, w, k);
}

std::atomic<bool> general_only{false};

}  // namespace

void use_general_fields(bool general) { general_only.store(general, std::memory_order_relaxed); }

void write_general(std::string& out, Kind kind, int w, int d, int k, const FArg& a) {
  // A text in a number field, or a number that is not finite, does not fit.
  if (a.kind == FArg::Kind::Text || (a.kind == FArg::Kind::Real && !std::isfinite(a.f))) return stars(out, w);
  const Decimal v = a.kind == FArg::Kind::Int ? decimal_of(a.i) : decimal_of(a.f);
  switch (kind) {
    case Kind::Int:
      return write_int(out, v, w);
    case Kind::Fixed:
      return write_fixed(out, v, w, d);
    case Kind::Exp:
      return write_exp(out, v, w, d, k);
  }
}

void write_number(std::string& out, Kind kind, int w, int d, int k, const FArg& a) {
  if (a.kind == FArg::Kind::Real && std::isfinite(a.f) && !general_only.load(std::memory_order_relaxed)) {
    if (kind == Kind::Fixed && quick_fixed(out, a.f, w, d)) return;
    if (kind == Kind::Exp && quick_exp(out, a.f, w, d, k)) return;
  }
  write_general(out, kind, w, d, k, a);
}

}  // namespace vk::fields
