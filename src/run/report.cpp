// The report values of a solution: the product state in the display units,
// the frozen and equilibrium heat capacities, the sound speeds, the heat
// released, the ZND spike of a detonation and the species rows.
//
// Every value is single precision and formed as written, so that a report
// repeats to the last bit.
#include "run/report.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

#include "assigned/condensed.h"
#include "format/format.h"
#include "records/units.h"
#include "thermo/hcpgv.h"
#include "thermo/properties.h"

namespace vk {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Species below this amount (kmol/kg) are left out of the species rows.
constexpr float kTraceMoles = 1.0E-15f;

// Square root and quotient that give NaN (printed as asterisks) where the
// value has no meaning, instead of trapping or producing an infinity.
float root(float x) { return (std::isfinite(x) && x >= 0.0f) ? std::sqrt(x) : kNaN; }
float quot(float a, float b) { return (b != 0.0f) ? a / b : kNaN; }

std::atomic<bool> all_terms{false};

// The entropy term n (s - ln x) of a species with n > 0 moles, s = S/R
// finite and mole fraction x (positive, finite) may be too small to change
// the sum SS it is added to: then the sum is the same without it, and its
// logarithm need not be formed (most species of a flame sit at the floor of
// the solution, 1e-20 of the moles and less). For every positive finite
// float |ln x| < 103.3, so |n (s - ln x)| as formed stays below
// n (|s| + 105) as formed, for |s| up to 1e6. A sum SS rounds back to
// itself when what is added is below half the spacing of the floats next to
// it, on either side, which is at least |SS| 2^-26; 2^-27 leaves a margin.
// A sum near zero, or below 1e-20, takes every term.
//
// The bound below which a term vanishes in the sum SS, formed once for each
// new sum; -1 (nothing vanishes) for a sum near zero or NaN.
float vanishing_limit(float SS) {
  const float sum = std::fabs(SS);
  return sum >= 1.0e-20f ? sum * 0x1p-27f : -1.0f;
}
bool below_limit(float limit, float n, float s, float x) {
  return std::fabs(s) <= 1.0e6f && x <= std::numeric_limits<float>::max() && n * (std::fabs(s) + 105.0f) < limit;
}

std::vector<ComponentRow> components(const Program& p, int s) {
  std::vector<ComponentRow> rows;
  for (int k = 1; k <= p.INPUT.NCOMP(s); ++k) {
    const int i = p.INPUT.ISPEC(s, k);
    const std::string name = (i >= 1 && i <= MAXSP) ? p.SPNAME.SNAM(i).str() : std::string();
    rows.push_back({name, p.INPUT.RMOLE(s, k)});
  }
  return rows;
}

// ---- states outside the fitted range of the library -----------------------

// One number of a warning line in layout `field`, without the record's leading
// control blank; `trim` also drops the field's own leading blanks.
std::string field_text(const char* field, float x, bool trim) {
  const std::vector<std::string> r = format(std::string(R"L(" " )L") + field, {x});
  std::string t = r.empty() ? std::string() : r.front().substr(1);
  if (trim) t.erase(0, t.find_first_not_of(' '));
  return t;
}

// " WARNING:  20000.0 K IS OUTSIDE THE FITTED RANGE OF THE LIBRARY, 200.0 TO 5000.0 K"
void warn_range(std::vector<std::string>& lines, float t, const std::string& what, float lo, float hi) {
  const std::string temp = field_text(std::fabs(t) < 1.0e6f ? "F9.1" : "1PE9.2", t, false);
  const char* layout = R"L(" WARNING:" A " K IS OUTSIDE THE FITTED RANGE OF " A ", " A " TO " A " K")L";
  const std::vector<std::string> rec =
      format(layout, {temp, what, field_text("F10.1", lo, true), field_text("F10.1", hi, true)});
  lines.insert(lines.end(), rec.begin(), rec.end());
}

// A species has a usable range when the library gave it one (a user compound
// and a file with blank bounds give none).
bool has_range(const Program& p, int i) { return p.THDATA.THIGH(i) > p.THDATA.TLOW(i); }

// The product temperature against the range common to the product species
// the report lists; each reactant species (library slots with fits) against
// its own range at its stream's temperature.
std::vector<std::string> range_warnings(const Program& p) {
  std::vector<std::string> lines;
  float lo = 0.0f;
  float hi = std::numeric_limits<float>::max();
  bool any = false;
  const int NS = p.STATE.NS;
  if (NS >= 1) check_index(NS, MAXSP);
  const float* const xmol = &p.STATE.XMOL(1);
  const float* const tlow = &p.THDATA.TLOW(1);
  const float* const thigh = &p.THDATA.THIGH(1);
  for (int i = 0; i < NS; ++i) {
    // Listed, and with a range of its own (as has_range tells).
    if (!(xmol[i] > kTraceMoles) || !(thigh[i] > tlow[i])) continue;
    lo = std::max(lo, tlow[i]);
    hi = std::min(hi, thigh[i]);
    any = true;
  }
  const float tk = p.STATE.TK;
  if (any && (tk < lo || tk > hi)) warn_range(lines, tk, "THE LIBRARY", lo, hi);

  const int nlib = std::max(p.COUNTS.NS1 - 1, p.STATE.NS);
  const int itu = p.INPUT.ITUNIT;
  for (int s = 1; s <= 2; ++s) {
    // The air is not part of a mixture that is all fuel.
    if (s == 2 && !(p.INPUT.ATF > 0.0f)) continue;
    const float t = to_kelvin(s == 1 ? p.INPUT.TFU : p.INPUT.TAIR, itu);
    for (int k = 1; k <= p.INPUT.NCOMP(s); ++k) {
      const int i = p.INPUT.ISPEC(s, k);
      if (i < 1 || i > nlib || !(p.INPUT.RMOLE(s, k) > 0.0f) || !has_range(p, i)) continue;
      if (t < p.THDATA.TLOW(i) || t > p.THDATA.THIGH(i)) {
        std::string name = p.SPNAME.SNAM(i).str();
        name.erase(name.find_last_not_of(' ') + 1);
        warn_range(lines, t, name, p.THDATA.TLOW(i), p.THDATA.THIGH(i));
      }
    }
  }
  return lines;
}

}  // namespace

