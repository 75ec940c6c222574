#include "batch/wave_run.h"

#include <utility>

#include "run/report.h"
#include "run/words.h"

namespace vk::batch {

WaveRun run_wave(Program& p, const Study& study, float value, const ReportNeeds& needs) {
  WaveRun out;
  const GasAhead ahead = gas_ahead(p);
  start_run(p);
  if (study.problem == ProblemType::DET) {
    out.wave = equilibrium_detonation(p, ahead, value);
  } else {
    const float speed = study.wave == WaveInput::ShockMach ? value * ahead.a : value;
    out.wave = incident_shock(p, ahead, speed,
                              study.frozen_shock ? WaveChemistry::Frozen : WaveChemistry::Equilibrium);
  }
  const WaveOutcome& w = out.wave;
  RunOutcome& run = out.run;
  run.solved = w.result == WaveResult::Converged || w.result == WaveResult::NotConverged;
  run.converged = w.result == WaveResult::Converged;
  run.passes = w.iterations;
  SolutionWords words = words_of(w);
  run.warnings = std::move(words.warnings);
  run.refusal = std::move(words.refusal);
  if (run.solved) {
    // The report of the state in the records, its pressure that of the
    // state (as for the assigned-density types, not the entered one).
    const int iprob = p.INPUT.IPROB;
    p.INPUT.IPROB = kTV;
    run.report = derive_report(p, needs);
    p.INPUT.IPROB = iprob;
  }
  p.STATE.NS = p.INPUT.NSSAV;
  return out;
}

}  // namespace vk::batch
