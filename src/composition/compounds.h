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

// The names of slots 1..NSALL, four to a line, then a pause.
void list_compounds(Program& p, Session& ui);

}  // namespace vk
