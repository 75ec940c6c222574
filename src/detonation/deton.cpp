// The Chapman-Jouguet detonation.
//
// A fixed-point iteration on the product temperature around the assigned
// enthalpy and pressure solve. Each pass takes the density ratio mu = rho2/rho1
// across the wave from the Chapman-Jouguet relations of a gas with a fixed
// ratio of specific heats GAM2 (the larger root of
// GAM2 mu^2 - (GAM2 + 1) mu + q1/(R2 T2) = 0, which joins the ideal-gas law,
// the Rayleigh line and the sonic condition D = mu a2), sets the pressure and
// the enthalpy (energy balance h2 = h1 + (D^2 - a2^2)/2) that the wave
// requires, and lets the equilibrium solve find the temperature belonging to
// them. The loop ends when a solve returns the temperature it started from,
// compared as stored in single precision, or when the passes have come to
// the float resolution of the temperature: a pass returns a temperature
// already met in an earlier pass while the change from pass to pass is a few
// float steps (the fixed point lies between two floats and the passes
// alternate about it). A wide oscillation still runs to the pass bound.
#include "detonation/deton.h"

#include <cmath>
#include <limits>
#include <memory>

#include "assigned/spceqv.h"

namespace vk {

namespace {

constexpr int kMaxPasses = 100;
// Pass-to-pass changes up to this many float steps of the temperature count
// as the float resolution of the fixed point (the alternations seen are 5 to
// 6 steps, about 1.5E-3 K near 2750 K).
constexpr float kResolutionSteps = 16.0f;

// True when T is one of the temperatures returned by the earlier passes.
bool met_before(const float* earlier, int count, float T) {
  for (int i = 0; i < count; ++i) {
    if (earlier[i] == T) return true;
  }
  return false;
}

// The change between two passes is within the float resolution of T.
bool within_resolution(float T, float change) {
  const float step = std::nextafter(T, std::numeric_limits<float>::infinity()) - T;
  return change <= kResolutionSteps * step;
}

// A failed detonation, for the reason given.
DetonOutcome no_state(DetonOutcome& out, DetonFailure why) {
  out.result = DetonResult::Failed;
  out.failure = why;
  return out;
}

// Takes one solve's outcome into the detonation's; true when it was singular.
bool singular(DetonOutcome& out, const SolveOutcome& solve) {
  if (solve.result == SolveResult::NotConverged)
    out.events.push_back({SolveEvent::Kind::NotConverged, solve.iterations});
  if (solve.result != SolveResult::Converged) out.solves_converged = false;
  if (solve.singular_matrix) {
    out.singular_matrix = true;
    out.events.push_back({SolveEvent::Kind::SingularMatrix, 0});
  }
  return solve.result == SolveResult::Singular;
}

// The library species' share of the reactant moles: exactly 1 when no
// user-supplied compound (a slot above the library's, without heat capacity)
// is among the reactants.
float library_share(const Program& p) {
  const int nlib = p.COUNTS.NS1 - 1 > p.STATE.NS ? p.COUNTS.NS1 - 1 : p.STATE.NS;
  float known = 0.0f;
  float all = 0.0f;
  for (int i = 1; i <= p.INPUT.NSALL; ++i) {
    if (i <= nlib) known += p.STATE.XREAC(i);
    all += p.STATE.XREAC(i);
  }
  return all > 0.0f ? known / all : 1.0f;
}

// The trial state of a pass whose heat capacities were left unformed: what
// they are formed from (the records' composition, temperature and moles).
struct Unformed {
  bool pending = false;
  float XMOL[MAXSP + 1] = {};
  float TK = 0, TMOLE = 0;

