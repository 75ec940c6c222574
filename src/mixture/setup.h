// The reactant mixture: one kilogram of reactants from the problem statement,
// and its fuel-air equivalence ratio.
#pragma once

#include <vector>

#include "records/program.h"
#include "thermo/properties.h"

namespace vk {

// One condition that stops the reactants from being set up, with the values
// that show it; the run layer words it. `stream` is 1 for the fuel, 2 for
// the air; `slot` names a compound, `unit` the display unit of `value`.
struct SetupFault {
  enum class Kind {
    ComponentCount,        // count: components listed, beyond MAXCOMP (or negative)
    NoComponents,          // the stream has none
    NoCompound,            // component `count` names no compound (slot `slot`)
    NegativeMoles,         // the relative moles of compound `slot` are `value`
    MolesSum,              // the relative moles sum to `value`, not above 0
    WeightTooLarge,        // the molecular weight of compound `slot` overflows
    MolesTooLarge,         // the relative moles overflow the mean weight
    MeanWeight,            // the mean molecular weight is `value`, not above 0
    MeanWeightUnformed,    // the mean molecular weight cannot be formed
    ValencesUnformed,      // the valences cannot be formed
    RatioUnitUnset,        // no ratio unit chosen
    RatioNoMixture,        // the ratio `value` (unit `unit`) gives no mixture
    RicherThanFuel,        // the equivalence ratio `value` passes the fuel's own, `own`
    RatioNoFuel,           // the ratio `value` (unit `unit`) leaves no fuel
    RatioNegativeAir,      // the ratio `value` (unit `unit`) needs negative air
    TemperatureUnitUnset,  // no temperature unit chosen
    TemperatureNotAbove0,  // the `temperature` is `value` in unit `unit`, not above 0 K
    PressureUnitUnset,     // no pressure unit chosen
    PressureNotAbove0,     // the pressure `value` (unit `unit`) is not above 0
    PressureOutOfRange,    // the pressure `value` (unit `unit`) overflows in Pa
    ProblemTypeUnset,      // no problem type chosen
    EnthalpyUnevaluable,   // the reactant enthalpy is not finite
    FuelInert,             // an equivalence ratio with a fuel of no valence, no library compound
    NoLibraryCompound,     // the reactants hold no library compound
    DensityUnevaluable,    // the reactant density is not finite and positive
    FrozenCpCvUndefined,   // the reactants' frozen cp/cv has no value
    ProductBeyondFits,     // the product temperature `value` (unit `unit`) overflows the fits
  };
  // The temperature a TemperatureNotAbove0 fault is about.
  enum class Temperature { Fuel, Air, Reactant, ProductGas };

  Kind kind;
  int stream = 0;
  int count = 0;
  int slot = 0;
  int unit = 0;
  Temperature temperature = Temperature::Fuel;
  float value = 0.0f;
  float own = 0.0f;
};

// The reactant set-up (the data menu's option 0), in one pass. Returns what
// stops the problem from being run, one fault per failing condition, and
// then changes nothing; empty when the reactants are set up. The species
// properties at the streams' temperatures come from `cache` when given (a
// sweep's worker keeps one for the whole study); the records end the same.
std::vector<SetupFault> reactant_setup(Program& p, PropertyCache* cache = nullptr);
// PHI from XREAC over slots 1..NS.
void eratio(Program& p);

}  // namespace vk
