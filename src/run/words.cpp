// The words of the outcomes of a solve, a detonation, a wave and the reactant set-up.
#include "run/words.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "format/format.h"

namespace vk {

namespace {

// The warnings vector grows here, so a caller that records a place in it must call this first or
// last, as the order of the lines requires.
void not_converged(SolutionWords& w, int iterations) {
  for (std::string& line : format(R"L(" WARNING:  NOT CONVERGED IN " I11 " ITERATIONS")L", {iterations}))
    w.warnings.push_back(std::move(line));
}

// Strips only the blank character; an empty or all-blank text gives an empty string, since
// find_first_not_of then returns npos, which substr would reject.
std::string trim_left(std::string_view s) {
  const std::size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

// Leading blanks stay, so a blank that a unit name begins with still separates it from the number
// put before it.
std::string trim_right(std::string_view s) {
  const std::size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

// A number in exponent form, without its leading blanks: "8.5000E-01".
std::string num_e(float x) {
  // The 1P scale puts one digit before the point. The field is 12 wide, so a short number comes
  // back padded on the left, and trim_left takes off that padding together with the control blank.
  const std::vector<std::string> r = format(R"L(" " 1PE12.4)L", {x});
  return r.empty() ? std::string() : trim_left(r.front());
}

// A temperature as the status display shows it (two decimals), or in exponent
// form when it is too large for that field.
std::string num_f(float x) {
  // The test is written as a negation so that a NaN, which fails any comparison, also takes the
  // exponent form. Below 1e6 in magnitude even a negative value fits F10.2: -999999.94 fills
  // exactly its ten columns.
  if (!(std::fabs(x) < 1.0e6f)) return num_e(x);
  const std::vector<std::string> r = format(R"L(" " F10.2)L", {x});
  return r.empty() ? std::string() : trim_left(r.front());
}

// The result is a string literal, so the pointer stays valid. The default covers each temperature
// not named above it.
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
  // Stream 1 is the fuel and any other value reads as air. The word is formed for each fault, also
  // for kinds that belong to no stream, whose lines simply don't use it.
  const std::string word = f.stream == 1 ? "fuel" : "air";
  // These four are lambdas rather than strings so that the records are indexed by slot or unit
  // only in the cases that call them; a fault of another kind need not carry a meaningful index.
  auto name = [&] { return trim_right(p.SPNAME.SNAM(f.slot).view()); };
  auto ratio = [&] { return " The ratio " + num_e(f.value) + trim_right(p.UNITS.RUNAM(f.unit).view()); };
  auto pressure = [&] { return num_e(f.value) + trim_right(p.UNITS.PUNAM(f.unit).view()); };
  auto temperature = [&] { return num_f(f.value) + trim_right(p.UNITS.TUNAM(f.unit).view()); };
  // Each case returns and there is no default, so a kind without a case would add no line: a new
  // kind needs its words here.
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
      // Here count is the component's place in its stream, where ComponentCount uses it for the
      // number of components. The slot is printed as a bare number instead of through name(),
      // because it names no compound to look up.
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
      // Two records for one fault: value is the ratio asked for and own the ratio of the fuel by
      // itself, the limit it exceeded.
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
      // The first piece must be a std::string, because the language cannot add a literal to the
      // const char* that temperature_word returns.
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
      // One sentence pair split over two records, each with its own control blank; the temperature
      // is shown with the unit of the fault.
      out.push_back(" The product gas temperature " + temperature() + " is beyond the library's fits;");
      out.push_back(" their species properties cannot be evaluated there. Lower it.");
      return;
  }
}

// A value to one decimal, shown by an A field in its shortest form (5466.4, 200).
float tenths(double v) { return static_cast<float>(std::round(v * 10.0) / 10.0); }

// The one record of a layout of one line.
std::string one_record(std::string_view layout, std::initializer_list<FArg> args = {}) {
  // Only the first record is kept, so a layout given here must not contain a record break.
  const std::vector<std::string> records = format(layout, args);
  return records.empty() ? std::string() : records.front();
}

// The default stands for the reflected shock, so a state added to WaveState would be given that
// name until it has a case.
const char* state_name(WaveState s) {
  switch (s) {
    case WaveState::ChapmanJouguet:
      return "CHAPMAN-JOUGUET";
    case WaveState::Overdriven:
      return "OVERDRIVEN-DETONATION";
    case WaveState::Shock:
      return "SHOCK";
    case WaveState::LeadingShock:
      return "LEADING-SHOCK (ZND)";
    default:
      return "REFLECTED-SHOCK";
  }
}

// One warning gives one record. The state matters only for NotConverged and for the range warning;
// the other two kinds belong to a single state each, and their wording names it.
std::string wave_warning(const WaveWarning& w) {
  using Kind = WaveWarning::Kind;
  switch (w.kind) {
    case Kind::NotConverged:
      // A leading shock that fails to converge is reported as having no state, while for the other
      // states the words say that the last estimate is shown.
      if (w.state == WaveState::LeadingShock)
        return one_record(R"L(" No leading-shock (ZND) state: its iteration did not converge.")L");
      return one_record(R"L(" WARNING: THE " A " ITERATION DID NOT CONVERGE (LAST ESTIMATE SHOWN)")L",
                        {state_name(w.state)});
    case Kind::NoFits:
      return one_record(R"L(" No leading-shock (ZND) state: a reactant has no fits for its frozen properties.")L");
    case Kind::NoState:
      return one_record(R"L(" No reflected-shock state: an equilibrium could not be formed.")L");
    default:
      // The raw string runs over the line end, so the newline and the indentation reach format as
      // part of the layout. The temperatures are rounded first: 5466.43 becomes 54664.3, rounds to
      // 54664 and is shown as 5466.4.
      return one_record(R"L(" WARNING: THE " A " STATE, " A " K, IS OUTSIDE THE FITTED RANGE OF THE LIBRARY, " A
                            " TO " A " K")L",
                        {state_name(w.state), tenths(w.T), tenths(w.low), tenths(w.high)});
  }
}

}  // namespace