  void keep(const Program& p) {
    pending = true;
    for (int j = 1; j <= p.STATE.NS; ++j) XMOL[j] = p.STATE.XMOL(j);
    TK = p.STATE.TK;
    TMOLE = p.STATE.TMOLE;
  }
};

// The passes may leave the heat capacities of their trial states to the
// end: only the state the detonation keeps needs them, and no pass reads
// what forming them writes (the next solve sets or evaluates all of it
// before reading it). At the end, or at a stop before the next solve, the
// records still hold the unformed pass's state, and the capacities are
// formed there, as that pass would have formed them.
void form_pending(Program& p, Unformed& u) {
  if (!u.pending) return;
  eqderiv(p);
  u.pending = false;
}

// A solve that stops after a pass that left its heat capacities: the
// stopped solve has evaluated the species at the pass's temperature and
// stored them, so it has overwritten everything forming the capacities
// writes (species enthalpies, CPSUM, TINV, TLOG) but the capacities
// themselves. They are formed apart, from the kept state of that pass.
void form_pending_apart(Program& p, Unformed& u) {
  if (!u.pending) return;
  auto kept = std::make_unique<Program>(p);
  for (int j = 1; j <= p.STATE.NS; ++j) kept->STATE.XMOL(j) = u.XMOL[j];
  kept->STATE.TK = u.TK;
  kept->STATE.TMOLE = u.TMOLE;
  eqderiv(*kept);
  p.EQPROP = kept->EQPROP;
  u.pending = false;
}

}  // namespace

DetonOutcome deton(Program& p, Capacities capacities) {
  DetonOutcome out;
  State& S = p.STATE;
  Phys& PH = p.PHYS;
  Input& IN = p.INPUT;
  const float RGAS = PH.RGAS;

  // Reactant state: enthalpy, density, temperature, gas constant per kg.
  const float h1 = S.HSUB0;
  const float rho1 = S.RHO;
  const float T1 = S.TK;
  const float P1 = S.PA;
  const float R1 = S.PA / (rho1 * T1);
  const float q1 = R1 * T1;
  // The frozen cp/cv is known over the library species only (CPSUM is the
  // set-up's sum over them), so its mole number is theirs.
  const float nr = R1 / RGAS * library_share(p);
  IN.GAM1 = PH.CPSUM / (PH.CPSUM - nr);

  // First trial state: a wave moving at the reactants' sound speed.
  S.HSUB0 = h1 + 0.5f * IN.GAM1 * R1 * T1;
  IN.GAM2 = 1.2f;
  S.PA = (IN.GAM1 * rho1 * R1 * T1 + P1) / (IN.GAM2 + 1.0f);
  S.TK = kStartTemperature;
  if (singular(out, spceqv(p))) return no_state(out, DetonFailure::SingularSolve);

  // The products' frozen cp/cv is taken from this first solve and kept.
  IN.GAM2 = PH.CPSUM / (PH.CPSUM - S.TMOLE);
  float R2 = RGAS * S.TMOLE;
  float mu = 1.0f + 0.5f / IN.GAM2;
  float T2 = q1 / (R2 * mu * (1.0f + (1.0f - mu) * IN.GAM2));
  S.TK = T2;

  bool converged = false;
  float returned[kMaxPasses] = {};  // the temperature each pass returned
  Unformed unformed;
  for (int pass = 1; pass <= kMaxPasses && !converged; ++pass) {
    const float c = 0.5f * (IN.GAM2 + 1.0f) / IN.GAM2;
    const float disc = c * c - q1 / (IN.GAM2 * R2 * T2);
    if (!(disc >= 0.0f) || !std::isfinite(disc)) {
      form_pending(p, unformed);
      return no_state(out, DetonFailure::NoRoot);
    }
    mu = c + std::sqrt(disc);
    S.PA = mu * rho1 * R2 * T2;
    S.HSUB0 = h1 + 0.5f * (mu * mu - 1.0f) * IN.GAM2 * R2 * T2;
    const SolveOutcome solve = spceqv(p, capacities);
    const bool deferred = solve.capacities_deferred;
    if (singular(out, solve)) {
      form_pending_apart(p, unformed);
      return no_state(out, DetonFailure::SingularSolve);
    }
    if (deferred) {
      unformed.keep(p);
    } else {
      unformed.pending = false;  // the solve formed them (or those of its estimate)
    }
    out.passes = pass;
    const float Tnew = S.TK;
    R2 = RGAS * S.TMOLE;
    const float d = std::fabs(T2 - Tnew);
    T2 = Tnew;
    S.TK = T2;
    converged = d <= 1.0E-4f || (within_resolution(Tnew, d) && met_before(returned, pass - 1, Tnew));
    returned[pass - 1] = Tnew;
  }
  form_pending(p, unformed);

  PH.VDET = mu * std::sqrt(IN.GAM2 * R2 * T2);
  S.RMACH = PH.VDET / std::sqrt(IN.GAM1 * T1 * R1);
  out.result = converged ? DetonResult::Converged : DetonResult::PassLimit;
  return out;
}

}  // namespace vk
