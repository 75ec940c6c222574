// The result report: the report values of a run shown on the console, then
// the hard-copy dialogue that appends the run's input and the same result
// block to VOSKEL.OUT.
//
// The result block and the species table are formatted once as records and
// both shown and written from there, so the console and the file never differ.
#include "report/output.h"

#include <iterator>
#include <string>
#include <vector>

#include "format/format.h"

namespace vk {

namespace {

using Lines = RecordText;

// Formats one output statement and adds its records to `out`.
void add(Lines& out, std::string_view layout, std::initializer_list<FArg> args = {}) {
  format_into(out, layout, args);
}

// The result block, from its first (empty) line to the empty line after the
// species heading.
void result_block(Lines& out, const Report& d) {
  const int iprob = d.problem;
  add(out, R"L(/ " OUTPUT: Chemical equilibrium at " A40)L", {d.problem_text});
  add(out, R"L("-------------------------------------" "------------------------------------ ")L");

  if (iprob == kCJ) {
    add(out, R"L("  Detonation, ZND pressure = " F10.3 "," F10.3 4A4)L",
        {d.pressure, d.znd_pressure, d.pressure_unit});
    add(out, R"L("  Detonation, ZND temperature = " F8.2 " ," F8.2 3A4)L",
        {d.temperature, d.znd_temperature, d.temperature_unit});
    add(out, R"L("  Detonation velocity = " F10.3 " km/sec")L", {d.velocity});
    add(out, R"L("  Detonation, ZND Mach number =  " F10.3 " ," F10.3)L", {d.mach, d.znd_mach});
  } else {
    static constexpr const char* kPressure[] = {R"L("  Assigned pressure = " 1PE10.3 4A4)L", "",
                                                R"L("  Product pressure = " 1PE10.3 4A4)L"};
    static constexpr const char* kTemperature[] = {"", R"L("  Adiabatic product temperature = " F8.2 3A4)L",
                                                   "", R"L("  Assigned product temperature = " F8.2 3A4)L"};
    const int psel = (iprob > kTP) ? 2 : 0;
    const int tsel = (iprob == kTP || iprob == kTV) ? 3 : 1;
    add(out, kPressure[psel], {d.pressure, d.pressure_unit});
    add(out, kTemperature[tsel], {d.temperature, d.temperature_unit});
  }

  add(out, R"L(" " " Fuel-air equivalence ratio = " F8.4 " ,  Qeff = " F10.3 " kJ/kg")L", {d.phi, d.qeff});
  add(out, R"L("  Product gas: M.W. =" F8.3 " kg/kmol,   v =" F10.4 " m3/kg,")L", {d.weight, d.v});
  add(out, R"L("     s = " F8.4 " kJ/kg-K,  h = " F10.3 " kJ/kg,   u = " F10.3 " kJ/kg,")L", {d.s, d.h, d.u});
  add(out, R"L("  Equilibrium, frozen Cp = " F8.3 ", " F8.3 " kJ/kg-K")L", {d.cp_eq, d.cp_fr});
  add(out, R"L("  Equilibrium, frozen Cv = " F8.3 ", " F8.3 " kJ/kg-K")L", {d.cv_eq, d.cv_fr});
  add(out, R"L("  Equilibrium, frozen Cp/Cv = " F6.3 ", " F6.3)L", {d.gam_eq, d.gam_fr});
  add(out, R"L("  Equilibrium, frozen sound speed = " F10.3 ", " F10.3 " m/sec")L", {d.a_eq, d.a_fr});
  add(out, R"L("  species       mole number   mole fraction  mass fraction  emission index")L");
  add(out, R"L("  (\"i\")         (gmol-i/g)    (gmol-i/gmol)     (g-i/g)     (g-i/kg-fuel) " /)L");
}

// One line per species row; the name is cut to its first 8 characters.
void species_table(Lines& out, const Report& d) {
  for (const SpeciesRow& r : d.species) {
    add(out, R"L("   " 2A4 4(1PE15.3))L",
        {r.name, r.moles, r.mole_fraction, r.mass_fraction, r.emission_index});
  }
}

// The component lines of one stream.
void components(Lines& out, const std::vector<ComponentRow>& rows) {
  for (const ComponentRow& c : rows) add(out, R"L("    " 3A4 5X F10.7)L", {c.name, c.moles});
}

// The input part of the hard-copy record: the problem type, both streams, the
// reactant temperatures (and for assigned-density and detonation problems the
// pressure and molecular weight), the mixture ratio.
Lines input_part(const Report& d) {
  Lines out;
  add(out, R"L("0" / / / / /)L");
  add(out, R"L(" INPUT: Problem type is " A40)L", {d.problem_text});
  add(out, R"L("-------------------------------------" "------------------------------------ ")L");
  add(out, R"L(" Composition of fuel:  ")L");
  add(out, R"L("   Fuel " 10X " Relative moles among fuels")L");
  components(out, d.fuel);
  add(out, R"L(/ " Composition of oxidizer:")L");
  add(out, R"L("  Oxidizer" 8X " Relative moles among oxidizers   ")L");
  components(out, d.oxidizer);
  if (d.problem < kUV) {
    add(out, R"L(/ "  Fuel temperature =" F10.2 3A4)L", {d.fuel_temperature, d.temperature_unit});
    add(out, R"L("  Air temperature  =" F10.2 3A4)L", {d.air_temperature, d.temperature_unit});
  } else {
    add(out, R"L(/ "  Reactant temperature = " F8.2 3A4)L", {d.air_temperature, d.temperature_unit});
    add(out, R"L("  Reactant pressure = " 1PE10.3 4A4)L", {d.pressure_entered, d.pressure_unit});
    add(out, R"L("  Reactant molecular weight = " F8.3 " g/gmol" ",  Cp/Cv = " F6.3)L",
        {d.reactant_weight, d.reactant_gamma});
  }
  add(out, R"L("  F/A Ratio =" 1PE12.4 7A4 / / / / /)L", {d.ratio_entered, d.ratio_unit});
  return out;
}

// The hard-copy dialogue: on a yes answer one record goes to the file, and
// only a record that reached the file is counted.
void hard_copy(Program& p, Session& ui, const Report& d, const Lines& block, const Lines& table) {
  ui.con.print(R"L(/ " Do you want a hard copy of your" " input and output? (Y/N) ")L");
  const std::string answer = ui.con.read_text(1);
  if (!is_yes(answer)) return;

  std::vector<std::string> record = input_part(d).strings();
  // A run that did not converge says so before its numbers.
  record.insert(record.end(), ui.warnings.begin(), ui.warnings.end());
  for (std::size_t i = 0; i < block.size(); ++i) record.emplace_back(block[i]);
  for (std::size_t i = 0; i < table.size(); ++i) record.emplace_back(table[i]);

  switch (ui.hardcopy == nullptr ? CopyResult::Failed : ui.hardcopy->write(record)) {
    case CopyResult::Written:
      break;
    case CopyResult::InUse:
      ui.con.print(R"L(" VOSKEL.OUT is in use by another execution in this folder.")L");
      return;
    case CopyResult::ForeignLink:
      ui.con.print(R"L(" VOSKEL.OUT is a link owned by another user: no hard copy is written.")L");
      return;
    case CopyResult::NotRegular:
      ui.con.print(R"L(" VOSKEL.OUT is not a regular file: no hard copy is written.")L");
      return;
    case CopyResult::Failed:
      ui.con.print(R"L(" The hard copy could not be written to file \"VOSKEL.OUT\".")L");
      return;
  }
  p.INPUT.NCOPY += 1;
  ui.con.print(
      R"L(// " Data and results are being appended to" / " file \"VOSKEL.OUT\" in your directory." /)L");
}

}  // namespace

void output(Program& p, Session& ui, const Report& d) {
  // States outside the library's fits: shown first and kept for the hard
  // copy, like the solution's warnings.
  ui.con.show(d.range_warnings);
  ui.warnings.insert(ui.warnings.end(), d.range_warnings.begin(), d.range_warnings.end());
  // Kept per thread and refilled, so that a run formats its report without
  // allocating once the buffers have grown.
  thread_local Lines block;
  thread_local Lines table;
  block.clear();
  table.clear();
  result_block(block, d);
  ui.con.show(block);
  ui.con.print(R"L(" Press <RETURN> to continue")L");
  ui.con.pause();
  species_table(table, d);
  ui.con.show(table);
  hard_copy(p, ui, d, block, table);
}

}  // namespace vk
