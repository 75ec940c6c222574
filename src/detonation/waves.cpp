// Detonation and shock states by Newton iteration on x = ln p and y = ln T of
// the state behind the wave. The residuals are the momentum and energy
// balances across the wave with the mass balance substituted (for the
// Chapman-Jouguet state also the sonic condition u2 = a_s2); the Jacobian
// takes the state's equilibrium derivatives:
//
//   d ln rho/dx = -(d ln v/d ln p)_T    d ln rho/dy = -(d ln v/d ln T)_p
//   dh/dx = p v (1 - (d ln v/d ln T)_p)  dh/dy = cp T
//
// with gamma_s held over a step. Each step is limited to 0.4 in x and y and
// halved while the trial state cannot be formed or lies off the branch
// sought; the iteration has converged when both corrections are below 5e-5
// (the state returned is the one at the last correction).
#include "detonation/waves.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "assigned/spceqv.h"
#include "detonation/deton.h"
#include "thermo/hcpgv.h"

namespace vk {

namespace {

constexpr double kTolerance = 5e-5;
constexpr int kMaxSteps = 60;
constexpr double kMaxStep = 0.4;
constexpr int kHalvings = 12;
constexpr float kTraceMoles = 1.0E-15f;

// A state at (p, T) with what the Jacobian needs. SI units.
struct Eval {
  double p = 0, T = 0, rho = 0, h = 0, cp = 0, gamma_s = 0, vp = -1, vt = 1, pv = 0;
  bool converged = true;  // the equilibrium solve of the state converged
};

struct Residual {
  double f1 = 0, f2 = 0, j11 = 0, j12 = 0, j21 = 0, j22 = 0;
};

bool finite(const Eval& e) {
  return std::isfinite(e.rho) && std::isfinite(e.h) && std::isfinite(e.cp) && std::isfinite(e.gamma_s) &&
         std::isfinite(e.vp) && std::isfinite(e.vt) && e.rho > 0 && e.cp > 0 && e.gamma_s > 0;
}

// The states behind a wave: frozen (the gas ahead's composition over the
// library species) or in equilibrium (a TP solve over the products, from the
// records' estimate).
class Gas {
 public:
  Gas(Program& p, WaveChemistry chemistry) : p_(p), chemistry_(chemistry) {
    nlib_ = std::min(p.COUNTS.NS1 - 1, MAXSP);
    for (int i = 1; i <= nlib_; ++i) frozen_[i] = p.STATE.XREAC(i);
  }

  bool at(double P, double T, Eval& e) {
    e.p = P;
    e.T = T;
    if (!(T > 50.0 && T < 1.0e5 && P > 0.0 && std::isfinite(P))) return false;
    return chemistry_ == WaveChemistry::Frozen ? frozen(e) : equilibrium(e);
  }

  WaveChemistry chemistry() const { return chemistry_; }

 private:
  bool frozen(Eval& e) {
    Program& p = p_;
    p.STATE.NS = nlib_;
    p.STATE.TK = static_cast<float>(e.T);
    p.PHYS.TFIX = 1;
    p.STATE.VFIX = 0;
    p.COUNTS.MODE = kEnthalpies;
    double n = 0.0;
    for (int i = 1; i <= nlib_; ++i) {
      p.STATE.XMOL(i) = frozen_[i];
      n += frozen_[i];
    }
    if (!hcpgv(p)) return false;
    double hs = 0.0;
    for (int i = 1; i <= nlib_; ++i) hs += static_cast<double>(frozen_[i]) * p.THDATA.HRT(i);
    const double R = p.PHYS.RGAS;
    p.STATE.TMOLE = static_cast<float>(n);
    p.STATE.PA = static_cast<float>(e.p);
    p.PHYS.PLOG = static_cast<float>(std::log(e.p / 101325.0));
    e.h = R * e.T * hs;
    e.cp = R * p.PHYS.CPSUM;
    e.pv = R * n * e.T;
    e.rho = e.p / e.pv;
    e.vp = -1.0;
    e.vt = 1.0;
    e.gamma_s = e.cp / (e.cp - R * n);
    // The state's heat capacities as an equilibrium state would leave them.
    p.EQPROP.CPEQ = static_cast<float>(e.cp);
    p.EQPROP.CVEQ = static_cast<float>(e.cp - R * n);
    p.EQPROP.GAMEQ = static_cast<float>(e.gamma_s);
    p.EQPROP.DLNVP = -1.0f;
    p.EQPROP.DLNVT = 1.0f;
    p.PHYS.WMIX = static_cast<float>(1.0 / n);
    return finite(e);
  }

