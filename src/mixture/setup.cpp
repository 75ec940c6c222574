// The reactant mixture set-up and the fuel-air equivalence ratio.
//
// One kilogram of reactants is built from the two streams (fuel s = 1,
// oxidizer s = 2): the moles of each component per kg of its stream, the fuel
// mass fraction YFU from the entered ratio, the stream enthalpies at their own
// temperatures, the element vector B0, and the reactant state (pressure,
// density, frozen cp/cv). Every value is single precision and formed in the
// order written below, so that results repeat to the last bit.
//
// The set-up runs once: it computes the mixture (evaluating species
// properties in the records, which it saves first), checks every value, and
// only then stores the mixture; a problem that cannot be run is refused with
// the properties put back, so it changes nothing. No quotient is formed whose
// denominator has not been tested, and no value that is not finite is kept.
#include "mixture/setup.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "records/units.h"
#include "thermo/hcpgv.h"
#include "thermo/properties.h"

namespace vk {

namespace {

[[noreturn]] void internal_error(const char* what) {
  throw InternalFault(std::string("voskel: internal error: ") + what);
}

using Fault = SetupFault::Kind;

// A fault of stream s.
SetupFault of_stream(Fault kind, int s) {
  SetupFault f{kind};
  f.stream = s;
  return f;
}

// ---- the values computed from the problem statement alone ---------------

// One stream: the moles of each component per kilogram of the stream, its
// mean molecular weight and (for an equivalence ratio) its valences.
struct StreamPlan {
  bool usable = false;             // components, moles and weights all in order
  std::vector<SetupFault> faults;  // why it is not usable, one fault each
  Arr1<float, MAXCOMP> XSTRM;
  float WSTRM = 0;
  float VPOS = 0;
  float VNEG = 0;
};

struct Plan {
  StreamPlan stream[2];
  bool air_needed = true;  // false: all the mass is fuel, so a faulty oxidizer does not matter
  float YFU = 0;
  float ATF = 0;
  float TKFU = 0;
  float TKAIR = 0;
  float TKPROD = 0;
  float PA = 0;
};

StreamPlan plan_stream(const Program& p, int s) {
  StreamPlan sp;
  const int ncomp = p.INPUT.NCOMP(s);
  if (ncomp < 0 || ncomp > MAXCOMP) {
    SetupFault f = of_stream(Fault::ComponentCount, s);
    f.count = ncomp;
    sp.faults.push_back(f);
    return sp;
  }
  if (ncomp == 0) {
    sp.faults.push_back(of_stream(Fault::NoComponents, s));
    return sp;
  }
  const int nsall = p.INPUT.NSALL < MAXSP ? p.INPUT.NSALL : MAXSP;
  bool slots_ok = true;
  bool negative = false;
  float sum = 0.0f;
  for (int k = 1; k <= ncomp; ++k) {
    const int i = p.INPUT.ISPEC(s, k);
    if (i < 1 || i > nsall) {
      SetupFault f = of_stream(Fault::NoCompound, s);
      f.count = k;
      f.slot = i;
      sp.faults.push_back(f);
      slots_ok = false;
      continue;
    }
    const float r = p.INPUT.RMOLE(s, k);
    if (!(r >= 0.0f)) {
      SetupFault f = of_stream(Fault::NegativeMoles, s);
      f.slot = i;
      f.value = r;
      sp.faults.push_back(f);
      negative = true;
    }
    sum += r;
  }
  if (!slots_ok || negative) return sp;
  if (!(sum > 0.0f)) {
    SetupFault f = of_stream(Fault::MolesSum, s);
    f.value = sum;
    sp.faults.push_back(f);
    return sp;
  }

  // A formula whose molecular weight overflows (atom counts near the float
  // limit) gives no moles per kilogram, whatever the relative moles.
  for (int k = 1; k <= ncomp; ++k) {
    const int i = p.INPUT.ISPEC(s, k);
    if (!std::isfinite(p.THDATA.WMOL(i))) {
      SetupFault f = of_stream(Fault::WeightTooLarge, s);
      f.slot = i;
      sp.faults.push_back(f);
      return sp;
    }
  }

  // Moles per kilogram of the stream.
  float w = 0.0f;
  for (int k = 1; k <= ncomp; ++k) w += p.INPUT.RMOLE(s, k) * p.THDATA.WMOL(p.INPUT.ISPEC(s, k));
  if (std::isinf(w) || !std::isfinite(sum)) {
    sp.faults.push_back(of_stream(Fault::MolesTooLarge, s));
    return sp;
  }
  if (!(w > 0.0f)) {
    SetupFault f = of_stream(Fault::MeanWeight, s);
    f.value = w;
    sp.faults.push_back(f);
    return sp;
  }
  float xsum = 0.0f;
  for (int k = 1; k <= ncomp; ++k) {
    sp.XSTRM(k) = p.INPUT.RMOLE(s, k) / w;
    xsum += sp.XSTRM(k);
  }
  if (!(xsum > 0.0f) || !std::isfinite(xsum) || !std::isfinite(1.0f / xsum)) {
    sp.faults.push_back(of_stream(Fault::MeanWeightUnformed, s));
    return sp;
  }
  sp.WSTRM = 1.0f / xsum;

  // Reducing and oxidizing valence per kilogram of the stream.
  float pos = 0.0f;
  float neg = 0.0f;
  for (int k = 1; k <= ncomp; ++k) {
    const int i = p.INPUT.ISPEC(s, k);
    for (int j = 1; j <= p.COUNTS.NEL; ++j) {
      if (p.ELCOMP.AEL(j, i) == 0.0f) continue;
      const float v = p.ELCOMP.ELDAT(2, j);
      if (v > 0.0f) pos += p.ELCOMP.AEL(j, i) * sp.XSTRM(k) * v;
      if (v < 0.0f) neg += p.ELCOMP.AEL(j, i) * sp.XSTRM(k) * v;
    }
  }
  sp.VPOS = pos;
  sp.VNEG = -neg;
  sp.usable = std::isfinite(sp.VPOS) && std::isfinite(sp.VNEG);
  if (!sp.usable) sp.faults.push_back(of_stream(Fault::ValencesUnformed, s));
  return sp;
}

// Everything that follows from the problem statement without species
// properties. Each failing condition adds one fault to `why`.
Plan make_plan(const Program& p, std::vector<SetupFault>& why) {
  Plan plan;
  const Input& in = p.INPUT;
  plan.stream[0] = plan_stream(p, 1);
  plan.stream[1] = plan_stream(p, 2);
  const StreamPlan& fu = plan.stream[0];
  const StreamPlan& ox = plan.stream[1];

  // The fuel mass fraction.
  const int iru = p.UCONV.IRUNIT;
  const float r = in.RATIO;
  bool ratio_known = false;  // the fraction could be formed from the ratio
  float num = 0.0f;
  float den = 0.0f;
  if (iru < 1 || iru > 5) {
    why.push_back({Fault::RatioUnitUnset});
  } else if (iru == 1 || iru == 2) {
    num = iru == 1 ? 1.0f : r;
    den = r + 1.0f;
    ratio_known = true;
  } else if (fu.usable && ox.usable) {
    if (iru == 3) {
      num = fu.WSTRM;
      den = ox.WSTRM * r + fu.WSTRM;
    } else if (iru == 4) {
      num = fu.WSTRM * r;
      den = fu.WSTRM * r + ox.WSTRM;
    } else {
      num = ox.VPOS - ox.VNEG * r;
      den = (fu.VNEG - ox.VNEG) * r + ox.VPOS - fu.VPOS;
    }
    ratio_known = true;
  }
  if (ratio_known) {
    auto ratio = [&](Fault kind) {
      SetupFault f{kind};
      f.value = r;
      f.unit = iru;
      return f;
    };
    if (den == 0.0f || !std::isfinite(den) || !std::isfinite(num)) {
      why.push_back(ratio(Fault::RatioNoMixture));
    } else {
      plan.YFU = num / den;
      // Past the fuel's own equivalence ratio (the fuel alone, no air) the
      // fraction leaves 0..1: say so instead of naming the negative amount.
      const float own = fu.VNEG > 0.0f ? fu.VPOS / fu.VNEG : 0.0f;
      const bool outside = !(plan.YFU > 0.0f) || plan.YFU > 1.0f;
      if (iru == 5 && outside && fu.VNEG > 0.0f && std::isfinite(own) && r > own) {
        SetupFault f = ratio(Fault::RicherThanFuel);
        f.own = own;
        why.push_back(f);
      } else if (!(plan.YFU > 0.0f)) {
        why.push_back(ratio(Fault::RatioNoFuel));
      } else if (plan.YFU > 1.0f) {
        why.push_back(ratio(Fault::RatioNegativeAir));
      } else {
        plan.ATF = (1.0f - plan.YFU) / plan.YFU;
        if (!std::isfinite(plan.ATF)) why.push_back(ratio(Fault::RatioNoFuel));
      }
    }
  }
  // All the mass in the fuel (a monopropellant): with a mass ratio the
  // oxidizer stream is never read. The molar ratios and the equivalence
  // ratio need the oxidizer's molecular weight or valences.
  plan.air_needed = !((iru == 1 || iru == 2) && ratio_known && plan.YFU == 1.0f);
  why.insert(why.end(), fu.faults.begin(), fu.faults.end());
  if (plan.air_needed) why.insert(why.end(), ox.faults.begin(), ox.faults.end());

  // Temperatures.
  const int itu = in.ITUNIT;
  if (itu < 1 || itu > 4) {
    why.push_back({Fault::TemperatureUnitUnset});
  } else {
    plan.TKFU = to_kelvin(in.TFU, itu);
    plan.TKAIR = to_kelvin(in.TAIR, itu);
    plan.TKPROD = to_kelvin(p.TPROD, itu);
    using Temperature = SetupFault::Temperature;
    auto check = [&](Temperature what, float shown, float kelvin) {
      if (!(kelvin > 0.0f) || !std::isfinite(kelvin)) {
        SetupFault f{Fault::TemperatureNotAbove0};
        f.temperature = what;
        f.value = shown;
        f.unit = itu;
        why.push_back(f);
      }
    };
    // UV, TV and CJ hold one reactant temperature for both streams.
    if (one_reactant_temperature(in.IPROB) && in.TFU == in.TAIR) {
      check(Temperature::Reactant, in.TAIR, plan.TKAIR);
    } else {
      check(Temperature::Fuel, in.TFU, plan.TKFU);
      check(one_reactant_temperature(in.IPROB) ? Temperature::Reactant : Temperature::Air, in.TAIR,
            plan.TKAIR);
    }
    if (p.PHYS.TFIX) check(Temperature::ProductGas, p.TPROD, plan.TKPROD);
  }

  // Pressure.
  const int ipu = p.UCONV.IPUNIT;
  if (ipu < 1 || ipu > 4) {
    why.push_back({Fault::PressureUnitUnset});
  } else {
    auto pressure = [&](Fault kind) {
      SetupFault f{kind};
      f.value = in.PRESIN;
      f.unit = ipu;
      return f;
    };
    plan.PA = p.UCONV.PFAC(ipu) * in.PRESIN;
    if (!(in.PRESIN > 0.0f))
      why.push_back(pressure(Fault::PressureNotAbove0));
    else if (!std::isfinite(plan.PA) || !(plan.PA > 0.0f))
      why.push_back(pressure(Fault::PressureOutOfRange));
  }

  if (p.COUNTS.MODE < kEnthalpies || p.COUNTS.MODE > kHelmholtzEnergies)
    why.push_back({Fault::ProblemTypeUnset});
  return plan;
}

void evaluate(Program& p) {
  if (!hcpgv(p)) internal_error("species properties refused a reactant temperature");
}

// The enthalpy of one kilogram of stream s at TK (internal energy in mode 4),
// J/kg, from the properties just evaluated. A user-supplied compound (a slot
// above the library species) has no heat capacity: its enthalpy is its heat of
// formation HF = HRT x R x 298 at every temperature, its internal energy
// HF - R T; both enter the sum as the equivalent H/RT (U/RT) at TK. With
// `at`, the library species' H/RT are taken from that evaluation at TK
// instead of the records.
float stream_enthalpy(Program& p, const Plan& plan, int s, const SpeciesEvaluation* at = nullptr) {
  p.SOLVE.HSUM = 0.0f;
  const StreamPlan& sp = plan.stream[s - 1];
  if (sp.usable) {
    for (int k = 1; k <= p.INPUT.NCOMP(s); ++k) {
      const int i = p.INPUT.ISPEC(s, k);
      float hrt = at && i <= at->NS ? at->HRT(i) : p.THDATA.HRT(i);
      if (i > p.STATE.NS) {
        hrt = hrt * (kTref / p.STATE.TK);
        if (p.COUNTS.MODE == kHelmholtzEnergies) hrt = hrt - 1.0f;
      }
      p.SOLVE.HSUM += sp.XSTRM(k) * hrt;
    }
  }
  return p.SOLVE.HSUM * p.PHYS.RGAS * p.STATE.TK;
}

// Why the reactants hold no library species. A fuel with neither a reducing
// nor an oxidizing element (argon, say) is all the mixture at every
// equivalence ratio, so a user-supplied one of that kind leaves no air.
SetupFault no_library_compound(const Program& p, const Plan& plan) {
  const StreamPlan& fu = plan.stream[0];
  if (p.UCONV.IRUNIT == 5 && fu.usable && fu.VPOS == 0.0f && fu.VNEG == 0.0f) return {Fault::FuelInert};
  return {Fault::NoLibraryCompound};
}

// The reactant mixture as the set-up stores it.
struct Mixture {
  float HSTRM[2] = {};
  float HSUB0 = 0;
  Arr1<float, MAXSP> XREAC;
  Arr1<float, MAXEL> B0;
  float TMOLE = 0;
  float RHO = 0;
  float GAM1 = 0;
  // With a cache: the evaluation at the air temperature, to be stored with
  // the reactant mole numbers, and its frozen sum over them.
  const SpeciesEvaluation* at_air = nullptr;
  float CPSUM = 0;
};

// The records the set-up's property evaluations write: kept so that a
// refused problem can put them back.
struct Evaluated {
  explicit Evaluated(const Program& p)
      : TK(p.STATE.TK), XMOL(p.STATE.XMOL), HRT(p.THDATA.HRT), GRT(p.THDATA.GRT), SR(p.THDATA.SR),
        CPSUM(p.PHYS.CPSUM), TINV(p.PHYS.TINV), TLOG(p.PHYS.TLOG), HSUM(p.SOLVE.HSUM) {}
  void restore(Program& p) const {
    p.STATE.TK = TK;
    p.STATE.XMOL = XMOL;
    p.THDATA.HRT = HRT;
    p.THDATA.GRT = GRT;
    p.THDATA.SR = SR;
    p.PHYS.CPSUM = CPSUM;
    p.PHYS.TINV = TINV;
    p.PHYS.TLOG = TLOG;
    p.SOLVE.HSUM = HSUM;
  }
  float TK;
  Arr1<float, MAXSP> XMOL, HRT, GRT, SR;
  float CPSUM, TINV, TLOG, HSUM;
};

// An assigned product temperature at which the fits overflow (their T^4
// term passes the float range near 1.8E+09 K) leaves the equilibrium with no
// finite Gibbs function to minimise. The product species are evaluated there
// and the records put back as the reactant evaluation left them.
// With a cache the evaluation is read where it is kept and the records are
// not touched; the reactant mole numbers are `xmol` (the records' XMOL of
// slots 1..NS, which the set-up stores only once every check has passed).
std::vector<SetupFault> fits_at_product_temperature(Program& p, const Plan& plan, PropertyCache* cache,
                                                    const Arr1<float, MAXSP>& xmol) {
  const int ns = p.STATE.NS;
  bool finite = true;
  if (cache) {
    const float tk = p.STATE.TK;
    p.STATE.TK = plan.TKPROD;
    p.STATE.NS = p.UCONV.NPROD < ns ? p.UCONV.NPROD : ns;
    const SpeciesEvaluation* e = cache->at(p);
    p.STATE.TK = tk;
    p.STATE.NS = ns;
    if (!e) internal_error("species properties refused a reactant temperature");
    finite = std::isfinite(frozen_sum(*e, xmol));
    for (int i = 1; i <= e->NS; ++i) finite = finite && std::isfinite(e->HRT(i)) && std::isfinite(e->GRT(i));
  } else {
    const Evaluated reactants(p);
    p.STATE.TK = plan.TKPROD;
    p.STATE.NS = p.UCONV.NPROD < ns ? p.UCONV.NPROD : ns;
    evaluate(p);
    finite = std::isfinite(p.PHYS.CPSUM);
    for (int i = 1; i <= p.STATE.NS; ++i)
      finite = finite && std::isfinite(p.THDATA.HRT(i)) && std::isfinite(p.THDATA.GRT(i));
    p.STATE.NS = ns;
    reactants.restore(p);
  }
  if (finite) return {};
  SetupFault f{Fault::ProductBeyondFits};
  f.value = p.TPROD;
  f.unit = p.INPUT.ITUNIT;
  return {f};
}

// The set-up proper, from the plan on: the mixture, with the species
// properties it needs evaluated in the records. Returns the reasons it
// stopped for (none on success); it stops before keeping a value that is not
// finite.
//
// With a cache, each temperature's evaluation is taken from it, and the
// records receive only what the last evaluation (the reactants at the air
// temperature) leaves in them: the evaluation at the fuel temperature and
// the first one at the air temperature are overwritten by it slot for slot.
std::vector<SetupFault> compute(Program& p, const Plan& plan, Mixture& m, PropertyCache* cache) {
  const Input& in = p.INPUT;
  State& st = p.STATE;

  // Stream enthalpies, each at its own temperature; TK is left at the air's.
  const SpeciesEvaluation* at_air = nullptr;
  st.TK = plan.TKFU;
  float h1 = 0.0f;
  if (cache) {
    const SpeciesEvaluation* at_fuel = cache->at(p);
    if (!at_fuel) internal_error("species properties refused a reactant temperature");
    h1 = stream_enthalpy(p, plan, 1, at_fuel);
  } else {
    evaluate(p);
    h1 = stream_enthalpy(p, plan, 1);
  }
  st.TK = plan.TKAIR;
  float h2 = 0.0f;
  if (cache) {
    at_air = cache->at(p);
    if (!at_air) internal_error("species properties refused a reactant temperature");
    h2 = stream_enthalpy(p, plan, 2, at_air);
  } else {
    evaluate(p);
    h2 = stream_enthalpy(p, plan, 2);
  }
  const float yfu = plan.YFU;
  const float hsub0 = (1.0f - yfu) * h2 + h1 * yfu;
  if (!std::isfinite(h1) || !std::isfinite(h2) || !std::isfinite(hsub0))
    return {{Fault::EnthalpyUnevaluable}};
  m.HSTRM[0] = h1;
  m.HSTRM[1] = h2;
  m.HSUB0 = hsub0;

  // Reactant mole numbers and the element vector.
  const int nsall = in.NSALL < MAXSP ? in.NSALL : MAXSP;
  for (int k = 1; k <= in.NCOMP(1); ++k) m.XREAC(in.ISPEC(1, k)) += plan.stream[0].XSTRM(k) * yfu;
  if (plan.stream[1].usable)
    for (int k = 1; k <= in.NCOMP(2); ++k) m.XREAC(in.ISPEC(2, k)) += plan.stream[1].XSTRM(k) * (1.0f - yfu);
  // The slots the streams' components hold, ascending and each once: the
  // only slots with reactant moles (every other one is +0, which leaves a
  // sum of non-negative moles as it is).
  int held[2 * MAXCOMP];
  int nheld = 0;
  for (int s = 1; s <= 2; ++s) {
    if (s == 2 && !plan.stream[1].usable) break;
    for (int k = 1; k <= in.NCOMP(s); ++k) {
      const int i = in.ISPEC(s, k);
      if (i < 1 || i > nsall) continue;
      int at = nheld;
      while (at > 0 && held[at - 1] > i) --at;
      if (at > 0 && held[at - 1] == i) continue;
      for (int q = nheld; q > at; --q) held[q] = held[q - 1];
      held[at] = i;
      ++nheld;
    }
  }
  // Species by species, each element's total gathering its terms in slot
  // order; the species absent from the reactants add nothing.
  for (int q = 0; q < nheld; ++q) {
    const int i = held[q];
    if (m.XREAC(i) == 0.0f) continue;
    for (int j = 1; j <= p.COUNTS.NEL; ++j) m.B0(j) += p.ELCOMP.AEL(j, i) * m.XREAC(i);
  }

  // The reactant mixture at the air temperature. Every reactant counts in the
  // total moles and so in the density; the frozen cp/cv is known only over
  // the library species (a user compound has no heat capacity), so its mole
  // sum runs over the same species as the heat-capacity sum.
  float known = 0.0f;  // moles of library species
  // Without a cache the evaluation below reads them from the records.
  if (!at_air)
    copy_first(m.XREAC, st.XMOL, st.NS);
  int q = 0;
  for (; q < nheld && held[q] <= st.NS; ++q) known += m.XREAC(held[q]);
  if (!(known > 0.0f)) return {no_library_compound(p, plan)};
  float tmole = known;
  for (; q < nheld; ++q) tmole += m.XREAC(held[q]);
  m.TMOLE = tmole;
  // The frozen sum over the reactant mole numbers, slots 1..NS: with a
  // cache formed from the kept evaluation, stored when the mixture is.
  if (at_air) {
    m.at_air = at_air;
    m.CPSUM = frozen_sum(*at_air, m.XREAC, held, nheld);
  } else {
    evaluate(p);
  }

  const float rho = plan.PA / (p.PHYS.RGAS * st.TK * m.TMOLE);
  if (!std::isfinite(rho) || !(rho > 0.0f)) return {{Fault::DensityUnevaluable}};
  m.RHO = rho;

  const float cpsum = at_air ? m.CPSUM : p.PHYS.CPSUM;
  const float gden = p.STATE.VFIX ? cpsum : cpsum - known;
  const float gnum = p.STATE.VFIX ? cpsum + known : cpsum;
  const float gam1 = gden != 0.0f ? gnum / gden : 0.0f;
  if (gden == 0.0f || !std::isfinite(gam1)) return {{Fault::FrozenCpCvUndefined}};
  m.GAM1 = gam1;
  if (p.PHYS.TFIX) return fits_at_product_temperature(p, plan, cache, m.XREAC);
  return {};
}

// Stores a mixture that passed every check.
void commit(Program& p, const Plan& plan, const Mixture& m) {
  Input& in = p.INPUT;
  State& st = p.STATE;
  if (m.at_air) {
    copy_first(m.XREAC, st.XMOL, st.NS);
    store_evaluation(p, *m.at_air, m.CPSUM);
  }
  for (int s = 1; s <= 2; ++s) {
    const StreamPlan& sp = plan.stream[s - 1];
    in.WSTRM(s) = sp.usable ? sp.WSTRM : 0.0f;
    if (p.UCONV.IRUNIT == 5) {
      in.VPOS(s) = sp.VPOS;
      in.VNEG(s) = sp.VNEG;
    }
  }
  in.HSTRM(1) = m.HSTRM[0];
  in.HSTRM(2) = m.HSTRM[1];
  st.HSUB0 = m.HSUB0;
  in.ATF = plan.ATF;

  const int nsall = in.NSALL < MAXSP ? in.NSALL : MAXSP;
  p.ELCOMP.B0 = m.B0;
  copy_first(m.XREAC, st.XREAC, nsall);

  st.PA = plan.PA;
  p.PTYPE.RUTXT = p.UNITS.RUNAM(p.UCONV.IRUNIT);
  p.PTYPE.PUTXT = p.UNITS.PUNAM(p.UCONV.IPUNIT);
  p.PTYPE.TUTXT = p.UNITS.TUNAM(in.ITUNIT);

  st.TMOLE = m.TMOLE;
  st.RHO = m.RHO;
  in.GAM1 = m.GAM1;
  if (p.PHYS.TFIX) st.TK = plan.TKPROD;
}

}  // namespace

std::vector<SetupFault> reactant_setup(Program& p, PropertyCache* cache) {
  if (uncached_properties()) {
    cache = nullptr;
  } else if (!cache) {
    // Without a cache of the caller's, one for this set-up alone: the
    // reactants' evaluation at the air temperature serves both the air's
    // enthalpy and the frozen cp.
    PropertyCache own;
    return reactant_setup(p, &own);
  }
  std::vector<SetupFault> why;
  const Plan plan = make_plan(p, why);
  if (!why.empty()) return why;
  Mixture m;
  if (cache) {
    // The records keep their species values until the mixture is stored:
    // only the temperature and the enthalpy sum are used on the way.
    const float tk = p.STATE.TK;
    const float hsum = p.SOLVE.HSUM;
    why = compute(p, plan, m, cache);
    if (!why.empty()) {
      p.STATE.TK = tk;
      p.SOLVE.HSUM = hsum;
      return why;
    }
  } else {
    const Evaluated saved(p);
    why = compute(p, plan, m, cache);
    if (!why.empty()) {
      saved.restore(p);
      return why;
    }
  }
  commit(p, plan, m);
  return why;
}

void eratio(Program& p) {
  float vp = 0.0f;
  float vm = 0.0f;
  // The slots and elements checked once; the valences read once.
  const int NS = p.STATE.NS;
  const int NEL = p.COUNTS.NEL;
  if (NS >= 1) check_index(NS, MAXSP);
  if (NEL >= 1) check_index(NEL, MAXEL);
  float valence[MAXEL + 1];
  for (int j = 1; j <= NEL; ++j) valence[j] = p.ELCOMP.ELDAT(2, j);
  const float* const xreac = &p.STATE.XREAC(1);
  for (int i = 1; i <= NS; ++i) {
    const float x = xreac[i - 1];
    if (!(x > 1.0e-20f)) continue;
    const float* const a = &p.ELCOMP.AEL(1, i);  // a[j - 1] = AEL(j, i)
    for (int j = 1; j <= NEL; ++j) {
      if (a[j - 1] == 0.0f) continue;
      const float v = valence[j];
      if (v > 0.0f) vp += a[j - 1] * v * x;
      if (v < 0.0f) vm += a[j - 1] * v * x;
    }
  }
  vm = -vm;
  if (vm >= 1.0e-20f)
    p.STATE.PHI = vp >= 1.0e-20f ? vp / vm : 0.0f;
  else
    p.STATE.PHI = 1.0e6f;
}

}  // namespace vk
