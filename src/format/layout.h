// A layout in its parsed form, as the interpreters of format.cpp run it: the
// list of items the text gives, its reversion point, and its first pass
// flattened into steps. Each layout text is parsed once per thread and kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vk::layout {

// The widest number field (I, F or E) and the most decimals a layout may
// give one: a wider field is a malformed layout. The number writers' buffers
// are sized for these.
inline constexpr int kMaxNumberWidth = 96;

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
  std::string_view lit;  // Literal: a part of Parsed::texts
};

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

  Parsed() = default;
  Parsed(const Parsed&) = delete;  // the steps point into texts
  Parsed& operator=(const Parsed&) = delete;
};

// Parses a layout text into `into`; std::invalid_argument for a malformed one.
void parse(std::string_view layout, Parsed& into);

// The parsed form of a layout, from the thread's store of layouts met before
// (parsed and kept on its first use).
const Parsed& parsed(std::string_view layout);

// Whether every layout runs from its items, its flattened first pass left
// unused (false: the steps serve the first pass wherever there are some).
// The two give the same records; a test compares them.
void use_items_only(bool items);

}  // namespace vk::layout