  bool equilibrium(Eval& e) {
    Program& p = p_;
    p.STATE.NS = p.UCONV.NPROD;
    p.PHYS.TFIX = 1;
    p.STATE.VFIX = 0;
    p.COUNTS.MODE = kGibbs;
    p.STATE.PA = static_cast<float>(e.p);
    p.STATE.TK = static_cast<float>(e.T);
    const SolveOutcome s = spceqv(p, Capacities::Formed);
    if (s.result == SolveResult::Singular) return false;
    e.converged = s.result == SolveResult::Converged;
    // The solve has left the products' H/RT at T in the records.
    double hs = 0.0;
    for (int j = 1; j <= p.STATE.NS; ++j) hs += static_cast<double>(p.STATE.XMOL(j)) * p.THDATA.HRT(j);
    const double R = p.PHYS.RGAS;
    e.h = R * e.T * hs;
    e.cp = p.EQPROP.CPEQ;
    e.gamma_s = p.EQPROP.GAMEQ;
    e.vp = p.EQPROP.DLNVP;
    e.vt = p.EQPROP.DLNVT;
    e.pv = R * e.T * p.STATE.TMOLE;
    e.rho = e.p / e.pv;
    p.PHYS.WMIX = 1.0f / p.STATE.TMOLE;
    return finite(e);
  }

