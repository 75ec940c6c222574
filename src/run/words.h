// The words of what the numerics found: the warning and refusal lines of a
// solve, a detonation, a wave (DET, SHOCK) and the reactant set-up, as the dialogue shows them
// (records of the layout notation, each beginning with its control blank).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "assigned/condensed.h"
#include "assigned/spceqv.h"
#include "detonation/deton.h"
#include "detonation/waves.h"
#include "mixture/setup.h"
#include "records/program.h"

namespace vk {

// The lines of one solution: its warnings in the order they arose, for each
// "Singular matrix." met the number of warning lines before it, and why
// there is no solution (empty when there is one).
struct SolutionWords {
  std::vector<std::string> warnings;
  std::vector<std::size_t> singular_after;
  std::vector<std::string> refusal;
};

SolutionWords words_of(const SolveOutcome& solve);
SolutionWords words_of(const DetonOutcome& cj);
// A wave's warnings and refusal, one record each (voskel-batch's rows and
// the module show them; the dialogue has no waves).
SolutionWords words_of(const WaveOutcome& wave);
// The equilibrium with condensed products: that it did not converge, or why
// it has no solution (no gas phase left, or no solution of its equations).
SolutionWords words_of(const CondensedOutcome& condensed);

// Why the reactants cannot be set up, one or two lines per fault, naming the
// compounds and units of the records (which a refused set-up leaves as they
// were).
std::vector<std::string> words_of(const Program& p, const std::vector<SetupFault>& faults);

}  // namespace vk
