/*
 * Turns the results of a sweep into an SVG chart: one panel for each requested quantity, stacked
 * over a shared x axis, with one line for each combination of the other swept options.
 * resolve_plot_y turns the text of a request into a PlotY, and plot_value uses its kind and index
 * to pick a number out of a point's result. render_svg takes numbers already picked, one row per
 * point, groups and sorts them into lines, has make_axis choose bounds and marks, and only then
 * lays out the page and writes it. Nothing but constant tables is kept between calls.
 */
#include "batch/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace vk::batch {

namespace {

// A quantity's short name for --y ("T", "Cp_eq") and its words on a chart,
// with the unit where it is not the study's (temperatures and pressures are).
struct QuantityWords {
  const char* short_name;
  const char* words;
  const char* unit;  // "T" or "P": the study's unit; "": none
};

// Both the names accepted by resolve_plot_y and the words printed by quantity_label come from this
// table, so a change of short name changes what a user may type. The unit is left symbolic ("T" or
// "P") because only the study knows which one applies.
QuantityWords quantity_words(Quantity q) {
  switch (q) {
    case Quantity::T: return {"T", "Temperature", "T"};
    case Quantity::P: return {"P", "Pressure", "P"};
    case Quantity::phi: return {"phi", "Fuel-air equivalence ratio", ""};
    case Quantity::Qeff: return {"Qeff", "Heat release Qeff, kJ/kg", ""};
    case Quantity::M: return {"M", "Molecular weight, kg/kmol", ""};
    case Quantity::v: return {"v", "Specific volume, m3/kg", ""};
    case Quantity::s: return {"s", "Entropy, kJ/kg-K", ""};
    case Quantity::h: return {"h", "Enthalpy, kJ/kg", ""};
    case Quantity::u: return {"u", "Internal energy, kJ/kg", ""};
    case Quantity::Cp_eq: return {"Cp_eq", "Equilibrium Cp, kJ/kg-K", ""};
    case Quantity::Cp_frozen: return {"Cp_frozen", "Frozen Cp, kJ/kg-K", ""};
    case Quantity::Cv_eq: return {"Cv_eq", "Equilibrium Cv, kJ/kg-K", ""};
    case Quantity::Cv_frozen: return {"Cv_frozen", "Frozen Cv, kJ/kg-K", ""};
    case Quantity::gamma_eq: return {"gamma_eq", "Equilibrium Cp/Cv", ""};
    case Quantity::gamma_frozen: return {"gamma_frozen", "Frozen Cp/Cv", ""};
    case Quantity::a_eq: return {"a_eq", "Equilibrium sound speed, m/s", ""};
    case Quantity::a_frozen: return {"a_frozen", "Frozen sound speed, m/s", ""};
    case Quantity::D: return {"D", "Detonation velocity, m/s", ""};
    case Quantity::Mach1: return {"Mach1", "Detonation Mach number", ""};
    case Quantity::P_ZND: return {"P_ZND", "ZND pressure", "P"};
    case Quantity::T_ZND: return {"T_ZND", "ZND temperature", "T"};
    // The short name differs from the enumerator here: a request has to say Mach_ZND, or the
    // column's own name.
    case Quantity::Mach2: return {"Mach_ZND", "Mach number behind the leading shock", ""};
    case Quantity::dlnV_dlnP_T: return {"dlnV_dlnP_T", "(d ln v/d ln p) at constant T", ""};
    case Quantity::dlnV_dlnT_P: return {"dlnV_dlnT_P", "(d ln v/d ln T) at constant p", ""};
    case Quantity::gamma_s: return {"gamma_s", "Isentropic exponent gamma_s", ""};
    case Quantity::rho: return {"rho", "Density, kg/m3", ""};
    case Quantity::rho2_rho1: return {"rho2_rho1", "Density ratio across the wave", ""};
    case Quantity::u2: return {"u2", "Gas speed behind the wave, relative to it, m/s", ""};
    case Quantity::v2: return {"v2", "Gas speed behind the wave, laboratory, m/s", ""};
    case Quantity::P_reflected: return {"P_reflected", "Reflected-shock pressure", "P"};
    case Quantity::T_reflected: return {"T_reflected", "Reflected-shock temperature", "T"};
    case Quantity::rho_reflected_rho1: return {"rho_reflected_rho1", "Reflected-shock density ratio", ""};
    case Quantity::u_reflected: return {"u_reflected", "Reflected-shock speed, m/s", ""};
    case Quantity::MW: return {"MW", "Molecular weight of all products, kg/kmol", ""};
  }
  // Reached only by a value outside the cases. The strings are empty rather than null because
  // callers look at their first character without a null test.
  return {"", "", ""};
}

// The swept options, in the order of the point expansion.
// kWave: the DET and SHOCK list, named after what it holds.
enum Axis { kPressure, kFuelT, kAirT, kProductT, kRatio, kWave, kAxes };
// Indexed by Axis, so the two orders must stay the same. axis_name words the wave option itself,
// from the study.
const char* const kAxisNames[kAxes] = {"pressure", "fuel-temperature", "air-temperature",
                                       "product-temperature", "ratio", "overdrive"};

// The spelling that render_svg compares with the x option of the plot. The one wave list has three
// names, and only the name that fits the study's wave input matches.
std::string axis_name(const Options& o, int a) {
  if (a != kWave) return kAxisNames[a];
  return o.study.wave == WaveInput::ShockSpeed ? "shock-speed"
         : o.study.wave == WaveInput::ShockMach ? "shock-mach"
                                                 : "overdrive";
}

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
    case kWave:
      return p.wave;
    default:
      return p.ratio;
  }
}