  Program& p_;
  WaveChemistry chemistry_;
  int nlib_ = 0;
  float frozen_[MAXSP + 1] = {};
};

using System = std::function<void(const Eval& e, Residual& r)>;
using Admissible = std::function<bool(const Eval& e)>;

struct Solution {
  WaveResult result = WaveResult::Converged;
  int steps = 0;
  Eval e;
};

// Newton's iteration from (ln p, ln T) = (x, y). The records end at the
// returned state.
Solution newton(Gas& gas, const System& system, const Admissible& admissible, double x, double y) {
  Solution out;
  Residual r;
  if (!gas.at(std::exp(x), std::exp(y), out.e) || !admissible(out.e)) {
    out.result = WaveResult::NoState;
    return out;
  }
  system(out.e, r);
  for (int step = 1; step <= kMaxSteps; ++step) {
    out.steps = step;
    const double det = r.j11 * r.j22 - r.j12 * r.j21;
    const double dx = (-r.f1 * r.j22 + r.f2 * r.j12) / det;
    const double dy = (-r.f2 * r.j11 + r.f1 * r.j21) / det;
    if (!std::isfinite(dx) || !std::isfinite(dy)) break;
    const double big = std::max(std::fabs(dx), std::fabs(dy));
    double lambda = big > kMaxStep ? kMaxStep / big : 1.0;
    Eval trial;
    bool taken = false;
    for (int k = 0; k < kHalvings; ++k, lambda *= 0.5) {
      taken = gas.at(std::exp(x + lambda * dx), std::exp(y + lambda * dy), trial) && admissible(trial);
      if (taken) break;
    }
    if (!taken) break;
    x += lambda * dx;
    y += lambda * dy;
    out.e = trial;
    system(out.e, r);
    if (lambda == 1.0 && big < kTolerance) {
      out.result = out.e.converged ? WaveResult::Converged : WaveResult::NotConverged;
      return out;
    }
  }
  // The last estimate, put back into the records.
  out.result = WaveResult::NotConverged;
  Eval last;
  if (!gas.at(std::exp(x), std::exp(y), last)) {
    out.result = WaveResult::NoState;
    return out;
  }
  out.e = last;
  return out;
}

// The normal shock moving at u1 into the gas (p1, rho1, h1), found from its
// momentum and energy balances with rho2 u2 = rho1 u1.
System shock_system(double p1, double rho1, double h1, double u1) {
  return [=](const Eval& e, Residual& r) {
    const double A = rho1 * u1 * u1;
    const double q = rho1 / e.rho;  // 1/r
    r.f1 = (e.p - p1 - A * (1.0 - q)) / p1;
    r.j11 = (e.p + A * e.vp * q) / p1;
    r.j12 = A * e.vt * q / p1;
    r.f2 = e.h - h1 - 0.5 * u1 * u1 * (1.0 - q * q);
    r.j21 = e.pv * (1.0 - e.vt) + u1 * u1 * e.vp * q * q;
    r.j22 = e.cp * e.T + u1 * u1 * e.vt * q * q;
  };
}

// The shock reflected from a closed end into gas 2 moving at v2 toward it:
// with r = rho5/rho2 the reflected shock moves at u_R = v2/(r - 1), and
// p5 - p2 = rho2 v2^2 r/(r - 1), h5 - h2 = v2^2 (r + 1)/(2 (r - 1)).
System reflected_system(double p2, double rho2, double h2, double v2) {
  return [=](const Eval& e, Residual& r) {
    const double B = rho2 * v2 * v2;
    const double ratio = e.rho / rho2;
    const double m = ratio - 1.0;
    const double g = ratio / (m * m);
    r.f1 = (e.p - p2 - B * ratio / m) / p2;
    r.j11 = (e.p - B * g * e.vp) / p2;
    r.j12 = -B * g * e.vt / p2;
    r.f2 = e.h - h2 - 0.5 * v2 * v2 * (ratio + 1.0) / m;
    r.j21 = e.pv * (1.0 - e.vt) - v2 * v2 * g * e.vp;
    r.j22 = e.cp * e.T - v2 * v2 * g * e.vt;
  };
}

// The Chapman-Jouguet state: the momentum and energy balances with the
// products leaving at the equilibrium sound speed, u2^2 = gamma_s p2 v2:
//   p1/p2 - 1 + gamma_s (r - 1) = 0
//   h2 - h1 - gamma_s p2 v2 (r^2 - 1)/2 = 0,  r = rho2/rho1.
System cj_system(double p1, double rho1, double h1) {
  return [=](const Eval& e, Residual& r) {
    const double g = e.gamma_s;
    const double ratio = e.rho / rho1;
    const double r2 = ratio * ratio;
    r.f1 = p1 / e.p - 1.0 + g * (ratio - 1.0);
    r.j11 = -p1 / e.p - g * ratio * e.vp;
    r.j12 = -g * ratio * e.vt;
    r.f2 = e.h - h1 - 0.5 * g * e.pv * (r2 - 1.0);
    r.j21 = e.pv * (1.0 - e.vt) - 0.5 * g * e.pv * ((1.0 + e.vp) * (r2 - 1.0) - 2.0 * r2 * e.vp);
    r.j22 = e.cp * e.T - 0.5 * g * e.pv * (e.vt * (r2 - 1.0) - 2.0 * r2 * e.vt);
  };
}

// The ideal-gas shock of Mach number M in a gas of ratio gamma: p2/p1 and T2/T1.
void ideal_shock(double gamma, double M, double& pr, double& tr) {
  const double m2 = M * M;
  pr = 1.0 + 2.0 * gamma / (gamma + 1.0) * (m2 - 1.0);
  const double rr = (gamma + 1.0) * m2 / ((gamma - 1.0) * m2 + 2.0);
  tr = pr / rr;
}

// The ideal-gas shock driven by a piston moving at v into gas at rest with
// sound speed a: its Mach number relative to the gas.
double piston_mach(double gamma, double v, double a) {
  const double c = 0.25 * (gamma + 1.0) * v;
  return (c + std::sqrt(c * c + a * a)) / a;
}

WaveSide side(const Eval& e, double u) {
  return {static_cast<float>(e.p), static_cast<float>(e.T), static_cast<float>(e.rho), static_cast<float>(e.h),
          static_cast<float>(u)};
}

// The state in the records, kept while other states are computed.
struct Kept {
  int NS = 0;
  float XMOL[MAXSP + 1] = {};
  float TMOLE = 0, TK = 0, PA = 0, PLOG = 0, WMIX = 0;
  Eqprop EQPROP;

