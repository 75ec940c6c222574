/*
 * Turns computed points into table rows and writes them as CSV or JSON. A layout is built once per
 * study and fixes the column order; the row writers follow that same order, so a change to one
 * must be made in the others. format_into copies a result into a row of plain floats with NaN for
 * a missing value, and a writer later turns that row into text. A writer's begin stores the layout
 * and species list that its rendering reads, so it comes first, then the rows, then end. Rendering
 * leaves the writer unchanged, while write and write_block touch the stream.
 */
#include "batch/table.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>

#include "batch/float_text.h"

namespace vk::batch {

namespace {

// A value that is not finite becomes a default cell, whose kind is Empty, so number_text is
// reached here with finite values only.
Cell number_cell(float v) {
  if (!std::isfinite(v)) return {};
  return {Cell::Kind::Number, number_text(v)};
}

}  // namespace

// Status values without a case of their own, Refused among them, share the last text.
const char* status_name(Status s) {
  switch (s) {
    case Status::Converged:
      return "converged";
    case Status::NotConverged:
      return "not-converged";
    case Status::NoCjState:
      return "no-cj-state";
    case Status::Singular:
      return "singular";
    default:
      return "refused";
  }
}

namespace {

// Room for a number and its comma: the shortest text of a float is at most
// 15 characters. write_shortest may write past the text, into the next
// field's room or the row's slack (kFloatTextChars).
constexpr std::size_t kNumberRoom = 16;

// A float's shortest text at p, nothing for a value that is not finite.
char* put_number(char* p, float v) {
  // One comparison for the common case, a finite nonzero value.
  const auto bits = std::bit_cast<std::uint32_t>(v);
  const std::uint32_t magnitude = bits & 0x7fffffff;
  // Subtracting 1 folds two tests into one: zero wraps to 0xffffffff and fails, the largest finite
  // magnitude 0x7f7fffff becomes 0x7f7ffffe and passes, and infinity, 0x7f800000, becomes
  // 0x7f7fffff and fails.
  if (magnitude - 1 < 0x7f7fffff) return write_shortest(p, v);
  if (magnitude != 0) return p;  // infinite or NaN
  // Zero, a third of a row's species values, without the digit search.
  if (bits >> 31) *p++ = '-';
  *p = '0';
  // Negative zero keeps its sign and comes out as "-0", so its text reads back as the same float.
  return p + 1;
}

bool needs_quotes(std::string_view s) { return s.find_first_of(",\"\r\n") != std::string_view::npos; }

// A CSV field at p (room for twice its length and two quotes).
char* put_csv_field(char* p, std::string_view s) {
  // Nothing here checks the room. The worst case is a field made of quotes alone, which doubles in
  // length and gains the two outer quotes.
  if (!needs_quotes(s)) {
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    return p + s.size();
  }
  *p++ = '"';
  // Each inner quote is written twice: the 8 characters of say "hi" become the 12 of "say ""hi""".
  for (char ch : s) {
    if (ch == '"') *p++ = '"';
    *p++ = ch;
  }
  *p++ = '"';
  return p;
}

}  // namespace

// For a value that is not finite put_number returns buf itself, so an empty range is appended and
// the line stays as it was.
void append_number(std::string& line, float v) {
  char buf[kFloatTextChars];
  line.append(buf, put_number(buf, v));
}

// The growing-string twin of put_csv_field, used where no room was reserved, as for the header.
// Both must quote the same way.
void append_csv_field(std::string& line, std::string_view s) {
  if (!needs_quotes(s)) {
    line += s;
    return;
  }
  line += '"';
  for (char ch : s) {
    if (ch == '"') line += '"';
    line += ch;
  }
  line += '"';
}

// Unlike append_number this has no test for infinity or NaN; number_cell makes that test before
// calling.
std::string number_text(float v) {
  char buf[kFloatTextChars];
  return std::string(buf, write_shortest(buf, v));
}

// The order here, condensed species after the other products, defines the species indices: the
// row's x, y and ei and the chosen species columns all use positions in this list.
std::vector<std::string> row_species(const Study& study, const Catalogue& catalogue) {
  std::vector<std::string> names = catalogue.products;
  if (study.condensed) names.insert(names.end(), catalogue.condensed.begin(), catalogue.condensed.end());
  return names;
}

// Columns are added in the order in which each_fixed and write_fixed_csv put out their values,
// under the same conditions. A column added, moved or made conditional here needs the same change
// in both, or values land under the wrong header.
TableLayout::TableLayout(const Study& study, const Catalogue& catalogue)
    : study_(study), products_(row_species(study, catalogue)) {
  const std::string tu = temperature_unit_name(study.temperature_unit);
  const std::string pu = pressure_unit_name(study.pressure_unit);
  columns_ = {"point", "problem", "ratio", "ratio_unit", "pressure_" + pu};
  if (takes_fuel_temperature(study.problem)) columns_.push_back("fuel_temperature_" + tu);
  if (takes_air_temperature(study.problem)) columns_.push_back("air_temperature_" + tu);
  if (takes_product_temperature(study.problem)) columns_.push_back("product_temperature_" + tu);
  if (study.wave == WaveInput::Overdrive) columns_.push_back("overdrive");
  if (study.wave == WaveInput::ShockSpeed) columns_.push_back("shock_speed_m_per_s");
  if (study.wave == WaveInput::ShockMach) columns_.push_back("shock_mach");
  columns_.insert(columns_.end(), {"status", "message", "iterations"});
  // Indexed by the numeric value of Quantity, so the names must stay in the order of that enum.
  const std::string names[kQuantities] = {"T_" + tu,
                                          "P_" + pu,
                                          "phi",
                                          "Qeff_kJ_per_kg",
                                          "M",
                                          "v_m3_per_kg",
                                          "s_kJ_per_kg_K",
                                          "h_kJ_per_kg",
                                          "u_kJ_per_kg",
                                          "Cp_eq",
                                          "Cp_frozen",
                                          "Cv_eq",
                                          "Cv_frozen",
                                          "gamma_eq",
                                          "gamma_frozen",
                                          "a_eq_m_per_s",
                                          "a_frozen_m_per_s",
                                          "D_m_per_s",
                                          "Mach1",
                                          "P_ZND_" + pu,
                                          "T_ZND_" + tu,
                                          "Mach_ZND",
                                          "dlnV_dlnP_T",
                                          "dlnV_dlnT_P",
                                          "gamma_s",
                                          "rho_kg_per_m3",
                                          "rho2_rho1",
                                          "u2_m_per_s",
                                          "v2_m_per_s",
                                          "P_reflected_" + pu,
                                          "T_reflected_" + tu,
                                          "rho_reflected_rho1",
                                          "u_reflected_m_per_s",
                                          "MW"};
  for (int k = 0; k < kQuantities; ++k) {
    const Quantity q = static_cast<Quantity>(k);
    // MW depends on the study's condensed setting rather than on the problem type: it gets a
    // column only when condensed species are included. A skipped quantity is marked -1, which the
    // row writers test.
    if (q == Quantity::MW ? !study.condensed : !has_quantity(study.problem, q)) {
      quantity_column_[k] = -1;
      continue;
    }
    // The index is taken before the push, so it is the position the new column is about to get.
    quantity_column_[k] = static_cast<int>(columns_.size());
    columns_.push_back(names[k]);
  }
  // These two fields are the same in each row, so they are quoted once here and later copied with
  // their commas.
  append_csv_field(problem_csv_, problem_name(study.problem));
  problem_csv_ += ',';
  append_csv_field(ratio_unit_csv_, ratio_unit_name(study.ratio_unit));
  ratio_unit_csv_ += ',';
  // The point index (20 digits at most), the two texts and a number's room
  // for every other column, the status's included; and the slack the last
  // number may write past its text.
  fixed_room_ = 24 + problem_csv_.size() + ratio_unit_csv_.size() + kNumberRoom * columns_.size() + kFloatTextChars;
}

// The string is grown to the upper bound, filled through a raw pointer, then cut to the real end.
// The pointer is taken after the resize because growing may move the buffer.
void TableLayout::append_fixed_csv(const TableRow& row, std::string& line) const {
  const std::size_t start = line.size();
  line.resize(start + fixed_csv_room(row));
  const char* end = write_fixed_csv(row, line.data() + start);
  line.resize(static_cast<std::size_t>(end - line.data()));
}

// Must give the same fields in the same order as each_fixed. The last field keeps its comma, which
// Csv's append_row relies on when it adds species or turns that comma into the line break.
char* TableLayout::write_fixed_csv(const TableRow& row, char* p) const {
  const Point& pt = row.point;
  // 20 characters hold any 64-bit signed integer: 19 digits and a sign.
  p = std::to_chars(p, p + 20, pt.index).ptr;
  *p++ = ',';
  std::memcpy(p, problem_csv_.data(), problem_csv_.size());
  p += problem_csv_.size();
  p = put_number(p, pt.ratio);
  *p++ = ',';
  std::memcpy(p, ratio_unit_csv_.data(), ratio_unit_csv_.size());
  p += ratio_unit_csv_.size();
  p = put_number(p, pt.pressure);
  *p++ = ',';
  if (takes_fuel_temperature(study_.problem)) {
    p = put_number(p, pt.fuel_temperature);
    *p++ = ',';
  }
  if (takes_air_temperature(study_.problem)) {
    p = put_number(p, pt.air_temperature);
    *p++ = ',';
  }
  if (takes_product_temperature(study_.problem)) {
    p = put_number(p, pt.product_temperature);
    *p++ = ',';
  }
  if (study_.wave != WaveInput::None) {
    p = put_number(p, pt.wave);
    *p++ = ',';
  }
  p = put_csv_field(p, status_name(row.status));
  *p++ = ',';
  p = put_csv_field(p, row.message);
  *p++ = ',';
  // A negative count means none and leaves the field empty, but its comma is still written so that
  // later fields stay in their columns.
  if (row.iterations >= 0) p = std::to_chars(p, p + 11, row.iterations).ptr;
  *p++ = ',';
  for (int k = 0; k < kQuantities; ++k) {
    if (quantity_column_[k] < 0) continue;
    p = put_number(p, row.q[static_cast<std::size_t>(k)]);
    *p++ = ',';
  }
  return p;
}

TableRow TableLayout::format(const Point& pt, const PointResult& r) const {
  TableRow row;
  format_into(pt, r, row);
  return row;
}

// Overwrites every part of the row, since a reused one still holds the previous point's values.
// The vectors keep their capacity, so repeated use need not allocate again.
void TableLayout::format_into(const Point& pt, const PointResult& r, TableRow& row) const {
  constexpr float kEmpty = std::numeric_limits<float>::quiet_NaN();
  row.point = pt;
  row.status = r.status;
  row.message = r.message;
  row.iterations = r.iterations.value_or(-1);
  for (int k = 0; k < kQuantities; ++k) {
    row.q[static_cast<std::size_t>(k)] = r.q[static_cast<std::size_t>(k)].value_or(kEmpty);
  }
  // Every product species a value, empty where the result has none (or is
  // shorter than the product list).
  const std::size_t n = products_.size();
  // With 5 products and 3 given values, entries 0 to 2 are copied and 3 and 4 become NaN. The
  // result has exactly n entries, which lets the writers index by species without a bounds check.
  auto fill = [n, empty = kEmpty](std::vector<float>& out, const std::vector<std::optional<float>>& in) {
    out.resize(n);
    const std::size_t given = std::min(n, in.size());
    for (std::size_t i = 0; i < given; ++i) out[i] = in[i].value_or(empty);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(given), out.end(), empty);
  };
  fill(row.x, r.x);
  fill(row.y, r.y);
  fill(row.ei, r.ei);
  // Nothing here fills these two, so they are emptied lest the reused row carry the last point's
  // chart values or text.
  row.plot_y.clear();
  row.rendered.clear();
}

