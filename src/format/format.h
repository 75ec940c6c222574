// The text layout notation, and the input fields of a typed line.
//
// The layout parser and its store of parsed layouts are in layout.h,
// layout.cpp and layout_cache.cpp; the interpreters of a layout in
// write.cpp; the number fields in number_fields.h, number_fields.cpp
// (general) and quick_fields.cpp; the input fields in input_fields.cpp.
//
// A layout is a list of items separated by blanks or commas:
//   "text"   a literal (\" inside stands for a double quote)
//   /        end the current record, start a new one
//   nX       n blanks
//   Iw       integer, right-aligned in w columns
//   Fw.d     fixed point, d decimals
//   Ew.d     exponent form 0.ddddE+xx
//   kPEw.d   exponent form with k digits before the point (1PE12.4 -> 1.0133E+02);
//            a scale factor kP stays in force for the rest of the list, 0P resets it
//   Aw       text in w columns: a shorter one right-aligned, a longer one cut
//   A        text in its own width
//   kA4      a text of 4k characters held as k pieces of 4 (left-aligned, cut or padded to 4k)
//   n( ... ) group repeated n times; values that outlast the list restart, on a
//            new record, at the last top-level group (or at the start of the list)
// A number that does not fit its field is shown as w asterisks. The digits shown
// are those of the value's shortest decimal form, rounded half away from zero.
//
// The result is a list of records; each begins with the control character the
// layout put there (the first character of its first literal), unchanged.
//
// Details:
// - The scale factor acts on E fields only; F fields are never scaled.
// - Output ends at the first data descriptor that finds no value left (the
//   literals, blanks and record ends before it are printed); a list without
//   values prints up to its first data descriptor; an empty layout gives one
//   empty record. Values left over when the reverted part of the list takes no
//   values are dropped.
// - A value below 1 in magnitude loses its leading 0 when the field has no
//   room for it (F4.3 of 0.5 is ".500"); a negative value keeps its minus sign
//   even when it rounds to zero ("-0.00"); a negative zero is shown as zero.
// - Values of another kind: an integer in an F or E field is shown from its
//   own exact digits; a real in an I field is rounded half away from zero; a
//   text in a number field, NaN and infinities show w asterisks; a number in
//   an A field is shown in its shortest decimal form.
// - A number field is at most 96 columns wide, with at most 96 decimals.
// - A malformed layout is a programming error: std::invalid_argument.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

// One value for a layout: an integer, a (single-precision) real, or a text.
// A text is not copied: it is seen where it lies, so it must outlast the
// formatting (values are listed in the call itself, or kept beside it).
struct FArg {
  enum class Kind { Int, Real, Text };
  Kind kind;
  std::int64_t i = 0;
  float f = 0;
  std::string_view s;

  FArg(int v) : kind(Kind::Int), i(v) {}                          // NOLINT: values are listed inline
  FArg(long v) : kind(Kind::Int), i(v) {}                         // NOLINT
  FArg(long long v) : kind(Kind::Int), i(v) {}                    // NOLINT
  FArg(float v) : kind(Kind::Real), f(v) {}                       // NOLINT
  FArg(double v) : kind(Kind::Real), f(static_cast<float>(v)) {}  // NOLINT: every stored real is a float
  FArg(const char* v) : kind(Kind::Text), s(v) {}                 // NOLINT
  FArg(std::string_view v) : kind(Kind::Text), s(v) {}            // NOLINT
  FArg(const std::string& v) : kind(Kind::Text), s(v) {}          // NOLINT
  template <class T>
  requires requires(const T& t) { t.view(); }
  FArg(const T& t) : kind(Kind::Text), s(t.view()) {}  // NOLINT: fixed-length texts
};

// RecordText held in one text, each ending where the next begins: formatting
// appends to it, so a kept RecordText is written again without allocating.
class RecordText {
 public:
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t from = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(from, ends_[i] - from);
  }
  void clear() {
    text_.clear();
    ends_.clear();
  }
  void push_back(std::string_view record) {
    text_ += record;
    end_record();
  }
  std::vector<std::string> strings() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.emplace_back((*this)[i]);
    return out;
  }

  // All the records' characters, one record after another, and where
  // record i ends in them.
  std::string_view all() const { return text_; }
  std::size_t end(std::size_t i) const { return ends_[i]; }

  // The text of the record being written, and its end.
  std::string& text() { return text_; }
  void end_record() { ends_.push_back(text_.size()); }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
};

// Appends the records of one output statement to `out`.
void format_into(RecordText& out, std::string_view layout, std::span<const FArg> args);
void format_into(RecordText& out, std::string_view layout, std::initializer_list<FArg> args = {});

std::vector<std::string> format(std::string_view layout, std::span<const FArg> args);
std::vector<std::string> format(std::string_view layout, std::initializer_list<FArg> args = {});

// Input fields of one typed line. A field takes the first w characters (a
// shorter line is padded with blanks). Blanks in numbers are ignored, an
// all-blank field reads 0, a comma ends the field, a written point or exponent
// overrides the implied decimals d ("123" in F10.2 reads 1.23). Exponents:
// E, D (either case) or a bare sign (1.0+3). nullopt marks a read error: a
// character that cannot belong to the number, a sign alone ("-", "+"), an
// exponent without digits, a point in an I field, a value beyond the float (or
// 64-bit integer) range. A point without digits ("." or "-.") reads 0, as
// Fortran run-times read it; a value below the smallest float reads 0.
std::optional<std::int64_t> read_int_field(std::string_view line, int w);
std::optional<float> read_real_field(std::string_view line, int w, int d);
std::string read_text_field(std::string_view line, int w);

}  // namespace vk