  void keep(const Program& p) {
    NS = p.STATE.NS;
    for (int i = 1; i <= MAXSP; ++i) XMOL[i] = p.STATE.XMOL(i);
    TMOLE = p.STATE.TMOLE;
    TK = p.STATE.TK;
    PA = p.STATE.PA;
    PLOG = p.PHYS.PLOG;
    WMIX = p.PHYS.WMIX;
    EQPROP = p.EQPROP;
  }
  void restore(Program& p) const {
    p.STATE.NS = NS;
    for (int i = 1; i <= MAXSP; ++i) p.STATE.XMOL(i) = XMOL[i];
    p.STATE.TMOLE = TMOLE;
    p.STATE.TK = TK;
    p.STATE.PA = PA;
    p.PHYS.PLOG = PLOG;
    p.PHYS.WMIX = WMIX;
    p.EQPROP = EQPROP;
    p.COUNTS.MODE = kGibbs;
  }
};

// The state in the records against the fitted range common to the species it
// holds, as a warning naming the state.
void range_warning(const Program& p, WaveState what, std::vector<WaveWarning>& warnings) {
  float lo = 0.0f;
  float hi = std::numeric_limits<float>::max();
  bool any = false;
  for (int i = 1; i <= p.STATE.NS; ++i) {
    if (!(p.STATE.XMOL(i) > kTraceMoles) || !(p.THDATA.THIGH(i) > p.THDATA.TLOW(i))) continue;
    lo = std::max(lo, p.THDATA.TLOW(i));
    hi = std::min(hi, p.THDATA.THIGH(i));
    any = true;
  }
  const float t = p.STATE.TK;
  if (!any || (t >= lo && t <= hi)) return;
  warnings.push_back({WaveWarning::Kind::OutsideFits, what, t, lo, hi});
}

// The frozen leading shock at the detonation speed.
void leading_shock(Program& p, const GasAhead& g, WaveOutcome& out) {
  if (!g.fitted) {
    out.warnings.push_back({WaveWarning::Kind::NoFits, WaveState::LeadingShock});
    return;
  }
  Gas gas(p, WaveChemistry::Frozen);
  Eval e1;
  if (!gas.at(g.p, g.T, e1)) return;
  double pr, tr;
  ideal_shock(g.gamma, out.D / g.a, pr, tr);
  const Solution s = newton(gas, shock_system(e1.p, e1.rho, e1.h, out.D),
                            [&](const Eval& e) { return e.rho > e1.rho * 1.0001; }, std::log(g.p * pr),
                            std::log(g.T * tr));
  if (s.result != WaveResult::Converged) {
    out.warnings.push_back({WaveWarning::Kind::NotConverged, WaveState::LeadingShock});
    return;
  }
  const double u = out.D * e1.rho / s.e.rho;
  out.has_znd = true;
  out.znd = side(s.e, u);
  out.mach_znd = static_cast<float>(u / std::sqrt(s.e.gamma_s * s.e.pv));
  range_warning(p, WaveState::LeadingShock, out.warnings);
}

// The shock reflected from a closed end into the state `two` (the records'
// state, kept by the caller) moving at v2 toward the end.
void reflected_shock(Program& p, WaveChemistry chemistry, const Eval& two, double v2, WaveOutcome& out) {
  if (!(v2 > 0.0)) return;
  Gas gas(p, chemistry);
  const double gamma = std::max(1.05, std::min(two.gamma_s, 1.67));
  const double a2 = std::sqrt(two.gamma_s * two.pv);
  double pr, tr;
  ideal_shock(gamma, piston_mach(gamma, v2, a2), pr, tr);
  const Solution s = newton(gas, reflected_system(two.p, two.rho, two.h, v2),
                            [&](const Eval& e) { return e.rho > two.rho * 1.0001; }, std::log(two.p * pr),
                            std::log(two.T * tr));
  if (s.result == WaveResult::NoState) {
    out.warnings.push_back({WaveWarning::Kind::NoState, WaveState::ReflectedShock});
    return;
  }
  if (s.result == WaveResult::NotConverged) {
    out.warnings.push_back({WaveWarning::Kind::NotConverged, WaveState::ReflectedShock});
  }
  out.has_reflected = true;
  out.u_reflected = static_cast<float>(v2 / (s.e.rho / two.rho - 1.0));
  out.reflected = side(s.e, out.u_reflected);
  range_warning(p, WaveState::ReflectedShock, out.warnings);
}

}  // namespace

GasAhead gas_ahead(Program& p) {
  GasAhead g;
  const State& S = p.STATE;
  g.p = S.PA;
  g.T = S.TK;
  g.rho = S.RHO;
  g.h = S.HSUB0;
  g.R = S.PA / (S.RHO * S.TK);
  const int nlib = std::min(p.COUNTS.NS1 - 1, MAXSP);
  double known = 0.0;
  for (int i = 1; i <= p.INPUT.NSALL && i <= MAXSP; ++i) {
    if (i <= nlib) {
      known += S.XREAC(i);
    } else if (S.XREAC(i) > 0.0f) {
      g.fitted = false;
    }
  }
  const double cpsum = p.PHYS.CPSUM;
  g.gamma = static_cast<float>(cpsum / (cpsum - known));
  g.a = std::sqrt(g.gamma * g.R * g.T);
  return g;
}

WaveOutcome equilibrium_detonation(Program& p, const GasAhead& g, float overdrive) {
  WaveOutcome out;
  out.overdrive = overdrive;
  out.sound = g.a;
  if (!(overdrive >= 1.0f) || !std::isfinite(overdrive)) {
    out.result = WaveResult::Refused;
    out.failure = WaveFailure::OverdriveBelowOne;
    return out;
  }
  // The start: the CJ problem's state (frozen sound speed at the CJ
  // point), a few per cent off the equilibrium one in pressure.
  out.start = deton(p);
  if (out.start.result == DetonResult::Failed) {
    out.result = WaveResult::NoState;
    out.failure = WaveFailure::StartFailed;
    return out;
  }
  Gas gas(p, WaveChemistry::Equilibrium);
  const double rho1 = g.rho;
  const Solution cj = newton(gas, cj_system(g.p, rho1, g.h), [&](const Eval& e) { return e.rho > rho1 * 1.0001; },
                             std::log(static_cast<double>(p.STATE.PA)), std::log(static_cast<double>(p.STATE.TK)));
  out.iterations = cj.steps;
  out.ahead = {g.p, g.T, g.rho, g.h, 0.0f};
  if (cj.result == WaveResult::NoState) {
    out.result = WaveResult::NoState;
    out.failure = WaveFailure::NoEquilibrium;
    out.failed_state = WaveState::ChapmanJouguet;
    return out;
  }
  const double a2 = std::sqrt(cj.e.gamma_s * cj.e.pv);
  const double dcj = a2 * cj.e.rho / rho1;
  Eval main = cj.e;
  double D = dcj;
  out.result = cj.result;
  if (cj.result == WaveResult::NotConverged) {
    out.warnings.push_back({WaveWarning::Kind::NotConverged, WaveState::ChapmanJouguet});
  } else if (overdrive > 1.0f) {
    // The strong branch: above the CJ pressure, where the Rayleigh line of
    // the faster wave meets the equilibrium Hugoniot a second time.
    D = overdrive * dcj;
    const double f2 = static_cast<double>(overdrive) * overdrive;
    const double rise = std::log(f2 * (1.0 + std::sqrt(1.0 - 1.0 / f2)));
    const double pcj = cj.e.p;
    const Solution od =
        newton(gas, shock_system(g.p, rho1, g.h, D), [&](const Eval& e) { return e.p > pcj && e.rho > rho1; },
               std::log(pcj) + rise, std::log(cj.e.T) + 0.2 * rise);
    out.iterations = od.steps;
    if (od.result == WaveResult::NoState) {
      out.result = WaveResult::NoState;
      out.failure = WaveFailure::NoEquilibrium;
      out.failed_state = WaveState::Overdriven;
      return out;
    }
    if (od.result == WaveResult::NotConverged) {
      out.warnings.push_back({WaveWarning::Kind::NotConverged, WaveState::Overdriven});
    }
    out.result = od.result;
    main = od.e;
  }
  Kept kept;
  kept.keep(p);
  out.D = static_cast<float>(D);
  out.mach1 = static_cast<float>(D / g.a);
  out.ahead.u = out.D;
  const double u2 = D * rho1 / main.rho;
  out.behind = side(main, u2);
  out.v2 = static_cast<float>(D - u2);
  if (out.result == WaveResult::Converged) {
    leading_shock(p, g, out);
    kept.restore(p);
    reflected_shock(p, WaveChemistry::Equilibrium, main, D - u2, out);
  }
  kept.restore(p);
  return out;
}

WaveOutcome incident_shock(Program& p, const GasAhead& g, float speed, WaveChemistry chemistry) {
  WaveOutcome out;
  out.sound = g.a;
  if (!(speed > g.a) || !std::isfinite(speed)) {
    out.result = WaveResult::Refused;
    out.failure = WaveFailure::SpeedAtOrBelowSound;
    out.D = speed;
    return out;
  }
  if (chemistry == WaveChemistry::Frozen && !g.fitted) {
    out.result = WaveResult::Refused;
    out.failure = WaveFailure::FrozenWithoutFits;
    return out;
  }
  Gas gas(p, chemistry);
  // The gas ahead as the chemistry sees it: a frozen state takes its
  // enthalpy from the same fits as the states behind the shock.
  double h1 = g.h;
  if (chemistry == WaveChemistry::Frozen) {
    Eval e1;
    if (gas.at(g.p, g.T, e1)) h1 = e1.h;
  }
  const double u1 = speed;
  double pr, tr;
  ideal_shock(g.gamma, u1 / g.a, pr, tr);
  const double rho1 = g.rho;
  const Solution s = newton(gas, shock_system(g.p, rho1, h1, u1), [&](const Eval& e) { return e.rho > rho1 * 1.0001; },
                            std::log(g.p * pr), std::log(g.T * tr));
  out.iterations = s.steps;
  out.D = speed;
  out.mach1 = static_cast<float>(u1 / g.a);
  out.ahead = {g.p, g.T, g.rho, static_cast<float>(h1), speed};
  if (s.result == WaveResult::NoState) {
    out.result = WaveResult::NoState;
    out.failure = WaveFailure::NoEquilibrium;
    out.failed_state = WaveState::Shock;
    return out;
  }
  out.result = s.result;
  if (s.result == WaveResult::NotConverged) {
    out.warnings.push_back({WaveWarning::Kind::NotConverged, WaveState::Shock});
  }
  const double u2 = u1 * rho1 / s.e.rho;
  out.behind = side(s.e, u2);
  out.v2 = static_cast<float>(u1 - u2);
  Kept kept;
  kept.keep(p);
  if (s.result == WaveResult::Converged) reflected_shock(p, chemistry, s.e, u1 - u2, out);
  kept.restore(p);
  return out;
}

}  // namespace vk