// An adapter with the four calls each_fixed expects turns each value into a cell. The given vector
// is cleared first, so its former cells are lost.
void TableLayout::fixed_cells(const TableRow& row, std::vector<Cell>& cells) const {
  struct ToCells {
    std::vector<Cell>& cells;
    void number(float v) { cells.push_back(number_cell(v)); }
    void integer(std::int64_t v) { cells.push_back({Cell::Kind::Number, std::to_string(v)}); }
    void text(std::string_view s) { cells.push_back({Cell::Kind::Text, std::string(s)}); }
    void empty() { cells.emplace_back(); }
  };
  cells.clear();
  ToCells to{cells};
  each_fixed(row, to);
}

// Keeps the order of the names asked for, and a name given twice yields its index twice. `unknown`
// is set only when the result is nullopt.
std::optional<std::vector<std::size_t>> listed_species(const std::vector<std::string>& products,
                                                       const std::vector<std::string>& names,
                                                       std::string& unknown) {
  std::vector<std::size_t> chosen;
  for (const std::string& name : names) {
    std::size_t i = 0;
    while (i < products.size() && products[i] != name) ++i;
    if (i == products.size()) {
      unknown = name;
      return std::nullopt;
    }
    chosen.push_back(i);
  }
  return chosen;
}

std::vector<std::size_t> columns_before_rows(const TableLayout& layout, const Options& o,
                                             const std::vector<std::size_t>& formable) {
  // No rows are needed here, because choose_species does not look at them when species are listed.
  if (o.species) return choose_species(layout, o, {});
  return formable;
}

