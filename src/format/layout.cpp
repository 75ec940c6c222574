// The layout parser: a layout text read into its items, its reversion point
// found, and its first pass flattened into steps.
#include <stdexcept>
#include <string>
#include <utility>

#include "format/layout.h"

namespace vk::layout {

namespace {

// Turns the zero-based cursor into a column counted from 1 and never returns, so the parser needs
// no recovery path after a call.
[[noreturn]] void bad_layout(std::string_view layout, std::size_t pos, const char* what) {
  throw std::invalid_argument("layout error at column " + std::to_string(pos + 1) + " (" + what +
                              "): " + std::string(layout));
}

// Recursive descent over one shared cursor, pos_. The parser only views the layout text, so that
// text must outlive it, and parse_all uses the cursor up: one object serves one parse.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  std::vector<Item> parse_all() {
    std::vector<Item> items = parse_list(false);
    // At top level the list stops at the end of the text or at a ')' it leaves unread, so any text
    // remaining here starts with a stray ')'.
    if (pos_ < s_.size()) bad_layout(s_, pos_, "unmatched ')'");
    return items;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;

  bool at_end() const { return pos_ >= s_.size(); }
  // The '\0' given at the end matches no digit and no descriptor, so a layout ending in a bare
  // count, such as "3", ends as an unknown item.
  char peek() const { return at_end() ? '\0' : s_[pos_]; }
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  static char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

  // Separators are skipped only between items and are optional there: "3XI5" reads as 3X and I5,
  // while "I 5" fails for want of a width.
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
      // Testing after every digit keeps v at 10000009 or less, so neither the multiplication nor
      // the cast to int can overflow.
      if (v > 1000000) bad_layout(s_, pos_, "number too large");
      ++pos_;
    }
    return static_cast<int>(v);
  }

  // Reads items until the list closes. A group consumes its own ')', the top level leaves it in
  // place; the recursion goes as deep as the groups are nested.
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
      // n is the repeat to use, 1 when none was written; count keeps its -1 because P and A must
      // tell an absent number from a written one.
      const int n = count < 0 ? 1 : count;
      switch (op) {
        case 'P': {
          if (count < 0) bad_layout(s_, start, "P without a scale factor");
          ++pos_;
          Item it{Op::Scale};
          // The scale becomes an item of its own, so "1PE12.4" gives Scale with k = 1, then E12.4
          // on the next turn of the loop.
          it.k = sign * count;
          items.push_back(it);
          break;
        }
        case 'X': {
          ++pos_;
          Item it{Op::Blanks};
          // The count of blanks goes into the width, not the repeat: 5X is a single item with w =
          // 5.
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
          // Decimals are optional: F8 keeps d = 0, but "F8." is an error because a point must be
          // followed by digits.
          if (peek() == '.') {
            ++pos_;
            it.d = number();
            if (it.d < 0) bad_layout(s_, start, "missing decimals");
            if (it.d > kMaxNumberWidth) bad_layout(s_, start, "more decimals than a number field holds");
          }
          items.push_back(it);
          break;
        }
        case 'A': {
          ++pos_;
          int w = number();
          Item it{Op::Text};
          if (w == 0) bad_layout(s_, start, "zero width");
          // Only a written count selects pieces: 5A4 becomes one item of width 20 with rep left at
          // 1, whereas a plain A4 is an ordinary text of width 4.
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

  // The width of a number field.
  int width(std::size_t start) {
    int w = number();
    if (w <= 0) bad_layout(s_, start, "missing width");
    if (w > kMaxNumberWidth) bad_layout(s_, start, "number field too wide");
    return w;
  }

  // Starts on the opening quote and takes characters raw, separators included. A backslash is
  // dropped only before a double quote; elsewhere it stays in the text.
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

// Looks into groups at any depth, since a group counts as taking values only if something inside
// it does.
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

// The first pass is flattened when it takes at most kMaxSteps steps and
// kMaxTexts characters of literals and blanks.
constexpr std::size_t kMaxSteps = 512;
constexpr std::size_t kMaxTexts = std::size_t{1} << 15;

// Walks the items in printing order and appends steps. Literal positions are kept as offsets
// because p.texts may move while it grows; flatten turns them into views afterwards.
struct Flattener {
  explicit Flattener(Parsed& parsed) : p(parsed) {}
  Parsed& p;
  int scale = 0;
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // literal steps: from, length in texts
  bool open_literal = false;

  // Extends the open literal step or starts one: "ab" 2X "c" gives a single step with span (0, 6 -
  // 1), five characters. A scale item in between does not close it.
  void text(std::string_view t) {
    if (!open_literal) {
      p.steps.push_back(Step{Op::Literal});
      spans.emplace_back(p.texts.size(), 0);
      open_literal = true;
    }
    p.texts += t;
    spans.back().second += t.size();
  }
  // Any step that is not a literal closes the open one. The false result past the limit stops a
  // large repeat early instead of writing it all out.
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
          // Tested before the string is built, as a count of blanks may be as high as 1000000.
          if (static_cast<std::size_t>(it.w) > kMaxTexts) return false;
          text(std::string(static_cast<std::size_t>(it.w), ' '));
          break;
        case Op::Scale:
          // The scale is neither saved nor restored around groups: in 2(E10.2 1P) the first E10.2
          // gets k = 0 and the second k = 1.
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
    // A partial pass is thrown away whole, so steps are either complete or absent.
    p.steps.clear();
    p.texts.clear();
    return;
  }
  // The texts are complete: the literal steps can point into them now.
  std::size_t next = 0;
  // text() adds a span with each literal step, so the two run in the same order and next pairs
  // them.
  for (Step& st : p.steps)
    if (st.op == Op::Literal) {
      st.lit = std::string_view(p.texts).substr(f.spans[next].first, f.spans[next].second);
      ++next;
    }
  p.scale_after = f.scale;
}

}  // namespace

// Expects a fresh Parsed: restart and takes_values are not reset here, and flattening appends to
// steps and texts. A malformed layout throws before p is changed.
void parse(std::string_view layout, Parsed& p) {
  p.items = Parser(layout).parse_all();
  // Later groups overwrite earlier ones, and nested groups are not considered: I5 2(F8.2) 3(I4)
  // "x" gives restart = 2.
  for (std::size_t i = 0; i < p.items.size(); ++i)
    if (p.items[i].op == Op::Group) p.restart = i;
  // The search begins at restart, not at the first item: in I5 ("x") the result stays false
  // although I5 itself takes a value.
  for (std::size_t i = p.restart; i < p.items.size() && !p.takes_values; ++i)
    p.takes_values = has_data(p.items[i]);
  flatten(p);
}

}  // namespace vk::layout
