#include "batch/warm.h"

#include <algorithm>
#include <cmath>

namespace vk::batch {

namespace {

// Steps d1, d2 the same to the rounding of the inputs.
bool same_step(float d1, float d2) {
  return std::fabs(d1 - d2) <= 1.0e-3f * std::fmax(std::fabs(d1), std::fabs(d2));
}

// Three values stepping evenly: the same step from the first to the second
// as from the second to the third, or the same factor (a geometric list,
// such as pressures spaced evenly on a logarithmic scale).
bool even(float a, float b, float c) {
  if (same_step(b - a, c - b)) return true;
  return a > 0.0f && b > 0.0f && c > 0.0f && same_step(std::log(b / a), std::log(c / b));
}

bool in_line(const Point& a, const Point& b, const Point& c) {
  return even(a.pressure, b.pressure, c.pressure) && even(a.ratio, b.ratio, c.ratio) &&
         even(a.fuel_temperature, b.fuel_temperature, c.fuel_temperature) &&
         even(a.air_temperature, b.air_temperature, c.air_temperature) &&
         even(a.product_temperature, b.product_temperature, c.product_temperature);
}

int changes(const Point& a, const Point& b) {
  return (a.pressure != b.pressure) + (a.ratio != b.ratio) + (a.fuel_temperature != b.fuel_temperature) +
         (a.air_temperature != b.air_temperature) + (a.product_temperature != b.product_temperature);
}

}  // namespace

const SolvedState& BlockStarts::start(const Point& pt) {
  const int n = n_;
  // The best line so far: its distance, points and inputs changing.
  int best_s = 1, best_points = 1, best_changes = changes(kept_[n - 1].inputs, pt);
  for (int s = 1; s <= n; ++s) {
    const int to_last = changes(kept_[n - s].inputs, pt);
    int points = 1;
    if (n - 2 * s >= 0 && in_line(kept_[n - 2 * s].inputs, kept_[n - s].inputs, pt)) {
      points = 2;
      if (n - 3 * s >= 0 && in_line(kept_[n - 3 * s].inputs, kept_[n - 2 * s].inputs, kept_[n - s].inputs)) {
        points = 3;
      }
    }
    if (points > best_points || (points == best_points && to_last < best_changes)) {
      best_s = s;
      best_points = points;
      best_changes = to_last;
    }
    // Three points with one input changing: no line is better.
    if (best_points == 3 && best_changes <= 1) break;
  }
  if (best_points == 1) return kept_[n - best_s].state;
  const SolvedState* line[3];
  float ln_tmole[3], ln_tk[3];
  for (int i = 0; i < best_points; ++i) {
    const Kept& k = kept_[n - (best_points - i) * best_s];
    line[i] = &k.state;
    ln_tmole[i] = k.ln_tmole;
    ln_tk[i] = k.ln_tk;
  }
  extrapolate(line, best_points, start_, ln_tmole, ln_tk);
  return start_;
}

void BlockStarts::keep(const Point& pt, const SolvedState& state) {
  if (static_cast<std::size_t>(n_) == kept_.size()) kept_.emplace_back();
  Kept& k = kept_[n_++];
  k.inputs = pt;
  const int NS = state.NS;
  k.state.NS = NS;
  std::copy_n(&state.XMOL(1), NS, &k.state.XMOL(1));
  std::copy_n(&state.XLN(1), NS, &k.state.XLN(1));
  k.state.TMOLE = state.TMOLE;
  k.state.WMIX = state.WMIX;
  k.state.TK = state.TK;
  k.ln_tmole = std::log(state.TMOLE);
  k.ln_tk = std::log(state.TK);
}

}  // namespace vk::batch
