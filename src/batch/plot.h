// The SVG line chart of one or more columns against one swept option: a
// panel per column, stacked over the shared x axis, one polyline per
// combination of the other swept options, with a title naming what is held
// fixed, axes labelled with quantity and unit, linear or logarithmic, and a
// legend above the panels. Each polyline also carries its data values (data-values="x,y ...")
// so that the chart can be checked against the table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/engine.h"
#include "batch/options.h"
#include "batch/table.h"

namespace vk::batch {

// The chart's y: a report quantity, or a species' mole fraction or emission index.
struct PlotY {
  enum class Kind { Quantity, MoleFraction, EmissionIndex };
  Kind kind = Kind::Quantity;
  std::size_t index = 0;  // the Quantity, or the species' place among the products
  std::string label;      // its column name, which carries the unit ("T_K", "EI_NO")
};

// "T", "T_K", "Cp_eq", "NO" (its mole fraction), "NO:x", "NO:EI", "x_NO", "EI_NO";
// nullopt with `why` set when the table has no such column.
std::optional<PlotY> resolve_plot_y(const std::string& y, const TableLayout& layout, std::string& why);
std::optional<float> plot_value(const PlotY& y, const PointResult& r);

// The chart's text: one panel per quantity of `plot_y`, stacked over the
// shared x axis. `y[k][i]` is point k's value of quantity i (empty, or not
// positive on a logarithmic axis: left out of its line).
std::string render_svg(const Options& o, const std::vector<PlotY>& plot_y, const std::vector<Point>& points,
                       const std::vector<std::vector<std::optional<float>>>& y);

// The chart's words: "Temperature, K", "NO mole fraction", "Fuel-air
// equivalence ratio", "P = 10 atm".
std::string quantity_label(const PlotY& y, const Study& study);

}  // namespace vk::batch
