// The library file reader: element table, species table (two NASA
// seven-coefficient fits per species), the gas constant, the lookup indices
// of the species and elements the program names, and the default problem.
//
// Layout of the file: free comment lines; an "ELEM" line; one line per element
// (symbol in columns 1-2, atomic weight 10-19, valence 20-29) ended by a line
// with columns 1-2 blank; more free lines; a "THER" line; four-line species
// entries, optionally split by an "ENDP" line into product species and
// reactant-only species; a line with columns 1-4 blank ends the file's use.
//
// Every line is read with the full layout of its section, so the end lines
// and the ENDP line must have blank or numeric number columns too. A file that
// ends early, overflows a table, holds a malformed number, an atomic weight
// that is not positive, a NUL character in a line of a section, a formula
// symbol that names no element of the file, a negative atom count, a species
// of no atoms, a species listed twice, a fit range whose lower bound lies
// above its upper one, species before any element, or a line longer than
// kLineLimit is refused with a LibraryError naming the line; nothing is ever
// stored past a table.
#include "library/voskl0.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <istream>
#include <string>
#include <string_view>

#include "format/format.h"
#include "records/units.h"

namespace vk {

namespace {

// The columns any read of a library line can use: the species header reaches
// column 65, a coefficient line column 75.
constexpr std::size_t kLineWidth = 80;
// No line of a library is longer (free comment lines included); the columns
// after kLineWidth are read past without being kept.
constexpr std::size_t kLineLimit = 1024;

// Powers of ten exact in double.
constexpr double kTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The nearest float to digits x 10^scale (digits below 2^53, scale within
// +-22), or nullopt where the double between lies halfway between two floats.
// The digits and the power of ten are both exact doubles, so their one
// product or quotient is the double nearest the decimal; that double rounds
// to the float nearest the decimal unless it lies exactly halfway between
// two floats (every halfway point is a double), which is left to the
// general reader.
std::optional<float> nearest_float(std::uint64_t digits, int scale, bool neg) {
  const double v =
      scale < 0 ? static_cast<double>(digits) / kTen[-scale] : static_cast<double>(digits) * kTen[scale];
  // Halfway between two floats: the 29 bits a float drops are 1 followed by zeros.
  if ((std::bit_cast<std::uint64_t>(v) & 0x1FFFFFFFu) == 0x10000000u) return std::nullopt;
  const float f = static_cast<float>(v);
  return neg ? -f : f;
}

// A fit coefficient as the library writes it, " d.ddddddddE+dd" (a blank or a
// sign first), read by its fixed columns: the eight digits after the point
// are checked and combined within one 64-bit word.
std::optional<float> coefficient_form(std::string_view field) {
  const char* c = field.data();
  if (field.size() != 15 || (c[0] != ' ' && c[0] != '-' && c[0] != '+') || c[2] != '.' || c[11] != 'E' ||
      (c[12] != '+' && c[12] != '-'))
    return std::nullopt;
  const auto digit = [](char x) { return x >= '0' && x <= '9'; };
  if (!digit(c[1]) || !digit(c[13]) || !digit(c[14])) return std::nullopt;
  std::uint64_t w;  // columns 4-11, the first in the lowest byte
  std::memcpy(&w, c + 3, sizeof w);
  // A byte is a digit when neither adding 0x46 nor taking 0x30 leaves it at
  // 0x80 or above.
  if ((((w + 0x4646464646464646u) | (w - 0x3030303030303030u)) & 0x8080808080808080u) != 0)
    return std::nullopt;
  if constexpr (std::endian::native != std::endian::little) w = __builtin_bswap64(w);
  w -= 0x3030303030303030u;
  w = w * 10 + (w >> 8);  // two-digit values in every other byte
  // The four two-digit values combined: the eight digits as one number.
  w = (((w & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
       (((w >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
      32;
  const std::uint64_t digits = static_cast<std::uint64_t>(c[1] - '0') * 100000000u + (w & 0xFFFFFFFFu);
  if (digits == 0) return 0.0f;  // never a negative zero
  const int ex = (c[13] - '0') * 10 + (c[14] - '0');
  const int scale = (c[12] == '-' ? -ex : ex) - 8;
  if (scale < -22 || scale > 22) return std::nullopt;
  return nearest_float(digits, scale, c[0] == '-');
}

// A plain decimal (blanks before and after, a sign, at most 15 significant
// digits, a point, an exponent of the E, D or bare-sign form) as the nearest
// float, found without the general reader; nullopt for anything else (blanks
// within the number included), the general reader's to decide.
std::optional<float> plain_decimal(std::string_view field, int d) {
  const char* c = field.data();
  const char* const end = c + field.size();
  const auto digit = [&c, end] { return c != end && *c >= '0' && *c <= '9'; };
  while (c != end && *c == ' ') ++c;
  bool neg = false, sign = false;
  if (c != end && (*c == '+' || *c == '-')) {
    sign = true;
    neg = *c++ == '-';
  }
  std::uint64_t digits = 0;  // the significant digits, leading zeros left out
  int significant = 0, frac = 0;
  bool any = false, point = false;
  const auto mantissa_digit = [&] {
    any = true;
    if (digits == 0 && *c == '0') return true;
    digits = digits * 10 + static_cast<std::uint64_t>(*c - '0');
    return ++significant <= 15;
  };
  for (; digit(); ++c)
    if (!mantissa_digit()) return std::nullopt;
  if (c != end && *c == '.') {
    point = true;
    for (++c; digit(); ++c, ++frac)
      if (!mantissa_digit()) return std::nullopt;
  }
  // The exponent: E or D and an optional sign, or a sign alone (1.0+3).
  bool expo = false, exp_neg = false;
  int ex = 0;
  if (any && c != end && (*c == 'E' || *c == 'e' || *c == 'D' || *c == 'd' || *c == '+' || *c == '-')) {
    expo = true;
    if (*c != '+' && *c != '-') ++c;
    if (c != end && (*c == '+' || *c == '-')) exp_neg = *c++ == '-';
    if (!digit()) return std::nullopt;
    for (; digit(); ++c)
      if ((ex = ex * 10 + (*c - '0')) > 100) return std::nullopt;
  }
  while (c != end && *c == ' ') ++c;
  if (c != end) return std::nullopt;  // blanks within, a comma, any other character
  if (!any) {
    if (sign) return std::nullopt;
    return 0.0f;  // a blank field
  }
  if (digits == 0) return 0.0f;  // only zeros: never a negative zero
  // A typed point or exponent overrides the implied decimals.
  const int scale = (expo ? (exp_neg ? -ex : ex) : 0) - (point ? frac : (expo ? 0 : d));
  if (scale < -22 || scale > 22) return std::nullopt;
  return nearest_float(digits, scale, neg);
}

}  // namespace

float formula_atoms(const Program& p, int header, const Text<4> (&sym)[4], const float (&count)[4],
                    float (&atoms)[MAXEL + 1]) {
  float w = 0.0f;
  for (int m = 0; m < 4; ++m) {
    if (count[m] == 0.0f || sym[m].equals("")) continue;
    bool known = false;
    for (int j = 1; j <= p.COUNTS.NEL; ++j) {
      if (p.SPNAME.ELNAM(j) == sym[m]) {
        atoms[j] += count[m];
        w += count[m] * p.ELCOMP.ELDAT(1, j);
        known = true;
      }
    }
    if (!known) {
      const int c = 25 + 5 * m;
      throw LibraryError(header, "columns " + std::to_string(c) + "-" + std::to_string(c + 1) +
                                     " name the element \"" + std::string(sym[m].head(2)) +
                                     "\", which the element section does not define");
    }
  }
  return w;
}

std::optional<float> library_real(std::string_view field, int d) {
  if (const std::optional<float> v = coefficient_form(field)) return v;
  if (const std::optional<float> v = plain_decimal(field, d)) return v;
  return read_real_field(field, static_cast<int>(field.size()), d);
}

namespace {

// A field of the file as a message may quote it: a byte that is no
// printable character is shown as '?'.
std::string printable(std::string_view field) {
  std::string s(field);
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
  }
  return s;
}

// Sequential reader of the library, one whole line at a time.
class LineReader {
 public:
  LineReader(std::istream& in, NulBytes nul) : in_(in), nul_(nul) {}

  // The next line, blank-padded to the columns a read uses and without a
  // carriage return before its end; false at the end of the file. The line
  // is taken with the stream's getline, which scans the buffered input for
  // the line end instead of taking it a character at a time; it stops after
  // kLineLimit + 1 characters, which is enough to tell the line too long.
  bool next() {
    in_.getline(raw_, sizeof raw_);
    const auto got = static_cast<std::size_t>(in_.gcount());
    if (got == 0 && in_.eof()) return false;  // nothing left, not even a line end
    // Without the end of the file, the line end was taken (and counted), or
    // the limit stopped the read.
    const bool limit = !in_.eof() && in_.fail();
    const std::size_t length = in_.eof() || limit ? got : got - 1;
    if (length > kLineLimit) {
      throw LibraryError(number_ + 1, "the line is longer than " + std::to_string(kLineLimit) +
                                          " characters: no library line is that long");
    }
    ++number_;
    const void* nul = std::memchr(raw_, '\0', length);
    nul_column_ = nul ? static_cast<const char*>(nul) - raw_ + 1 : 0;
    if (nul_column_ != 0 && nul_ == NulBytes::Refused) refuse_nul();
    std::size_t kept = std::min(length, kLineWidth + 1);
    if (kept == length && kept > 0 && raw_[kept - 1] == '\r') --kept;
    line_.assign(raw_, std::min(kept, kLineWidth));
    line_.resize(kLineWidth, ' ');
    return true;
  }

  // As next(), but the end of the file is an error: `what` says what was
  // still missing.
  void require(const char* what) {
    if (!next()) throw LibraryError(number_ + 1, std::string("the file ends ") + what);
  }

  int number() const { return number_; }

  // A line the reader takes as data (an element line, a species entry, an
  // end line) holds no NUL character in any column, read or not.
  void text_only() const {
    if (nul_column_ != 0) refuse_nul();
  }

  // Columns first..last (1-based) of the current line.
  std::string_view cols(int first, int last) const {
    return std::string_view(line_).substr(static_cast<std::size_t>(first - 1),
                                          static_cast<std::size_t>(last - first + 1));
  }

  // The real number in columns first..last with d implied decimals.
  float real(int first, int last, int d, const char* what) const {
    const std::string_view field = cols(first, last);
    const std::optional<float> v = library_real(field, d);
    if (!v) {
      throw LibraryError(number_, "columns " + std::to_string(first) + "-" + std::to_string(last) + " (" +
                                      what + ") are not a number: \"" + printable(field) + "\"");
    }
    return *v;
  }

  bool blank(int first, int last) const {
    return cols(first, last).find_first_not_of(' ') == std::string_view::npos;
  }

  // Columns first..last as a symbol, which holds no NUL character.
  std::string_view symbol(int first, int last, const char* what) const {
    const std::string_view field = cols(first, last);
    if (field.find('\0') != std::string_view::npos) {
      throw LibraryError(number_, "columns " + std::to_string(first) + "-" + std::to_string(last) + " (" +
                                      what + ") hold a NUL character");
    }
    return field;
  }

 private:
  [[noreturn]] void refuse_nul() const {
    throw LibraryError(number_, "column " + std::to_string(nul_column_) +
                                    " holds a NUL character: a library is a text file");
  }

  std::istream& in_;
  NulBytes nul_;
  std::size_t nul_column_ = 0;  // the current line's first NUL, 1-based; 0: none
  // One line as read: at most kLineLimit + 1 characters and the terminator
  // getline stores.
  char raw_[kLineLimit + 2];
  std::string line_;
  int number_ = 0;
};

void element_section(Program& p, LineReader& in) {
  p.PHYS.RGAS = 8314.4f;
  p.PHYS.RINV = 1.0f / p.PHYS.RGAS;
  p.COUNTS.ICO = p.COUNTS.IH2 = p.COUNTS.IN2 = p.COUNTS.IO2 = 0;
  p.COUNTS.IEC = p.COUNTS.IEH = 0;
  p.ELINDX.IEN = p.ELINDX.IES = 0;

  int j = 1;
  for (;;) {
    in.require("inside the element section (no line with columns 1-2 blank ends it)");
    // The end line is stored in slot j like an element line, so ELNAM(NEL+1)
    // is blank afterwards. Slot 7 can take only the end line.
    const float weight = in.real(10, 19, 6, "atomic weight");
    const float valence = in.real(20, 29, 6, "valence");
    const bool end = in.blank(1, 2);
    if (!end && j == MAXEL) {
      throw LibraryError(in.number(), "a seventh element line: the library holds at most 6 elements");
    }
    p.SPNAME.ELNAM(j).set(in.symbol(1, 2, "element symbol"));
    in.text_only();
    p.ELCOMP.ELDAT(1, j) = weight;
    p.ELCOMP.ELDAT(2, j) = valence;
    if (end) break;
    if (!(weight > 0.0f)) {
      throw LibraryError(in.number(), "columns 10-19 (atomic weight) hold \"" + std::string(in.cols(10, 19)) +
                                          "\": an atomic weight must be above 0");
    }

    // Only the single letter followed by blanks names the element: "CL" or
    // " C" is not carbon.
    const Text<4>& sym = p.SPNAME.ELNAM(j);
    if (sym.equals("C")) p.COUNTS.IEC = j;
    if (sym.equals("H")) p.COUNTS.IEH = j;
    if (sym.equals("N")) p.ELINDX.IEN = j;
    if (sym.equals("S")) p.ELINDX.IES = j;
    ++j;
  }

  if (j == 1) throw LibraryError(in.number(), "the element section ends before its first element");
  p.COUNTS.NEL = j - 1;
  p.COUNTS.NEL1 = p.COUNTS.NEL + 1;
  p.COUNTS.NEL2 = p.COUNTS.NEL + 2;
  p.COUNTS.NEL3 = p.COUNTS.NEL + 3;
  // Without sulfur, IES points at the empty element slot after the last one,
  // which holds no atoms in any species.
  if (p.ELINDX.IES == 0) p.ELINDX.IES = p.COUNTS.NEL1;
}

// Five coefficients of 15 columns each from the current line.
void coefficients(const LineReader& in, float (&a)[5], int n) {
  for (int k = 0; k < n; ++k) a[k] = in.real(1 + 15 * k, 15 + 15 * k, 8, "polynomial coefficient");
}

// A species name without its padding blanks, for a message.
std::string trimmed_name(const Text<12>& name) {
  std::string s = name.str();
  const auto e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

void species_section(Program& p, LineReader& in) {
  int& NS = p.STATE.NS;
  int header_line[MAXSP + 1] = {};  // the line of each entry's header, for a name listed twice
  NS = 1;
  p.UCONV.NPROD = 13;

  for (;;) {
    in.require("inside the species section (no line with columns 1-4 blank ends it)");

    // Header line: name, formula as four (symbol, count) pairs, phase and
    // temperature bounds. The bounds are kept for the report's range warning
    // only: the fits always meet at 1000 K.
    const Text<12> name(in.cols(1, 12));
    Text<4> sym[4];
    float count[4];
    for (int m = 0; m < 4; ++m) {
      const int c = 25 + 5 * m;
      sym[m].set(in.symbol(c, c + 1, "element symbol"));
      count[m] = in.real(c + 2, c + 4, 0, "atom count");
    }
    const float tlow = in.real(46, 55, 3, "lower temperature bound");
    const float thigh = in.real(56, 65, 3, "upper temperature bound");
    in.text_only();

    if (in.blank(1, 4)) break;
    if (in.cols(1, 4) == "ENDP") {
      // The entries read so far are the product species.
      p.UCONV.NPROD = NS - 1;
      continue;
    }
    if (NS > MAXSP) {
      throw LibraryError(in.number(), "an 81st species entry: the library holds at most 80 species");
    }
    // A species entry names a species once, of no negative atoms, fitted
    // over a range that runs upwards.
    for (int i = 1; i < NS; ++i) {
      if (p.SPNAME.SNAM(i) == name) {
        throw LibraryError(in.number(), "the species \"" + printable(trimmed_name(name)) +
                                            "\" is listed twice (first at line " +
                                            std::to_string(header_line[i]) + ")");
      }
    }
    for (int m = 0; m < 4; ++m) {
      if (count[m] < 0.0f) {
        const int c = 27 + 5 * m;
        throw LibraryError(in.number(), "columns " + std::to_string(c) + "-" + std::to_string(c + 2) +
                                            " (atom count) hold \"" + printable(in.cols(c, c + 2)) +
                                            "\": an atom count cannot be negative");
      }
    }
    if (tlow > thigh) {
      const auto bound = [&in](int first) {
        const std::string b = printable(in.cols(first, first + 9));
        const std::size_t from = b.find_first_not_of(' ');
        return from == std::string::npos ? std::string("0") : b.substr(from, b.find_last_not_of(' ') - from + 1);
      };
      throw LibraryError(in.number(), "columns 46-65 (temperature bounds) give the fit range " + bound(46) +
                                          " to " + bound(56) + " K, which runs downwards");
    }
    header_line[NS] = in.number();

    // Coefficient lines: upper fit a1..a7, then lower fit a1..a7.
    const int header = in.number();
    float c2[5], c3[5], c4[5];
    // The message of an entry cut short is made only when it is.
    const auto entry_line = [&in, header] {
      if (!in.next()) {
        throw LibraryError(in.number() + 1, "the file ends inside the species entry of line " +
                                                std::to_string(header) + " (it has 4 lines)");
      }
    };
    entry_line();
    coefficients(in, c2, 5);
    in.text_only();
    entry_line();
    coefficients(in, c3, 5);
    in.text_only();
    entry_line();
    coefficients(in, c4, 4);
    in.text_only();
    for (int k = 1; k <= 5; ++k) p.THDATA.COEF(k, 1, NS) = c2[k - 1];
    p.THDATA.COEF(6, 1, NS) = c3[0];
    p.THDATA.COEF(7, 1, NS) = c3[1];
    for (int k = 1; k <= 3; ++k) p.THDATA.COEF(k, 2, NS) = c3[k + 1];
    for (int k = 4; k <= 7; ++k) p.THDATA.COEF(k, 2, NS) = c4[k - 4];

    // Elemental composition and molecular weight.
    float composition[MAXEL + 1] = {};
    const float w = formula_atoms(p, header, sym, count, composition);
    for (int j = 1; j <= p.COUNTS.NEL; ++j) p.ELCOMP.AEL(j, NS) = composition[j];
    bool atoms = false;
    for (int j = 1; j <= p.COUNTS.NEL; ++j) atoms = atoms || p.ELCOMP.AEL(j, NS) != 0.0f;
    if (!atoms) {
      throw LibraryError(header, "the species \"" + printable(trimmed_name(name)) +
                                     "\" holds no atoms (columns 25-44 name no element with a count)");
    }
    p.THDATA.WMOL(NS) = w;
    p.THDATA.TLOW(NS) = tlow;
    p.THDATA.THIGH(NS) = thigh;
    p.STATE.XMOL(NS) = 1.0E-20f;
    p.SPNAME.SNAM(NS) = name;

    // The default problem's species, found by the first four characters of
    // the name; a later entry of the same name wins.
    const std::string_view head = name.head(4);
    if (head == "CO  ") p.COUNTS.ICO = NS;
    if (head == "H2  ") p.COUNTS.IH2 = NS;
    if (head == "N2  ") p.COUNTS.IN2 = NS;
    if (head == "O2  ") p.COUNTS.IO2 = NS;
    ++NS;
  }

  NS = NS - 1;
  p.COUNTS.NS1 = NS + 1;
  p.COUNTS.NS2 = NS + 2;
}

}  // namespace

void voskl0(Program& p, std::istream& lib, NulBytes nul) {
  LineReader in(lib, nul);
  bool elements = false;
  for (;;) {
    if (!in.next()) {
      throw LibraryError(in.number() + 1, elements
                                              ? "the file ends before the species section (a THER line)"
                                              : "the file ends before the element section (an ELEM line) "
                                                "and the species section (a THER line)");
    }
    if (in.blank(1, 4)) continue;
    if (in.cols(1, 4) == "ELEM") {
      element_section(p, in);
      elements = true;
    } else if (in.cols(1, 4) == "THER") {
      // Species are made of the elements defined before them.
      if (!elements) {
        throw LibraryError(in.number(),
                           "the species section (a THER line) comes before the element section "
                           "(an ELEM line)");
      }
      species_section(p, in);
      return;
    }
  }
}

void default_problem(Program& p) {
  p.UCONV.INIT = 1;
  for (int s = 1; s <= 2; ++s) {
    for (int k = 1; k <= MAXCOMP; ++k) {
      p.INPUT.ISPEC(s, k) = 0;
      p.INPUT.RMOLE(s, k) = 0.0f;
    }
  }
  set_problem_type(p, kHP);
  p.UCONV.IRUNIT = kDefaultRatioUnit;
  p.UCONV.IPUNIT = kDefaultPressureUnit;
  p.INPUT.ITUNIT = kDefaultTemperatureUnit;

  // Fuel H2 + 2 CO, air O2 + 3.76 N2. A species the library lacks is left
  // out and the stream's other component moves up.
  auto add = [&p](int s, int slot, float moles) {
    if (slot <= 0) return;
    const int k = p.INPUT.NCOMP(s) + 1;
    p.INPUT.NCOMP(s) = k;
    p.INPUT.ISPEC(s, k) = slot;
    p.INPUT.RMOLE(s, k) = moles;
  };
  p.INPUT.NCOMP(1) = 0;
  add(1, p.COUNTS.IH2, 1.0f);
  add(1, p.COUNTS.ICO, 2.0f);
  p.INPUT.NCOMP(2) = 0;
  add(2, p.COUNTS.IO2, 1.0f);
  add(2, p.COUNTS.IN2, 3.76f);

  p.INPUT.NSALL = p.STATE.NS;
  p.INPUT.RATIO = kDefaultRatio;
  p.INPUT.TFU = kDefaultFuelTemperature;
  p.INPUT.TAIR = kDefaultAirTemperature;
  p.TPROD = kDefaultProductTemperature;
  p.INPUT.PRESIN = kDefaultPressure;
}

}  // namespace vk