SolutionWords words_of(const SolveOutcome& solve) {
  SolutionWords w;
  // The warning comes before the "Singular matrix." of the estimate's heat
  // capacities, as the dialogue shows them.
  if (solve.result == SolveResult::NotConverged) not_converged(w, solve.iterations);
  // The count is taken after the warning above was added: 1 when the solve also failed to
  // converge, 0 otherwise.
  if (solve.singular_matrix) w.singular_after.push_back(w.warnings.size());
  if (solve.result == SolveResult::Singular) {
    // The leading slash ends an empty record first, so the refusal is a blank line followed by the
    // text.
    w.refusal = format(
        R"L(/ " No equilibrium could be computed for these reactants: the element balance has no solution.")L");
  }
  return w;
}

SolutionWords words_of(const DetonOutcome& cj) {
  SolutionWords w;
  // The events are replayed in order, so each singular matrix keeps its place among the warnings.
  // Not converged, singular, not converged gives two warnings and singular_after {1}.
  for (const SolveEvent& e : cj.events) {
    if (e.kind == SolveEvent::Kind::NotConverged)
      not_converged(w, e.iterations);
    else
      w.singular_after.push_back(w.warnings.size());
  }
  // Added after the events, so the places already stored in singular_after still hold.
  if (cj.result == DetonResult::PassLimit) {
    for (std::string& line :
         format(R"L(" WARNING:  DETONATION NOT CONVERGED IN " I4 " PASSES")L", {cj.passes}))
      w.warnings.push_back(std::move(line));
  }
  if (cj.result == DetonResult::Failed) {
    // Any failure other than NoRoot gets the words for a singular system. The text goes into the A
    // field and so follows the first part without a gap.
    const char* why = cj.failure == DetonFailure::NoRoot ? ": the Rayleigh line does not meet the Hugoniot."
                                                         : ": the equilibrium system is singular.";
    w.refusal = format(R"L(/ " No Chapman-Jouguet state was found for these reactants" A)L", {why});
  }
  return w;
}

