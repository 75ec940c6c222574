// The text layout notation: parsing a layout, formatting values into records,
// and reading the numeric and text input fields of a typed line.
#include "format/format.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace vk {

namespace {

// ---------------------------------------------------------------------------
// Layout items

enum class Op { Literal, Slash, Blanks, Int, Fixed, Exp, Text, TextPieces, Scale, Group };

struct Item {
  explicit Item(Op o) : op(o) {}
  Op op;
  int rep = 1;  // repeat count (data descriptors, groups, slashes)
  int w = 0;    // width; for Text, -1 means the text's own width
  int d = 0;    // decimals
  int k = 0;    // scale factor (Scale)
  std::string lit;
  std::vector<Item> kids;  // Group
};

[[noreturn]] void bad_layout(std::string_view layout, std::size_t pos, const char* what) {
  throw std::invalid_argument("layout error at column " + std::to_string(pos + 1) + " (" + what +
                              "): " + std::string(layout));
}

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  std::vector<Item> parse_all() {
    std::vector<Item> items = parse_list(false);
    if (pos_ < s_.size()) bad_layout(s_, pos_, "unmatched ')'");
    return items;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;

  bool at_end() const { return pos_ >= s_.size(); }
  char peek() const { return at_end() ? '\0' : s_[pos_]; }
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  static char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

  void skip_separators() {
    while (!at_end() &&
           (s_[pos_] == ' ' || s_[pos_] == ',' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }

  // Unsigned number at the cursor, or -1 when there is none.
  int number() {
    if (!is_digit(peek())) return -1;
    long v = 0;
    while (is_digit(peek())) {
      v = v * 10 + (s_[pos_] - '0');
      if (v > 1000000) bad_layout(s_, pos_, "number too large");
      ++pos_;
    }
    return static_cast<int>(v);
  }

  std::vector<Item> parse_list(bool in_group) {
    std::vector<Item> items;
    for (;;) {
      skip_separators();
      if (at_end()) {
        if (in_group) bad_layout(s_, pos_, "missing ')'");
        return items;
      }
      char c = s_[pos_];
      if (c == ')') {
        if (!in_group) return items;  // reported by the caller
        ++pos_;
        return items;
      }
      if (c == '"') {
        items.push_back(literal());
        continue;
      }
      if (c == '/') {
        ++pos_;
        items.push_back(Item(Op::Slash));
        continue;
      }
      // Optional count (or signed scale factor) before a descriptor.
      std::size_t start = pos_;
      int sign = 1;
      if (c == '-' || c == '+') {
        sign = c == '-' ? -1 : 1;
        ++pos_;
        if (!is_digit(peek())) bad_layout(s_, start, "sign without a scale factor");
      }
      int count = number();
      char op = upper(peek());
      if (sign < 0 && op != 'P') bad_layout(s_, start, "negative count");
      if (count == 0 && op != 'P') bad_layout(s_, start, "zero count");
      const int n = count < 0 ? 1 : count;
      switch (op) {
        case 'P': {
          if (count < 0) bad_layout(s_, start, "P without a scale factor");
          ++pos_;
          Item it{Op::Scale};
          it.k = sign * count;
          items.push_back(it);
          break;
        }
        case 'X': {
          ++pos_;
          Item it{Op::Blanks};
          it.w = n;
          items.push_back(it);
          break;
        }
        case '/': {
          ++pos_;
          Item it{Op::Slash};
          it.rep = n;
          items.push_back(it);
          break;
        }
        case '(': {
          ++pos_;
          Item it{Op::Group};
          it.rep = n;
          it.kids = parse_list(true);
          items.push_back(std::move(it));
          break;
        }
        case 'I': {
          ++pos_;
          Item it{Op::Int};
          it.rep = n;
          it.w = width(start);
          items.push_back(it);
          break;
        }
        case 'F':
        case 'E': {
          ++pos_;
          Item it(op == 'F' ? Op::Fixed : Op::Exp);
          it.rep = n;
          it.w = width(start);
          if (peek() == '.') {
            ++pos_;
            it.d = number();
            if (it.d < 0) bad_layout(s_, start, "missing decimals");
          }
          items.push_back(it);
          break;
        }
        case 'A': {
          ++pos_;
          int w = number();
          Item it{Op::Text};
          if (w == 0) bad_layout(s_, start, "zero width");
          if (w == 4 && count > 0) {
            // k pieces of 4: one text of 4k characters.
            it.op = Op::TextPieces;
            it.w = 4 * count;
          } else {
            it.rep = n;
            it.w = w;  // -1: the text's own width
          }
          items.push_back(it);
          break;
        }
        default:
          bad_layout(s_, start, "unknown item");
      }
    }
  }

  int width(std::size_t start) {
    int w = number();
    if (w <= 0) bad_layout(s_, start, "missing width");
    return w;
  }

  Item literal() {
    std::size_t start = pos_;
    ++pos_;
    Item it{Op::Literal};
    for (;;) {
      if (at_end()) bad_layout(s_, start, "unterminated literal");
      char c = s_[pos_++];
      if (c == '"') break;
      if (c == '\\' && peek() == '"') {
        it.lit += '"';
        ++pos_;
        continue;
      }
      it.lit += c;
    }
    return it;
  }
};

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

// The first n digits of d (zero-filled), rounded half away from zero on the
// digit after them. The result may have n + 1 digits after a carry.
std::string round_digits(std::string_view digits, int n) {
  if (n <= 0) return (n == 0 && !digits.empty() && digits[0] >= '5') ? "1" : "0";
  const std::size_t len = static_cast<std::size_t>(n);
  // One spare place in front for a carry out of the first digit.
  std::string kept(len + 1, '0');
  for (std::size_t i = 0; i < len && i < digits.size(); ++i) kept[i + 1] = digits[i];
  if (len < digits.size() && digits[len] >= '5') {
    std::size_t i = len;
    while (kept[i] == '9') kept[i--] = '0';
    ++kept[i];
  }
  if (kept[0] == '0') kept.erase(0, 1);
  return kept;
}

void stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w), '*'); }