// Null means that this problem type does not take the option, whatever its list holds, so callers
// test for null before they look at the size. The pointer leads into `o` and lives no longer than
// it does.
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
    case kWave:
      return is_wave(t) ? &o.wave : nullptr;
    default:
      return &o.ratio;
  }
}

// Apostrophes pass through unchanged, so an escaped text may stand in an attribute only between
// double quotes, as render_svg writes them. Going byte by byte is fine for UTF-8, whose multi-byte
// characters contain none of these four.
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

// Aims at about five steps and widens the bounds outward to whole steps. For 1200 to 2900, raw is
// 340, mag 100 and f 3.4, so the step is 500 and the axis runs from 1000 to 3000.
Scale nice_scale(double lo, double hi) {
  // A single value, or several equal ones, would give a zero range and the logarithm of zero
  // below. It is padded by 5% of itself, or by 1 around zero: 20 becomes 19 to 21, in steps of
  // 0.5.
  if (!(hi > lo)) {
    const double pad = lo == 0.0 ? 1.0 : std::fabs(lo) * 0.05;
    lo -= pad;
    hi += pad;
  }
  const double raw = (hi - lo) / 5.0;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / mag;
  // Rounded up, never down, so the step is not smaller than a fifth of the range and the marks
  // stay few.
  const double step = (f <= 1.0 ? 1.0 : f <= 2.0 ? 2.0 : f <= 5.0 ? 5.0 : 10.0) * mag;
  // The bounds are floats: 1.6f / 0.2 is 8.0000001, which still ends on 1.6.
  return {std::floor(lo / step + 1e-6) * step, std::ceil(hi / step - 1e-6) * step, step};
}

// Steps from lo to hi (at most 20, whatever rounding did to the scale).
int ticks(const Scale& s) { return std::clamp(static_cast<int>(std::lround((s.hi - s.lo) / s.step)), 1, 20); }

std::string tick_text(double v, double step) {
  // A mark that rounding left a hair from zero, say 1e-17 with a step of 0.2, would otherwise take
  // the %.3g branch below and be printed as 1e-17.
  if (std::fabs(v) < step * 1e-6) v = 0.0;
  char buf[32];
  const double a = std::fabs(v);
  if (a != 0.0 && (a >= 1e6 || a < 1e-3)) {
    std::snprintf(buf, sizeof buf, "%.3g", v);
  } else {
    // As many decimals as the step needs: 0.2 gives 1, 0.05 gives 2, 500 gives 0. The 1e-9 keeps a
    // step of 0.1 whose logarithm comes out just under -1 from getting a second decimal.
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  }
  return buf;
}

}  // namespace

