// The user-supplied compound dialogue and the compound list.
#include "composition/compounds.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "library/compound.h"

namespace vk {

namespace {

int ask_kind(Session& ui) {
  for (;;) {
    ui.con.print(R"L(" " / " You may specify either:" / " 1- Standard-state enthalpy of formation" /
" 2- Lower heating value" / " " / " Which value? (1/2) ")L");
    std::optional<int> kind = ui.con.read_int(1);
    if (kind && (*kind == 1 || *kind == 2)) return *kind;
  }
}

int ask_units(Session& ui) {
  for (;;) {
    ui.con.print(R"L(" Select units:" / " " / " 1- kJ/kmol" / " 2- kJ/kg" / " 3- BTU/lb" /
" 4- cal/g" / " 5- cal/gmol" / " " / " Which units? (1-5) ")L");
    std::optional<int> units = ui.con.read_int(1);
    if (units && *units >= 1 && *units <= 5) return *units;
  }
}

}  // namespace

bool define_compound(Program& p, Session& ui, const Text<12>& name, int k) {
  ui.con.print(R"L(" " / " " / " ")L");
  ui.con.print(R"L(" SORRY, but \"" 3A4 "\" is not in the thermochemical library.            ")L", {name});
  ui.con.print(R"L(" ")L");
  // The heat value is asked under every problem type: the compound keeps it
  // when the user later switches to an adiabatic problem, and it enters the
  // heat release of an assigned-temperature report.
  ui.con.print(
      R"L(" If you wish to use this compound, you will have to specify the elemental     " /
" composition of the fuel, and either the lower heating value or the enthalpy  " /
" of formation of the fuel. Do you have this information?  (Y/N)               ")L");
  ui.con.print(R"L(" ")L");
  if (!is_yes(ui.con.read_text(1))) {
    p.INPUT.ISPEC(1, k) = 0;
    return false;
  }

  const int i = take_compound_slot(p, name);
  if (i == 0) {
    ui.con.print(R"L(" SORRY, no more memory for user-supplied compounds.")L");
    p.INPUT.ISPEC(1, k) = 0;
    return false;
  }
  p.INPUT.ISPEC(1, k) = i;
  p.INPUT.NCOMP(1) = k;

  // Elemental formula, one element at a time, in the library's element order.
  // A negative atom count describes no molecule: it is asked again like an
  // unreadable one.
  ui.con.print(R"L(" " / "  Specify chemical composition: " /
"         (Example: C3H8 has 3 g-atoms C per g-mol C3H8)" / " " / " ")L");
  for (int j = 1; j <= p.COUNTS.NEL; ++j) {
    for (;;) {
      ui.con.print(R"L(" Enter g-atoms " A1 " per g-mol " 3A4 " :")L", {p.SPNAME.ELNAM(j), name});
      if (std::optional<float> a = ui.con.read_real(); a && *a >= 0.0f) {
        p.ELCOMP.AEL(j, i) = *a;
        break;
      }
    }
  }
  p.THDATA.WMOL(i) = formula_weight(p, i);

  // Heat value: its kind (enthalpy of formation or lower heating value), its
  // unit and the value.
  const int kind = ask_kind(ui);
  const int units = ask_units(ui);
  auto hrt_of = [&p, i, kind, units](float value) {
    return compound_hrt(p, i, static_cast<HeatKind>(kind), units, value);
  };
  float q = 0.0f;
  for (;;) {
    ui.con.print(R"L(" ENTER " 6A4)L", {p.UNITS.HVNAM(kind)});
    std::optional<float> v = ui.con.read_real();
    if (!v) continue;
    // A value whose heat of formation overflows single precision is asked
    // again like an unreadable one (with a finite molecular weight; an
    // unusable formula is refused by the run's checks instead).
    if (!std::isfinite(hrt_of(*v)) && std::isfinite(p.THDATA.WMOL(i))) continue;
    q = *v;
    break;
  }
  p.THDATA.HRT(i) = hrt_of(q);
  return true;
}

void list_compounds(Program& p, Session& ui) {
  ui.con.print(R"L(" " / " *Compounds available in THERMO library*")L");
  std::vector<FArg> names;
  names.reserve(static_cast<std::size_t>(p.INPUT.NSALL));
  for (int i = 1; i <= p.INPUT.NSALL; ++i) names.emplace_back(p.SPNAME.SNAM(i));
  ui.con.show(format(R"L(4(" " 3A4 3X))L", std::span<const FArg>(names)));
  ui.con.print(R"L(" " / " Press <RETURN> to continue.")L");
  (void)ui.con.read_text(1);
}

}  // namespace vk