std::vector<std::size_t> choose_species(const TableLayout& layout, const Options& o,
                                        const std::vector<TableRow>& rows) {
  std::string unknown;
  // An unknown name gives an empty list here and its name is dropped; a caller that must report it
  // calls listed_species itself.
  if (o.species)
    return listed_species(layout.products(), *o.species, unknown).value_or(std::vector<std::size_t>{});
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < layout.products().size(); ++i) {
    bool show = false;
    for (const TableRow& r : rows) {
      if (show) break;
      // The size test makes a row whose x was already freed by render_on_worker count as not
      // reaching the limit, so the choice has to come before that. NaN compares false and does not
      // count either.
      show = i < r.x.size() && r.x[i] >= 1e-6f;
    }
    if (show) chosen.push_back(i);
  }
  return chosen;
}

namespace {

// Keeps a pointer to the layout and a reference to the stream, so both must outlive its use.
// Rendering reads what begin stored and changes no member, which is why several threads may share
// it.
class Csv : public TableWriter {
 public:
  explicit Csv(std::ostream& out) : out_(out) {}

  void begin(const TableLayout& layout, const std::vector<std::size_t>& species) override {
    layout_ = &layout;
    species_ = species;
    std::string line;
    bool first = true;
    auto add = [&](const std::string& name) {
      if (!first) line += ',';
      first = false;
      append_csv_field(line, name);
    };
    for (const std::string& c : layout.columns()) add(c);
    // All mole fractions come first, then all emission indices, and append_row writes its two
    // loops in the same order.
    for (std::size_t i : species) add("x_" + layout.products()[i]);
    for (std::size_t i : species) add("EI_" + layout.products()[i]);
    line += '\n';
    out_ << line;
  }

