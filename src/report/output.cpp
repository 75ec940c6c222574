// The result report: the product state derived from the equilibrium solution,
// shown on the console, then the hard-copy dialogue that appends the run's
// input and the same result block to VOSKEL.OUT.
//
// The result block and the species table are formatted once as records and
// both shown and written from there, so the console and the file never differ.
#include "report/output.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "console/format.h"
#include "thermo/hcpgv.h"

namespace vk {

namespace {

using Lines = std::vector<std::string>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Formats one output statement and adds its records to `out`.
void add(Lines& out, std::string_view layout, std::initializer_list<FArg> args = {}) {
  Lines r = format(layout, args);
  out.insert(out.end(), r.begin(), r.end());
}

// Square root and quotient that give NaN (printed as asterisks) where the
// value has no meaning, instead of trapping or producing an infinity.
float root(float x) { return (std::isfinite(x) && x >= 0.0f) ? std::sqrt(x) : kNaN; }
float quot(float a, float b) { return (b != 0.0f) ? a / b : kNaN; }

// Kelvin to the display unit.
float display_temperature(float tk, int itunit) {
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

// A temperature in the display unit to kelvin.
float kelvin(float t, int itunit) {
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

// Everything the report derives from the solution; kept until the hard copy
// has been written.
struct Derived {
  float NT = 0;  // total moles of the products, sum of XMOL
  Arr1<float, MAXSP> X, Y, EI;  // mole fraction, mass fraction, emission index
  float s = 0, h = 0, u = 0, v = 0;
  float CPF = 0;  // frozen cp sum at the product temperature
  float T_disp = 0, P_disp = 0;
  int psel = 0, tsel = 1;  // line layouts of the pressure and temperature lines
  float PZND = 0, TZND = 0, M2 = 0;
  float cp_fr = 0, cv_fr = 0, gam_fr = 0;
  float cp_eq = 0, cv_eq = 0, gam_eq = 0;
  float NR = 0;  // reactant moles per kg: 1/NR is the reactant molecular weight
  float Qeff = 0;
  float a_eq = 0, a_fr = 0;
};

// Heat released per kg of mixture at 298 K, from the reactants to the
// equilibrium product composition (the internal-energy change for
// assigned-density problems, property mode 4). Every reactant slot counts:
// library species listed after the products are evaluated at 298 K like the
// products, a user-supplied compound enters with its heat of formation. The
// product amounts are those of the NS product slots of the solution.
void heat_release(Program& p, Derived& d) {
  const int nprod = p.STATE.NS;
  // Species read from the library; the product slots are always evaluated.
  const int nlib = std::max(p.COUNTS.NS1 - 1, nprod);
  const float tsave = p.STATE.TK;

  p.STATE.TK = 298.0f;
  p.STATE.NS = nlib;
  hcpgv(p);
  p.STATE.NS = nprod;

  const int nsall = p.INPUT.NSALL;
  float NR = 0.0f;
  float DH = 0.0f;
  for (int i = 1; i <= nsall; ++i) {
    NR += p.STATE.XREAC(i);
    float hrt = p.THDATA.HRT(i);
    // A user compound keeps the stored HF/(R 298); its U/RT is one less.
    if (i > nlib && p.COUNTS.MODE == 4) hrt -= 1.0f;
    const float prod = (i <= nprod) ? p.STATE.XMOL(i) : 0.0f;
    DH += (p.STATE.XREAC(i) - prod) * hrt;
  }
  d.NR = NR;
  d.Qeff = p.PHYS.RGAS * 298.0f * DH * 0.001f;
  p.STATE.TK = tsave;
}

Derived derive(Program& p) {
  Derived d;
  const float R = p.PHYS.RGAS;
  const int NS = p.STATE.NS;

  // Species properties at the product temperature, always with entropies.
  const int msave = p.COUNTS.MODE;
  p.COUNTS.MODE = 3;
  hcpgv(p);
  p.COUNTS.MODE = msave;
  d.CPF = p.PHYS.CPSUM;

  float HS = 0.0f;
  for (int i = 1; i <= NS; ++i) {
    d.NT += p.STATE.XMOL(i);
    HS += p.STATE.XMOL(i) * p.THDATA.HRT(i);
  }

  // Mole and mass fractions, emission index; mixture entropy with the
  // mixing term -ln X_i of each species (x ln x goes to 0 with x).
  float SS = 0.0f;
  for (int i = 1; i <= NS; ++i) {
    const float x = (d.NT > 0.0f) ? p.STATE.XMOL(i) / d.NT : 0.0f;
    d.X(i) = x;
    d.Y(i) = p.STATE.XMOL(i) * p.THDATA.WMOL(i);
    d.EI(i) = d.Y(i) * (p.INPUT.ATF + 1.0f) * 1000.0f;
    if (x > 0.0f) SS += p.STATE.XMOL(i) * (p.THDATA.SR(i) - std::log(x));
  }
  const float TK = p.STATE.TK;
  d.s = (SS - d.NT * p.PHYS.PLOG) * R / 1000.0f;
  d.h = R * TK * HS / 1000.0f;
  d.u = d.h - R * TK * d.NT / 1000.0f;
  d.v = quot(R * TK * d.NT, p.STATE.PA);

  const int iprob = p.INPUT.IPROB;
  d.T_disp = display_temperature(TK, p.INPUT.ITUNIT);
  if (iprob <= 2) {
    d.P_disp = p.INPUT.PRESIN;  // as entered, already in the display unit
  } else {
    const int ip = p.UCONV.IPUNIT;
    d.P_disp = (ip >= 1 && ip <= 4) ? quot(p.STATE.PA, p.UCONV.PFAC(ip)) : kNaN;
  }
  d.psel = (iprob > 2) ? 2 : 0;
  d.tsel = (iprob == 2 || iprob == 4) ? 3 : 1;

  // Chapman-Jouguet: the velocity in km/s from now on, and the von Neumann
  // spike behind the leading shock of the ZND wave.
  if (iprob == 5) {
    p.PHYS.VDET = p.PHYS.VDET * 0.001f;
    const float g1 = p.INPUT.GAM1;
    const float M1 = p.STATE.RMACH;
    const float M1sq = M1 * M1;
    d.PZND = p.INPUT.PRESIN * (quot(2.0f * g1 * M1sq, g1 + 1.0f) - quot(g1 - 1.0f, g1 + 1.0f));
    d.M2 = root(quot(M1sq + quot(2.0f, g1 - 1.0f), quot(2.0f * g1 * M1sq, g1 - 1.0f) - 1.0f));
    const float T1 = kelvin(p.INPUT.TAIR, p.INPUT.ITUNIT);
    const float tznd =
        quot(T1 * (1.0f + 0.5f * (g1 - 1.0f) * M1sq), 1.0f + 0.5f * (g1 - 1.0f) * d.M2 * d.M2);
    d.TZND = display_temperature(tznd, p.INPUT.ITUNIT);
  }

  // Frozen heat capacities at the product temperature.
  const float TMOLE = p.STATE.TMOLE;
  d.cp_fr = R * d.CPF / 1000.0f;
  d.cv_fr = R * (d.CPF - TMOLE) / 1000.0f;
  d.gam_fr = quot(d.CPF, d.CPF - TMOLE);

  // Equilibrium (reacting) heat capacities of the solution.
  d.cp_eq = p.EQPROP.CPEQ / 1000.0f;
  d.cv_eq = p.EQPROP.CVEQ / 1000.0f;
  if (p.EQPROP.CVEQ != 0.0f) p.INPUT.GAM2 = p.EQPROP.CPEQ / p.EQPROP.CVEQ;
  d.gam_eq = quot(p.EQPROP.CPEQ, p.EQPROP.CVEQ);

  heat_release(p, d);

  d.a_eq = root(p.EQPROP.GAMEQ * R * TK * TMOLE);
  d.a_fr = root(R * TK * TMOLE * d.gam_fr);
  return d;
}

// The result block, from its first (empty) line to the empty line after the
// species heading.
Lines result_block(const Program& p, const Derived& d) {
  Lines out;
  const int iprob = p.INPUT.IPROB;
  const bool known = iprob >= 1 && iprob <= 5;
  add(out, R"L(/ " OUTPUT: Chemical equilibrium at " A40)L",
      {known ? p.PTYPE.PRBTXT(iprob).str() : std::string()});
  add(out, R"L("-------------------------------------" "------------------------------------ ")L");

  if (iprob == 5) {
    add(out, R"L("  Detonation, ZND pressure = " F10.3 "," F10.3 4A4)L", {d.P_disp, d.PZND, p.PTYPE.PUTXT});
    add(out, R"L("  Detonation, ZND temperature = " F8.2 " ," F8.2 3A4)L",
        {d.T_disp, d.TZND, p.PTYPE.TUTXT});
    add(out, R"L("  Detonation velocity = " F10.3 " km/sec")L", {p.PHYS.VDET});
    add(out, R"L("  Detonation, ZND Mach number =  " F10.3 " ," F10.3)L", {p.STATE.RMACH, d.M2});
  } else {
    static constexpr const char* kPressure[] = {
        R"L("  Assigned pressure = " 1PE10.3 4A4)L", "", R"L("  Product pressure = " 1PE10.3 4A4)L"};
    static constexpr const char* kTemperature[] = {
        "", R"L("  Adiabatic product temperature = " F8.2 3A4)L", "",
        R"L("  Assigned product temperature = " F8.2 3A4)L"};
    add(out, kPressure[d.psel], {d.P_disp, p.PTYPE.PUTXT});
    add(out, kTemperature[d.tsel], {d.T_disp, p.PTYPE.TUTXT});
  }

  add(out, R"L(" " " Fuel-air equivalence ratio = " F8.4 " ,  Qeff = " F10.3 " kJ/kg")L",
      {p.STATE.PHI, d.Qeff});
  add(out, R"L("  Product gas: M.W. =" F8.3 " kg/kmol,   v =" F10.4 " m3/kg,")L", {p.PHYS.WMIX, d.v});
  add(out, R"L("     s = " F8.4 " kJ/kg-K,  h = " F10.3 " kJ/kg,   u = " F10.3 " kJ/kg,")L",
      {d.s, d.h, d.u});
  add(out, R"L("  Equilibrium, frozen Cp = " F8.3 ", " F8.3 " kJ/kg-K")L", {d.cp_eq, d.cp_fr});
  add(out, R"L("  Equilibrium, frozen Cv = " F8.3 ", " F8.3 " kJ/kg-K")L", {d.cv_eq, d.cv_fr});
  add(out, R"L("  Equilibrium, frozen Cp/Cv = " F6.3 ", " F6.3)L", {d.gam_eq, d.gam_fr});
  add(out, R"L("  Equilibrium, frozen sound speed = " F10.3 ", " F10.3 " m/sec")L", {d.a_eq, d.a_fr});
  add(out, R"L("  species       mole number   mole fraction  mass fraction  emission index")L");
  add(out, R"L("  (\"i\")         (gmol-i/g)    (gmol-i/gmol)     (g-i/g)     (g-i/kg-fuel) " /)L");
  return out;
}

// One line per species above the trace threshold, in slot order; the name is
// cut to its first 8 characters.
Lines species_table(const Program& p, const Derived& d) {
  Lines out;
  for (int i = 1; i <= p.STATE.NS; ++i) {
    if (!(p.STATE.XMOL(i) > 1.0E-15f)) continue;
    add(out, R"L("   " 2A4 4(1PE15.3))L", {p.SPNAME.SNAM(i), p.STATE.XMOL(i), d.X(i), d.Y(i), d.EI(i)});
  }
  return out;
}

// The component lines of one stream.
void components(Lines& out, const Program& p, int s) {
  for (int k = 1; k <= p.INPUT.NCOMP(s); ++k) {
    const int i = p.INPUT.ISPEC(s, k);
    const std::string name = (i >= 1 && i <= MAXSP) ? p.SPNAME.SNAM(i).str() : std::string();
    add(out, R"L("    " 3A4 5X F10.7)L", {name, p.INPUT.RMOLE(s, k)});
  }
}

// The input part of the hard-copy record: the problem type, both streams, the
// reactant temperatures (and for assigned-density and detonation problems the
// pressure and molecular weight), the mixture ratio.
Lines input_part(const Program& p, const Derived& d) {
  Lines out;
  const int iprob = p.INPUT.IPROB;
  const bool known = iprob >= 1 && iprob <= 5;
  add(out, R"L("0" / / / / /)L");
  add(out, R"L(" INPUT: Problem type is " A40)L", {known ? p.PTYPE.PRBTXT(iprob).str() : std::string()});
  add(out, R"L("-------------------------------------" "------------------------------------ ")L");
  add(out, R"L(" Composition of fuel:  ")L");
  add(out, R"L("   Fuel " 10X " Relative moles among fuels")L");
  components(out, p, 1);
  add(out, R"L(/ " Composition of oxidizer:")L");
  add(out, R"L("  Oxidizer" 8X " Relative moles among oxidizers   ")L");
  components(out, p, 2);
  if (iprob < 3) {
    add(out, R"L(/ "  Fuel temperature =" F10.2 3A4)L", {p.INPUT.TFU, p.PTYPE.TUTXT});
    add(out, R"L("  Air temperature  =" F10.2 3A4)L", {p.INPUT.TAIR, p.PTYPE.TUTXT});
  } else {
    add(out, R"L(/ "  Reactant temperature = " F8.2 3A4)L", {p.INPUT.TAIR, p.PTYPE.TUTXT});
    add(out, R"L("  Reactant pressure = " 1PE10.3 4A4)L", {p.INPUT.PRESIN, p.PTYPE.PUTXT});
    add(out, R"L("  Reactant molecular weight = " F8.3 " g/gmol" ",  Cp/Cv = " F6.3)L",
        {quot(1.0f, d.NR), p.INPUT.GAM1});
  }
  add(out, R"L("  F/A Ratio =" 1PE12.4 7A4 / / / / /)L", {p.INPUT.RATIO, p.PTYPE.RUTXT});
  return out;
}

// The hard-copy dialogue: on a yes answer one record goes to the file, and
// only a record that reached the file is counted.
void hard_copy(Program& p, const Derived& d, const Lines& block, const Lines& table) {
  p.con.print(R"L(/ " Do you want a hard copy of your" " input and output? (Y/N) ")L");
  const std::string answer = p.con.read_text(1);
  if (answer != "Y" && answer != "y") return;

  Lines record = input_part(p, d);
  // A run that did not converge says so before its numbers.
  record.insert(record.end(), p.warnings.begin(), p.warnings.end());
  record.insert(record.end(), block.begin(), block.end());
  record.insert(record.end(), table.begin(), table.end());

  switch (p.hardcopy == nullptr ? CopyResult::Failed : p.hardcopy->write(record)) {
    case CopyResult::Written:
      break;
    case CopyResult::InUse:
      p.con.print(R"L(" VOSKEL.OUT is in use by another execution in this folder.")L");
      return;
    case CopyResult::ForeignLink:
      p.con.print(R"L(" VOSKEL.OUT is a link owned by another user: no hard copy is written.")L");
      return;
    case CopyResult::Failed:
      p.con.print(R"L(" The hard copy could not be written to file \"VOSKEL.OUT\".")L");
      return;
  }
  p.INPUT.NCOPY += 1;
  p.con.print(R"L(// " Data and results are being appended to" / " file \"VOSKEL.OUT\" in your directory." /)L");
}

// ---- states outside the fitted range of the library -----------------------

// One number of a warning line in layout `field`, without the record's leading
// control blank; `trim` also drops the field's own leading blanks.
std::string field_text(const char* field, float x, bool trim) {
  const Lines r = format(std::string(R"L(" " )L") + field, {x});
  std::string t = r.empty() ? std::string() : r.front().substr(1);
  if (trim) t.erase(0, t.find_first_not_of(' '));
  return t;
}

// " WARNING:  20000.0 K IS OUTSIDE THE FITTED RANGE OF THE LIBRARY, 200.0 TO 5000.0 K",
// shown now and kept for the hard copy, like the iteration's warnings.
void warn_range(Program& p, float t, const std::string& what, float lo, float hi) {
  const std::string temp = field_text(std::fabs(t) < 1.0e6f ? "F9.1" : "1PE9.2", t, false);
  const char* layout = R"L(" WARNING:" A " K IS OUTSIDE THE FITTED RANGE OF " A ", " A " TO " A " K")L";
  const Lines rec =
      format(layout, {temp, what, field_text("F10.1", lo, true), field_text("F10.1", hi, true)});
  p.con.show(rec);
  p.warnings.insert(p.warnings.end(), rec.begin(), rec.end());
}

// A species has a usable range when the library gave it one (a user compound
// and a file with blank bounds give none).
bool has_range(const Program& p, int i) { return p.THDATA.THIGH(i) > p.THDATA.TLOW(i); }

// The product temperature against the range common to the product species
// the report lists; each reactant species (library slots with fits) against
// its own range at its stream's temperature.
void range_warnings(Program& p) {
  float lo = 0.0f;
  float hi = std::numeric_limits<float>::max();
  bool any = false;
  for (int i = 1; i <= p.STATE.NS; ++i) {
    if (!(p.STATE.XMOL(i) > 1.0E-15f) || !has_range(p, i)) continue;
    lo = std::max(lo, p.THDATA.TLOW(i));
    hi = std::min(hi, p.THDATA.THIGH(i));
    any = true;
  }
  const float tk = p.STATE.TK;
  if (any && (tk < lo || tk > hi)) warn_range(p, tk, "THE LIBRARY", lo, hi);

  const int nlib = std::max(p.COUNTS.NS1 - 1, p.STATE.NS);
  const int itu = p.INPUT.ITUNIT;
  for (int s = 1; s <= 2; ++s) {
    // The air is not part of a mixture that is all fuel.
    if (s == 2 && !(p.INPUT.ATF > 0.0f)) continue;
    const float t = kelvin(s == 1 ? p.INPUT.TFU : p.INPUT.TAIR, itu);
    for (int k = 1; k <= p.INPUT.NCOMP(s); ++k) {
      const int i = p.INPUT.ISPEC(s, k);
      if (i < 1 || i > nlib || !(p.INPUT.RMOLE(s, k) > 0.0f) || !has_range(p, i)) continue;
      if (t < p.THDATA.TLOW(i) || t > p.THDATA.THIGH(i)) {
        std::string name = p.SPNAME.SNAM(i).str();
        name.erase(name.find_last_not_of(' ') + 1);
        warn_range(p, t, name, p.THDATA.TLOW(i), p.THDATA.THIGH(i));
      }
    }
  }
}

}  // namespace

void output(Program& p) {
  range_warnings(p);
  const Derived d = derive(p);
  const Lines block = result_block(p, d);
  p.con.show(block);
  p.con.print(R"L(" Press <RETURN> to continue")L");
  p.con.pause();
  const Lines table = species_table(p, d);
  p.con.show(table);
  hard_copy(p, d, block, table);
}

}  // namespace vk
