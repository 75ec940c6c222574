// The table of a sweep: its columns, one row per point formatted into cells
// (on the worker that computed it), and the CSV and JSON writers, which only
// put the cells of the chosen species columns together in point order.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/engine.h"
#include "batch/options.h"

namespace vk::batch {

struct Cell {
  enum class Kind : std::uint8_t { Empty, Number, Text };
  Kind kind = Kind::Empty;
  std::string text;  // a number in its shortest round-trip form, or the text
};

// One point's row: its values kept as numbers (NaN: an empty cell) until
// the row is rendered, by the writer's render() on a worker thread.
struct TableRow {
  Point point;
  Status status = Status::Refused;
  std::string message;
  std::int32_t iterations = -1;  // -1: none
  std::array<float, kQuantities> q{};
  std::vector<float> x, y, ei;  // mole and mass fractions, emission indices: every product species
  std::vector<std::optional<float>> plot_y;  // the chart's values, one per panel
  std::string rendered;                      // the row's text, once rendered
};

// Renders the row's text into `rendered` and frees its numbers, on the
// thread that made them (the writer then only has the text to put out).
void render_on_worker(const class TableWriter& writer, TableRow& row);

// The shortest text that reads back as the same float ("0.85", "1e-06", "2350.3171").
std::string number_text(float v);

class TableLayout {
 public:
  TableLayout(const Study& study, const Catalogue& catalogue);

  // point, the inputs, status, message, iterations, the report quantities.
  const std::vector<std::string>& columns() const { return columns_; }
  const std::vector<std::string>& products() const { return products_; }
  // Column of a quantity, or -1 when this problem type has none.
  int column_of(Quantity q) const { return quantity_column_[static_cast<int>(q)]; }
  // One point's row; safe to call from several threads.
  TableRow format(const Point& point, const PointResult& result) const;
  // The same into `row`, on the storage it already has (a worker's rows are
  // made again and again on the same few).
  void format_into(const Point& point, const PointResult& result, TableRow& row) const;
  // The cells of the row's fixed columns, in column order.
  void fixed_cells(const TableRow& row, std::vector<Cell>& cells) const;
  // The same cells handed to `to` as they come, without making them:
  // to.number(float) (NaN: empty), to.integer(int64), to.text(string_view),
  // to.empty().
  template <class To>
  void each_fixed(const TableRow& row, To& to) const;
  // The same cells as CSV fields, each followed by a comma, appended to
  // `line` (the text fixed_cells' cells give, without making them: the two
  // are compared for every problem type in a test).
  void append_fixed_csv(const TableRow& row, std::string& line) const;
  // The same fields written at p, which has room for fixed_csv_room(row)
  // characters; returns their end.
  char* write_fixed_csv(const TableRow& row, char* p) const;
  std::size_t fixed_csv_room(const TableRow& row) const { return fixed_room_ + 2 * row.message.size() + 3; }

 private:
  Study study_;
  std::vector<std::string> columns_;
  std::vector<std::string> products_;
  int quantity_column_[kQuantities];
  std::string problem_csv_;     // the problem field with its comma
  std::string ratio_unit_csv_;  // the ratio unit field with its comma
  std::size_t fixed_room_ = 0;  // room for the fixed fields but the message
};

template <class To>
void TableLayout::each_fixed(const TableRow& row, To& to) const {
  const Point& pt = row.point;
  to.integer(pt.index);
  to.text(problem_name(study_.problem));
  to.number(pt.ratio);
  to.text(ratio_unit_name(study_.ratio_unit));
  to.number(pt.pressure);
  if (takes_fuel_temperature(study_.problem)) to.number(pt.fuel_temperature);
  if (takes_air_temperature(study_.problem)) to.number(pt.air_temperature);
  if (takes_product_temperature(study_.problem)) to.number(pt.product_temperature);
  if (study_.wave != WaveInput::None) to.number(pt.wave);
  to.text(status_name(row.status));
  to.text(row.message);
  if (row.iterations >= 0) {
    to.integer(row.iterations);
  } else {
    to.empty();
  }
  for (int k = 0; k < kQuantities; ++k) {
    if (quantity_column_[k] >= 0) to.number(row.q[static_cast<std::size_t>(k)]);
  }
}

// A float in its shortest round-trip form (number_text's digits) appended
// to `line`; nothing for a value that is not finite (an empty cell).
void append_number(std::string& line, float v);
// A CSV field, quoted as RFC 4180 asks when it holds a comma, quote or line break.
void append_csv_field(std::string& line, std::string_view s);

// The species columns of a table whose rows are written as they come: the
// listed ones, otherwise `formable`, the product species the reactants'
// elements can form (the same for every shard of a study).
std::vector<std::size_t> columns_before_rows(const TableLayout& layout, const Options& o,
                                             const std::vector<std::size_t>& formable);
// Species columns from the rows: the listed ones; with --shard every product
// species; otherwise those reaching a mole fraction of 1e-6 at some point
// (--species auto).
std::vector<std::size_t> choose_species(const TableLayout& layout, const Options& o,
                                        const std::vector<TableRow>& rows);
// Indices of listed species names in the catalogue's products; nullopt naming the first unknown one.
std::optional<std::vector<std::size_t>> listed_species(const std::vector<std::string>& products,
                                                       const std::vector<std::string>& names,
                                                       std::string& unknown);

// Writes the header at begin(); after it, render() makes a row's text and may
// be called from several threads at once, while write() puts rendered rows
// out in the order it is called.
class TableWriter {
 public:
  virtual ~TableWriter() = default;
  virtual void begin(const TableLayout& layout, const std::vector<std::size_t>& species) = 0;
  virtual std::string render(const TableRow& row) const = 0;
  virtual void write(const std::string& rendered) = 0;
  void row(const TableRow& r) { write(render(r)); }
  // Consecutive rows as one text: append_row() adds a row's text to a block
  // (on a worker thread, so const) without making the row's own text,
  // write_block() puts a block of `rows` rows out, as write() of each row's
  // render() in turn would.
  virtual void append_row(std::string& block, const TableRow& row) const = 0;
  virtual void write_block(const std::string& block, std::size_t rows) = 0;
  virtual void end() = 0;
};

// CSV: a header line, then one line per row; fields quoted as RFC 4180 asks
// (a field holding a comma, quote or line break is quoted, its quotes doubled).
std::unique_ptr<TableWriter> csv_writer(std::ostream& out);
// JSON: an array of objects with the same keys; empty cells are null, the
// species nested as "species": {"NAME": {"x": ..., "EI": ...}}.
std::unique_ptr<TableWriter> json_writer(std::ostream& out);

}  // namespace vk::batch
