// The data menu: the status display, the option menu and the dialogues that
// change the problem statement (temperatures, pressure, ratio, their units,
// the problem type). Values are stored exactly as typed, in the unit current
// when they are typed; conversion to kelvin, Pa and a fuel mass fraction
// happens only in the reactant set-up when a run starts.
#include "menus/keybrd.h"

#include <string>
#include <vector>

#include "composition/chapt1.h"
#include "library/voskl0.h"
#include "mixture/setup.h"
#include "records/units.h"
#include "run/words.h"

namespace vk {

namespace {

const Text<12>& temp_unit(const Program& p) { return p.UNITS.TUNAM(p.INPUT.ITUNIT); }
const Text<16>& pres_unit(const Program& p) { return p.UNITS.PUNAM(p.UCONV.IPUNIT); }
const Text<28>& ratio_unit(const Program& p) { return p.UNITS.RUNAM(p.UCONV.IRUNIT); }
const Text<40>& type_text(const Program& p) { return p.PTYPE.PRBTXT(p.INPUT.IPROB); }

// The status display: the problem type, then the temperatures and pressure
// this problem type uses, each in its display unit.
void status(Program& p, Session& ui) {
  Console& con = ui.con;
  con.print(R"L("0" " *** CURRENT DATA STATUS ***" // " PROBLEM TYPE: " A40 /)L", {type_text(p)});
  const auto& T = temp_unit(p);
  const auto& P = pres_unit(p);
  switch (p.INPUT.IPROB) {
    case kHP:
      con.print(R"L(" Fuel temperature =" F10.2 3A4 / " Air temperature =" F10.2 3A4)L",
                {p.INPUT.TFU, T, p.INPUT.TAIR, T});
      con.print(R"L(" Pressure  =" 1PE12.4 4A4)L", {p.INPUT.PRESIN, P});
      break;
    case kTP:
      con.print(R"L(" Product gas temperature =" F10.2 3A4)L", {p.TPROD, T});
      con.print(R"L(" Pressure  =" 1PE12.4 4A4)L", {p.INPUT.PRESIN, P});
      break;
    case kTV:
      con.print(R"L(" Reactant temperature =" F10.2 3A4)L", {p.INPUT.TAIR, T});
      con.print(R"L(" Product gas temperature =" F10.2 3A4)L", {p.TPROD, T});
      con.print(R"L(" Reactant pressure  =" 1PE12.4 4A4)L", {p.INPUT.PRESIN, P});
      break;
    default:  // UV and CJ: one reactant temperature and the reactant pressure
      con.print(R"L(" Reactant temperature =" F10.2 3A4)L", {p.INPUT.TAIR, T});
      con.print(R"L(" Reactant pressure  =" 1PE12.4 4A4)L", {p.INPUT.PRESIN, P});
      break;
  }
}

void menu(Program& p, Session& ui) {
  ui.con.print(R"L(" A-F Ratio =" 1PE12.4 7A4 //
" SELECT AN OPTION:" /
"     0- Run with this data   " /
" Change or review...  " /
"     1- Fuels composition                 " /
"     2- Air composition                   " /
"     3- Fuel or reactants temperature   " /
"     4- Air or reactants temperature   " /
"     5- Product gas temperature      " /
"     6- Temperature units   " /
"     7- Pressure or pressure units   " /
"     8- Air-fuel ratio or ratio units   " /
"     9- Problem type        " //
" Option number? (0-9) ")L",
               {p.INPUT.RATIO, ratio_unit(p)});
}

// A temperature that this problem type does not take: the message, then one
// acknowledgement line (shown again until it can be read).
void refuse_reactant_temperature(Program& p, Session& ui) {
  do {
    ui.con.print(
        R"L(/// " For " A40 / " problems, do not assign reactant temperatures. " // " ** PRESS RETURN TO CONTINUE.")L",
        {type_text(p)});
  } while (!ui.con.read_int(1));
}

void refuse_product_temperature(Program& p, Session& ui) {
  do {
    ui.con.print(
        R"L(/// " For " A40 / " problems, do not assign product gas temperature. " // "  PRESS <RETURN> TO CONTINUE.")L",
        {type_text(p)});
  } while (!ui.con.read_int(1));
}

// Shows the prompt and reads one number until a line can be read (an empty
// line reads 0.0).
float ask_number(Session& ui, std::string_view layout, const FArg& unit) {
  for (;;) {
    ui.con.print(layout, {unit});
    if (std::optional<float> v = ui.con.read_real()) return *v;
  }
}

// Options 3 and 4 for the problem types with one reactant temperature: it
// serves as both the air and the fuel temperature.
void reactant_temperature(Program& p, Session& ui) {
  p.INPUT.TAIR = ask_number(ui, R"L(/// " Enter temperature of reactants, deg" 3A4)L", temp_unit(p));
  p.INPUT.TFU = p.INPUT.TAIR;
}

// Options 3 and 4: for HP the fuel or the air temperature with its own prompt;
// refused for TP; the one reactant temperature otherwise.
void temperature_option(Program& p, Session& ui, const char* hp_prompt, float& hp_value) {
  switch (p.INPUT.IPROB) {
    case kHP:
      hp_value = ask_number(ui, hp_prompt, temp_unit(p));
      break;
    case kTP:
      refuse_reactant_temperature(p, ui);
      break;
    default:
      reactant_temperature(p, ui);
      break;
  }
}

void option3(Program& p, Session& ui) {
  temperature_option(p, ui, R"L(/// " Enter temperature of fuel mixture, deg" 3A4)L", p.INPUT.TFU);
}

void option4(Program& p, Session& ui) {
  temperature_option(p, ui, R"L(/// " Enter temperature of air, deg-" 3A4)L", p.INPUT.TAIR);
}

void option5(Program& p, Session& ui) {
  if (p.INPUT.IPROB == kTP || p.INPUT.IPROB == kTV) {
    p.TPROD = ask_number(ui, R"L(/// " Enter temperature of product gas, deg" 3A4)L", temp_unit(p));
  } else {
    refuse_product_temperature(p, ui);
  }
}

// Temperature units: the stored temperatures keep their numbers (relabelled).
void option6(Program& p, Session& ui) {
  for (;;) {
    ui.con.print(R"L(/// " Select an option:" /)L");
    for (int k = 1; k <= 4; ++k) {
      ui.con.print(R"L(" " I2 "- Change units to" 3A4)L", {k, p.UNITS.TUNAM(k)});
    }
    ui.con.print(R"L(" OPTION? (1-4) ")L");
    std::optional<std::int32_t> choice = ui.con.read_int(1);
    if (choice && *choice >= 1 && *choice <= 4) {
      p.INPUT.ITUNIT = *choice;
      return;
    }
  }
}

// The unit menus of pressure and ratio: option 1 keeps the unit, options
// NOPT(1..n) select units 1..n. Returns the chosen unit, or 0 to keep it.
int unit_menu(Program& p, Session& ui, std::string_view same_line, std::string_view unit_layout, int n,
              std::string_view ask_line, auto unit_text) {
  for (;;) {
    ui.con.print(same_line);
    for (int k = 1; k <= n; ++k) {
      ui.con.print(unit_layout, {p.UCONV.NOPT(k), unit_text(k)});
    }
    ui.con.print(ask_line);
    std::optional<std::int32_t> choice = ui.con.read_int(1);
    if (choice && *choice >= 1 && *choice <= n + 1) return *choice == 1 ? 0 : *choice - 1;
  }
}

void option7(Program& p, Session& ui) {
  const int unit = unit_menu(p, ui, R"L(/// " Select an option:" // "  1- Same units, new pressure")L",
                             R"L(" " I2 "- Change units to" 4A4)L", 4, R"L(" OPTION? (1-5) ")L",
                             [&p](int k) { return p.UNITS.PUNAM(k); });
  if (unit != 0) p.UCONV.IPUNIT = unit;
  p.INPUT.PRESIN = ask_number(ui, R"L(" Enter pressure, in" 4A4)L", pres_unit(p));
}

void option8(Program& p, Session& ui) {
  const int unit = unit_menu(p, ui, R"L(/// " Select an option:" // "  1- Same units, new ratio")L",
                             R"L(" " I2 "- Change units to" 7A4)L", 5, R"L(" OPTION? (1-6) ")L",
                             [&p](int k) { return p.UNITS.RUNAM(k); });
  if (unit != 0) p.UCONV.IRUNIT = unit;
  p.INPUT.RATIO = ask_number(ui, R"L(" Enter" 7A4)L", ratio_unit(p));
}

// Problem type: besides IPROB it sets the switches the solution keys on
// (temperature assigned, density assigned) and the property mode (4: internal
// energies and Helmholtz functions at assigned density, 2: enthalpies and Gibbs
// functions). Types with one reactant temperature give the fuel the air's.
void option9(Program& p, Session& ui) {
  for (;;) {
    const auto& txt = p.PTYPE.PRBTXT;
    ui.con.print(R"L(/// " Select an option:" / " 0- No more changes here" /
" 1- Change to " A40 / " 2- Change to " A40 / " 3- Change to " A40 /
" 4- Change to " A40 / " 5- Change to " A40 // " Option number? (0-5) ")L",
                 {txt(1), txt(2), txt(3), txt(4), txt(5)});
    std::optional<std::int32_t> choice = ui.con.read_int(1);
    if (!choice) continue;
    if (*choice == 0) return;
    if (*choice < kHP || *choice > kProblemTypes) continue;

    set_problem_type(p, *choice);
    if (one_reactant_temperature(*choice)) p.INPUT.TFU = p.INPUT.TAIR;
    return;
  }
}

// Option 0: a problem the set-up cannot run is not started; the user is told
// what to change and comes back to the status display. True when the
// reactant mixture has been set up.
bool run_requested(Program& p, Session& ui) {
  const std::vector<SetupFault> faults = reactant_setup(p);
  if (faults.empty()) return true;
  const std::vector<std::string> problems = words_of(p, faults);
  std::vector<std::string> records = {"", "", ""};
  records.insert(records.end(), problems.begin(), problems.end());
  records.push_back(" PRESS <RETURN> TO CONTINUE.");
  ui.con.show(records);
  ui.con.pause();
  return false;
}

}  // namespace

void keybrd(Program& p, Session& ui) {
  if (p.UCONV.INIT == 0) {
    default_problem(p);
    p.UCONV.INIT = 1;
  }
  ui.con.print("/////");
  for (;;) {
    status(p, ui);
    menu(p, ui);
    std::optional<std::int32_t> option = ui.con.read_int(1);
    if (!option) continue;
    switch (*option) {
      case 0:
        if (run_requested(p, ui)) return;
        break;
      case 1:
      case 2:
        chapt1(p, ui, *option);
        break;
      case 3:
        option3(p, ui);
        break;
      case 4:
        option4(p, ui);
        break;
      case 5:
        option5(p, ui);
        break;
      case 6:
        option6(p, ui);
        break;
      case 7:
        option7(p, ui);
        break;
      case 8:
        option8(p, ui);
        break;
      case 9:
        option9(p, ui);
        break;
      default:  // a sign read as a number: nothing to do
        break;
    }
  }
}

}  // namespace vk
