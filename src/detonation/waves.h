// Waves as the field defines them: the Chapman-Jouguet detonation whose
// equilibrium products leave at the equilibrium sound speed (the Rayleigh
// line tangent to the equilibrium Hugoniot), the overdriven detonation on the
// strong branch, incident shocks (frozen or equilibrium), and the shock
// reflected from a closed end behind either.
//
// Every state behind a wave is found by Newton iteration on ln p and ln T,
// each step an equilibrium at (p, T) with its derivatives (d ln v/d ln p)_T,
// (d ln v/d ln T)_p, cp and gamma_s (for a frozen state: the gas ahead's
// composition, v ~ T/p, the frozen cp), as Gordon and McBride (NASA RP-1311)
// set out the detonation and shock equations and their Jacobian.
#pragma once

#include <vector>

#include "detonation/deton.h"
#include "records/program.h"

namespace vk {

// The gas ahead of a wave: the reactants as the set-up leaves them (read
// before the run's start changes the records). SI units.
struct GasAhead {
  float p = 0, T = 0, rho = 0;
  float h = 0;      // J/kg
  float R = 0;      // gas constant, J/(kg K)
  float gamma = 0;  // frozen cp/cv
  float a = 0;      // frozen sound speed, m/s
  bool fitted = true;  // every reactant has fits (a frozen state can be formed)
};

// Reads the gas ahead from the records left by reactant_setup.
GasAhead gas_ahead(Program& p);

// One state on either side of a wave. SI units; u is the gas speed relative
// to the wave (into it for the gas ahead, out of it behind).
struct WaveSide {
  float p = 0, T = 0, rho = 0, h = 0, u = 0;
};

enum class WaveChemistry { Frozen, Equilibrium };

enum class WaveResult {
  Converged,
  NotConverged,  // the iteration ran out; the state is its last estimate
  Refused,       // a wave that cannot exist (speed at or below the sound speed, overdrive below 1)
  NoState,       // no detonation state was found, or an equilibrium could not be formed
};

// The states a wave computation forms, as its events name them.
enum class WaveState { ChapmanJouguet, Overdriven, Shock, LeadingShock, ReflectedShock };

// One thing a wave computation met that its caller reports, in the order met.
struct WaveWarning {
  enum class Kind {
    NotConverged,  // the state's iteration ran out: a main or reflected state keeps its last
                   // estimate, a leading shock is dropped
    NoFits,        // no leading shock: a reactant has no fits for its frozen properties
    NoState,       // no reflected shock: an equilibrium behind it could not be formed
    OutsideFits,   // the state's temperature lies outside the fitted range common to its species
  };
  Kind kind = Kind::NotConverged;
  WaveState state = WaveState::ChapmanJouguet;
  float T = 0, low = 0, high = 0;  // OutsideFits: the temperature and the range, K
};

// Why a wave computation found no main state.
enum class WaveFailure {
  None,
  OverdriveBelowOne,    // (Refused) `overdrive` is below 1 or not a number
  SpeedAtOrBelowSound,  // (Refused) the shock speed `D` is not above the gas ahead's frozen sound speed
  FrozenWithoutFits,    // (Refused) a frozen shock into reactants of which one has no fits
  StartFailed,          // (NoState) the CJ problem's detonation, the start, found no state: `start`
  NoEquilibrium,        // (NoState) no equilibrium behind the wave: `failed_state` names the state
};

// What a wave computation found. The main state (the detonation's CJ or
// overdriven state, the incident shock's state) is left in the records, as a
// solve leaves its solution, for the report values: composition, TK, PA,
// TMOLE and the equilibrium derivatives in EQPROP (for a frozen state its
// frozen values). NS is the product count, or for a frozen state the
// library species' count: the caller puts it back as after any run. The
// numerics word nothing: the run layer words the warnings and the failure.
struct WaveOutcome {
  WaveResult result = WaveResult::Converged;
  int iterations = 0;  // the Newton steps of the main state
  std::vector<WaveWarning> warnings;
  WaveFailure failure = WaveFailure::None;
  WaveState failed_state = WaveState::ChapmanJouguet;
  float overdrive = 1;  // as asked
  float sound = 0;      // the gas ahead's frozen sound speed, m/s
  DetonOutcome start;   // DET: the CJ problem's detonation the iteration started from

  float D = 0;      // wave speed, m/s (the detonation velocity, the shock speed)
  float mach1 = 0;  // D over the frozen sound speed of the gas ahead
  WaveSide ahead;   // state 1, u = D
  WaveSide behind;  // state 2, u relative to the wave
  float v2 = 0;     // laboratory gas speed behind the wave, D - u2
  // The leading (von Neumann) shock of the ZND detonation: the frozen shock at D.
  bool has_znd = false;
  WaveSide znd;
  float mach_znd = 0;  // gas speed behind the leading shock over its frozen sound speed
  // The shock reflected from a closed end: gas 5 at rest, the shock moving
  // into gas 2 at u_reflected in the laboratory; u holds the speed of gas 5
  // relative to the reflected shock (= u_reflected).
  bool has_reflected = false;
  WaveSide reflected;
  float u_reflected = 0;
};

// The equilibrium Chapman-Jouguet detonation of the reactants in the records
// (set up, the run started), or with overdrive > 1 the overdriven detonation
// at overdrive times its speed, and the detonation reflected from a closed
// end. `ahead` is gas_ahead() of the same set-up.
WaveOutcome equilibrium_detonation(Program& p, const GasAhead& ahead, float overdrive = 1.0f);

// The incident shock moving at `speed` (m/s) into the gas ahead, and its
// reflection from a closed end, both frozen or both in equilibrium.
WaveOutcome incident_shock(Program& p, const GasAhead& ahead, float speed, WaveChemistry chemistry);

}  // namespace vk