// Quantities are tried before species, so a name that could be either means the quantity. The
// index returned counts in the Quantity enumeration for a quantity and in layout.products() for a
// species; plot_value relies on that difference. `why` is set only on failure.
std::optional<PlotY> resolve_plot_y(const std::string& y, const TableLayout& layout, std::string& why) {
  for (int k = 0; k < kQuantities; ++k) {
    // A quantity without a column in this layout cannot be plotted, even by its short name.
    const int col = layout.column_of(static_cast<Quantity>(k));
    if (col < 0) continue;
    const std::string& name = layout.columns()[static_cast<std::size_t>(col)];
    const char* short_name = quantity_words(static_cast<Quantity>(k)).short_name;
    if ((*short_name != '\0' && y == short_name) || y == name)
      return PlotY{PlotY::Kind::Quantity, static_cast<std::size_t>(k), name};
  }
  std::string species = y;
  PlotY::Kind kind = PlotY::Kind::MoleFraction;
  auto strip = [&species](const std::string& affix, bool prefix) {
    // An affix is taken off only if something is left for the species name.
    if (species.size() <= affix.size()) return false;
    if (prefix ? species.rfind(affix, 0) == 0
               : species.compare(species.size() - affix.size(), affix.size(), affix) == 0) {
      species = prefix ? species.substr(affix.size()) : species.substr(0, species.size() - affix.size());
      return true;
    }
    return false;
  };
  // At most one affix is removed, the suffix being tried first: "CO:EI" and "EI_CO" both leave CO
  // as an emission index. A bare name, or one with ":x" or "x_", stays a mole fraction.
  if (strip(":EI", false) || strip("EI_", true)) {
    kind = PlotY::Kind::EmissionIndex;
  } else {
    (void)(strip(":x", false) || strip("x_", true));
  }
  const auto& products = layout.products();
  for (std::size_t i = 0; i < products.size(); ++i) {
    if (products[i] == species) {
      // The label always has the prefix form, however the request was spelled: "CO:EI" becomes
      // "EI_CO" and "CO" becomes "x_CO". quantity_label counts on it when it cuts at the first
      // underscore.
      return PlotY{kind, i, (kind == PlotY::Kind::EmissionIndex ? "EI_" : "x_") + species};
    }
  }
  why = "\"" + y +
        "\" is neither a quantity of this problem type (T, P, phi, Qeff, ..., or a column name) "
        "nor a product species (NAME, NAME:x, NAME:EI)";
  return std::nullopt;
}

// An index past the end of the result's vector counts as no value, the same as an empty entry, and
// is never read. The kind decides which of the three vectors the index belongs to.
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

