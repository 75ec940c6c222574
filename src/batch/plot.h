// The SVG line chart of one column against one swept option: one polyline
// per combination of the other swept options, with axes, ticks, units and a
// legend. Each polyline also carries its data values (data-values="x,y ...")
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

// The chart's text. `y` holds each point's value (empty: left out of its line).
std::string render_svg(const Options& o, const PlotY& plot_y, const std::vector<Point>& points,
                       const std::vector<std::optional<float>>& y);

}  // namespace vk::batch