void right(std::string& out, const std::string& text, int w) {
  if (static_cast<int>(text.size()) > w) return stars(out, w);
  out.append(static_cast<std::size_t>(w) - text.size(), ' ');
  out += text;
}

// |value| rounded to an integer, as a digit string without leading zeros.
std::string integer_digits(const Decimal& v) {
  std::string m = round_digits(v.digits, v.exp);
  std::size_t nz = m.find_first_not_of('0');
  return nz == std::string::npos ? "0" : m.substr(nz);
}

void put_int(std::string& out, const Decimal& v, int w) {
  std::string m = integer_digits(v);
  if (v.neg && m != "0") m.insert(m.begin(), '-');
  right(out, m, w);
}

void put_fixed(std::string& out, const Decimal& v, int w, int d) {
  // The value times 10^d, rounded to an integer.
  std::string m = v.digits.empty() ? std::string("0") : round_digits(v.digits, v.exp + d);
  if (m.size() <= static_cast<std::size_t>(d)) m.insert(0, static_cast<std::size_t>(d) + 1 - m.size(), '0');
  std::string ip = m.substr(0, m.size() - static_cast<std::size_t>(d));
  std::size_t nz = ip.find_first_not_of('0');
  ip = nz == std::string::npos ? "0" : ip.substr(nz);
  std::string text = (v.neg ? "-" : "") + ip + "." + m.substr(m.size() - static_cast<std::size_t>(d));
  if (static_cast<int>(text.size()) > w && ip == "0") text.erase(v.neg ? 1 : 0, 1);  // "0." -> "."
  right(out, text, w);
}

void put_exp(std::string& out, const Decimal& v, int w, int d, int k) {
  // k <= 0: 0.(-k zeros)(d+k digits); k > 0: (k digits).(d-k+1 digits).
  const int n = k <= 0 ? d + k : d + 1;
  if (n <= 0 || k > d + 1) return stars(out, w);
  std::string m;
  int e = 0;  // shown exponent
  if (v.digits.empty()) {
    m.assign(static_cast<std::size_t>(n), '0');
  } else {
    m = round_digits(v.digits, n);
    int ve = v.exp;
    if (static_cast<int>(m.size()) > n) {  // 9.99995 -> 10.0000: one more power of ten
      m.pop_back();
      ++ve;
    }
    e = ve - k;
  }
  std::string mant;
  bool lead_zero = false;
  if (k <= 0) {
    mant = "0." + std::string(static_cast<std::size_t>(-k), '0') + m;
    lead_zero = true;
  } else {
    mant = m.substr(0, static_cast<std::size_t>(k)) + "." + m.substr(static_cast<std::size_t>(k));
  }
  const int ae = std::abs(e);
  std::string ex;
  if (ae <= 99) {
    ex = std::string("E") + (e < 0 ? '-' : '+') + static_cast<char>('0' + ae / 10) +
         static_cast<char>('0' + ae % 10);
  } else {
    ex = std::string(1, e < 0 ? '-' : '+') + std::to_string(ae);
  }
  std::string text = (v.neg ? "-" : "") + mant + ex;
  if (static_cast<int>(text.size()) > w && lead_zero) text.erase(v.neg ? 1 : 0, 1);
  right(out, text, w);
}

