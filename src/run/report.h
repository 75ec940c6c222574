// The report of one run as plain values: every quantity the result block, the
// species table and the hard copy show, in the units they are shown in. The
// console and the hard copy print from it; a batch program can write one row
// per run from it.
#pragma once

#include <string>
#include <vector>

#include "records/program.h"
#include "thermo/properties.h"

namespace vk {

// One reactant component as the hard copy lists it.
struct ComponentRow {
  std::string name;  // the species name, blank when the slot is not in use
  float moles = 0;   // relative moles within its stream
};

// One product species above the trace amount (XMOL > 1e-15), in slot order.
struct SpeciesRow {
  Text<12> name;
  float moles = 0;  // kmol/kg (gmol/g)
  float mole_fraction = 0;
  float mass_fraction = 0;
  float emission_index = 0;  // g per kg of fuel
  int slot = 0;              // the species' slot (SNAM); 0 for a condensed species
};

struct Report {
  // The problem statement. Temperatures are in the display unit, pressures
  // in the pressure unit, as the user entered them.
  std::int32_t problem = 0;  // ProblemType (IPROB)
  std::string problem_text;  // its description, blank for an unknown type
  Text<12> temperature_unit;
  Text<16> pressure_unit;
  Text<28> ratio_unit;
  std::vector<ComponentRow> fuel;
  std::vector<ComponentRow> oxidizer;
  float fuel_temperature = 0;
  float air_temperature = 0;   // the reactant temperature of UV, TV and CJ
  float pressure_entered = 0;  // the reactant pressure of UV, TV and CJ
  float ratio_entered = 0;
  float reactant_weight = 0;  // reactant molecular weight, kg/kmol
  float reactant_gamma = 0;   // frozen cp/cv of the reactants (GAM1)

  // The product state. A value that has no meaning is NaN (shown as asterisks).
  float temperature = 0;         // display unit
  float pressure = 0;            // pressure unit: as entered (HP, TP) or of the solution
  float phi = 0;                 // fuel-air equivalence ratio
  float qeff = 0;                // heat released at 298 K, kJ/kg
  float weight = 0;              // molecular weight of the products, kg/kmol
  float v = 0;                   // specific volume, m3/kg
  float s = 0;                   // entropy, kJ/(kg K)
  float h = 0;                   // enthalpy, kJ/kg
  float u = 0;                   // internal energy, kJ/kg
  float cp_eq = 0, cp_fr = 0;    // kJ/(kg K)
  float cv_eq = 0, cv_fr = 0;    // kJ/(kg K)
  float gam_eq = 0, gam_fr = 0;  // cp/cv
  float a_eq = 0, a_fr = 0;      // sound speeds, m/s
  // Equilibrium derivatives: (d ln v/d ln p)_T, (d ln v/d ln T)_p, the
  // isentropic exponent gamma_s = -(cp/cv)/(d ln v/d ln p)_T (a_eq^2 =
  // gamma_s R T / M), and the density, kg/m3.
  float dlnv_dlnp = 0, dlnv_dlnt = 0, gamma_s = 0, rho = 0;

  // Chapman-Jouguet only: the ZND spike behind the leading shock.
  float znd_pressure = 0;     // pressure unit
  float znd_temperature = 0;  // display unit
  float velocity = 0;         // detonation velocity, km/s
  float mach = 0;             // detonation Mach number
  float znd_mach = 0;         // Mach number behind the shock

  std::vector<SpeciesRow> species;

  // Mass of all products per mole of all products (gas and condensed),
  // kg/kmol; the same as `weight` where no condensed phase is present.
  float mixture_weight = 0;

  // Warning lines (records of the layout notation) for a state outside the
  // library's fits: the product temperature against the range common to the
  // listed product species, each reactant species at its stream's
  // temperature against its own; then one line naming the library's
  // condensed species that would be stable at the state.
  std::vector<std::string> range_warnings;
  // The condensed species (CONDNS slots) the warning names.
  std::vector<int> condensing;
};

// What a caller takes from the report beyond its values.
struct ReportNeeds {
  // The problem statement's text and component rows (problem_text, fuel,
  // oxidizer), which only a printed report shows.
  bool statement = true;
  // Where the evaluation at 298 K for the heat release is kept from run to
  // run (the same at every point of a study); none: evaluated each time.
  PropertyCache* properties = nullptr;
  // The product temperature recurs from run to run (an assigned temperature
  // held while other inputs change): its evaluation is kept there too.
  bool product_temperature_recurs = false;
  // The records hold the product species' functions at the solution already,
  // H/RT, G/RT and S/R of slots 1..NS at TK in mode 3 with CPSUM, TINV and
  // TLOG, as the report's first evaluation makes them (the solve that found
  // it says so): that evaluation is not made again.
  bool functions_at_solution = false;
};

// Derives the report of the solution in the records. NS must still be the
// product count. It changes the records as the report always has: see the
// marked block in report.cpp; the same whatever `needs` holds.
Report derive_report(Program& p, const ReportNeeds& needs = {});
// The same into d, whatever it held: its species rows' storage is reused,
// so that a caller deriving one report after another allocates none.
void derive_report(Program& p, const ReportNeeds& needs, Report& d);

// The report's entropy leaves out the terms of species too scarce to change
// its sum (it is the same to the last bit); on, every term is formed, so
// that a test can compare the two.
void use_every_mixing_term(bool on);
bool every_mixing_term();
// Whether SS + n (s - ln x), formed in floats, is SS for sure (n > 0, x > 0):
// the test by which a term is left out.
bool entropy_term_vanishes(float SS, float n, float s, float x);

// The warning line naming condensed species (CONDNS slots) that would be
// stable at the state; none for an empty list.
std::vector<std::string> condensation_warning(const Program& p, const std::vector<int>& species);

}  // namespace vk