  std::string render(const TableRow& r) const override {
    std::string line;
    append_row(line, r);
    return line;
  }

  // The row written straight into the block: room made for its longest
  // text once, the fields written into it, the rest cut off.
  void append_row(std::string& block, const TableRow& r) const override {
    const std::size_t start = block.size();
    // Two numbers per species, each with its comma, on top of the fixed fields; the slack for the
    // last number's overrun is already in the layout's fixed room.
    block.resize(start + layout_->fixed_csv_room(r) + 2 * kNumberRoom * species_.size());
    char* p = layout_->write_fixed_csv(r, block.data() + start);
    // The arrays held in locals: the text's stores may alias any member.
    const std::size_t* const species = species_.data();
    const std::size_t n = species_.size();
    const float* const x = r.x.data();
    const float* const ei = r.ei.data();
    for (std::size_t j = 0; j < n; ++j) {
      p = put_number(p, x[species[j]]);
      *p++ = ',';
    }
    for (std::size_t j = 0; j < n; ++j) {
      p = put_number(p, ei[species[j]]);
      *p++ = ',';
    }
    // There is at least the point field, so a comma is there to replace, even with no species
    // chosen.
    p[-1] = '\n';  // the last field's comma
    block.resize(static_cast<std::size_t>(p - block.data()));
  }

