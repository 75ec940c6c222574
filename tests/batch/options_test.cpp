// The command line on its own: value lists, stream and compound texts, and
// the one-line message that names a bad option.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/lists.h"
#include "batch/options.h"
#include "support/scratch.h"

namespace {

using vk::batch::parse_list;
using vk::batch::Parsed;

// The command line as given.
Parsed parse_as_given(const std::vector<std::string>& args) {
  // Slot 0 holds the program name, as in a real main, so argc is one more than the number of
  // arguments, and an empty list still gives argc 1. The pointers borrow the text of args, which
  // outlives the call.
  std::vector<const char*> argv{"voskel-batch"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return vk::batch::parse_options(static_cast<int>(argv.size()), argv.data());
}

// The command line with the one option every run needs, --fuel, stated
// first when neither the arguments nor a case file give it.
Parsed parse(std::vector<std::string> args) {
  // A prefix test, so both "--fuel X" and "--fuel=X" count as stated. The second half keeps
  // "--fuel-temperature" out: a row that gives only that option still needs the default fuel, or
  // it would fail for the missing fuel and not for the reason it tests.
  const bool fuel_given = std::any_of(args.begin(), args.end(), [](const std::string& a) {
    return a.rfind("--fuel", 0) == 0 && a.rfind("--fuel-", 0) != 0;
  });
  // Matches "--case FILE" and "--case=FILE". A case file may state the fuel itself, and since the
  // command line wins over the file, adding one here would hide what the file says.
  const bool case_given =
      std::any_of(args.begin(), args.end(), [](const std::string& a) { return a.rfind("--case", 0) == 0; });
  // Goes in at the front, as two arguments, so a row that ends in an option without its value,
  // such as {"--ratio"}, keeps that option last. args is a copy, and the caller's row stays as it
  // was for the trace text.
  if (!fuel_given && !case_given) args.insert(args.begin(), {"--fuel", "H2:1,CO:2"});
  std::vector<const char*> argv{"voskel-batch"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return vk::batch::parse_options(static_cast<int>(argv.size()), argv.data());
}

// Covers the accepted forms: one value, a comma list, and start:stop:step. Spaces around an item,
// a leading plus and an exponent are allowed. A range counts up or down by the sign of its step
// and ends at the last value that doesn't pass the stop: 300:900:250 gives 300, 550 and 800, as
// 1050 lies beyond 900. Equal start and stop give one value.
TEST(BatchLists, ValuesCommaListsAndRanges) {
  struct Case {
    const char* text;
    std::vector<float> values;
  };
  const Case cases[] = {
      {"5", {5.0f}},
      {" 0.85 ", {0.85f}},
      {"1,5,20", {1.0f, 5.0f, 20.0f}},
      {"-40, +3e2", {-40.0f, 300.0f}},
      {"0.6:1.4:0.2", {0.6f, 0.8f, 1.0f, 1.2f, 1.4f}},  // 1.4 is hit within rounding
      {"0.7:1.3:0.1", {0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f, 1.3f}},
      {"300:900:250", {300.0f, 550.0f, 800.0f}},  // the stop is not hit: not included
      {"2000:1000:-500", {2000.0f, 1500.0f, 1000.0f}},
      {"1:1:0.5", {1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parse_list(c.text);
    // The two ASSERTs guard what follows: the list must exist before it is dereferenced and must
    // have the expected length before c.values is indexed alongside it.
    ASSERT_TRUE(v.has_value());
    ASSERT_EQ(v->size(), c.values.size());
    for (std::size_t i = 0; i < v->size(); ++i) EXPECT_FLOAT_EQ((*v)[i], c.values[i]) << i;
    // A stop that is hit is the stop itself, not a value a rounding away.
    if (std::string(c.text) == "0.7:1.3:0.1") {
      // EXPECT_FLOAT_EQ above lets a value be a few float steps off, which would hide a last value
      // formed as start plus six steps. This comparison is exact.
      EXPECT_EQ(v->back(), 1.3f);
    }
  }
}

TEST(BatchLists, MalformedListsAreRefused) {
  // In order: empty items, text that is no number or has a tail, values that aren't finite or
  // don't fit a float, ranges with too few or too many fields, a zero step, a step that leads away
  // from the stop, a range mixed into a comma list, and a range of 1,000,000,001 values. The last
  // two have ends that a double can hold but a float, with its limit near 3.4e38, cannot.
  for (const char* text : {"", "1,,2", "1,", "abc", "1.5x", "nan", "inf", "1e99", "1:2", "1:2:3:4", "1:2:0",
                           "2:1:0.5", "1:2:0.5,3", "0:1e9:1", "1:2:x",
                           // A range that starts (or ends) beyond the largest float.
                           "1e42:0:-2.5e41", "0:1e42:2.5e41"}) {
    EXPECT_FALSE(parse_list(text).has_value()) << '"' << text << '"';
  }
}

TEST(BatchOptions, BadOptionsGiveStatus2AndNameTheOption) {
  struct Case {
    std::vector<std::string> args;
    // Text that must occur somewhere in the error, not the whole message. Many rows give just the
    // option, while rows whose wording matters give a longer piece.
    std::string named;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, "--bogus"},
      {{"--threads", "many"}, "--threads"},
      {{"--threads", "0"}, "--threads"},
      {{"--ratio"}, "--ratio"},
      {{"--ratio", "0.6:1.4"}, "--ratio"},
      {{"--pressure", "1,x"}, "--pressure"},
      {{"--problem", "XY"}, "--problem"},
      {{"--ratio-unit", "lambda"}, "--ratio-unit"},
      {{"--pressure-unit", "torr"}, "--pressure-unit"},
      {{"--temperature-unit", "K2"}, "--temperature-unit"},
      {{"--format", "xml"}, "--format"},
      {{"--shard", "3/3"}, "--shard"},
      {{"--shard", "1"}, "--shard"},
      {{"--fuel", "H2:0"}, "--fuel"},
      {{"--fuel", "H2:1,,CO"}, "--fuel"},
      {{"--oxidizer", "O2:-1"}, "--oxidizer"},
      {{"--oxidizer", "O2:1,N2:0"}, "--oxidizer"},
      {{"--fuel", "CH4,C2H2,C2H4,CH3OH,C2H6,C3H8,C4H10,IC4H10,C5H12,C6H14,H2,CO,NH3"}, "--fuel"},  // 13
      {{"--species", "NO,,CO"}, "--species"},
      {{"--user-compound", "C3H8X:C=3,H=8"}, "--user-compound"},                 // HP needs a heat value
      {{"--user-compound", "C3H8X:C=3,H=8:hf=12 kJ/lbmol"}, "--user-compound"},  // no such unit
      {{"--problem", "TP", "--user-compound", "X:C=1", "--product-temperature", "2000"},
       "--user-compound"},  // TP needs one too
      {{"--user-compound", "X:C12H26x:hf=1"}, "\"X\": malformed formula \"C12H26x\""},
      {{"--user-compound", "X:c12:hf=1"}, "malformed formula"},
      {{"--user-compound", "X:C0H4:hf=1"}, "malformed formula"},
      {{"--user-compound", "X:C(CH3)4:hf=1"}, "malformed formula"},
      {{"--user-compound", "X:CH4:hf=1kJ/mole"}, "kJ/mol, J/mol, kcal/mol"},
      // The fuel, and the product temperature of TP and TV, are stated.
      {{"--problem", "TP"}, "--product-temperature: TP problems need the product temperature"},
      {{"--problem", "TV"}, "--product-temperature: TV problems need the product temperature"},
      {{"--save-case", "-"}, "--save-case"},
      // Temperatures the menus refuse for the problem type.
      {{"--problem", "UV", "--fuel-temperature", "300"}, "--fuel-temperature"},
      {{"--problem", "CJ", "--fuel-temperature", "300"}, "--fuel-temperature"},
      {{"--problem", "TP", "--air-temperature", "300"}, "--air-temperature"},
      {{"--problem", "HP", "--product-temperature", "2000"}, "--product-temperature"},
      {{"--problem", "UV", "--product-temperature", "2000"}, "--product-temperature"},
      {{"--problem", "CJ", "--product-temperature", "2000"}, "--product-temperature"},
      {{"--plot", "a.svg", "--y", "T"}, "--plot"},
      {{"--plot", "a.svg", "--y", "T", "--x", "phi"}, "--x"},
      {{"--plot", "a.svg", "--y", "T", "--x", "product-temperature"}, "--x"},  // HP has none
      {{"--plot", "a.svg", "--y", "T", "--x", "ratio", "--shard", "0/2"}, "--plot"},
      {{"--y", "T"}, "--y"},
      {{"--problem", "CJ", "--condensed"}, "--condensed"},  // a wave with graphite needs its own frozen gamma
      {{"--case", "/no/such/case/file"}, "/no/such/case/file"},
      // As the compound dialogue and the module refuse them, naming the atom.
      {{"--user-compound", "X:C=1,H=4,O=-1:hf=0"}, "\"X\": the atoms of O are negative"},
      {{"--user-compound", "X:C=1,H=-4:hf=0"}, "\"X\": the atoms of H are negative"},
      // A name once in a list; a name of printable ASCII without the separators.
      {{"--fuel", "CH4:1,CH4:1"}, "--fuel: \"CH4\" is listed twice"},
      {{"--oxidizer", "O2,N2:3.76,O2:2"}, "--oxidizer: \"O2\" is listed twice"},
      {{"--species", "NO,CO,NO"}, "--species: \"NO\" is listed twice"},
      {{"--user-compound", "A,B:C=1:hf=0"}, "--user-compound: the name \"A,B\" holds a character"},
      {{"--fuel", "H2\nX:1"}, "--fuel: the name \"H2?X\" holds a character"},
      {{"--fuel", "H2\rX"}, "--fuel: the name \"H2?X\" holds a character"},
      {{"--user-compound", "X\xc3\xa9:C=1:hf=0"}, "--user-compound: the name \"X??\" holds a character"},
      {{"--species", "CO2,N\tO"}, "--species: the name \"N?O\" holds a character"},
      // The list limit is said as such.
      {{"--ratio", "0:200000:1"}, "--ratio: the list \"0:200000:1\" holds more than 100000 values"},
      // The wave options: each with its problem, speed and Mach exclusive.
      {{"--problem", "SHOCK", "--shock-speed", "1000", "--shock-mach", "3"}, "--shock-mach"},
      {{"--problem", "SHOCK"}, "--shock-speed"},
      {{"--problem", "SHOCK", "--shock-mach", "2", "--shock-chemistry", "ideal"}, "--shock-chemistry"},
      {{"--problem", "SHOCK", "--shock-mach", "2,x"}, "--shock-mach"},
      {{"--problem", "SHOCK", "--shock-mach", "2", "--fuel", "none", "--ratio", "1"}, "--ratio"},
      {{"--problem", "DET", "--shock-speed", "1000"}, "--shock-speed"},
      {{"--problem", "CJ", "--overdrive", "1.1"}, "--overdrive"},
      {{"--problem", "HP", "--shock-chemistry", "frozen"}, "--shock-chemistry"},
      {{"--problem", "DET", "--fuel-temperature", "300"}, "--fuel-temperature"},
      {{"--problem", "SHOCK", "--shock-mach", "2,3", "--plot", "a.svg", "--y", "T", "--x", "overdrive"}, "--x"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    // Goes through parse, so a row that states no fuel gets a valid one and the error found comes
    // from the row's own option.
    const Parsed p = parse(c.args);
    EXPECT_FALSE(p.options.has_value());
    EXPECT_EQ(p.status, 2);
    EXPECT_NE(p.error.find(c.named), std::string::npos) << p.error;
    // Rows such as "H2\nX:1" put a line break into the value itself, so this holds only if the
    // message replaces control characters when it quotes a name.
    EXPECT_EQ(p.error.find('\n'), std::string::npos) << "one line: " << p.error;
  }
  // Without a fuel, whatever else is given, the one line names --fuel.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--ratio", "0.9"}, {"--problem", "CJ"}, {"--oxidizer", "O2:1"}}) {
    // parse would add the very option whose absence is tested here, so the arguments go in
    // unchanged. The first list is empty: only the program name is passed.
    const Parsed p = parse_as_given(args);
    EXPECT_EQ(p.status, 2);
    // Compared in full, so the missing fuel must be what is reported even when other options are
    // present.
    EXPECT_EQ(p.error, "--fuel: the fuel must be stated, e.g. --fuel CH4:1 (NAME:moles list)");
  }
}

TEST(BatchOptions, ListsOverTheLimitAndLongValuesAreQuotedInPart) {
  std::string many = "1";
  // One leading "1" and 100000 times ",1" make 100001 values, one more than the limit.
  for (int k = 0; k < 100000; ++k) many += ",1";
  const Parsed p = parse({"--pressure", many});
  EXPECT_EQ(p.status, 2);
  // The failure output is cut as well, since an error that quoted the whole list would run to
  // about 200000 characters.
  EXPECT_NE(p.error.find("holds more than 100000 values"), std::string::npos) << p.error.substr(0, 200);
  // A long malformed value is quoted in its first 80 characters.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--ratio", std::string(100000, 'x')},
                                               {"--fuel", std::string(100000, 'y')},
                                               {"--threads", std::string(100000, 'z')},
                                               {"--user-compound", std::string(100000, 'u') + ":C=1:hf=0"}}) {
    const Parsed bad = parse(args);
    EXPECT_EQ(bad.status, 2) << args[0];
    // The bound leaves room for the option name and the explanation around an 80-character quote,
    // yet is far below the 100000 characters given. It doesn't tie the test to the exact wording.
    EXPECT_LT(bad.error.size(), 400u) << args[0] << ": " << bad.error.substr(0, 400);
  }
}

TEST(BatchOptions, HelpAndVersionExitWithStatus0) {
  const Parsed help = parse({"--help"});
  // Status 0 doesn't mean there is something to run: help and version leave the options empty and
  // put their output in text, not in error. A caller has to look at options before it starts a
  // study.
  EXPECT_EQ(help.status, 0);
  EXPECT_FALSE(help.options.has_value());
  // A sample of the options, not the full list; a new option doesn't need an entry here.
  for (const char* option :
       {"--problem", "--fuel", "--user-compound", "--ratio-unit", "--case", "--shard", "--plot"}) {
    EXPECT_NE(help.text.find(option), std::string::npos) << option;
  }
  EXPECT_NE(help.text.find("e.g. --ratio 0.6:1.4:0.1"), std::string::npos);
  const Parsed version = parse({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.text.find("voskel-batch"), std::string::npos);
}

// The defaults are physical values, 1 atm and 298.15 K, in the unit chosen;
// the ratio phi 1 (in another ratio unit: the stoichiometric one, formed
// once the engine has the streams).
TEST(BatchOptions, DefaultsAreOneAtmosphereAnd298KInTheChosenUnits) {
  // The fuel is the only option given, so each value checked below is a default.
  const Parsed p = parse_as_given({"--fuel", "CH4"});
  ASSERT_TRUE(p.options.has_value()) << p.error;
  const auto& o = *p.options;
  EXPECT_EQ(o.study.problem, vk::batch::ProblemType::HP);
  // An oxidizer that wasn't given stays unset and is not filled in at this stage, so later code
  // can tell "not stated" from a stated stream.
  EXPECT_FALSE(o.study.oxidizer.has_value());
  EXPECT_EQ(o.study.ratio_unit, 5);
  EXPECT_EQ(o.study.pressure_unit, 3);
  EXPECT_EQ(o.study.temperature_unit, 1);
  EXPECT_EQ(o.ratio, std::vector<float>{1.0f});
  EXPECT_FALSE(o.stoichiometric_ratio);
  EXPECT_EQ(o.pressure, std::vector<float>{1.0f});
  EXPECT_EQ(o.fuel_temperature, std::vector<float>{298.15f});
  EXPECT_EQ(o.air_temperature, std::vector<float>{298.15f});
  // No fixed number is expected for the thread count, only that at least one thread is left to do
  // the work.
  EXPECT_GE(o.threads, 1);

  struct Unit {
    std::string option, unit;
    float pressure, temperature;
  };
  // Each row changes one unit and leaves the other quantity at its default number. 298.15 K is
  // 298.15 - 273.15 = 25 C, 25 * 1.8 + 32 = 77 F and 298.15 * 1.8 = 536.67 R.
  const Unit units[] = {
      {"--pressure-unit", "kPa", 101.325f, 298.15f}, {"--pressure-unit", "psi", 14.6959f, 298.15f},
      {"--pressure-unit", "bar", 1.01325f, 298.15f}, {"--temperature-unit", "C", 1.0f, 25.0f},
      {"--temperature-unit", "F", 1.0f, 77.0f},      {"--temperature-unit", "R", 1.0f, 536.67f},
  };
  for (const Unit& u : units) {
    SCOPED_TRACE(u.unit);
    const Parsed q = parse_as_given({"--fuel", "CH4", u.option, u.unit});
    ASSERT_TRUE(q.options.has_value()) << q.error;
    // Vectors compare their floats exactly, so the converted default must be the same float as the
    // literal in the table; a result one rounding away fails.
    EXPECT_EQ(q.options->pressure, std::vector<float>{u.pressure});
    EXPECT_EQ(q.options->fuel_temperature, std::vector<float>{u.temperature});
    EXPECT_EQ(q.options->air_temperature, std::vector<float>{u.temperature});
  }
  // A UV, TV or CJ problem's reactants and a TP problem's products.
  const Parsed cj = parse_as_given({"--fuel", "CH4", "--problem", "CJ", "--temperature-unit", "C"});
  ASSERT_TRUE(cj.options.has_value()) << cj.error;
  // CJ refuses --fuel-temperature, so the reactants' temperature is read from air_temperature,
  // whose default is converted to the chosen unit like that of HP.
  EXPECT_EQ(cj.options->air_temperature, std::vector<float>{25.0f});
  // The product temperature has no default: TP without it is refused, so it must be given here.
  const Parsed tp = parse_as_given({"--fuel", "CH4", "--problem", "TP", "--product-temperature", "2000"});
  ASSERT_TRUE(tp.options.has_value()) << tp.error;
  EXPECT_EQ(tp.options->product_temperature, std::vector<float>{2000.0f});

  // SHOCK takes no fuel: left out, the shock runs into the oxidizer alone.
  const Parsed shock = parse_as_given({"--problem", "SHOCK", "--shock-mach", "3"});
  ASSERT_TRUE(shock.options.has_value()) << shock.error;
  // The flag and the unset fuel go together. parse would have added a fuel and so tested a
  // different case, hence parse_as_given above.
  EXPECT_TRUE(shock.options->study.gas_alone);
  EXPECT_FALSE(shock.options->study.fuel.has_value());

  const Parsed mass = parse_as_given({"--fuel", "CH4", "--ratio-unit", "air-fuel-mass"});
  ASSERT_TRUE(mass.options.has_value()) << mass.error;
  // The flag and the list are alternatives. The stoichiometric value depends on the streams, so
  // the flag is set and the list stays empty until it can be worked out; a stated ratio, as in the
  // next case, fills the list and clears the flag.
  EXPECT_TRUE(mass.options->stoichiometric_ratio);
  EXPECT_TRUE(mass.options->ratio.empty());
  const Parsed given = parse_as_given({"--fuel", "CH4", "--ratio-unit", "air-fuel-mass", "--ratio", "16"});
  ASSERT_TRUE(given.options.has_value()) << given.error;
  EXPECT_FALSE(given.options->stoichiometric_ratio);
  EXPECT_EQ(given.options->ratio, std::vector<float>{16.0f});
}

TEST(BatchOptions, StreamsAndUserCompounds) {
  // --fuel uses C3H8X before --user-compound defines it, so the order of the two must not matter.
  // The space after the comma in the fuel list is dropped from the name.
  const Parsed p =
      parse({"--fuel", "C3H8X:1, H2", "--oxidizer", "air", "--user-compound",
             "C3H8X:C=3,H=8:lhv=19929 BTU/lb", "--user-compound", "FUEL2:C=1,H=4:hf=-17.9cal/g"});
  ASSERT_TRUE(p.options.has_value()) << p.error;
  const auto& s = p.options->study;
  ASSERT_EQ(s.fuel->size(), 2u);
  EXPECT_EQ((*s.fuel)[1].name, "H2");
  // H2 was given without a number, and a missing amount means 1 mole.
  EXPECT_EQ((*s.fuel)[1].moles, 1.0f);
  // The single word "air" is replaced by two entries, with 3.76 moles of N2 in the second.
  ASSERT_EQ(s.oxidizer->size(), 2u);
  EXPECT_EQ((*s.oxidizer)[1].name, "N2");
  EXPECT_EQ((*s.oxidizer)[1].moles, 3.76f);
  ASSERT_EQ(s.compounds.size(), 2u);
  EXPECT_EQ(s.compounds[0].heat, vk::batch::UserCompound::Heat::LowerHeatingValue);
  // The unit is stored as a code next to the number as typed, so 19929 is not converted. The space
  // between number and unit is optional: this compound has one and the next does not.
  EXPECT_EQ(s.compounds[0].units, 3);
  EXPECT_EQ(s.compounds[0].value, 19929.0f);
  // Atoms keep the order in which they were written, so H is at index 1.
  EXPECT_EQ(s.compounds[0].atoms[1], (std::pair<std::string, float>("H", 8.0f)));
  EXPECT_EQ(s.compounds[1].heat, vk::batch::UserCompound::Heat::Formation);
  EXPECT_EQ(s.compounds[1].units, 4);
  EXPECT_EQ(s.compounds[1].value, -17.9f);

  // Without a unit: kJ/kmol for a heat of formation, kJ/kg for a heating value.
  std::string why;
  // The keyword decides the unit when none is given: hf falls back to code 1 and lhv to code 2. A
  // stated unit overrides that, so hf in kJ/kg gives code 2.
  EXPECT_EQ(vk::batch::parse_user_compound("A:C=1:hf=-5", why)->units, 1);
  EXPECT_EQ(vk::batch::parse_user_compound("A:C=1:lhv=5", why)->units, 2);
  EXPECT_EQ(vk::batch::parse_user_compound("A:C=1:lhv=5cal/gmol", why)->units, 5);
  EXPECT_EQ(vk::batch::parse_user_compound("A:C=1:hf=5 kJ/kg", why)->units, 2);

  // A formula string beside C=12,H=26: counts optional, a symbol given twice
  // added up, argon written as chemists write it.
  struct Formula {
    const char* text;
    std::vector<std::pair<std::string, float>> atoms;
  };
  // Repeated symbols are merged into their first position: CH3OH has 3 + 1 = 4 H, and the order
  // stays C, H, O. Case separates the symbols, so CO is carbon and oxygen while Ar is one element.
  // Counts may be fractions.
  const Formula formulas[] = {
      {"X:C12H26:hf=0", {{"C", 12.0f}, {"H", 26.0f}}},
      {"X:CH3OH:hf=0", {{"C", 1.0f}, {"H", 4.0f}, {"O", 1.0f}}},
      {"X:C2H5OH:hf=0", {{"C", 2.0f}, {"H", 6.0f}, {"O", 1.0f}}},
      {"X:CO:hf=0", {{"C", 1.0f}, {"O", 1.0f}}},
      {"X:Ar:hf=0", {{"Ar", 1.0f}}},
      {"X:C1.5H4.25:hf=0", {{"C", 1.5f}, {"H", 4.25f}}},
  };
  for (const Formula& f : formulas) {
    const auto u = vk::batch::parse_user_compound(f.text, why);
    ASSERT_TRUE(u.has_value()) << f.text << ": " << why;
    EXPECT_EQ(u->atoms, f.atoms) << f.text;
  }
  // Molar heats in kJ/kmol; the menu's units as they were.
  struct Heat {
    const char* text;
    int units;
    float value;
  };
  // Molar units without a code of their own are scaled to kJ/kmol, code 1: -290.9 kJ/mol becomes
  // -290900, and -17.89 kcal/mol becomes -17.89 * 4184 = -74851.76. This holds for lhv too,
  // although a bare lhv means code 2. cal/gmol has code 5 and keeps its number.
  const Heat heats[] = {
      {"X:C12H26:hf=-290.9kJ/mol", 1, -290900.0f}, {"X:C12H26:hf=-290900 J/mol", 1, -290900.0f},
      {"X:CH4:hf=-17.89kcal/mol", 1, -74851.76f},  {"X:CH4:hf=-74600kJ/kmol", 1, -74600.0f},
      {"X:CH4:hf=-17.89 kcal/mol", 1, -74851.76f}, {"X:CH4:lhv=802.3kJ/mol", 1, 802300.0f},
      {"X:CH4:hf=-17.9cal/gmol", 5, -17.9f},
  };
  for (const Heat& h : heats) {
    const auto u = vk::batch::parse_user_compound(h.text, why);
    ASSERT_TRUE(u.has_value()) << h.text << ": " << why;
    EXPECT_EQ(u->units, h.units) << h.text;
    // Compared with a tolerance of a few float steps, because scaling by 1000 or 4184 may round.
    EXPECT_FLOAT_EQ(u->value, h.value) << h.text;
  }
}

TEST(BatchOptions, CaseFileGivesTheSameOptionsAsTheCommandLine) {
  vkt::ScratchDir dir;
  // Shows what a line may look like: a comment, a blank line, a key with or without its leading
  // dashes, and a value with or without quotes. The key user-compound appears twice.
  dir.write("study.case",
            "# flame temperature against phi\n"
            "problem = HP\n"
            "ratio = 0.6:1.4:0.2\n"
            "--pressure = \"1,5,20\"\n"
            "user-compound = A:C=1,H=4:hf=-74600\n"
            "user-compound = B:C=2,H=6:hf=-84000\n"
            "fuel = A:1,B:1\n"
            "\n"
            "format = json\n");
  // The format is given in both places to show which one counts. parse adds no fuel here because
  // of --case, so the two fuels checked below come from the file.
  const Parsed p = parse({"--case", (dir / "study.case").string(), "--format", "csv"});
  ASSERT_TRUE(p.options.has_value()) << p.error;
  const auto& o = *p.options;
  EXPECT_EQ(o.ratio.size(), 5u);
  EXPECT_EQ(o.pressure, (std::vector<float>{1.0f, 5.0f, 20.0f}));
  // A repeated user-compound adds a compound and does not replace the one before it.
  EXPECT_EQ(o.study.compounds.size(), 2u);
  EXPECT_EQ(o.study.fuel->size(), 2u);
  EXPECT_EQ(o.format, vk::batch::Format::Csv) << "the command line wins over the case file";

  dir.write("bad.case", "ratio = 1\nthis line has no equals sign\n");
  const Parsed bad = parse({"--case", (dir / "bad.case").string()});
  EXPECT_EQ(bad.status, 2);
  // The file states no fuel either, but the unreadable line is what gets reported.
  EXPECT_NE(bad.error.find("line 2"), std::string::npos) << bad.error;
  dir.write("unknown.case", "colour = red\n");
  EXPECT_EQ(parse({"--case", (dir / "unknown.case").string()}).status, 2);
  // A mistyped key: the file, the line and the known keys nearest to it.
  struct Mistyped {
    const char* line;
    const char* said;
  };
  // A key close to known ones gets suggestions; "colour" is close to none, so the message lists
  // the keys instead.
  const Mistyped mistyped[] = {
      {"ratoi = 1", "unknown key \"ratoi\" (did you mean ratio"},
      {"presure = 1", "unknown key \"presure\" (did you mean pressure"},
      {"fule = CH4", "unknown key \"fule\" (did you mean fuel"},
      {"temperature = 300", "(did you mean temperature-unit"},
      {"colour = red", "unknown key \"colour\" (the keys are problem, fuel, oxidizer"},
  };
  for (const Mistyped& m : mistyped) {
    // The tested line comes third, after a valid fuel and a comment, so the number is right only
    // if comment lines are counted.
    dir.write("typo.case", std::string("fuel = CH4\n# the study\n") + m.line + "\n");
    const Parsed typo = parse_as_given({"--case", (dir / "typo.case").string()});
    EXPECT_EQ(typo.status, 2);
    // rfind from position 0 that returns 0 means the message starts with this text, so file and
    // line come before the suggestion checked next.
    EXPECT_EQ(typo.error.rfind("--case: \"" + (dir / "typo.case").string() + "\" line 3: unknown key", 0), 0u)
        << typo.error;
    EXPECT_NE(typo.error.find(m.said), std::string::npos) << typo.error;
    EXPECT_EQ(typo.error.find("INI"), std::string::npos) << typo.error;
  }
  // A line without "=" is quoted in its first 80 characters, with the file
  // name and the line number.
  dir.write("long.case", "ratio = 1\n" + std::string(3000, 'k') + "\n");
  // 3000 characters are under the 4096 limit for a line, so the complaint is the missing equals
  // sign and not the length.
  const Parsed longline = parse({"--case", (dir / "long.case").string()});
  EXPECT_EQ(longline.status, 2);
  EXPECT_EQ(longline.error, "--case: \"" + (dir / "long.case").string() +
                                "\" line 2 is not a key = value line: \"" + std::string(80, 'k') + "...\"");
  dir.write("badlist.case", "fuel = CH4\nratio = 1:2\n");
  const Parsed badlist = parse({"--case", (dir / "badlist.case").string()});
  EXPECT_EQ(badlist.status, 2);
  // A bad value from a file is reported under the option's command-line name, with its dashes,
  // though the file wrote "ratio".
  EXPECT_NE(badlist.error.find("--ratio"), std::string::npos) << badlist.error;
  // A value the file gave is said to come from its line.
  dir.write("values.case", "# a study\nratio = 0.9\nfuel = CH4:1,CH4:2\n");
  const Parsed values = parse({"--case", (dir / "values.case").string()});
  EXPECT_EQ(values.error, "--fuel: \"CH4\" is listed twice (give its moles once) (--case \"" +
                              (dir / "values.case").string() + "\" line 3)");
  // The same file is accepted once --fuel is on the command line: the file's value is replaced
  // before it is checked, so its duplicate no longer matters.
  EXPECT_TRUE(parse({"--case", (dir / "values.case").string(), "--fuel", "CH4"}).options.has_value());
}

// A case file is a regular file of at most 1 MB with lines of at most 4096
// characters: a device or a FIFO is refused without a read (which would never
// end, or wait), a larger file or a longer line with the name and line.
TEST(BatchOptions, CaseFileIsBounded) {
  vkt::ScratchDir dir;
  // Nothing ever writes to this FIFO, so a plain open for reading would block and hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo((dir / "fifo.case").c_str(), 0600), 0);
  // With "# " and the line break this is 1048576 + 3 bytes, just over the limit. Its one line is
  // also far longer than 4096 characters, so the expected message requires the size to be checked
  // first.
  dir.write("big.case", "# " + std::string(1 << 20, 'c') + "\n");
  dir.write("wide.case", "ratio = 1\nfuel = " + std::string(5000, 'H') + "\n");
  // The comment line has 4002 characters, close to the limit but allowed, which shows that long
  // lines are not refused too early.
  dir.write("fine.case", "# " + std::string(4000, 'c') + "\nratio = 0.9\nfuel = CH4\n");
  std::filesystem::create_directory(dir / "folder.case");
  struct Case {
    std::string file;
    std::string message;
  };
  const std::string d = dir.path().string();
  // Messages are compared in full. In the last row the quote holds 80 characters of the line:
  // "fuel = " takes 7, which leaves 73 of the 5000 H.
  const Case cases[] = {
      {"/dev/zero", "--case: \"/dev/zero\" is not a regular file"},
      {d + "/fifo.case", "--case: \"" + d + "/fifo.case\" is not a regular file"},
      {d + "/folder.case", "--case: \"" + d + "/folder.case\" is not a regular file"},
      {d + "/big.case", "--case: \"" + d + "/big.case\" is larger than 1 MB (1048576 bytes)"},
      {d + "/wide.case", "--case: \"" + d + "/wide.case\" line 2 is longer than 4096 characters: \"fuel = " +
                             std::string(73, 'H') + "...\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The separate and the joined spelling must give the same message. The test for --case in
    // parse matches both, so no fuel is added to either.
    for (const std::string& form : {std::string("--case"), std::string("--case=")}) {
      const Parsed p = form == "--case" ? parse({"--case", c.file}) : parse({"--case=" + c.file});
      EXPECT_EQ(p.status, 2);
      EXPECT_EQ(p.error, c.message);
    }
  }
  const Parsed fine = parse({"--case", d + "/fine.case"});
  ASSERT_TRUE(fine.options.has_value()) << fine.error;
  // The ratio comes after the long comment, so reading it proves that the comment was skipped and
  // the rest of the file was still used.
  EXPECT_EQ(fine.options->ratio, std::vector<float>{0.9f});
}

}  // namespace
