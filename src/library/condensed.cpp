// The condensed section of the library and the reading of a whole library.
#include "library/condensed.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

#include "library/voskl0.h"

namespace vk {

namespace {

// Input passed through from another buffer in blocks, counting the line ends
// the reader has taken so far.
class CountingInput : public std::streambuf {
 public:
  explicit CountingInput(std::streambuf* src) : src_(src) {}

  // lines_ covers the blocks already used up; counting from eback() to gptr() adds what the reader
  // has passed in the present block. With 40 in lines_ and two line ends passed here, the result
  // is 42.
  int lines_taken() const { return lines_ + static_cast<int>(std::count(eback(), gptr(), '\n')); }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // The old block is fully consumed here, so its line ends join the total before sgetn
    // overwrites them.
    lines_ += static_cast<int>(std::count(eback(), egptr(), '\n'));
    const std::streamsize got = src_->sgetn(buf_, sizeof buf_);
    if (got <= 0) {
      // An empty get area keeps the last block from being counted again by lines_taken or another
      // underflow.
      setg(buf_, buf_, buf_);
      return traits_type::eof();
    }
    setg(buf_, buf_, buf_ + got);
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::streambuf* src_;
  char buf_[4096];
  int lines_ = 0;
};

constexpr std::size_t kWidth = 80;
constexpr std::size_t kLimit = 1024;  // as the gas library: no line is longer

struct Lines {
  std::istream& in;
  int number;
  NulBytes nul;
  bool section = false;  // inside the condensed section: every line is read
  std::string line;

