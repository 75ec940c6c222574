#include "batch/table.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

#include "batch/float_text.h"

namespace vk::batch {

namespace {

Cell number(float v) {
  if (!std::isfinite(v)) return {};
  return {Cell::Kind::Number, number_text(v)};
}
Cell integer(std::int64_t v) { return {Cell::Kind::Number, std::to_string(v)}; }
Cell text(std::string s) { return {Cell::Kind::Text, std::move(s)}; }

}  // namespace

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
  if (!std::isfinite(v)) return p;
  // Zero, a third of a row's species values, without the digit search.
  if (v == 0.0f) {
    if (std::signbit(v)) *p++ = '-';
    *p = '0';
    return p + 1;
  }
  return write_shortest(p, v);
}

bool needs_quotes(std::string_view s) { return s.find_first_of(",\"\r\n") != std::string_view::npos; }

// A CSV field at p (room for twice its length and two quotes).
char* put_csv_field(char* p, std::string_view s) {
  if (!needs_quotes(s)) {
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    return p + s.size();
  }
  *p++ = '"';
  for (char ch : s) {
    if (ch == '"') *p++ = '"';
    *p++ = ch;
  }
  *p++ = '"';
  return p;
}

}  // namespace

void append_number(std::string& line, float v) {
  char buf[kFloatTextChars];
  line.append(buf, put_number(buf, v));
}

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

std::string number_text(float v) {
  char buf[kFloatTextChars];
  return std::string(buf, write_shortest(buf, v));
}

std::vector<std::string> row_species(const Study& study, const Catalogue& catalogue) {
  std::vector<std::string> names = catalogue.products;
  if (study.condensed) names.insert(names.end(), catalogue.condensed.begin(), catalogue.condensed.end());
  return names;
}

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
    if (q == Quantity::MW ? !study.condensed : !has_quantity(study.problem, q)) {
      quantity_column_[k] = -1;
      continue;
    }
    quantity_column_[k] = static_cast<int>(columns_.size());
    columns_.push_back(names[k]);
  }
  append_csv_field(problem_csv_, problem_name(study.problem));
  problem_csv_ += ',';
  append_csv_field(ratio_unit_csv_, ratio_unit_name(study.ratio_unit));
  ratio_unit_csv_ += ',';
  // The point index (20 digits at most), the two texts and a number's room
  // for every other column, the status's included; and the slack the last
  // number may write past its text.
  fixed_room_ = 24 + problem_csv_.size() + ratio_unit_csv_.size() + kNumberRoom * columns_.size() + kFloatTextChars;
}

void TableLayout::append_fixed_csv(const TableRow& row, std::string& line) const {
  const std::size_t start = line.size();
  line.resize(start + fixed_csv_room(row));
  const char* end = write_fixed_csv(row, line.data() + start);
  line.resize(static_cast<std::size_t>(end - line.data()));
}

char* TableLayout::write_fixed_csv(const TableRow& row, char* p) const {
  const Point& pt = row.point;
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
  constexpr float kEmpty = std::numeric_limits<float>::quiet_NaN();
  TableRow row;
  row.point = pt;
  row.status = r.status;
  row.message = r.message;
  row.iterations = r.iterations.value_or(-1);
  for (int k = 0; k < kQuantities; ++k) {
    row.q[static_cast<std::size_t>(k)] = r.q[static_cast<std::size_t>(k)].value_or(kEmpty);
  }
  const std::size_t n = products_.size();
  row.x.assign(n, kEmpty);
  row.y.assign(n, kEmpty);
  row.ei.assign(n, kEmpty);
  for (std::size_t i = 0; i < n; ++i) {
    if (i < r.x.size() && r.x[i]) row.x[i] = *r.x[i];
    if (i < r.y.size() && r.y[i]) row.y[i] = *r.y[i];
    if (i < r.ei.size() && r.ei[i]) row.ei[i] = *r.ei[i];
  }
  return row;
}

void TableLayout::fixed_cells(const TableRow& row, std::vector<Cell>& cells) const {
  const Point& pt = row.point;
  cells.clear();
  cells.push_back(integer(pt.index));
  cells.push_back(text(problem_name(study_.problem)));
  cells.push_back(number(pt.ratio));
  cells.push_back(text(ratio_unit_name(study_.ratio_unit)));
  cells.push_back(number(pt.pressure));
  if (takes_fuel_temperature(study_.problem)) cells.push_back(number(pt.fuel_temperature));
  if (takes_air_temperature(study_.problem)) cells.push_back(number(pt.air_temperature));
  if (takes_product_temperature(study_.problem)) cells.push_back(number(pt.product_temperature));
  if (study_.wave != WaveInput::None) cells.push_back(number(pt.wave));
  cells.push_back(text(status_name(row.status)));
  cells.push_back(text(row.message));
  cells.push_back(row.iterations >= 0 ? integer(row.iterations) : Cell{});
  for (int k = 0; k < kQuantities; ++k) {
    if (quantity_column_[k] >= 0) cells.push_back(number(row.q[static_cast<std::size_t>(k)]));
  }
}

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
  if (o.species) return choose_species(layout, o, {});
  return formable;
}

