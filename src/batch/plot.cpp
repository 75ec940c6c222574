#include "batch/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace vk::batch {

namespace {

const char* const kShortNames[kQuantities] = {
    "T",         "P",        "phi",       "Qeff",     "M",
    "v",         "s",        "h",         "u",        "Cp_eq",
    "Cp_frozen", "Cv_eq",    "Cv_frozen", "gamma_eq", "gamma_frozen",
    "a_eq",      "a_frozen", "D",         "Mach1",    "P_ZND",
    "T_ZND",     "Mach_ZND"};

// The swept options, in the order of the point expansion.
enum Axis { kPressure, kFuelT, kAirT, kProductT, kRatio, kAxes };
const char* const kAxisNames[kAxes] = {"pressure", "fuel-temperature", "air-temperature",
                                       "product-temperature", "ratio"};

float axis_value(const Point& p, int a) {
  switch (a) {
    case kPressure:
      return p.pressure;
    case kFuelT:
      return p.fuel_temperature;
    case kAirT:
      return p.air_temperature;
    case kProductT:
      return p.product_temperature;
    default:
      return p.ratio;
  }
}

const std::vector<float>* axis_list(const Options& o, int a) {
  const ProblemType t = o.study.problem;
  switch (a) {
    case kPressure:
      return &o.pressure;
    case kFuelT:
      return takes_fuel_temperature(t) ? &o.fuel_temperature : nullptr;
    case kAirT:
      return takes_air_temperature(t) ? &o.air_temperature : nullptr;
    case kProductT:
      return takes_product_temperature(t) ? &o.product_temperature : nullptr;
    default:
      return &o.ratio;
  }
}

std::string axis_unit(const Options& o, int a) {
  if (a == kPressure) return pressure_unit_name(o.study.pressure_unit);
  if (a == kRatio) return ratio_unit_name(o.study.ratio_unit);
  return temperature_unit_name(o.study.temperature_unit);
}

std::string escape(const std::string& s) {
  std::string e;
  for (char c : s) {
    switch (c) {
      case '&':
        e += "&amp;";
        break;
      case '<':
        e += "&lt;";
        break;
      case '>':
        e += "&gt;";
        break;
      case '"':
        e += "&quot;";
        break;
      default:
        e += c;
    }
  }
  return e;
}

std::string px(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// An axis from lo to hi in steps of 1, 2 or 5 times a power of ten.
struct Scale {
  double lo = 0, hi = 1, step = 0.2;
};

Scale nice_scale(double lo, double hi) {
  if (!(hi > lo)) {
    const double pad = lo == 0.0 ? 1.0 : std::fabs(lo) * 0.05;
    lo -= pad;
    hi += pad;
  }
  const double raw = (hi - lo) / 5.0;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / mag;
  const double step = (f <= 1.0 ? 1.0 : f <= 2.0 ? 2.0 : f <= 5.0 ? 5.0 : 10.0) * mag;
  return {std::floor(lo / step + 1e-9) * step, std::ceil(hi / step - 1e-9) * step, step};
}

// Steps from lo to hi (at most 20, whatever rounding did to the scale).
int ticks(const Scale& s) { return std::clamp(static_cast<int>(std::lround((s.hi - s.lo) / s.step)), 1, 20); }

std::string tick_text(double v, double step) {
  if (std::fabs(v) < step * 1e-6) v = 0.0;
  char buf[32];
  const double a = std::fabs(v);
  if (a != 0.0 && (a >= 1e6 || a < 1e-3)) {
    std::snprintf(buf, sizeof buf, "%.3g", v);
  } else {
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  }
  return buf;
}

}  // namespace

std::optional<PlotY> resolve_plot_y(const std::string& y, const TableLayout& layout, std::string& why) {
  for (int k = 0; k < kQuantities; ++k) {
    const int col = layout.column_of(static_cast<Quantity>(k));
    if (col < 0) continue;
    const std::string& name = layout.columns()[static_cast<std::size_t>(col)];
    if (y == kShortNames[k] || y == name)
      return PlotY{PlotY::Kind::Quantity, static_cast<std::size_t>(k), name};
  }
  std::string species = y;
  PlotY::Kind kind = PlotY::Kind::MoleFraction;
  auto strip = [&species](const std::string& affix, bool prefix) {
    if (species.size() <= affix.size()) return false;
    if (prefix ? species.rfind(affix, 0) == 0
               : species.compare(species.size() - affix.size(), affix.size(), affix) == 0) {
      species = prefix ? species.substr(affix.size()) : species.substr(0, species.size() - affix.size());
      return true;
    }
    return false;
  };
  if (strip(":EI", false) || strip("EI_", true)) {
    kind = PlotY::Kind::EmissionIndex;
  } else {
    (void)(strip(":x", false) || strip("x_", true));
  }
  const auto& products = layout.products();
  for (std::size_t i = 0; i < products.size(); ++i) {
    if (products[i] == species) {
      return PlotY{kind, i, (kind == PlotY::Kind::EmissionIndex ? "EI_" : "x_") + species};
    }
  }
  why = "\"" + y +
        "\" is neither a quantity of this problem type (T, P, phi, Qeff, ..., or a column name) "
        "nor a product species (NAME, NAME:x, NAME:EI)";
  return std::nullopt;
}

std::optional<float> plot_value(const PlotY& y, const PointResult& r) {
  switch (y.kind) {
    case PlotY::Kind::MoleFraction:
      return y.index < r.x.size() ? r.x[y.index] : std::nullopt;
    case PlotY::Kind::EmissionIndex:
      return y.index < r.ei.size() ? r.ei[y.index] : std::nullopt;
    default:
      return y.index < r.q.size() ? r.q[y.index] : std::nullopt;
  }
}

std::string render_svg(const Options& o, const PlotY& plot_y, const std::vector<Point>& points,
                       const std::vector<std::optional<float>>& y) {
  int xaxis = kRatio;
  for (int a = 0; a < kAxes; ++a) {
    if (o.plot && o.plot->x == kAxisNames[a]) xaxis = a;
  }
  // The other swept options tell the lines apart.
  std::vector<int> others;
  for (int a = 0; a < kAxes; ++a) {
    const auto* list = axis_list(o, a);
    if (a != xaxis && list != nullptr && list->size() > 1) others.push_back(a);
  }

  struct Line {
    std::string label;
    std::vector<std::pair<float, float>> xy;
  };
  std::vector<Line> lines;
  std::map<std::vector<float>, std::size_t> line_of;
  for (std::size_t k = 0; k < points.size(); ++k) {
    std::vector<float> key;
    for (int a : others) key.push_back(axis_value(points[k], a));
    auto [it, fresh] = line_of.try_emplace(key, lines.size());
    if (fresh) {
      Line line;
      for (std::size_t j = 0; j < others.size(); ++j) {
        if (j > 0) line.label += ", ";
        line.label +=
            std::string(kAxisNames[others[j]]) + " " + number_text(key[j]) + " " + axis_unit(o, others[j]);
      }
      if (line.label.empty()) line.label = plot_y.label;
      lines.push_back(line);
    }
    if (k < y.size() && y[k] && std::isfinite(*y[k])) {
      lines[it->second].xy.emplace_back(axis_value(points[k], xaxis), *y[k]);
    }
  }
  double xlo = INFINITY, xhi = -INFINITY, ylo = INFINITY, yhi = -INFINITY;
  for (Line& line : lines) {
    std::stable_sort(line.xy.begin(), line.xy.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [xv, yv] : line.xy) {
      xlo = std::min(xlo, static_cast<double>(xv));
      xhi = std::max(xhi, static_cast<double>(xv));
      ylo = std::min(ylo, static_cast<double>(yv));
      yhi = std::max(yhi, static_cast<double>(yv));
    }
  }
  if (!(xlo <= xhi)) xlo = xhi = 0.0;
  if (!(ylo <= yhi)) ylo = yhi = 0.0;
  const Scale sx = nice_scale(xlo, xhi), sy = nice_scale(ylo, yhi);

  const double width = 860, height = 520, left = 90, right = 250, top = 30, bottom = 70;
  const double pw = width - left - right, ph = height - top - bottom;
  auto X = [&](double v) { return left + (v - sx.lo) / (sx.hi - sx.lo) * pw; };
  auto Y = [&](double v) { return top + ph - (v - sy.lo) / (sy.hi - sy.lo) * ph; };
  static const char* const colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                        "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + px(width) + "\" height=\"" + px(height) +
       "\" viewBox=\"0 0 " + px(width) + " " + px(height) +
       "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  s += "<title>" + escape(plot_y.label + " against " + kAxisNames[xaxis]) + "</title>\n";
  // Ticks and grid.
  s += "<g class=\"ticks\" stroke=\"#dddddd\">\n";
  for (int i = 0, n = ticks(sx); i <= n; ++i) {
    const double v = sx.lo + i * sx.step;
    s += "<line x1=\"" + px(X(v)) + "\" y1=\"" + px(top) + "\" x2=\"" + px(X(v)) + "\" y2=\"" + px(top + ph) +
         "\"/>\n";
    s += "<text stroke=\"none\" fill=\"black\" text-anchor=\"middle\" x=\"" + px(X(v)) + "\" y=\"" +
         px(top + ph + 18) + "\">" + tick_text(v, sx.step) + "</text>\n";
  }
  for (int i = 0, n = ticks(sy); i <= n; ++i) {
    const double v = sy.lo + i * sy.step;
    s += "<line x1=\"" + px(left) + "\" y1=\"" + px(Y(v)) + "\" x2=\"" + px(left + pw) + "\" y2=\"" +
         px(Y(v)) + "\"/>\n";
    s += "<text stroke=\"none\" fill=\"black\" text-anchor=\"end\" x=\"" + px(left - 6) + "\" y=\"" +
         px(Y(v) + 4) + "\">" + tick_text(v, sy.step) + "</text>\n";
  }
  s += "</g>\n";
  // Axes and their labels.
  s += "<g class=\"axes\" stroke=\"black\">\n";
  s += "<line x1=\"" + px(left) + "\" y1=\"" + px(top + ph) + "\" x2=\"" + px(left + pw) + "\" y2=\"" +
       px(top + ph) + "\"/>\n";
  s += "<line x1=\"" + px(left) + "\" y1=\"" + px(top) + "\" x2=\"" + px(left) + "\" y2=\"" + px(top + ph) +
       "\"/>\n";
  s += "</g>\n";
  s += "<text class=\"xlabel\" text-anchor=\"middle\" x=\"" + px(left + pw / 2) + "\" y=\"" +
       px(height - 20) + "\">" + escape(std::string(kAxisNames[xaxis]) + " (" + axis_unit(o, xaxis) + ")") +
       "</text>\n";
  s += "<text class=\"ylabel\" text-anchor=\"middle\" transform=\"translate(20," + px(top + ph / 2) +
       ") rotate(-90)\">" + escape(plot_y.label) + "</text>\n";
  // One polyline per line, then the legend.
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string colour = colours[k % 10];
    std::string pts, values;
    for (const auto& [xv, yv] : lines[k].xy) {
      if (!pts.empty()) {
        pts += ' ';
        values += ' ';
      }
      pts += px(X(xv)) + "," + px(Y(yv));
      values += number_text(xv) + "," + number_text(yv);
    }
    s += "<polyline class=\"line\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"2\" data-label=\"" +
         escape(lines[k].label) + "\" data-values=\"" + values + "\" points=\"" + pts + "\"/>\n";
    for (const auto& [xv, yv] : lines[k].xy) {
      s += "<circle cx=\"" + px(X(xv)) + "\" cy=\"" + px(Y(yv)) + "\" r=\"2.5\" fill=\"" + colour + "\"/>\n";
    }
  }
  s += "<g class=\"legend\">\n";
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const double ly = top + 10 + 18 * static_cast<double>(k);
    s += "<line x1=\"" + px(left + pw + 15) + "\" y1=\"" + px(ly) + "\" x2=\"" + px(left + pw + 40) +
         "\" y2=\"" + px(ly) + "\" stroke=\"" + colours[k % 10] + "\" stroke-width=\"2\"/>\n";
    s += "<text x=\"" + px(left + pw + 46) + "\" y=\"" + px(ly + 4) + "\">" + escape(lines[k].label) +
         "</text>\n";
  }
  s += "</g>\n</svg>\n";
  return s;
}

}  // namespace vk::batch