  void write(const std::string& rendered) override { out_ << rendered; }
  // The row count is not needed, as each row carries its own line break.
  void write_block(const std::string& block, std::size_t) override {
    out_.write(block.data(), static_cast<std::streamsize>(block.size()));
  }

  void end() override { out_.flush(); }

 private:

  std::ostream& out_;
  const TableLayout* layout_ = nullptr;
  std::vector<std::size_t> species_;
};

// A JSON string as nlohmann's dump writes it (UTF-8 kept, what is not
// UTF-8 replaced); printable ASCII without a quote or backslash needs no
// escape and is copied as it is.
std::string json_quoted(std::string_view s) {
  // With the replace handler a message with broken UTF-8 still gives valid JSON; the library's
  // default handler would throw.
  return nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The string at p (room for six characters a byte and two quotes: an
// escaped control character is six).
char* put_json_string(char* p, std::string_view s) {
  // Nothing is written until the whole text has been checked, so on the first character needing
  // care the library's text can be put at the untouched p.
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') {
      const std::string q = json_quoted(s);
      std::memcpy(p, q.data(), q.size());
      return p + q.size();
    }
  }
  *p++ = '"';
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  p += s.size();
  *p++ = '"';
  return p;
}

// JSON has no NaN or infinity and needs a value after each key, so null stands where CSV leaves
// the field empty.
char* put_json_number(char* p, float v) {
  if (std::isfinite(v)) return put_number(p, v);
  std::memcpy(p, "null", 4);
  return p + 4;
}

// Room for a number, an integer or null in a JSON row.
constexpr std::size_t kValueRoom = 24;

// Builds the keys once in begin, quoted and with their colons, so that a row is mostly copying.
// Rows are separated by what comes before them, and rows_ tells whether a row is already out.
class Json : public TableWriter {
 public:
  explicit Json(std::ostream& out) : out_(out) {}

  void begin(const TableLayout& layout, const std::vector<std::size_t>& species) override {
    layout_ = &layout;
    species_ = species;
    keys_.clear();
    species_keys_.clear();
    // Starts with room for the braces, the "species" key and the last number's overrun; each key
    // then adds its own length and its value's.
    room_ = 64 + kFloatTextChars;
    for (const std::string& c : layout.columns()) {
      keys_.push_back(json_quoted(c) + ":");
      room_ += keys_.back().size() + 1 + kValueRoom;
    }
    for (std::size_t i : species) {
      species_keys_.push_back(json_quoted(layout.products()[i]) + ":{\"x\":");
      // The 8 covers the 6 characters of ,"EI": plus the closing brace and the comma between
      // species.
      room_ += species_keys_.back().size() + 8 + 2 * kValueRoom;
    }
    out_ << '[';
    rows_ = 0;
  }

  std::string render(const TableRow& r) const override {
    std::string line;
    render_into(line, r);
    return line;
  }