  bool next() {
    std::string raw;
    if (!std::getline(in, raw)) return false;
    ++number;
    if (raw.size() > kLimit) {
      throw LibraryError(number, "the line is longer than " + std::to_string(kLimit) +
                                     " characters: no library line is that long");
    }
    // Searched before the cut to 80 columns, so a NUL further right is found too.
    const std::size_t at = raw.find('\0');
    if (at != std::string::npos && (section || nul == NulBytes::Refused)) {
      throw LibraryError(number, "column " + std::to_string(at + 1) +
                                     " holds a NUL character: a library is a text file");
    }
    // Left in place, the carriage return of an otherwise empty line would keep blank(1, 4) from
    // ending the section.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    raw.resize(kWidth, ' ');
    line = std::move(raw);
    return true;
  }
  std::string_view cols(int first, int last) const {
    return std::string_view(line).substr(static_cast<std::size_t>(first - 1),
                                         static_cast<std::size_t>(last - first + 1));
  }
  bool blank(int first, int last) const {
    return cols(first, last).find_first_not_of(' ') == std::string_view::npos;
  }
  // `d` counts only when the number has no point or exponent: "300000" with d = 3 gives 300. A
  // blank field gives 0.
  float real(int first, int last, int d, const char* what) const {
    const std::optional<float> v = library_real(cols(first, last), d);
    if (!v) {
      throw LibraryError(number, "columns " + std::to_string(first) + "-" + std::to_string(last) + " (" +
                                     what + ") are not a number: \"" + std::string(cols(first, last)) + "\"");
    }
    return *v;
  }
};

}  // namespace

void read_condensed(Program& p, std::istream& lib, int line, NulBytes nul) {
  Condns& C = p.CONDNS;
  C.NCS = 0;
  C.NCE = 0;
  Lines in{lib, line, nul, false, {}};
  for (;;) {
    if (!in.next()) return;  // no condensed section
    if (in.cols(1, 4) == "COND") break;
  }
  in.section = true;
  for (;;) {
    if (!in.next() || in.blank(1, 4)) break;
    const int header = in.number;
    const Text<12> name(in.cols(1, 12));
    const char phase = in.line[44];
    if (phase != 'S' && phase != 'L') {
      throw LibraryError(header, "column 45 (phase) holds \"" + std::string(1, phase) +
                                     "\": a condensed species is S (solid) or L (liquid)");
    }
    Text<4> sym[4];
    float count[4];
    for (int m = 0; m < 4; ++m) {
      // Symbols start at columns 25, 30, 35 and 40, each followed by a three-column count; the
      // last count ends at 44, just before the phase.
      const int c = 25 + 5 * m;
      sym[m].set(in.cols(c, c + 1));
      count[m] = in.real(c + 2, c + 4, 0, "atom count");
    }
    const float tlow = in.real(46, 55, 3, "lower temperature bound");
    const float thigh = in.real(56, 65, 3, "upper temperature bound");
    // Written as a negated test so that a NaN bound is refused as well.
    if (!(tlow > 0.0f && thigh > tlow && thigh < 1.0e5f)) {
      throw LibraryError(header,
                         "columns 46-65 (temperature range) must hold a range above 0 K, lower bound first");
    }
    float a[14];
    for (int l = 0; l < 3; ++l) {
      if (!in.next()) {
        throw LibraryError(in.number + 1, "the file ends inside the condensed entry of line " +
                                              std::to_string(header) + " (it has 4 lines)");
      }
      // Lines of 5, 5 and 4 numbers fill a[0] to a[13]; a[7] onward is the lower fit, read so that
      // a malformed number is still refused, though not stored.
      for (int k = 0; k < (l < 2 ? 5 : 4); ++k) {
        a[5 * l + k] = in.real(1 + 15 * k, 15 + 15 * k, 8, "polynomial coefficient");
      }
    }

    // A new species, or the next range of the one before.
    const bool same = C.NCS > 0 && C.CNAM(C.NCS) == name;
    // Exact float equality: after an entry for 300 to 1000 K, the next must start at the float
    // 1000, however it is written.
    if (same && tlow != C.CTHIGH(C.NCS)) {
      throw LibraryError(header, "the range of this entry does not start where the species' last entry ends");
    }
    if (!same) {
      for (int c = 1; c <= C.NCS; ++c) {
        if (C.CNAM(c) == name) {
          throw LibraryError(header, "a species' entries must stand together");
        }
      }
      if (C.NCS == MAXCS) {
        throw LibraryError(header,
                           "a condensed species beyond the " + std::to_string(MAXCS) + " the program holds");
      }
    }
    if (C.NCE == MAXCE) {
      throw LibraryError(header,
                         "a condensed entry beyond the " + std::to_string(MAXCE) + " the program holds");
    }
    float atoms[MAXEL + 1] = {};
    const float w = formula_atoms(p, header, sym, count, atoms);
    if (!(w > 0.0f)) throw LibraryError(header, "a condensed species without atoms");
    // The checks are all done before this first store, so a refused entry leaves CONDNS as the
    // entries before it made it. Name, phase, composition, weight and lower bound come from a
    // species' first entry.
    if (!same) {
      const int c = ++C.NCS;
      C.CNAM(c) = name;
      C.CPHASE(c) = phase == 'S' ? 1 : 2;
      for (int j = 1; j <= MAXEL; ++j) C.ACL(j, c) = j <= p.COUNTS.NEL ? atoms[j] : 0.0f;
      C.CWMOL(c) = w;
      C.CTLOW(c) = tlow;
    }
    // Rises with each entry: 300-1000 followed by 1000-2000 leaves one species spanning 300 to
    // 2000 and two entries tied to it through CSPEC.
    C.CTHIGH(C.NCS) = thigh;
    const int e = ++C.NCE;
    C.CSPEC(e) = C.NCS;
    C.ETLOW(e) = tlow;
    C.ETHIGH(e) = thigh;
    // The upper fit (a1..a7 upper: the first seven numbers of the entry).
    for (int k = 1; k <= 7; ++k) C.CCOEF(k, e) = a[k - 1];
  }
}

void read_library(Program& p, std::istream& lib, NulBytes nul) {
  // Both readers must share this one stream: it buffers ahead, so reading lib directly after
  // voskl0 could lose lines. voskl0 stops right after its end line, which makes lines_taken() that
  // line's number.
  CountingInput counted(lib.rdbuf());
  std::istream in(&counted);
  voskl0(p, in, nul);
  read_condensed(p, in, counted.lines_taken(), nul);
}

}  // namespace vk