namespace {

// Anything but "P" is taken as a temperature, so a quantity without a unit must be sorted out
// before the call, as quantity_label does.
std::string unit_words(const char* unit, const Study& study) {
  if (std::string(unit) == "P") return pressure_unit_name(study.pressure_unit);
  const std::string t = temperature_unit_name(study.temperature_unit);
  // The sign is given as its two UTF-8 bytes, which agrees with the encoding declared at the head
  // of the SVG. Kelvin takes none.
  return t == "K" ? t : "\xC2\xB0" + t;  // a degree sign before C, F, R
}

// The words of a swept option on an axis ("Fuel-air equivalence ratio",
// "Pressure, atm") and in a legend ("phi", "P", with the unit after the value).
struct AxisWords {
  std::string axis, legend, unit;
};

AxisWords axis_words(const Options& o, int a) {
  const Study& st = o.study;
  const std::string t = unit_words("T", st);
  // Where no fuel temperature is taken, the air temperature option is worded as the temperature of
  // the reactants as a whole.
  const bool one_reactant_temperature = !takes_fuel_temperature(st.problem);
  switch (a) {
    case kPressure:
      return {"Pressure, " + unit_words("P", st), "P", unit_words("P", st)};
    case kFuelT:
      return {"Fuel temperature, " + t, "T fuel", t};
    case kAirT:
      return one_reactant_temperature ? AxisWords{"Reactant temperature, " + t, "T reactants", t}
                                      : AxisWords{"Air temperature, " + t, "T air", t};
    case kProductT:
      return {"Product temperature, " + t, "T products", t};
    case kWave:
      if (st.wave == WaveInput::ShockSpeed) return {"Shock speed, m/s", "u1", "m/s"};
      if (st.wave == WaveInput::ShockMach) return {"Shock Mach number", "Mach1", ""};
      return {"Overdrive D/D_CJ", "D/D_CJ", ""};
    default:
      break;
  }
  // Only the ratio gets this far. Any unit number other than 1 to 4 reads as the equivalence
  // ratio.
  switch (st.ratio_unit) {
    case 1:
      return {"Air-fuel ratio, kg air/kg fuel", "A/F", "kg/kg"};
    case 2:
      return {"Fuel-air ratio, kg fuel/kg air", "F/A", "kg/kg"};
    case 3:
      return {"Air-fuel ratio, mol air/mol fuel", "A/F", "mol/mol"};
    case 4:
      return {"Fuel-air ratio, mol fuel/mol air", "F/A", "mol/mol"};
    default:
      return {"Fuel-air equivalence ratio", "phi", ""};
  }
}

// Used both for the legend and for the "held fixed" subtitle. The unit is added only if there is
// one, so a pure ratio does not end in a blank.
std::string legend_text(const AxisWords& w, float v) {
  std::string s = w.legend + " = " + number_text(v);
  if (!w.unit.empty()) s += " " + w.unit;
  return s;
}

// An unset stream gets the caller's fallback. A single component is given by name alone, since its
// amount says nothing about proportions; a mixture lists the moles, as in "1 O2 + 3.76 N2".
std::string stream_words(const std::optional<std::vector<Component>>& stream, const char* fallback) {
  if (!stream) return fallback;
  if (stream->size() == 1) return stream->front().name;
  std::string s;
  for (const Component& c : *stream) {
    if (!s.empty()) s += " + ";
    s += number_text(c.moles) + " " + c.name;
  }
  return s;
}

const char* problem_words(ProblemType t) {
  switch (t) {
    case ProblemType::HP:
      return "Adiabatic flame at constant pressure (HP)";
    case ProblemType::TP:
      return "Equilibrium at assigned temperature and pressure (TP)";
    case ProblemType::UV:
      return "Adiabatic combustion at constant volume (UV)";
    case ProblemType::TV:
      return "Equilibrium at assigned temperature and density (TV)";
    case ProblemType::DET:
      return "Equilibrium Chapman-Jouguet detonation (DET)";
    case ProblemType::SHOCK:
      return "Incident and reflected shocks (SHOCK)";
    default:
      return "Chapman-Jouguet detonation (CJ)";
  }
}

// One axis of values: linear, from lo to hi in steps of 1, 2 or 5 times a
// power of ten; or logarithmic, over whole decades with a tick at each (and
// at 2 and 5 times each power of ten where the axis spans two decades or
// less).
struct ValueAxis {
  bool log = false;
  Scale scale;                // linear: the values; log: their log10
  std::vector<double> marks;  // the ticks' values
  // The fraction of the way along the axis, 0 at the low bound and 1 at the high one; render_svg
  // turns it into pixels. On a logarithmic axis v must be positive.
  double position(double v) const {
    const double u = log ? std::log10(v) : v;
    return (u - scale.lo) / (scale.hi - scale.lo);
  }
  std::string tick_label(double v) const {
    if (!log) return tick_text(v, scale.step);
    // Splits v into a decade and a multiple of it. The 1e-9 keeps a mark such as 1000, which may
    // come back from pow just short, in its own decade.
    const double d = std::floor(std::log10(v) + 1e-9), m = v / std::pow(10.0, d);
    const long e = std::lround(d);
    // Exponents from -2 to 4 are written out, with the decade serving as the step: 0.05 gives
    // "0.05" and 20000 gives "20000". Beyond them the short form is used: 0.002 gives "2e-3" and
    // 200000 gives "2e5".
    if (e >= -2 && e <= 4) return tick_text(v, std::min(1.0, std::pow(10.0, d)));
    return std::to_string(std::lround(m)) + "e" + std::to_string(e);
  }
};

// A logarithmic axis needs lo above zero; render_svg sees to it by dropping values that are not
// positive before it takes the bounds.
ValueAxis make_axis(double lo, double hi, bool log) {
  ValueAxis a;
  a.log = log;
  if (!log) {
    a.scale = nice_scale(lo, hi);
    // Each mark is computed from the low bound rather than from the mark before it, so rounding
    // does not pile up. Both ends get one, hence i <= n.
    for (int i = 0, n = ticks(a.scale); i <= n; ++i) a.marks.push_back(a.scale.lo + i * a.scale.step);
    return a;
  }
  // The bounds in whole decades. The tolerance keeps a value that rounding left just past a power
  // of ten from adding a nearly empty decade.
  double dlo = std::floor(std::log10(lo) + 1e-6), dhi = std::ceil(std::log10(hi) - 1e-6);
  if (!(dhi > dlo)) dhi = dlo + 1;
  if (dhi - dlo <= 2) {
    // Close bounds on the 1-2-5 marks around the values.
    static const double steps[] = {1, 2, 5, 10};
    double blo = dlo, bhi = dhi;
    // Rising order, so the last mark that is not above lo stays. For values from 3 to 40, dlo is
    // 0, the marks 1 and 2 pass and 5 does not, and the axis starts at 2.
    for (double m : steps) {
      if (m < 10 && m * std::pow(10.0, dlo) <= lo * (1 + 1e-6)) blo = dlo + std::log10(m);
    }
    // Falling order, so the smallest mark that is not below hi stays. With hi at 40 and dhi at 2,
    // the candidates are 100, 50, 20 and 10; the last to pass is 50, where the axis ends.
    for (int k = 3; k >= 0; --k) {
      const double v = steps[k] * std::pow(10.0, dhi - 1);
      if (v >= hi * (1 - 1e-6)) bhi = dhi - 1 + std::log10(steps[k]);
    }
    a.scale = {blo, bhi, 1.0};
    // Runs through dhi itself because the top bound may be that power of ten; the test inside
    // drops the marks outside the bounds. From 2 to 50 this leaves 2, 5, 10, 20 and 50.
    for (double d = dlo; d <= dhi; ++d) {
      for (double m : {1.0, 2.0, 5.0}) {
        const double u = d + std::log10(m);
        if (u >= blo - 1e-9 && u <= bhi + 1e-9) a.marks.push_back(std::pow(10.0, u));
      }
    }
    return a;
  }
  // One tick a decade up to ten decades, then fewer: 25 decades give a step of 3, and the top
  // moves up to 27 decades above the bottom so that it falls on a tick.
  const double step = std::max(1.0, std::ceil((dhi - dlo) / 10.0));
  a.scale = {dlo, dlo + step * std::ceil((dhi - dlo) / step), step};
  for (double u = a.scale.lo; u <= a.scale.hi + 1e-9; u += step) a.marks.push_back(std::pow(10.0, u));
  return a;
}

// Width of a text at the chart's font size, for laying out the legend.
double text_width(const std::string& s, double size) { return 0.56 * size * static_cast<double>(s.size()); }

}  // namespace

