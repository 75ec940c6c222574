// A compound the library lacks, added by the user in the next free species
// slot: its name, formula, molecular weight and heat of formation. The
// compound dialogue and voskel-batch's statement both set one up here.
#pragma once

#include "records/program.h"

namespace vk {

// The heat value given for a user compound, as the dialogue numbers it.
enum class HeatKind { Formation = 1, LowerHeatingValue = 2 };

// Takes the next free species slot for compound `name` and returns it (NSALL
// counts it); 0 when every slot is taken. The caller sets its formula
// (AEL(j, i) for every element j) and then its properties.
int take_compound_slot(Program& p, const Text<12>& name);

// The molecular weight of slot i from its formula and the element weights.
float formula_weight(const Program& p, int i);

// H/RT at 298 K of slot i (formula and molecular weight set) from a heat
// value q of the given kind in `units` (1 kJ/kmol, 2 kJ/kg, 3 BTU/lb,
// 4 cal/g, 5 cal/gmol). Not finite where the value overflows.
float compound_hrt(const Program& p, int i, HeatKind kind, int units, float q);

// Converts a heating value q in `units` (numbered as above) to J/kmol for a
// compound of molecular weight wmol.
float heat_to_j_per_kmol(float q, int units, float wmol);

// Enthalpy of formation, J/kmol, of species slot i from its lower heating
// value q (J/kmol): the products of complete combustion (H2O vapour, CO2, NO2,
// SO2) charged per hydrogen pair and per atom of carbon, nitrogen and sulfur.
float hf_from_lhv(const Program& p, int i, float q);

}  // namespace vk
