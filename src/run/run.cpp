// One run: the steps between the reactant set-up and the report, in the
// order the solution needs them.
#include "run/run.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "assigned/condensed.h"
#include "assigned/spceqv.h"
#include "detonation/deton.h"
#include "mixture/setup.h"
#include "run/words.h"
#include "solver/exp.h"
#include "solver/system.h"

namespace vk {

void start_run(Program& p) {
  p.INPUT.NSSAV = p.STATE.NS;
  p.STATE.NS = p.INPUT.NSALL;
  eratio(p);

  // Initial estimate: the product species share 0.1 kmol/kg evenly.
  p.STATE.NS = p.UCONV.NPROD;
  const int NS = p.STATE.NS;
  if (NS > 0) {
    p.STATE.TMOLE = 0.1f / static_cast<float>(NS);
    check_index(NS, MAXSP);
    std::fill_n(&p.STATE.XMOL(1), NS, p.STATE.TMOLE);
  }
  p.STATE.TMOLE = 0.1f;
  p.PHYS.WMIX = 10.0f;
  if (p.INPUT.IPROB != kCJ && !p.PHYS.TFIX) p.STATE.TK = kStartTemperature;
}

SolvedState extrapolated(const SolvedState* const line[], int n) {
  SolvedState next;
  extrapolate(line, n, next);
  return next;
}

void extrapolate(const SolvedState* const line[], int n, SolvedState& next, const float* ln_tmole,
                 const float* ln_tk) {
  const SolvedState& last = *line[n - 1];
  const int NS = last.NS;
  next.NS = NS;
  bool along_line = n >= 2 && n <= 3;
  for (int i = 0; i < n && along_line; ++i) along_line = line[i]->NS == NS;
  if (!along_line) {
    std::copy_n(&last.XMOL(1), NS, &next.XMOL(1));
    std::copy_n(&last.XLN(1), NS, &next.XLN(1));
    next.TMOLE = last.TMOLE;
    next.WMIX = last.WMIX;
    next.TK = last.TK;
    return;
  }
  // The next value on the line through the logarithms a, b, c (a unused
  // through two states), not below the floor; a value at the floor (its
  // logarithm ln 1e-20) in any of them, or a step of more than 1 between
  // them, keeps the last.
  const bool quadratic = n == 3;
  auto along = [quadratic](float a, float b, float c) {
    const float step = c - b;
    bool free = b > kFloorLn && c > kFloorLn && std::fabs(step) <= 1.0f;
    if (quadratic) free = free && a > kFloorLn && std::fabs(b - a) <= 1.0f;
    if (!free) return c;
    const float l = quadratic ? 3.0f * step + a : c + step;
    return l > kFloorLn ? l : kFloorLn;
  };
  const SolvedState& before = *line[n - 2];
  const SolvedState& first = *line[0];
  // The species by the same operations without branches, so that they go
  // several at a time: every candidate formed, then the one that holds taken.
  const float* const a = &first.XLN(1);
  const float* const b = &before.XLN(1);
  const float* const c = &last.XLN(1);
  float* const l = &next.XLN(1);
  if (quadratic) {
    for (int j = 0; j < NS; ++j) {
      const float step = c[j] - b[j];
      // Every test taken, as integers (no short circuit, no branch).
      const int free = int{b[j] > kFloorLn} & int{c[j] > kFloorLn} & int{std::fabs(step) <= 1.0f} &
                       int{a[j] > kFloorLn} & int{std::fabs(b[j] - a[j]) <= 1.0f};
      const float q = 3.0f * step + a[j];
      const float kept = q > kFloorLn ? q : kFloorLn;
      l[j] = free ? kept : c[j];
    }
  } else {
    for (int j = 0; j < NS; ++j) {
      const float step = c[j] - b[j];
      const int free = int{b[j] > kFloorLn} & int{c[j] > kFloorLn} & int{std::fabs(step) <= 1.0f};
      const float q = c[j] + step;
      const float kept = q > kFloorLn ? q : kFloorLn;
      l[j] = free ? kept : c[j];
    }
  }
  exp_floats(&next.XLN(1), &next.XMOL(1), NS);
  // The logarithms of the total moles and the temperature: the caller's
  // where it keeps them, the same numbers.
  auto ln = [](const float* kept, int i, float x) { return kept ? kept[i] : std::log(x); };
  next.TMOLE = std::exp(along(ln(ln_tmole, 0, first.TMOLE), ln(ln_tmole, n - 2, before.TMOLE),
                              ln(ln_tmole, n - 1, last.TMOLE)));
  next.WMIX = 1.0f / next.TMOLE;
  next.TK = std::exp(along(ln(ln_tk, 0, first.TK), ln(ln_tk, n - 2, before.TK), ln(ln_tk, n - 1, last.TK)));
}

RunOutcome run_problem(Program& p, const SolvedState* start, const ReportNeeds& needs) {
  RunOutcome out;
  run_problem(p, start, needs, out);
  return out;
}

void run_problem(Program& p, const SolvedState* start, const ReportNeeds& needs, RunOutcome& out) {
  // A fresh outcome on the storage of the one before: the report is
  // derived whole below where there is one.
  out.solved = false;
  out.converged = false;
  out.passes = 0;
  out.singular_matrix = false;
  out.singular_after.clear();
  out.warnings.clear();
  out.refusal.clear();
  out.no_gas = false;
  out.condensed_rows = 0;
  out.solved_state.NS = 0;
  out.solved_state.TMOLE = out.solved_state.WMIX = out.solved_state.TK = 0.0f;
  start_run(p);
  if (start && p.INPUT.IPROB != kCJ && start->NS == p.STATE.NS) {
    copy_first(start->XMOL, p.STATE.XMOL, p.STATE.NS);
    p.STATE.TMOLE = start->TMOLE;
    p.PHYS.WMIX = start->WMIX;
    if (!p.PHYS.TFIX) p.STATE.TK = start->TK;
  }

  SolutionWords words;
  // The report evaluates the products' functions at the solution before it
  // reads any; where the solve made that evaluation already it is taken.
  ReportNeeds report_needs = needs;
  if (p.INPUT.IPROB == kCJ) {
    const DetonOutcome cj = deton(p);
    out.solved = cj.result != DetonResult::Failed;
    out.converged = cj.result == DetonResult::Converged && cj.solves_converged;
    out.passes = cj.passes;
    out.singular_matrix = cj.singular_matrix;
    words = words_of(cj);
  } else {
    const SolveOutcome eq = spceqv(p, Capacities::Formed, Functions::Rederived);
    report_needs.functions_at_solution = eq.functions_at_solution;
    out.solved = eq.result != SolveResult::Singular;
    out.converged = eq.result == SolveResult::Converged;
    out.singular_matrix = eq.singular_matrix;
    words = words_of(eq);
  }
  out.singular_after = std::move(words.singular_after);
  out.warnings = std::move(words.warnings);
  out.refusal = std::move(words.refusal);
  if (out.converged) {
    const int NS = p.STATE.NS;
    out.solved_state.NS = NS;
    copy_first(p.STATE.XMOL, out.solved_state.XMOL, NS);
    copy_first(p.SOLVE.XLN, out.solved_state.XLN, NS);
    out.solved_state.TMOLE = p.STATE.TMOLE;
    out.solved_state.WMIX = p.PHYS.WMIX;
    out.solved_state.TK = p.STATE.TK;
  }
  if (out.solved)
    derive_report(p, report_needs, out.report);
  else
    out.report = Report{};

  p.STATE.NS = p.INPUT.NSSAV;
}

RunOutcome run_problem_condensed(Program& p, const ReportNeeds& needs) {
  RunOutcome out = run_problem(p, nullptr, needs);
  // The report's stability test at the gas-phase solution decides.
  if (!out.solved || !out.converged || p.INPUT.IPROB == kCJ || out.report.condensing.empty()) return out;
  const int nssav = p.STATE.NS;
  p.STATE.NS = p.UCONV.NPROD;
  const CondensedOutcome c = condensed_equilibrium(p, out.report.condensing);
  switch (c.result) {
    case CondensedResult::Untouched:
      p.STATE.NS = nssav;
      return out;
    case CondensedResult::NoGas:
    case CondensedResult::Failed:
      out.solved = false;
      out.converged = false;
      out.no_gas = c.result == CondensedResult::NoGas;
      out.report = Report{};
      out.refusal = words_of(c).refusal;
      p.STATE.NS = nssav;
      return out;
    case CondensedResult::Converged:
    case CondensedResult::NotConverged:
      break;
  }
  out.converged = c.result == CondensedResult::Converged;
  p.COUNTS.ITER += c.iterations;
  Report d = derive_report(p, needs);

  // The condensed phase in the report values.
  const float R = p.PHYS.RGAS;
  const float TK = p.STATE.TK;
  const float ngas = c.gas_moles;
  float ncond = 0.0f;
  for (const float n : c.moles) ncond += n;
  const float nall = ngas + ncond;
  for (SpeciesRow& row : d.species) row.mole_fraction = row.moles / nall;
  for (std::size_t k = 0; k < c.species.size(); ++k) {
    const int s = c.species[k];
    const float y = c.moles[k] * p.CONDNS.CWMOL(s);
    d.species.push_back({p.CONDNS.CNAM(s), c.moles[k], c.moles[k] / nall, y, y * (p.INPUT.ATF + 1.0f) * 1000.0f});
  }
  out.condensed_rows = c.species.size();
  d.s += R * c.s_condensed / 1000.0f;
  d.h += R * TK * c.h_condensed / 1000.0f;
  d.u += R * TK * c.h_condensed / 1000.0f;
  d.qeff -= R * c.hf_condensed * 0.001f;
  const float cpf = c.cp_frozen;
  d.cp_fr = R * cpf / 1000.0f;
  d.cv_fr = R * (cpf - ngas) / 1000.0f;
  d.gam_fr = cpf / (cpf - ngas);
  const float a2 = R * TK * ngas * d.gam_fr;
  d.a_fr = a2 >= 0.0f && std::isfinite(a2) ? std::sqrt(a2) : d.a_fr;
  d.mixture_weight = 1.0f / nall;
  if (!out.converged) {
    const std::vector<std::string> w = words_of(c).warnings;
    out.warnings.insert(out.warnings.end(), w.begin(), w.end());
    const std::vector<std::string> u = condensation_warning(p, c.unresolved);
    d.range_warnings.insert(d.range_warnings.end(), u.begin(), u.end());
  }
  out.report = std::move(d);
  p.STATE.NS = nssav;
  return out;
}

}  // namespace vk