  void write(const std::string& rendered) override { out_ << (rows_++ == 0 ? "\n" : ",\n") << rendered; }
  // Each row of a block with its leading ",\n"; the table's first row has "\n".
  void append_row(std::string& block, const TableRow& r) const override {
    block += ",\n";
    render_into(block, r);
  }
  void write_block(const std::string& block, std::size_t rows) override {
    // An empty block has no leading comma to skip, and taking 1 from a size of 0 would wrap round.
    if (rows == 0) return;
    // A worker cannot know whether its block comes first, so that is settled here. A first block
    // ",\n{a},\n{b}" is written from its second character, giving "\n{a},\n{b}".
    const std::size_t skip = rows_ == 0 ? 1 : 0;
    out_.write(block.data() + skip, static_cast<std::streamsize>(block.size() - skip));
    rows_ += static_cast<std::int64_t>(rows);
  }

  void end() override {
    // A table without rows becomes "[]" and a line break.
    out_ << (rows_ > 0 ? "\n]\n" : "]\n");
    out_.flush();
  }

 private:
  // The fixed cells as "key":value pairs at p.
  struct Fixed {
    // Passed to each_fixed as its receiver. Each call takes the next key, so keys must match the
    // order of the values exactly; empty() also uses up a key, or all later values would shift by
    // one.
    char* p;
    const std::vector<std::string>& keys;
    std::size_t k = 0;
    void key() {
      if (k > 0) *p++ = ',';
      const std::string& name = keys[k++];
      std::memcpy(p, name.data(), name.size());
      p += name.size();
    }
    void number(float v) {
      key();
      p = put_json_number(p, v);
    }
    void integer(std::int64_t v) {
      key();
      p = std::to_chars(p, p + 20, v).ptr;
    }
    void text(std::string_view s) {
      key();
      p = put_json_string(p, s);
    }
    void empty() {
      key();
      std::memcpy(p, "null", 4);
      p += 4;
    }
  };

  // The row's object appended to `out`: room made for its longest text
  // once (the texts' escapes included), the pairs written into it, the
  // rest cut off.
  void render_into(std::string& out, const TableRow& r) const {
    // Remembered as an offset, since the resize may move the text already in the block.
    const std::size_t start = out.size();
    // The problem, ratio unit and status names are short (16 characters
    // at most); the message may be escaped throughout.
    out.resize(start + room_ + 6 * (r.message.size() + 3 * 16) + 8);
    char* p = out.data() + start;
    *p++ = '{';
    Fixed fixed{p, keys_};
    layout_->each_fixed(r, fixed);
    // Fixed advanced its own copy of the pointer, so the end has to be taken back before writing
    // on.
    p = fixed.p;
    std::memcpy(p, ",\"species\":{", 12);
    p += 12;
    for (std::size_t k = 0; k < species_.size(); ++k) {
      if (k > 0) *p++ = ',';
      const std::string& key = species_keys_[k];
      std::memcpy(p, key.data(), key.size());
      p += key.size();
      // The stored key already opened the species' object and named "x", so the value follows
      // directly.
      p = put_json_number(p, r.x[species_[k]]);
      std::memcpy(p, ",\"EI\":", 6);
      p += 6;
      p = put_json_number(p, r.ei[species_[k]]);
      *p++ = '}';
    }
    *p++ = '}';
    *p++ = '}';
    out.resize(static_cast<std::size_t>(p - out.data()));
  }

  std::ostream& out_;
  const TableLayout* layout_ = nullptr;
  std::vector<std::size_t> species_;
  std::vector<std::string> keys_, species_keys_;
  std::size_t room_ = 0;  // room for a row but its texts
  std::int64_t rows_ = 0;
};

}  // namespace

void render_on_worker(const TableWriter& writer, TableRow& row) {
  // Rendering comes first because it reads the arrays and the message released below. Swapping
  // with a temporary gives the memory back, where clear() would keep the capacity.
  row.rendered = writer.render(row);
  std::vector<float>().swap(row.x);
  std::vector<float>().swap(row.ei);
  std::string().swap(row.message);
}

// The writer keeps a reference to the stream and does not own it, so the stream must live until
// after end().
std::unique_ptr<TableWriter> csv_writer(std::ostream& out) { return std::make_unique<Csv>(out); }
std::unique_ptr<TableWriter> json_writer(std::ostream& out) { return std::make_unique<Json>(out); }

}  // namespace vk::batch
