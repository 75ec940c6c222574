// User-supplied fuels and the list of every compound that can be a component.
#pragma once

#include "console/session.h"
#include "records/program.h"

namespace vk {

// A fuel the library lacks, described by its formula and (for adiabatic
// problems) its enthalpy of formation or lower heating value. It takes the
// next free species slot and becomes fuel component k. Returns true when the
// compound is defined; otherwise fuel component k is left at slot 0.
bool define_compound(Program& p, Session& ui, const Text<12>& name, int k);

// Converts a heating value q, given in `units` (1 kJ/kmol, 2 kJ/kg, 3 BTU/lb,
// 4 cal/g, 5 cal/gmol), to J/kmol for a compound of molecular weight wmol.
float heat_to_j_per_kmol(float q, int units, float wmol);

// Enthalpy of formation, J/kmol, of species slot i from its lower heating
// value q (J/kmol): the products of complete combustion (H2O vapour, CO2, NO2,
// SO2) charged per hydrogen pair and per atom of carbon, nitrogen and sulfur.
float hf_from_lhv(const Program& p, int i, float q);

// The names of slots 1..NSALL, four to a line, then a pause.
void list_compounds(Program& p, Session& ui);

}  // namespace vk
