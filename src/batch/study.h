// The problem a sweep states, as the options give it: what stays fixed over
// the sweep (problem type, streams, user compounds, units) and the lists that
// are expanded into points.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/units.h"

namespace vk::batch {

// DET and SHOCK are not problem types of the menus: the equilibrium
// Chapman-Jouguet detonation and the incident shock, on the CJ statement of
// the reactants (at the air temperature and the pressure).
enum class ProblemType { HP = 1, TP = 2, UV = 3, TV = 4, CJ = 5, DET = 6, SHOCK = 7 };

// What the swept wave list of DET and SHOCK holds.
enum class WaveInput { None, Overdrive, ShockSpeed, ShockMach };

// One stream component: a library name or a user compound, with relative moles.
struct Component {
  std::string name;
  float moles = 1.0f;
};

// A fuel the library lacks: its formula and (for adiabatic problems) its heat
// of formation or lower heating value, in the unit menu's numbering
// (1 kJ/kmol, 2 kJ/kg, 3 BTU/lb, 4 cal/g, 5 cal/gmol).
struct UserCompound {
  enum class Heat { None, Formation, LowerHeatingValue };
  std::string name;
  std::vector<std::pair<std::string, float>> atoms;  // element symbol, atoms per molecule
  Heat heat = Heat::None;
  float value = 0.0f;
  int units = 1;
};

// The fixed part of the problem statement. Units are the menus' numbers:
// ratio 1 kg air/kg fuel .. 5 equivalence ratio; pressure 1 kPa, 2 psi,
// 3 atm, 4 bar; temperature 1 K, 2 C, 3 F, 4 R.
struct Study {
  ProblemType problem = ProblemType::HP;
  std::optional<std::vector<Component>> fuel;      // none: the default problem's fuel
  std::optional<std::vector<Component>> oxidizer;  // none: the default problem's air
  std::vector<UserCompound> compounds;
  int ratio_unit = kDefaultRatioUnit;
  int pressure_unit = kDefaultPressureUnit;
  int temperature_unit = kDefaultTemperatureUnit;
  // DET and SHOCK: what the wave list holds; SHOCK: the chemistry behind the
  // shocks, and whether the gas ahead is the oxidizer stream alone (no fuel:
  // stated as a monopropellant, all its mass in the fuel stream).
  WaveInput wave = WaveInput::None;
  bool frozen_shock = false;
  bool gas_alone = false;
  // Condensed species of the library in the equilibrium (HP, TP, UV, TV).
  bool condensed = false;
};

// One point of the sweep, its values in the study's units. A temperature the
// problem type does not take holds the default problem's value.
struct Point {
  std::int64_t index = 0;
  float pressure = kDefaultPressure;
  float fuel_temperature = kDefaultFuelTemperature;
  float air_temperature = kDefaultAirTemperature;
  float product_temperature = kDefaultProductTemperature;
  float ratio = kDefaultRatio;
  float wave = 1.0f;  // DET: the overdrive; SHOCK: the shock speed (m/s) or Mach number
};

// Which temperatures a problem type takes, as the data menus allow them:
// the fuel temperature for HP only; the air (reactant) temperature for every
// type but TP; the product temperature for TP and TV.
bool takes_fuel_temperature(ProblemType t);
bool takes_air_temperature(ProblemType t);
bool takes_product_temperature(ProblemType t);
// DET and SHOCK, computed by the wave iterations on the CJ statement.
bool is_wave(ProblemType t);
// Whether voskel-batch and the module need the fuel stated: for every type
// but SHOCK, whose shock may run into the oxidizer stream alone.
bool needs_fuel(ProblemType t);

// Short names used in columns, options and messages.
const char* problem_name(ProblemType t);      // "HP"
const char* ratio_unit_name(int unit);        // "phi", "air-fuel-mass", ...
const char* pressure_unit_name(int unit);     // "kPa", "psi", "atm", "bar"
const char* temperature_unit_name(int unit);  // "K", "C", "F", "R"

}  // namespace vk::batch
