// The reactant mixture: one kilogram of reactants from the problem statement,
// and its fuel-air equivalence ratio.
#pragma once

#include <string>
#include <vector>

#include "records/program.h"

namespace vk {

// What stops the problem from being run, one plain-words line per failing
// condition; empty when the set-up can run.
std::vector<std::string> setup_problems(const Program& p);
// The reactant set-up (the data menu's option 0). Precondition: setup_problems is empty.
void reactant_setup(Program& p);
// PHI from XREAC over slots 1..NS.
void eratio(Program& p);

}  // namespace vk