// Words for the y axis and the page title. A species is recovered from the label by dropping
// everything up to the first underscore, so the label must be one made by resolve_plot_y.
std::string quantity_label(const PlotY& y, const Study& study) {
  const std::size_t cut = y.label.find('_');
  const std::string species = cut == std::string::npos ? y.label : y.label.substr(cut + 1);
  switch (y.kind) {
    case PlotY::Kind::MoleFraction:
      return species + " mole fraction";
    case PlotY::Kind::EmissionIndex:
      return species + " emission index, g/kg fuel";
    default:
      break;
  }
  const Quantity q = static_cast<Quantity>(y.index);
  QuantityWords w = quantity_words(q);
  // A shock's wave speed and Mach number are not a detonation's.
  if (study.problem == ProblemType::SHOCK && q == Quantity::D) w.words = "Shock speed, m/s";
  if (study.problem == ProblemType::SHOCK && q == Quantity::Mach1) w.words = "Shock Mach number";
  // A quantity with no words of its own is shown by its column name, which resolve_plot_y stored
  // as the label.
  if (*w.words == '\0') return y.label;
  std::string s = w.words;
  if (*w.unit != '\0') s += ", " + unit_words(w.unit, study);
  return s;
}

// y[k][i] is the value of plot_y[i] at points[k]; a short row or an empty entry is a missing
// value. Grouping and bounds come first because the height of the legend, and with it the place of
// every panel, depends on the lines found.
std::string render_svg(const Options& o, const std::vector<PlotY>& plot_y, const std::vector<Point>& points,
                       const std::vector<std::vector<std::optional<float>>>& y) {
  int xaxis = kRatio;
  for (int a = 0; a < kAxes; ++a) {
    // An x option that this problem type does not take is passed over, which leaves the ratio as
    // the x axis.
    if (o.plot && o.plot->x == axis_name(o, a) && axis_list(o, a) != nullptr) xaxis = a;
  }
  const bool log_y = o.plot && o.plot->log_y;
  // The other swept options tell the lines apart; those with one value are
  // held fixed, and the title says so.
  std::vector<int> others;
  std::string fixed;
  for (int a = 0; a < kAxes; ++a) {
    const auto* list = axis_list(o, a);
    if (a == xaxis || list == nullptr) continue;
    if (list->size() > 1) {
      others.push_back(a);
    } else if (!list->empty()) {
      fixed += (fixed.empty() ? "" : ", ") + legend_text(axis_words(o, a), list->front());
    }
  }
  const std::size_t panels = plot_y.size();

  struct Line {
    std::string label;
    std::vector<std::vector<std::pair<float, float>>> xy;  // per panel
  };
  std::vector<Line> lines;
  // Keyed by the point's values of the other swept options, in the order of `others`. With none
  // swept the key is empty and all points share one unlabelled line.
  std::map<std::vector<float>, std::size_t> line_of;
  for (std::size_t k = 0; k < points.size(); ++k) {
    std::vector<float> key;
    for (int a : others) key.push_back(axis_value(points[k], a));
    // lines.size() is the index the new line is about to get, so a fresh key must be followed by
    // exactly one push_back. The line is made before its values are looked at, so one without any
    // values still keeps its legend entry and colour.
    auto [it, fresh] = line_of.try_emplace(key, lines.size());
    if (fresh) {
      Line line;
      for (std::size_t j = 0; j < others.size(); ++j) {
        if (j > 0) line.label += ", ";
        line.label += legend_text(axis_words(o, others[j]), key[j]);
      }
      line.xy.resize(panels);
      lines.push_back(line);
    }
    for (std::size_t i = 0; i < panels; ++i) {
      // A missing value is left out rather than drawn as zero, so the line joins the points on
      // either side of it directly.
      if (k >= y.size() || i >= y[k].size() || !y[k][i]) continue;
      const float v = *y[k][i];
      // A logarithmic axis has no place for zero or a negative value, and an infinite one would
      // spoil the bounds of the whole panel.
      if (!std::isfinite(v) || (log_y && !(v > 0.0f))) continue;
      lines[it->second].xy[i].emplace_back(axis_value(points[k], xaxis), v);
    }
  }
  double xlo = INFINITY, xhi = -INFINITY;
  std::vector<double> ylo(panels, INFINITY), yhi(panels, -INFINITY);
  for (Line& line : lines) {
    for (std::size_t i = 0; i < panels; ++i) {
      // The polyline joins the points in the order stored, so a list given out of order would
      // double back on itself. Points at the same x keep the order of the sweep.
      std::stable_sort(line.xy[i].begin(), line.xy[i].end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [xv, yv] : line.xy[i]) {
        xlo = std::min(xlo, static_cast<double>(xv));
        xhi = std::max(xhi, static_cast<double>(xv));
        ylo[i] = std::min(ylo[i], static_cast<double>(yv));
        yhi[i] = std::max(yhi[i], static_cast<double>(yv));
      }
    }
  }
  // With no point to draw the bounds are still inverted. Setting both to zero makes nice_scale
  // return -1 to 1.
  if (!(xlo <= xhi)) xlo = xhi = 0.0;
  const ValueAxis ax = make_axis(xlo, xhi, false);
  std::vector<ValueAxis> ay;
  for (std::size_t i = 0; i < panels; ++i) {
    if (!(ylo[i] <= yhi[i])) ylo[i] = yhi[i] = log_y ? 1.0 : 0.0;
    ay.push_back(make_axis(ylo[i], yhi[i], log_y));
  }

  // The page: the title, the legend (rows of entries as wide as the plots),
  // the panels stacked with a gap between them, the x axis under the last.
  const double width = 860, left = 100, right = 30, pw = width - left - right;
  // One panel is 340 high, two are 230 each, and from four on each keeps the minimum of 150 and
  // the page grows instead.
  const double panel_h = panels <= 1 ? 340 : std::max(150.0, 460.0 / static_cast<double>(panels)), gap = 18;
  const std::string x_words = axis_words(o, xaxis).axis;
  std::string what;
  for (std::size_t i = 0; i < panels; ++i) {
    what += (i == 0 ? "" : i + 1 == panels ? " and " : ", ") + quantity_label(plot_y[i], o.study);
  }
  const std::string title = std::string(problem_words(o.study.problem)) + ": fuel " +
                            stream_words(o.study.fuel, "1 H2 + 2 CO") + ", oxidizer " +
                            stream_words(o.study.oxidizer, "1 O2 + 3.76 N2");
  const std::string subtitle = fixed.empty() ? "" : "held fixed: " + fixed;
  struct Entry {
    double x, y;
    std::size_t line;
  };
  std::vector<Entry> legend;
  double cursor = 0, legend_rows = 0;
  if (lines.size() > 1) {
    legend_rows = 1;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // The sample line and its gap, the estimated label, and a space before the next entry. A
      // label of 20 characters takes 34 + 134.4 + 18 = 186.4, so three fit in the 730 of a row.
      const double w = 34 + text_width(lines[k].label, 12) + 18;
      // The test for a cursor above zero lets an entry wider than the whole row stand alone
      // instead of leaving an empty row before it.
      if (cursor > 0 && cursor + w > pw) {
        cursor = 0;
        ++legend_rows;
      }
      legend.push_back({left + cursor, legend_rows - 1, k});
      cursor += w;
    }
  }
  const double title_h = subtitle.empty() ? 34 : 52;
  const double top = title_h + 18 * legend_rows + (legend_rows > 0 ? 10 : 0);
  // The last 60 lie under the bottom panel: its tick labels sit 18 below the frame and the x axis
  // words 44 below it.
  const double height = top + static_cast<double>(panels) * panel_h +
                        static_cast<double>(panels > 0 ? panels - 1 : 0) * gap + 60;
  auto X = [&](double v) { return left + ax.position(v) * pw; };
  auto panel_top = [&](std::size_t i) { return top + static_cast<double>(i) * (panel_h + gap); };
  // Taken by line number modulo ten in both the legend and the panels, so the two agree; an
  // eleventh line shares the first one's colour.
  static const char* const colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                        "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + px(width) + "\" height=\"" + px(height) +
       "\" viewBox=\"0 0 " + px(width) + " " + px(height) +
       "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  s += "<title>" + escape(what + " against " + x_words) + "</title>\n";
  s += "<text class=\"title\" x=\"" + px(left) + "\" y=\"22\" font-size=\"15\" font-weight=\"bold\">" +
       escape(title) + "</text>\n";
  if (!subtitle.empty()) {
    s += "<text class=\"subtitle\" x=\"" + px(left) + "\" y=\"40\" fill=\"#444444\">" + escape(subtitle) +
         "</text>\n";
  }
  if (!legend.empty()) {
    s += "<g class=\"legend\">\n";
    for (const Entry& e : legend) {
      const double ly = title_h + 8 + 18 * e.y;
      s += "<line x1=\"" + px(e.x) + "\" y1=\"" + px(ly) + "\" x2=\"" + px(e.x + 26) + "\" y2=\"" + px(ly) +
           "\" stroke=\"" + colours[e.line % 10] + "\" stroke-width=\"2\"/>\n";
      s += "<text x=\"" + px(e.x + 32) + "\" y=\"" + px(ly + 4) + "\">" + escape(lines[e.line].label) +
           "</text>\n";
    }
    s += "</g>\n";
  }
  for (std::size_t i = 0; i < panels; ++i) {
    const double pt = panel_top(i), pb = pt + panel_h;
    // SVG counts y downwards, so the position is taken off the panel's bottom edge.
    auto Y = [&](double v) { return pb - ay[i].position(v) * panel_h; };
    s += "<g class=\"panel\" data-y=\"" + escape(plot_y[i].label) + "\">\n";
    // Grid and ticks: the x tick labels under the last panel only.
    s += "<g class=\"ticks\" stroke=\"#dddddd\">\n";
    for (double v : ax.marks) {
      s += "<line x1=\"" + px(X(v)) + "\" y1=\"" + px(pt) + "\" x2=\"" + px(X(v)) + "\" y2=\"" + px(pb) + "\"/>\n";
      if (i + 1 == panels) {
        // Text inherits the group's grey stroke unless told otherwise, hence stroke="none" on the
        // tick labels.
        s += "<text stroke=\"none\" fill=\"black\" text-anchor=\"middle\" x=\"" + px(X(v)) + "\" y=\"" +
             px(pb + 18) + "\">" + ax.tick_label(v) + "</text>\n";
      }
    }
    for (double v : ay[i].marks) {
      s += "<line x1=\"" + px(left) + "\" y1=\"" + px(Y(v)) + "\" x2=\"" + px(left + pw) + "\" y2=\"" +
           px(Y(v)) + "\"/>\n";
      s += "<text stroke=\"none\" fill=\"black\" text-anchor=\"end\" x=\"" + px(left - 6) + "\" y=\"" +
           px(Y(v) + 4) + "\">" + ay[i].tick_label(v) + "</text>\n";
    }
    s += "</g>\n";
    s += "<rect class=\"frame\" x=\"" + px(left) + "\" y=\"" + px(pt) + "\" width=\"" + px(pw) + "\" height=\"" +
         px(panel_h) + "\" fill=\"none\" stroke=\"black\"/>\n";
    // Moved first and turned afterwards, so the text turns about its own middle, beside the centre
    // of the panel.
    s += "<text class=\"ylabel\" text-anchor=\"middle\" transform=\"translate(24," + px(pt + panel_h / 2) +
         ") rotate(-90)\">" + escape(quantity_label(plot_y[i], o.study)) + "</text>\n";
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const std::string colour = colours[k % 10];
      std::string pts, values;
      for (const auto& [xv, yv] : lines[k].xy[i]) {
        if (!pts.empty()) {
          pts += ' ';
          values += ' ';
        }
        pts += px(X(xv)) + "," + px(Y(yv));
        // The numbers as they were before scaling, pair for pair with the pixel points, so the
        // chart's data can be read back from data-values.
        values += number_text(xv) + "," + number_text(yv);
      }
      s += "<polyline class=\"line\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"2\" data-label=\"" +
           escape(lines[k].label) + "\" data-values=\"" + values + "\" points=\"" + pts + "\"/>\n";
      // The dots show where values were computed, and they are all that can be seen of a line with
      // a single point.
      for (const auto& [xv, yv] : lines[k].xy[i]) {
        s += "<circle cx=\"" + px(X(xv)) + "\" cy=\"" + px(Y(yv)) + "\" r=\"2.5\" fill=\"" + colour + "\"/>\n";
      }
    }
    s += "</g>\n";
  }
  s += "<text class=\"xlabel\" text-anchor=\"middle\" x=\"" + px(left + pw / 2) + "\" y=\"" + px(height - 16) +
       "\">" + escape(x_words) + "</text>\n";
  s += "</svg>\n";
  return s;
}

}  // namespace vk::batch