// Only warnings and refusal are filled; singular_after stays empty for a wave. The warnings are
// kept even when a refusal follows.
SolutionWords words_of(const WaveOutcome& wave) {
  SolutionWords w;
  for (const WaveWarning& warning : wave.warnings) w.warnings.push_back(wave_warning(warning));
  switch (wave.failure) {
    case WaveFailure::None:
      break;
    case WaveFailure::OverdriveBelowOne:
      // The overdrive is shown unrounded: tenths would turn 0.96 into 1, and the line would then
      // say that 1 is below 1.
      w.refusal.push_back(one_record(
          R"L(" The overdrive " A " is below 1: a detonation runs at least at its CJ speed.")L", {wave.overdrive}));
      break;
    case WaveFailure::SpeedAtOrBelowSound:
      w.refusal.push_back(one_record(
          R"L(" The shock speed " A " m/s is at or below the frozen sound speed of the gas ahead, " A " m/s.")L",
          {tenths(wave.D), tenths(wave.sound)}));
      break;
    case WaveFailure::FrozenWithoutFits:
      w.refusal.push_back(
          one_record(R"L(" A frozen shock needs the fits of every reactant; a user compound has none.")L"));
      break;
    case WaveFailure::StartFailed:
      // The CJ problem's words, one record per line without the blank line
      // the dialogue puts before them.
      for (const std::string& line : words_of(wave.start).refusal) {
        // The search starts at 1 to pass over the control blank. For an empty record that start
        // lies beyond the end and the result is npos, which is how the blank line is dropped.
        const std::size_t b = line.find_first_not_of(' ', 1);
        if (b == std::string::npos) continue;
        // Exactly one control blank is put back, however many blanks the line began with.
        std::string record(1, ' ');
        record.append(line, b);
        w.refusal.push_back(std::move(record));
      }
      break;
    case WaveFailure::NoEquilibrium:
      // Overdriven and Shock have words of their own; any other failed state is reported as a
      // missing Chapman-Jouguet state.
      w.refusal.push_back(
          wave.failed_state == WaveState::Overdriven
              ? one_record(R"L(" No overdriven detonation state was found at this overdrive.")L")
          : wave.failed_state == WaveState::Shock
              ? one_record(R"L(" No shocked state was found: the state behind the shock could not be formed.")L")
              : one_record(
                    R"L(" No Chapman-Jouguet state was found: an equilibrium behind the wave could not be formed.")L"));
      break;
  }
  return w;
}

SolutionWords words_of(const CondensedOutcome& condensed) {
  SolutionWords w;
  switch (condensed.result) {
    case CondensedResult::NotConverged:
      // A warning and not a refusal: an empty refusal tells the caller that there is still a
      // solution to show.
      w.warnings = format(R"L(" WARNING:  THE EQUILIBRIUM WITH CONDENSED PRODUCTS DID NOT CONVERGE")L");
      break;
    case CondensedResult::NoGas:
      w.refusal = format(R"L(" Refused: no gas phase remains (every product would be condensed).")L");
      break;
    case CondensedResult::Failed:
      w.refusal = format(R"L(" No equilibrium with condensed products could be computed for these reactants.")L");
      break;
    // Neither result needs a line. They are listed instead of left to a default, so a compiler
    // that checks enum switches can point out a result that has no case.
    case CondensedResult::Untouched:
    case CondensedResult::Converged:
      break;
  }
  return w;
}

// The lines follow the order of the faults, and no faults give an empty list. Names and units are
// read from p during this call, so it must come before the records are changed.
std::vector<std::string> words_of(const Program& p, const std::vector<SetupFault>& faults) {
  std::vector<std::string> out;
  for (const SetupFault& f : faults) add_words(out, p, f);
  return out;
}

}  // namespace vk
