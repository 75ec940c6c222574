// One DET or SHOCK point on reactants already set up as for CJ: the wave
// iterations, then the report values of the main state (the detonation's
// state, the incident shock's), as run_problem gives them for the menus'
// problem types.
#pragma once

#include "batch/study.h"
#include "detonation/waves.h"
#include "records/program.h"
#include "run/run.h"

namespace vk::batch {

struct WaveRun {
  RunOutcome run;  // solved: a main state to report; the wave's warnings and refusal worded as records
  WaveOutcome wave;
};

// `value` is the point's wave value: overdrive, shock speed (m/s) or Mach number.
WaveRun run_wave(Program& p, const Study& study, float value, const ReportNeeds& needs = {});

}  // namespace vk::batch
