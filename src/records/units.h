// The units of a problem statement: their short names, temperatures between
// kelvin and the display units of ITUNIT, and the default problem's values.
#pragma once

#include "records/arrays.h"
#include "records/program.h"

namespace vk {

// The short names of the problem types and units, indexed by the menus'
// numbers (IPROB, IRUNIT, IPUNIT, ITUNIT and the heat-unit menu of a user
// compound), as voskel-batch and the Python module read and write them.
inline const Arr1<const char*, kProblemTypes> kProblemNames{{"HP", "TP", "UV", "TV", "CJ"}};
// The problems voskel-batch and the Python module state: the menus' types,
// then the two waves the menus do not offer, numbered after them: DET (the
// equilibrium Chapman-Jouguet detonation) and SHOCK (the incident shock).
inline constexpr int kDET = kProblemTypes + 1;
inline constexpr int kSHOCK = kProblemTypes + 2;
inline const Arr1<const char*, kSHOCK> kStudyProblemNames{{"HP", "TP", "UV", "TV", "CJ", "DET", "SHOCK"}};
inline const Arr1<const char*, 5> kRatioUnitNames{
    {"air-fuel-mass", "fuel-air-mass", "air-fuel-mole", "fuel-air-mole", "phi"}};
inline const Arr1<const char*, 4> kPressureUnitNames{{"kPa", "psi", "atm", "bar"}};
inline const Arr1<const char*, 4> kTemperatureUnitNames{{"K", "C", "F", "R"}};
inline const Arr1<const char*, 5> kHeatUnitNames{{"kJ/kmol", "kJ/kg", "BTU/lb", "cal/g", "cal/gmol"}};

// The default problem (the data menu's first statement), in its units:
// equivalence ratio, atmospheres, kelvin.
inline constexpr float kDefaultRatio = 0.85f;
inline constexpr float kDefaultPressure = 5.0f;
inline constexpr float kDefaultFuelTemperature = 298.0f;
inline constexpr float kDefaultAirTemperature = 750.0f;
inline constexpr float kDefaultProductTemperature = 2500.0f;
inline constexpr int kDefaultRatioUnit = 5;
inline constexpr int kDefaultPressureUnit = 3;
inline constexpr int kDefaultTemperatureUnit = 1;

// Sets problem type `type` (kHP .. kCJ) on the records with the switches the
// solution keys on: TFIX (temperature assigned: TP, TV), VFIX (density
// assigned: UV, TV), and the property mode (internal energies and Helmholtz
// functions at assigned density, enthalpies and Gibbs functions otherwise).
inline void set_problem_type(Program& p, int type) {
  p.INPUT.IPROB = type;
  p.PHYS.TFIX = type == kTP || type == kTV;
  p.STATE.VFIX = type == kUV || type == kTV;
  p.COUNTS.MODE = p.STATE.VFIX ? kHelmholtzEnergies : kGibbs;
}

// The problem types with one reactant temperature for both streams (the
// dialogue gives the fuel the air's): UV, TV and CJ.
inline bool one_reactant_temperature(int type) { return type >= kUV; }

// A temperature in display unit `itunit` (1 Kelvin, 2 Celsius, 3 Fahrenheit,
// 4 Rankine) to kelvin; any other unit leaves it as it is.
inline float to_kelvin(float t, int itunit) {
  switch (itunit) {
    case 2:
      return t + 273.15f;
    case 3:
      return (t - 32.0f) / 1.8f + 273.15f;
    case 4:
      return t / 1.8f;
    default:
      return t;
  }
}

// Kelvin to display unit `itunit`.
inline float display_temperature(float tk, int itunit) {
  switch (itunit) {
    case 2:
      return tk - 273.15f;
    case 3:
      return (tk - 273.15f) * 1.8f + 32.0f;
    case 4:
      return tk * 1.8f;
    default:
      return tk;
  }
}

}  // namespace vk
