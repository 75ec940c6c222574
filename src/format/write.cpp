// The interpreters of a layout: its values written into records, from the
// flattened first pass of the list where it has one, from the items
// otherwise, and from the reversion point for the values left over.
#include <atomic>
#include <charconv>
#include <cmath>
#include <string>

#include "format/format.h"
#include "format/layout.h"
#include "format/number_fields.h"

namespace vk {

namespace {

using layout::Item;
using layout::Op;
using layout::Step;

// The text an A field shows for a value; numbers are written into `buf`.
std::string_view text_of(const FArg& a, char (&buf)[64]) {
  if (a.kind == FArg::Kind::Text) return a.s;
  if (a.kind == FArg::Kind::Int) return {buf, std::to_chars(buf, buf + sizeof buf, a.i).ptr};
  if (!std::isfinite(a.f)) return "*";
  return {buf, std::to_chars(buf, buf + sizeof buf, a.f).ptr};
}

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
    const fields::Kind kind = op == Op::Int     ? fields::Kind::Int
                              : op == Op::Fixed ? fields::Kind::Fixed
                                                : fields::Kind::Exp;
    fields::write_number(cur_, kind, width, d, k, a);
  }
};

std::atomic<bool> items_only{false};

}  // namespace

void layout::use_items_only(bool items) { items_only.store(items, std::memory_order_relaxed); }

void format_into(RecordText& out, std::string_view layout, std::span<const FArg> args) {
  const layout::Parsed& lay = layout::parsed(layout);
  Writer wr(args, out);
  const bool steps = lay.flat && !items_only.load(std::memory_order_relaxed);
  if (steps ? wr.run(lay.steps, lay.scale_after) : wr.run(lay.items, 0)) {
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

}  // namespace vk