bool entropy_term_vanishes(float SS, float n, float s, float x) { return below_limit(vanishing_limit(SS), n, s, x); }

void use_every_mixing_term(bool on) { all_terms = on; }
bool every_mixing_term() { return all_terms; }

std::vector<std::string> condensation_warning(const Program& p, const std::vector<int>& species) {
  if (species.empty()) return {};
  std::string names;
  for (const int c : species) {
    std::string name = p.CONDNS.CNAM(c).str();
    name.erase(name.find_last_not_of(' ') + 1);
    names += (names.empty() ? "" : ", ") + name;
  }
  return format(R"L(" WARNING: " A " WOULD CONDENSE AT THIS STATE; THE GAS-PHASE RESULT IS NOT THE FULL EQUILIBRIUM")L",
                {names});
}

Report derive_report(Program& p, const ReportNeeds& needs) {
  Report d;
  derive_report(p, needs, d);
  return d;
}

void derive_report(Program& p, const ReportNeeds& needs, Report& d) {
  // Every value below is set on every path but these, which only some
  // problems or needs have: cleared here, keeping the storage.
  d.species.clear();
  d.problem_text.clear();
  d.fuel.clear();
  d.oxidizer.clear();
  d.znd_pressure = d.znd_temperature = d.velocity = d.mach = d.znd_mach = 0.0f;
  // Read before the record changes below, at the solution's state.
  d.range_warnings = range_warnings(p);
  d.condensing = condensing_species(p);
  const std::vector<std::string> condensing = condensation_warning(p, d.condensing);
  d.range_warnings.insert(d.range_warnings.end(), condensing.begin(), condensing.end());
  const float R = p.PHYS.RGAS;
  const int NS = p.STATE.NS;
  const float TK = p.STATE.TK;
  const int iprob = p.INPUT.IPROB;

  // ---- The record changes of the report, all in this block -------------
  // (1) Species properties at the product temperature, always with
  //     entropies: mode 3 for this evaluation only. HRT, GRT, SR and CPSUM
  //     keep these values until (4).
  // (2) A detonation's velocity VDET is held in km/s from now on.
  // (3) GAM2 becomes the products' equilibrium cp/cv.
  // (4) The property arrays are evaluated at 298 K over the library species
  //     for the heat release, and stay so; TK is put back.
  const int msave = p.COUNTS.MODE;
  p.COUNTS.MODE = kGibbsEntropies;
  if (!needs.functions_at_solution) {
    const bool keep_at_t = needs.properties && needs.product_temperature_recurs && !uncached_properties();
    const SpeciesEvaluation* at_t = keep_at_t ? needs.properties->at(p) : nullptr;
    if (at_t)
      store_evaluation(p, *at_t);
    else
      hcpgv(p);
  }
  p.COUNTS.MODE = msave;
  const float CPF = p.PHYS.CPSUM;
  // The product state from the values at the product temperature, while
  // the records hold them (the slots checked once, then taken in turn).
  float NT = 0.0f;  // total moles of the products, sum of XMOL
  float HS = 0.0f;
  float SS = 0.0f;
  if (NS >= 1) check_index(NS, MAXSP);
  const float* const xmol = &p.STATE.XMOL(1);
  const float* const hrt_t = &p.THDATA.HRT(1);
  const float* const sr_t = &p.THDATA.SR(1);
  const float* const wmol = &p.THDATA.WMOL(1);
  for (int i = 0; i < NS; ++i) {
    NT += xmol[i];
    HS += xmol[i] * hrt_t[i];
  }

  // Mole and mass fractions, emission index; mixture entropy with the
  // mixing term -ln X_i of each species (x ln x goes to 0 with x).
  const bool every_term = every_mixing_term();
  const float per_fuel = p.INPUT.ATF + 1.0f;
  float limit = vanishing_limit(SS);
  d.species.reserve(static_cast<std::size_t>(std::max(NS, 0)));
  // What each species has alone, formed for all of them in one pass (a loop
  // the compiler takes several species at a time): its fractions, emission
  // index, and the bound of its entropy term's size. The term is formed
  // where !(bound < limit): the bound is below_limit's n (|s| + 105), or
  // +inf where that test fails whatever the limit (and for every term
  // wanted), or -inf where there is no term (x not above 0; every limit is
  // -1 or more). Then the sum, in slot order, and the rows.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float xs[MAXSP], ys[MAXSP], eis[MAXSP], bound[MAXSP];
  for (int i = 0; i < NS; ++i) {
    const float n = xmol[i];
    const float x = (NT > 0.0f) ? n / NT : 0.0f;
    const float y = n * wmol[i];
    const float s = std::fabs(sr_t[i]);
    xs[i] = x;
    ys[i] = y;
    eis[i] = y * per_fuel * 1000.0f;
    const float b = n * (s + 105.0f);
    const float tested = s <= 1.0e6f && x <= std::numeric_limits<float>::max() ? b : kInf;
    bound[i] = !(x > 0.0f) ? -kInf : every_term ? kInf : tested;
  }
  for (int i = 0; i < NS; ++i) {
    if (!(bound[i] < limit)) {
      SS += xmol[i] * (sr_t[i] - std::log(xs[i]));
      limit = vanishing_limit(SS);
    }
  }
  for (int i = 0; i < NS; ++i) {
    const float n = xmol[i];
    if (n > kTraceMoles) d.species.push_back(SpeciesRow{p.SPNAME.SNAM(i + 1), n, xs[i], ys[i], eis[i], i + 1});
  }
  d.s = (SS - NT * p.PHYS.PLOG) * R / 1000.0f;
  d.h = R * TK * HS / 1000.0f;
  d.u = d.h - R * TK * NT / 1000.0f;
  d.v = quot(R * TK * NT, p.STATE.PA);

  if (iprob == kCJ) p.PHYS.VDET = p.PHYS.VDET * 0.001f;
  if (p.EQPROP.CVEQ != 0.0f) p.INPUT.GAM2 = p.EQPROP.CPEQ / p.EQPROP.CVEQ;
  // Species read from the library; the product slots are always evaluated.
  const int nlib = std::max(p.COUNTS.NS1 - 1, NS);
  const int nsall = p.INPUT.NSALL;
  p.STATE.TK = kTref;
  p.STATE.NS = nlib;
  // The same at every point of a study: kept where the caller keeps them.
  const SpeciesEvaluation* at_ref = needs.properties && !uncached_properties() ? needs.properties->at(p) : nullptr;
  if (at_ref)
    store_evaluation(p, *at_ref);
  else
    hcpgv(p);
  p.STATE.NS = NS;
  p.STATE.TK = TK;
  // ---- end of the record changes ----------------------------------------

  d.temperature = display_temperature(TK, p.INPUT.ITUNIT);
  if (iprob <= kTP) {
    d.pressure = p.INPUT.PRESIN;  // as entered, already in the display unit
  } else {
    const int ip = p.UCONV.IPUNIT;
    d.pressure = (ip >= 1 && ip <= 4) ? quot(p.STATE.PA, p.UCONV.PFAC(ip)) : kNaN;
  }

  // Chapman-Jouguet: the von Neumann spike behind the leading shock of the
  // ZND wave.
  if (iprob == kCJ) {
    d.velocity = p.PHYS.VDET;
    d.mach = p.STATE.RMACH;
    const float g1 = p.INPUT.GAM1;
    const float M1 = p.STATE.RMACH;
    const float M1sq = M1 * M1;
    d.znd_pressure = p.INPUT.PRESIN * (quot(2.0f * g1 * M1sq, g1 + 1.0f) - quot(g1 - 1.0f, g1 + 1.0f));
    d.znd_mach = root(quot(M1sq + quot(2.0f, g1 - 1.0f), quot(2.0f * g1 * M1sq, g1 - 1.0f) - 1.0f));
    const float T1 = to_kelvin(p.INPUT.TAIR, p.INPUT.ITUNIT);
    const float tznd =
        quot(T1 * (1.0f + 0.5f * (g1 - 1.0f) * M1sq), 1.0f + 0.5f * (g1 - 1.0f) * d.znd_mach * d.znd_mach);
    d.znd_temperature = display_temperature(tznd, p.INPUT.ITUNIT);
  }

  // Frozen heat capacities at the product temperature.
  const float TMOLE = p.STATE.TMOLE;
  d.cp_fr = R * CPF / 1000.0f;
  d.cv_fr = R * (CPF - TMOLE) / 1000.0f;
  d.gam_fr = quot(CPF, CPF - TMOLE);

  // Equilibrium (reacting) heat capacities of the solution.
  d.cp_eq = p.EQPROP.CPEQ / 1000.0f;
  d.cv_eq = p.EQPROP.CVEQ / 1000.0f;
  d.gam_eq = quot(p.EQPROP.CPEQ, p.EQPROP.CVEQ);

  // Heat released per kg of mixture at 298 K, from the reactants to the
  // equilibrium product composition (the internal-energy change for
  // assigned-density problems). Every reactant slot counts: library species
  // listed after the products are evaluated at 298 K like the products, a
  // user-supplied compound enters with its heat of formation. The product
  // amounts are those of the NS product slots of the solution.
  float NR = 0.0f;
  float DH = 0.0f;
  if (nsall >= 1) check_index(nsall, MAXSP);
  const float* const xreac = &p.STATE.XREAC(1);
  const float* const hrt_ref = &p.THDATA.HRT(1);  // at 298 K
  const bool helmholtz = p.COUNTS.MODE == kHelmholtzEnergies;
  // In slot order, over the products, then the library's other species
  // (no product amount: the reactant amount less +0, which is itself), then
  // the user compounds (nlib >= NS).
  const int products = std::min(NS, nsall);
  int i = 1;
  for (; i <= products; ++i) {
    NR += xreac[i - 1];
    DH += (xreac[i - 1] - xmol[i - 1]) * hrt_ref[i - 1];
  }
  for (; i <= nsall && i <= nlib; ++i) {
    NR += xreac[i - 1];
    DH += xreac[i - 1] * hrt_ref[i - 1];
  }
  for (; i <= nsall; ++i) {
    NR += xreac[i - 1];
    float hrt = hrt_ref[i - 1];
    // A user compound keeps the stored HF/(R 298); its U/RT is one less.
    if (helmholtz) hrt -= 1.0f;
    DH += xreac[i - 1] * hrt;
  }
  d.qeff = p.PHYS.RGAS * kTref * DH * 0.001f;

  d.a_eq = root(p.EQPROP.GAMEQ * R * TK * TMOLE);
  d.a_fr = root(R * TK * TMOLE * d.gam_fr);
  d.dlnv_dlnp = p.EQPROP.DLNVP;
  d.dlnv_dlnt = p.EQPROP.DLNVT;
  d.gamma_s = p.EQPROP.GAMEQ;
  d.rho = quot(p.STATE.PA, R * TK * NT);

  // The problem statement as the hard copy shows it.
  d.problem = iprob;
  if (needs.statement) {
    d.problem_text = (iprob >= kHP && iprob <= kProblemTypes) ? p.PTYPE.PRBTXT(iprob).str() : std::string();
    d.fuel = components(p, 1);
    d.oxidizer = components(p, 2);
  }
  d.temperature_unit = p.PTYPE.TUTXT;
  d.pressure_unit = p.PTYPE.PUTXT;
  d.ratio_unit = p.PTYPE.RUTXT;
  d.fuel_temperature = p.INPUT.TFU;
  d.air_temperature = p.INPUT.TAIR;
  d.pressure_entered = p.INPUT.PRESIN;
  d.ratio_entered = p.INPUT.RATIO;
  d.reactant_weight = quot(1.0f, NR);
  d.reactant_gamma = p.INPUT.GAM1;
  d.phi = p.STATE.PHI;
  d.weight = p.PHYS.WMIX;
  d.mixture_weight = p.PHYS.WMIX;
}

}  // namespace vk