std::vector<std::size_t> choose_species(const TableLayout& layout, const Options& o,
                                        const std::vector<TableRow>& rows) {
  std::string unknown;
  if (o.species)
    return listed_species(layout.products(), *o.species, unknown).value_or(std::vector<std::size_t>{});
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < layout.products().size(); ++i) {
    bool show = false;
    for (const TableRow& r : rows) {
      if (show) break;
      show = i < r.x.size() && r.x[i] >= 1e-6f;
    }
    if (show) chosen.push_back(i);
  }
  return chosen;
}

namespace {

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
    block.resize(start + layout_->fixed_csv_room(r) + 2 * kNumberRoom * species_.size());
    char* p = layout_->write_fixed_csv(r, block.data() + start);
    for (std::size_t i : species_) {
      p = put_number(p, r.x[i]);
      *p++ = ',';
    }
    for (std::size_t i : species_) {
      p = put_number(p, r.ei[i]);
      *p++ = ',';
    }
    p[-1] = '\n';  // the last field's comma
    block.resize(static_cast<std::size_t>(p - block.data()));
  }

  void write(const std::string& rendered) override { out_ << rendered; }
  void write_block(const std::string& block, std::size_t) override {
    out_.write(block.data(), static_cast<std::streamsize>(block.size()));
  }

  void end() override { out_.flush(); }

 private:

  std::ostream& out_;
  const TableLayout* layout_ = nullptr;
  std::vector<std::size_t> species_;
};

class Json : public TableWriter {
 public:
  explicit Json(std::ostream& out) : out_(out) {}

  void begin(const TableLayout& layout, const std::vector<std::size_t>& species) override {
    layout_ = &layout;
    species_ = species;
    keys_.clear();
    species_keys_.clear();
    for (const std::string& c : layout.columns()) keys_.push_back(quoted(c) + ":");
    for (std::size_t i : species) species_keys_.push_back(quoted(layout.products()[i]) + ":{\"x\":");
    out_ << '[';
    rows_ = 0;
  }

  std::string render(const TableRow& r) const override {
    std::vector<Cell> cells;
    layout_->fixed_cells(r, cells);
    std::string line = "{";
    for (std::size_t k = 0; k < cells.size() && k < keys_.size(); ++k) {
      if (k > 0) line += ',';
      line += keys_[k];
      value(line, cells[k]);
    }
    line += ",\"species\":{";
    for (std::size_t k = 0; k < species_.size(); ++k) {
      if (k > 0) line += ',';
      line += species_keys_[k];
      value(line, number(r.x[species_[k]]));
      line += ",\"EI\":";
      value(line, number(r.ei[species_[k]]));
      line += '}';
    }
    line += "}}";
    return line;
  }

  void write(const std::string& rendered) override { out_ << (rows_++ == 0 ? "\n" : ",\n") << rendered; }
  // Each row of a block with its leading ",\n"; the table's first row has "\n".
  void append(std::string& block, const std::string& rendered) const override {
    block += ",\n";
    block += rendered;
  }
  void write_block(const std::string& block, std::size_t rows) override {
    if (rows == 0) return;
    const std::size_t skip = rows_ == 0 ? 1 : 0;
    out_.write(block.data() + skip, static_cast<std::streamsize>(block.size() - skip));
    rows_ += static_cast<std::int64_t>(rows);
  }

  void end() override {
    out_ << (rows_ > 0 ? "\n]\n" : "]\n");
    out_.flush();
  }

 private:
  static std::string quoted(const std::string& s) {
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }

  static void value(std::string& line, const Cell& c) {
    switch (c.kind) {
      case Cell::Kind::Number:
        line += c.text;
        break;
      case Cell::Kind::Text:
        line += quoted(c.text);
        break;
      default:
        line += "null";
        break;
    }
  }

  std::ostream& out_;
  const TableLayout* layout_ = nullptr;
  std::vector<std::size_t> species_;
  std::vector<std::string> keys_, species_keys_;
  std::int64_t rows_ = 0;
};

}  // namespace

void render_on_worker(const TableWriter& writer, TableRow& row) {
  row.rendered = writer.render(row);
  std::vector<float>().swap(row.x);
  std::vector<float>().swap(row.ei);
  std::string().swap(row.message);
}

void append_on_worker(const TableWriter& writer, std::string& block, TableRow& row) {
  writer.append_row(block, row);
  std::vector<float>().swap(row.x);
  std::vector<float>().swap(row.ei);
  std::string().swap(row.message);
}

std::unique_ptr<TableWriter> csv_writer(std::ostream& out) { return std::make_unique<Csv>(out); }
std::unique_ptr<TableWriter> json_writer(std::ostream& out) { return std::make_unique<Json>(out); }

}  // namespace vk::batch
