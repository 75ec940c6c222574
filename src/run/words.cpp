// The words of the outcomes of a solve, a detonation and the reactant set-up.
#include "run/words.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "format/format.h"

namespace vk {

namespace {

void not_converged(SolutionWords& w, int iterations) {
  for (std::string& line : format(R"L(" WARNING:  NOT CONVERGED IN " I11 " ITERATIONS")L", {iterations}))
    w.warnings.push_back(std::move(line));
}

std::string trim_left(std::string_view s) {
  const std::size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string trim_right(std::string_view s) {
  const std::size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

// A number in exponent form, without its leading blanks: "8.5000E-01".
std::string num_e(float x) {
  const std::vector<std::string> r = format(R"L(" " 1PE12.4)L", {x});
  return r.empty() ? std::string() : trim_left(r.front());
}

// A temperature as the status display shows it (two decimals), or in exponent
// form when it is too large for that field.
std::string num_f(float x) {
  if (!(std::fabs(x) < 1.0e6f)) return num_e(x);
  const std::vector<std::string> r = format(R"L(" " F10.2)L", {x});
  return r.empty() ? std::string() : trim_left(r.front());
}

const char* temperature_word(SetupFault::Temperature t) {
  switch (t) {
    case SetupFault::Temperature::Fuel:
      return "fuel";
    case SetupFault::Temperature::Air:
      return "air";
    case SetupFault::Temperature::Reactant:
      return "reactant";
    default:
      return "product gas";
  }
}

// The lines of one fault.
void add_words(std::vector<std::string>& out, const Program& p, const SetupFault& f) {
  using Fault = SetupFault::Kind;
  const std::string word = f.stream == 1 ? "fuel" : "air";
  auto name = [&] { return trim_right(p.SPNAME.SNAM(f.slot).view()); };
  auto ratio = [&] { return " The ratio " + num_e(f.value) + trim_right(p.UNITS.RUNAM(f.unit).view()); };
  auto pressure = [&] { return num_e(f.value) + trim_right(p.UNITS.PUNAM(f.unit).view()); };
  auto temperature = [&] { return num_f(f.value) + trim_right(p.UNITS.TUNAM(f.unit).view()); };
  switch (f.kind) {
    case Fault::ComponentCount:
      out.push_back(" The " + word + " lists " + std::to_string(f.count) +
                    " components; at most 12 are allowed.");
      return;
    case Fault::NoComponents:
      out.push_back(" The " + word + " has no components; add one in the " +
                    (f.stream == 1 ? "fuels" : "air") + " composition menu.");
      return;
    case Fault::NoCompound:
      out.push_back(" Component " + std::to_string(f.count) + " of the " + word +
                    " names no compound (slot " + std::to_string(f.slot) + "); enter it again.");
      return;
    case Fault::NegativeMoles:
      out.push_back(" The relative moles of " + word + " " + name() + " are " + num_e(f.value) +
                    "; make them 0 or more.");
      return;
    case Fault::MolesSum:
      out.push_back(" The relative moles of the " + word + " sum to " + num_e(f.value) +
                    "; make one greater than 0.");
      return;
    case Fault::WeightTooLarge:
      out.push_back(" The molecular weight of " + word + " " + name() +
                    " is too large to hold; check its formula.");
      return;
    case Fault::MolesTooLarge:
      out.push_back(" The relative moles of the " + word + " are too large; scale them down.");
      return;
    case Fault::MeanWeight:
      out.push_back(" The " + word + "'s mean molecular weight is " + num_e(f.value) +
                    " kg/kmol; check its formulas.");
      return;
    case Fault::MeanWeightUnformed:
      out.push_back(" The " + word + "'s mean molecular weight cannot be formed; check its formulas.");
      return;
    case Fault::ValencesUnformed:
      out.push_back(" The " + word + "'s valences cannot be formed; check its formulas.");
      return;
    case Fault::RatioUnitUnset:
      out.push_back(" The ratio unit is not set; choose one in the air-fuel ratio menu.");
      return;
    case Fault::RatioNoMixture:
      out.push_back(ratio() + " gives no mixture; change it.");
      return;
    case Fault::RicherThanFuel:
      out.push_back(" The equivalence ratio " + num_e(f.value) + " is richer than the fuel itself;");
      out.push_back(" the fuel alone, with no air, has the ratio " + num_e(f.own) + ".");
      return;
    case Fault::RatioNoFuel:
      out.push_back(ratio() + " leaves no fuel; change it.");
      return;
    case Fault::RatioNegativeAir:
      out.push_back(ratio() + " needs negative air; change it.");
      return;
    case Fault::TemperatureUnitUnset:
      out.push_back(" The temperature unit is not set; choose one in the temperature units menu.");
      return;
    case Fault::TemperatureNotAbove0:
      out.push_back(std::string(" The ") + temperature_word(f.temperature) +
                    " temperature must be above 0 K (now " + temperature() + ").");
      return;
    case Fault::PressureUnitUnset:
      out.push_back(" The pressure unit is not set; choose one in the pressure menu.");
      return;
    case Fault::PressureNotAbove0:
      out.push_back(" The pressure must be greater than zero (now " + pressure() + ").");
      return;
    case Fault::PressureOutOfRange:
      out.push_back(" The pressure is out of range (now " + pressure() + "); change it.");
      return;
    case Fault::ProblemTypeUnset:
      out.push_back(" The problem type is not set; choose one in the problem type menu.");
      return;
    case Fault::EnthalpyUnevaluable:
      out.push_back(" The reactant enthalpy cannot be evaluated at these temperatures; check them.");
      return;
    case Fault::FuelInert:
      out.push_back(" The fuel holds no element that burns or oxidizes, so at every equivalence");
      out.push_back(" ratio the mixture is all fuel; give the ratio by mass or by moles.");
      return;
    case Fault::NoLibraryCompound:
      out.push_back(" The reactants hold no library compound; add one to the fuel or the air.");
      return;
    case Fault::DensityUnevaluable:
      out.push_back(" The reactant density cannot be evaluated; check pressure and temperatures.");
      return;
    case Fault::FrozenCpCvUndefined:
      out.push_back(" The reactants' frozen cp/cv is undefined; check their compounds.");
      return;
    case Fault::ProductBeyondFits:
      out.push_back(" The product gas temperature " + temperature() + " is beyond the library's fits;");
      out.push_back(" their species properties cannot be evaluated there. Lower it.");
      return;
  }
}

}  // namespace

SolutionWords words_of(const SolveOutcome& solve) {
  SolutionWords w;
  // The warning comes before the "Singular matrix." of the estimate's heat
  // capacities, as the dialogue shows them.
  if (solve.result == SolveResult::NotConverged) not_converged(w, solve.iterations);
  if (solve.singular_matrix) w.singular_after.push_back(w.warnings.size());
  if (solve.result == SolveResult::Singular) {
    w.refusal = format(
        R"L(/ " No equilibrium could be computed for these reactants: the element balance has no solution.")L");
  }
  return w;
}

SolutionWords words_of(const DetonOutcome& cj) {
  SolutionWords w;
  for (const SolveEvent& e : cj.events) {
    if (e.kind == SolveEvent::Kind::NotConverged)
      not_converged(w, e.iterations);
    else
      w.singular_after.push_back(w.warnings.size());
  }
  if (cj.result == DetonResult::PassLimit) {
    for (std::string& line :
         format(R"L(" WARNING:  DETONATION NOT CONVERGED IN " I4 " PASSES")L", {cj.passes}))
      w.warnings.push_back(std::move(line));
  }
  if (cj.result == DetonResult::Failed) {
    const char* why = cj.failure == DetonFailure::NoRoot ? ": the Rayleigh line does not meet the Hugoniot."
                                                         : ": the equilibrium system is singular.";
    w.refusal = format(R"L(/ " No Chapman-Jouguet state was found for these reactants" A)L", {why});
  }
  return w;
}

std::vector<std::string> words_of(const Program& p, const std::vector<SetupFault>& faults) {
  std::vector<std::string> out;
  for (const SetupFault& f : faults) add_words(out, p, f);
  return out;
}

}  // namespace vk
