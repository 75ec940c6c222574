// The reactant mixture: one kilogram of reactants from the problem statement,
// and its fuel-air equivalence ratio.
#pragma once

#include <string>
#include <vector>

#include "records/program.h"

namespace vk {

// The reactant set-up (the data menu's option 0), in one pass. Returns what
// stops the problem from being run, one plain-words line per failing
// condition, and then changes nothing; empty when the reactants are set up.
std::vector<std::string> reactant_setup(Program& p);
// PHI from XREAC over slots 1..NS.
void eratio(Program& p);

}  // namespace vk