// The same fields written through fixed buffers, for the fields of the
// program's layouts: a field whose digits or text would not fit kRoom
// characters goes through the general functions above.
constexpr int kRoom = 96;

// A field text built in place (at most 2 kRoom characters and an exponent).
struct Chars {
  char c[2 * kRoom + 32];
  int n = 0;
  void put(char ch) { c[n++] = ch; }
  void put(const char* s, int len) {
    for (int i = 0; i < len; ++i) c[n++] = s[i];
  }
  void zeros(int len) {
    for (int i = 0; i < len; ++i) c[n++] = '0';
  }
};

// round_digits into `m` (room for n + 1 digits): the number of digits.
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
  if (v.exp > kRoom) return put_int(out, v, w);
  char m[kRoom + 2];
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
void lay_fixed(std::string& out, bool neg, const char* raw, int len, int w, int d);

void write_fixed(std::string& out, const Decimal& v, int w, int d) {
  if (d > kRoom || v.exp + d > kRoom) return put_fixed(out, v, w, d);
  // The value times 10^d, rounded to an integer, with at least d + 1 digits.
  char raw[kRoom + 2];
  int len = 1;
  if (v.digits.empty()) {
    raw[0] = '0';
  } else {
    len = round_into(v.digits, v.exp + d, raw);
  }
  lay_fixed(out, v.neg, raw, len, w, d);
}

void lay_fixed(std::string& out, bool neg, const char* raw, int len, int w, int d) {
  char m[2 * kRoom + 4];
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

// An E field from its n significant digits m[0..len) and its shown exponent e.
void lay_exp(std::string& out, bool neg, const char* m, int len, int e, int w, int k);

void write_exp(std::string& out, const Decimal& v, int w, int d, int k) {
  // k <= 0: 0.(-k zeros)(d+k digits); k > 0: (k digits).(d-k+1 digits).
  const int n = k <= 0 ? d + k : d + 1;
  if (n <= 0 || k > d + 1) return stars(out, w);
  if (n > kRoom || -k > kRoom || k > kRoom) return put_exp(out, v, w, d, k);
  char m[kRoom + 2];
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
// digits than they write, goes through the general functions above.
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

// The text an A field shows for a value; numbers are written into `buf`.
std::string_view text_of(const FArg& a, char (&buf)[64]) {
  if (a.kind == FArg::Kind::Text) return a.s;
  if (a.kind == FArg::Kind::Int) return {buf, std::to_chars(buf, buf + sizeof buf, a.i).ptr};
  if (!std::isfinite(a.f)) return "*";
  return {buf, std::to_chars(buf, buf + sizeof buf, a.f).ptr};
}

// ---------------------------------------------------------------------------
// Running a layout over its values

// The first pass through a layout's list, flattened: groups written out, each
// data descriptor with the scale factor in force at its place, and the
// literals and blanks between two data descriptors or record ends joined into
// one text. Output that ends at a data descriptor without a value has printed
// everything before it either way.
struct Step {
  explicit Step(Op o) : op(o) {}
  Op op;  // Literal, Slash (one record end), or a data descriptor
  int w = 0;
  int d = 0;
  int k = 0;
  std::string_view lit;  // Literal: a part of Flat::texts
};

class Writer {
 public:
  Writer(std::span<const FArg> args, RecordText& out) : args_(args), out_(out), cur_(out.text()) {}

  // false: a data descriptor found no value left, output ends here.
  bool run(const std::vector<Item>& items, std::size_t from = 0) {
    for (std::size_t i = from; i < items.size(); ++i)
      if (!item(items[i])) return false;
    return true;
  }

  // The first pass through the list, as flattened steps (see Step); the
  // scale factor is then the one the list leaves in force.
  bool run(const std::vector<Step>& steps, int scale_after) {
    for (const Step& st : steps) {
      switch (st.op) {
        case Op::Literal:
          cur_.append(st.lit);
          break;
        case Op::Slash:
          new_record();
          break;
        default:
          if (next_ >= args_.size()) return false;
          value(st.op, st.w, st.d, st.k, args_[next_++]);
          break;
      }
    }
    scale_ = scale_after;
    return true;
  }

  bool values_left() const { return next_ < args_.size(); }
  void new_record() { out_.end_record(); }
  void finish() { out_.end_record(); }

 private:
  std::span<const FArg> args_;
  std::size_t next_ = 0;
  int scale_ = 0;
  RecordText& out_;
  std::string& cur_;

  bool item(const Item& it) {
    switch (it.op) {
      case Op::Literal:
        cur_ += it.lit;
        return true;
      case Op::Slash:
        for (int r = 0; r < it.rep; ++r) new_record();
        return true;
      case Op::Blanks:
        cur_.append(static_cast<std::size_t>(it.w), ' ');
        return true;
      case Op::Scale:
        scale_ = it.k;
        return true;
      case Op::Group:
        for (int r = 0; r < it.rep; ++r)
          if (!run(it.kids)) return false;
        return true;
      default:
        for (int r = 0; r < it.rep; ++r) {
          if (next_ >= args_.size()) return false;
          value(it.op, it.w, it.d, scale_, args_[next_++]);
        }
        return true;
    }
  }

  // One value in a data descriptor op of width w, d decimals, scale factor k.
  void value(Op op, int width, int d, int k, const FArg& a) {
    if (op == Op::Text || op == Op::TextPieces) {
      char buf[64];
      const std::string_view t = text_of(a, buf);
      const std::size_t w = static_cast<std::size_t>(width);
      if (op == Op::TextPieces) {  // left-aligned, cut or padded
        cur_.append(t.substr(0, w));
        if (t.size() < w) cur_.append(w - t.size(), ' ');
      } else if (width < 0) {
        cur_ += t;
      } else if (t.size() >= w) {
        cur_.append(t.substr(0, w));
      } else {
        cur_.append(w - t.size(), ' ');
        cur_ += t;
      }
      return;
    }
    // A text in a number field, or a number that is not finite, does not fit.
    if (a.kind == FArg::Kind::Text || (a.kind == FArg::Kind::Real && !std::isfinite(a.f)))
      return stars(cur_, width);
    if (a.kind == FArg::Kind::Real) {
      if (op == Op::Fixed && quick_fixed(cur_, a.f, width, d)) return;
      if (op == Op::Exp && quick_exp(cur_, a.f, width, d, k)) return;
    }
    const Decimal v = a.kind == FArg::Kind::Int ? decimal_of(a.i) : decimal_of(a.f);
    switch (op) {
      case Op::Int:
        return write_int(cur_, v, width);
      case Op::Fixed:
        return write_fixed(cur_, v, width, d);
      default:
        return write_exp(cur_, v, width, d, k);
    }
  }
};

bool has_data(const Item& it) {
  switch (it.op) {
    case Op::Int:
    case Op::Fixed:
    case Op::Exp:
    case Op::Text:
    case Op::TextPieces:
      return true;
    case Op::Group:
      for (const Item& k : it.kids)
        if (has_data(k)) return true;
      return false;
    default:
      return false;
  }
}

}  // namespace

namespace {

// A parsed layout with its reversion point: the last top-level group, or
// the start of the list. Values left over start a new record there, unless
// that part of the list takes no values at all (they are then dropped).
struct Parsed {
  std::vector<Item> items;
  std::size_t restart = 0;
  bool takes_values = false;
  // The first pass as steps (none when flat is false: a list too long
  // written out, which runs from the items instead).
  bool flat = false;
  std::vector<Step> steps;
  std::string texts;  // the joined literals the steps point into
  int scale_after = 0;
};

// The first pass is flattened when it takes at most kMaxSteps steps and
// kMaxTexts characters of literals and blanks.
constexpr std::size_t kMaxSteps = 512;
constexpr std::size_t kMaxTexts = std::size_t{1} << 15;

struct Flattener {
  explicit Flattener(Parsed& parsed) : p(parsed) {}
  Parsed& p;
  int scale = 0;
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // literal steps: from, length in texts
  bool open_literal = false;

  void text(std::string_view t) {
    if (!open_literal) {
      p.steps.push_back(Step{Op::Literal});
      spans.emplace_back(p.texts.size(), 0);
      open_literal = true;
    }
    p.texts += t;
    spans.back().second += t.size();
  }
  bool step(Step st) {
    open_literal = false;
    p.steps.push_back(st);
    return p.steps.size() <= kMaxSteps;
  }
  bool items(const std::vector<Item>& list) {
    for (const Item& it : list) {
      switch (it.op) {
        case Op::Literal:
          text(it.lit);
          break;
        case Op::Blanks:
          if (static_cast<std::size_t>(it.w) > kMaxTexts) return false;
          text(std::string(static_cast<std::size_t>(it.w), ' '));
          break;
        case Op::Scale:
          scale = it.k;
          break;
        case Op::Slash:
          for (int r = 0; r < it.rep; ++r)
            if (!step(Step{Op::Slash})) return false;
          break;
        case Op::Group:
          for (int r = 0; r < it.rep; ++r)
            if (!items(it.kids)) return false;
          break;
        default:
          for (int r = 0; r < it.rep; ++r) {
            Step st{it.op};
            st.w = it.w;
            st.d = it.d;
            st.k = scale;
            if (!step(st)) return false;
          }
      }
      if (p.steps.size() > kMaxSteps || p.texts.size() > kMaxTexts) return false;
    }
    return true;
  }
};

void flatten(Parsed& p) {
  Flattener f{p};
  p.flat = f.items(p.items);
  if (!p.flat) {
    p.steps.clear();
    p.texts.clear();
    return;
  }
  // The texts are complete: the literal steps can point into them now.
  std::size_t next = 0;
  for (Step& st : p.steps)
    if (st.op == Op::Literal) {
      st.lit = std::string_view(p.texts).substr(f.spans[next].first, f.spans[next].second);
      ++next;
    }
  p.scale_after = f.scale;
}

struct LayoutHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Every layout is parsed once and kept, by its text: the program's layouts
// are a fixed set. The store is per thread and is emptied should it ever
// hold kMaxKept layouts, so that layouts made up at run time cannot grow it
// without bound.
constexpr std::size_t kMaxKept = 4096;

// In front of the store, a small table by the layout text's address: the
// program's layouts are literals, met again at the same address, and a hit
// there (its text compared) costs no hash of the text.
struct Recent {
  const char* at = nullptr;
  const std::string* text = nullptr;
  const Parsed* layout = nullptr;
};
constexpr std::size_t kRecent = 256;

// The slot of a layout's address: its bits mixed, so that literals lying
// side by side do not share slots.
std::size_t recent_slot(const char* at) {
  const std::uint64_t a = reinterpret_cast<std::uintptr_t>(at);
  return static_cast<std::size_t>((a * 0x9E3779B97F4A7C15u) >> 56) % kRecent;
}

const Parsed& parsed(std::string_view layout) {
  thread_local std::unordered_map<std::string, std::unique_ptr<Parsed>, LayoutHash, std::equal_to<>> kept;
  thread_local std::array<Recent, kRecent> recent{};
  Recent& slot = recent[recent_slot(layout.data())];
  if (slot.at == layout.data() && *slot.text == layout) return *slot.layout;
  if (auto it = kept.find(layout); it != kept.end()) {
    slot = Recent{layout.data(), &it->first, it->second.get()};
    return *it->second;
  }
  auto p = std::make_unique<Parsed>();
  p->items = Parser(layout).parse_all();
  for (std::size_t i = 0; i < p->items.size(); ++i)
    if (p->items[i].op == Op::Group) p->restart = i;
  for (std::size_t i = p->restart; i < p->items.size() && !p->takes_values; ++i)
    p->takes_values = has_data(p->items[i]);
  flatten(*p);
  if (kept.size() >= kMaxKept) {
    kept.clear();
    recent.fill(Recent{});
  }
  const auto it = kept.emplace(std::string(layout), std::move(p)).first;
  slot = Recent{layout.data(), &it->first, it->second.get()};
  return *it->second;
}

}  // namespace

void format_into(RecordText& out, std::string_view layout, std::span<const FArg> args) {
  const Parsed& lay = parsed(layout);
  Writer wr(args, out);
  if (lay.flat ? wr.run(lay.steps, lay.scale_after) : wr.run(lay.items, 0)) {
    while (lay.takes_values && wr.values_left()) {
      wr.new_record();
      if (!wr.run(lay.items, lay.restart)) break;
    }
  }
  wr.finish();
}

void format_into(RecordText& out, std::string_view layout, std::initializer_list<FArg> args) {
  format_into(out, layout, std::span<const FArg>(args.begin(), args.size()));
}

std::vector<std::string> format(std::string_view layout, std::span<const FArg> args) {
  thread_local RecordText records;
  records.clear();
  format_into(records, layout, args);
  return records.strings();
}

std::vector<std::string> format(std::string_view layout, std::initializer_list<FArg> args) {
  return format(layout, std::span<const FArg>(args.begin(), args.size()));
}

// ---------------------------------------------------------------------------
// Input fields

namespace {

// The first w characters of the line, up to a comma.
std::string_view numeric_field(std::string_view line, int w) {
  std::string_view f =
      line.substr(0, std::min<std::size_t>(line.size(), static_cast<std::size_t>(std::max(w, 0))));
  std::size_t comma = f.find(',');
  return comma == std::string_view::npos ? f : f.substr(0, comma);
}

}  // namespace

std::optional<std::int64_t> read_int_field(std::string_view line, int w) {
  bool neg = false, sign = false, any = false;
  std::uint64_t v = 0;
  for (char c : numeric_field(line, w)) {
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !sign && !any) {
      sign = true;
      neg = c == '-';
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    any = true;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  }
  if (sign && !any) return std::nullopt;  // a sign alone
  const auto s = static_cast<std::int64_t>(v);
  return neg ? -s : s;
}

std::optional<float> read_real_field(std::string_view line, int w, int d) {
  bool neg = false, sign = false, point = false;
  std::string mant;  // every mantissa digit, the point left out
  int frac = 0;      // digits typed after the point
  bool expo = false, exp_sign = false, exp_neg = false, exp_digits = false;
  long ex = 0;
  for (char c : numeric_field(line, w)) {
    if (c == ' ') continue;
    const bool digit = c >= '0' && c <= '9';
    if (!expo) {
      if (digit) {
        mant += c;
        if (point) ++frac;
      } else if ((c == '+' || c == '-') && !sign && mant.empty() && !point) {
        sign = true;
        neg = c == '-';
      } else if (c == '.' && !point) {
        point = true;
      } else if ((c == 'E' || c == 'e' || c == 'D' || c == 'd') && !mant.empty()) {
        expo = true;
      } else if ((c == '+' || c == '-') && !mant.empty()) {  // a bare signed exponent: 1.0+3
        expo = exp_sign = true;
        exp_neg = c == '-';
      } else {
        return std::nullopt;
      }
    } else if (digit) {
      exp_digits = true;
      if (ex < 100000) ex = ex * 10 + (c - '0');
    } else if ((c == '+' || c == '-') && !exp_sign && !exp_digits) {
      exp_sign = true;
      exp_neg = c == '-';
    } else {
      return std::nullopt;
    }
  }
  if (expo && !exp_digits) return std::nullopt;  // "1E", "1.0+"
  if (mant.empty()) {
    // Nothing typed reads 0; so does a point without digits ("." or "-.").
    // A sign alone is an error.
    if (sign && !point) return std::nullopt;
    return 0.0f;  // never a negative zero
  }
  // A typed point or exponent overrides the implied decimals.
  const long scale = (expo ? (exp_neg ? -ex : ex) : 0) - (point ? frac : (expo ? 0 : d));
  const std::size_t nz = mant.find_first_not_of('0');
  if (nz == std::string::npos) return 0.0f;  // never a negative zero
  mant.erase(0, nz);
  // |value| = 0.MANT x 10^(size + scale): decide overflow and underflow
  // before the conversion, which would reject both alike.
  const long mag = static_cast<long>(mant.size()) + scale;
  if (mag > 40) return std::nullopt;
  if (mag < -50) return 0.0f;  // never a negative zero
  const std::string text = mant + "e" + std::to_string(scale);
  float v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Beyond the largest float is an error; below the smallest reads 0.
    if (mag > 0) return std::nullopt;
    v = 0;
  } else if (res.ec != std::errc() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return neg && v != 0 ? -v : v;
}

std::string read_text_field(std::string_view line, int w) {
  std::string s(line.substr(0, std::min<std::size_t>(line.size(), static_cast<std::size_t>(std::max(w, 0)))));
  s.resize(static_cast<std::size_t>(std::max(w, 0)), ' ');
  return s;
}

}  // namespace vk
