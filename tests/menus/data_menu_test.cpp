// The data menu through whole-program sessions: the status display, the
// option menu and the value, unit and problem-type dialogues.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "library/voskl0.h"
#include "menu_session.h"
#include "menus/keybrd.h"
#include "records/program.h"
#include "support/program.h"

namespace vkt {
namespace {

// The trailing spaces are part of the expected text, because count_block compares whole lines for
// equality. The leading empty line separates the menu from the status above it, and the last line
// is the prompt at which the program reads an option.
const std::vector<std::string> kMenu = {
    "",
    "SELECT AN OPTION:",
    "    0- Run with this data   ",
    "Change or review...  ",
    "    1- Fuels composition                 ",
    "    2- Air composition                   ",
    "    3- Fuel or reactants temperature   ",
    "    4- Air or reactants temperature   ",
    "    5- Product gas temperature      ",
    "    6- Temperature units   ",
    "    7- Pressure or pressure units   ",
    "    8- Air-fuel ratio or ratio units   ",
    "    9- Problem type        ",
    "",
    "Option number? (0-9) ",
};

// The texts are padded to the 40-character field, so the HP text of 34 characters gets six spaces
// while the UV text fills the field exactly. These constants must stay above kDefaultStatus, which
// reads kHP while it is itself being initialised.
const std::string kHP = type40("HP, assigned enthalpy and pressure");
const std::string kTP = type40("TP, assigned temperature and pressure");
const std::string kUV = type40("UV, assigned internal energy and density");
const std::string kTV = type40("TV, assigned temperature and density");
const std::string kCJ = type40("CJ, Chapman-Jouguet detonation");

// The default problem's status lines (from the problem-type line to the ratio).
const std::vector<std::string> kDefaultStatus = {
    "PROBLEM TYPE: " + kHP,
    "",
    "Fuel temperature =    298.00" + kKelvin,
    "Air temperature =    750.00" + kKelvin,
    "Pressure  =  5.0000E+00" + kAtm,
    "A-F Ratio =  8.5000E-01" + kEquiv,
};

TEST(DataMenu, FirstScreenOfAnExecutionCharacterForCharacter) {
  // With no menu answers the input holds just the start-up lines, so the program stops at its
  // first option read and prints one display.
  const auto lines = menu_session({});
  // After the adiabatic note's pause: six empty lines, the heading's empty
  // line, the status, the menu; the input ends at the option read.
  std::vector<std::string> expected = {
      "PRESS <RETURN> TO CONTINUE.", "", "", "", "", "", "", "", kHeading, ""};
  // Status and menu are joined into one block, so a stray line printed between them would fail the
  // match.
  expected.insert(expected.end(), kDefaultStatus.begin(), kDefaultStatus.end());
  expected.insert(expected.end(), kMenu.begin(), kMenu.end());
  EXPECT_EQ(count_block(lines, expected), 1);
  EXPECT_EQ(count_lines(lines, kHeading), 1);
}

// An unreadable option shows the status and menu again, without the six
// empty lines that open a call; only the first character counts.
TEST(DataMenu, OptionLineRules) {
  // The number of displays is one for the first screen plus one for each return to it. For a, ?,
  // 3, 310 that is the first screen, one after each unreadable answer and one after the
  // temperature is stored, which makes 4.
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    int displays;  // status displays in the session
  };
  const Case cases[] = {
      {"letter re-shows", {"x"}, 2},
      {"minus sign re-shows", {"-"}, 2},
      {"two letters then a digit", {"a", "?", "3", "310"}, 4},
      {"31 reads as option 3", {"31", "400"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = menu_session(c.answers);
    EXPECT_EQ(count_lines(lines, kHeading), c.displays);
    // The repeated displays come from the loop inside a single menu call; a second call would
    // bring the six empty lines again.
    EXPECT_EQ(call_openings(lines), 1);
    EXPECT_EQ(count_block(lines, kMenu), c.displays);
  }
  // Only the "3" of "31" chose the option; the next line is the temperature.
  const auto lines = menu_session({"31", "400"});
  // Index 2 is the fuel line of an HP display: 0 is the problem type, 1 the empty line and 3 the
  // air line.
  EXPECT_EQ(last_status(lines)[2], "Fuel temperature =    400.00" + kKelvin);
}

TEST(DataMenu, StatusLinesOfEachProblemType) {
  struct Case {
    const char* choice;
    std::vector<std::string> status;
  };
  // The type decides which values are shown. HP lists fuel and air temperatures, TP the product
  // temperature alone, UV and CJ one reactant temperature, TV both reactant and product. The
  // single reactant temperature is the default air value of 750, not the fuel's 298, and for UV,
  // TV and CJ the pressure is labelled as the reactants'.
  const Case cases[] = {
      {"1", kDefaultStatus},
      {"2",
       {"PROBLEM TYPE: " + kTP, "", "Product gas temperature =   2500.00" + kKelvin,
        "Pressure  =  5.0000E+00" + kAtm, "A-F Ratio =  8.5000E-01" + kEquiv}},
      {"3",
       {"PROBLEM TYPE: " + kUV, "", "Reactant temperature =    750.00" + kKelvin,
        "Reactant pressure  =  5.0000E+00" + kAtm, "A-F Ratio =  8.5000E-01" + kEquiv}},
      {"4",
       {"PROBLEM TYPE: " + kTV, "", "Reactant temperature =    750.00" + kKelvin,
        "Product gas temperature =   2500.00" + kKelvin, "Reactant pressure  =  5.0000E+00" + kAtm,
        "A-F Ratio =  8.5000E-01" + kEquiv}},
      {"5",
       {"PROBLEM TYPE: " + kCJ, "", "Reactant temperature =    750.00" + kKelvin,
        "Reactant pressure  =  5.0000E+00" + kAtm, "A-F Ratio =  8.5000E-01" + kEquiv}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    // Each row is a new session from the default data: 9 opens the problem-type menu and the
    // second answer picks from it. Choice 1 picks the type already in force and must leave the
    // default display as it was.
    const auto lines = menu_session({"9", c.choice});
    EXPECT_EQ(last_status(lines), c.status);
    EXPECT_EQ(call_openings(lines), 1);
  }
}

// The two refusals, as whole blocks of lines.
std::vector<std::string> refusal_a(const std::string& type) {
  // This refusal and refusal_b differ in their pause lines as well as in their wording, so the two
  // cannot share one text. The type arrives already padded to 40 characters, which puts trailing
  // spaces on its line.
  return {"",
          "",
          "",
          "For " + type,
          "problems, do not assign reactant temperatures. ",
          "",
          "** PRESS RETURN TO CONTINUE."};
}
std::vector<std::string> refusal_b(const std::string& type) {
  return {"",
          "",
          "",
          "For " + type,
          "problems, do not assign product gas temperature. ",
          "",
          " PRESS <RETURN> TO CONTINUE."};
}
// A dialogue prints three empty lines before its prompt each time it asks, so counting this block
// counts the askings, repeats included.
std::vector<std::string> prompt(const std::string& text) { return {"", "", "", text}; }

// Options 3 to 5 for every problem type. UV, TV and CJ rows switch back to
// HP at the end, so that the status shows whether the fuel temperature
// followed the reactant temperature.
TEST(DataMenu, TemperatureEntryByProblemType) {
  const std::string fuel_prompt = "Enter temperature of fuel mixture, deg" + kKelvin;
  // The air prompt has a hyphen after "deg" that the other three lack; the comparison is exact, so
  // it must stay.
  const std::string air_prompt = "Enter temperature of air, deg-" + kKelvin;
  const std::string reac_prompt = "Enter temperature of reactants, deg" + kKelvin;
  const std::string prod_prompt = "Enter temperature of product gas, deg" + kKelvin;
  // The spaces in the labels and the number together fill a ten-character field. Values passed
  // here and to one_reactant must therefore be six characters long, such as "400.00" or "-50.50".
  auto hp = [](const char* fuel, const char* air) {
    return std::vector<std::string>{"PROBLEM TYPE: " + kHP,
                                    "",
                                    std::string("Fuel temperature =    ") + fuel + kKelvin,
                                    std::string("Air temperature =    ") + air + kKelvin,
                                    "Pressure  =  5.0000E+00" + kAtm,
                                    "A-F Ratio =  8.5000E-01" + kEquiv};
  };
  auto one_reactant = [](const std::string& type, const char* reac) {
    return std::vector<std::string>{
        "PROBLEM TYPE: " + type, "", std::string("Reactant temperature =    ") + reac + kKelvin,
        "Reactant pressure  =  5.0000E+00" + kAtm, "A-F Ratio =  8.5000E-01" + kEquiv};
  };
  // Here the label leaves room for seven characters, so a stored zero is passed as "   0.00". The
  // pressure label is passed with its equal sign, because TP and TV name the pressure differently.
  auto with_product = [](const std::string& type, const char* prod, const std::string& pres_label) {
    std::vector<std::string> s{"PROBLEM TYPE: " + type, ""};
    // The reactant line can be fixed at 750.00 because the TV row that uses this helper changes
    // just the product temperature.
    if (type == kTV) s.push_back("Reactant temperature =    750.00" + kKelvin);
    s.push_back(std::string("Product gas temperature =   ") + prod + kKelvin);
    s.push_back(pres_label + "  5.0000E+00" + kAtm);
    s.push_back("A-F Ratio =  8.5000E-01" + kEquiv);
    return s;
  };

  struct Case {
    const char* name;
    std::vector<std::string> answers;
    std::vector<std::string> block;   // lines shown together
    int times;                        // how often the block is shown
    std::vector<std::string> status;  // the last status display
  };
  // The same digit means different things by position. In "UV 3" the answers 9, 3 choose UV, the
  // next 3 is the temperature option, 400 its value, and 9, 1 go back to HP, where fuel and air
  // both show 400.00. In "TP 4 refused twice" the ? repeats the refusal, while the 7 acknowledges
  // it and is not taken as the pressure option.
  const Case cases[] = {
      {"HP 3, a letter re-asks", {"3", "abc", "400"}, prompt(fuel_prompt), 2, hp("400.00", "750.00")},
      {"HP 4", {"4", "600"}, prompt(air_prompt), 1, hp("298.00", "600.00")},
      {"HP 4 negative stored as typed", {"4", "-50.5"}, prompt(air_prompt), 1, hp("298.00", "-50.50")},
      {"HP 5 refused, bad acknowledgement re-shows",
       {"5", "x", ""},
       refusal_b(kHP),
       2,
       hp("298.00", "750.00")},
      {"TP 3 refused", {"9", "2", "3", ""}, refusal_a(kTP), 1, with_product(kTP, "2500.00", "Pressure  =")},
      {"TP 4 refused twice",
       {"9", "2", "4", "?", "7"},
       refusal_a(kTP),
       2,
       with_product(kTP, "2500.00", "Pressure  =")},
      {"TP 5", {"9", "2", "5", "3000"}, prompt(prod_prompt), 1, with_product(kTP, "3000.00", "Pressure  =")},
      {"TP 5 empty line stores 0",
       {"9", "2", "5", ""},
       prompt(prod_prompt),
       1,
       with_product(kTP, "   0.00", "Pressure  =")},
      {"UV 3", {"9", "3", "3", "400", "9", "1"}, prompt(reac_prompt), 1, hp("400.00", "400.00")},
      {"UV 4", {"9", "3", "4", "410", "9", "1"}, prompt(reac_prompt), 1, hp("410.00", "410.00")},
      {"UV 5 refused", {"9", "3", "5", ""}, refusal_b(kUV), 1, one_reactant(kUV, "750.00")},
      {"TV 3", {"9", "4", "3", "420", "9", "1"}, prompt(reac_prompt), 1, hp("420.00", "420.00")},
      {"TV 4", {"9", "4", "4", "430", "9", "1"}, prompt(reac_prompt), 1, hp("430.00", "430.00")},
      {"TV 5, a letter re-asks",
       {"9", "4", "5", "q", "1800"},
       prompt(prod_prompt),
       2,
       with_product(kTV, "1800.00", "Reactant pressure  =")},
      {"CJ 3", {"9", "5", "3", "440", "9", "1"}, prompt(reac_prompt), 1, hp("440.00", "440.00")},
      {"CJ 4", {"9", "5", "4", "450", "9", "1"}, prompt(reac_prompt), 1, hp("450.00", "450.00")},
      {"CJ 5 refused", {"9", "5", "5", ""}, refusal_b(kCJ), 1, one_reactant(kCJ, "750.00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = menu_session(c.answers);
    EXPECT_EQ(count_block(lines, c.block), c.times);
    // For the refused options the expected status still holds the default numbers, which shows
    // that a refusal stores nothing.
    EXPECT_EQ(last_status(lines), c.status);
    EXPECT_EQ(call_openings(lines), 1);  // every dialogue returns to the status, not to the blank lines
  }
  // The TV 5 re-ask: the prompt follows itself, with its three empty lines.
  const auto lines = menu_session({"9", "4", "5", "q", "1800"});
  // The block has no status lines in it, so it also shows that the letter leads straight back to
  // the prompt and not through the menu.
  EXPECT_EQ(count_block(lines, {prod_prompt, "", "", "", prod_prompt}), 1);
}

TEST(DataMenu, TemperatureUnitRelabelsWithoutConverting) {
  const std::vector<std::string> unit_menu = {"",
                                              "",
                                              "",
                                              "Select an option:",
                                              "",
                                              " 1- Change units to Kelvin     ",
                                              " 2- Change units to Celsius    ",
                                              " 3- Change units to Fahrenheit ",
                                              " 4- Change units to Rankine    ",
                                              "OPTION? (1-4) "};
  // 5, a letter and 0 show the menu again; then Celsius.
  const auto lines = menu_session({"6", "5", "x", "0", "2"});
  // The menu is shown once at first and again after each of 5, x and 0; the 2 is accepted at the
  // fourth showing.
  EXPECT_EQ(count_block(lines, unit_menu), 4);
  const auto status = last_status(lines);
  // The fatal assertion ends the test before a shorter list could be indexed. Six lines are what
  // an HP display has.
  ASSERT_EQ(status.size(), 6u);
  EXPECT_EQ(status[2], "Fuel temperature =    298.00" + kCelsius);
  EXPECT_EQ(status[3], "Air temperature =    750.00" + kCelsius);
  // Prompts follow the unit; the product gas temperature keeps its number too.
  const auto tp = menu_session({"9", "2", "6", "4", "5", "4500"});
  EXPECT_EQ(count_block(tp, prompt("Enter temperature of product gas, deg Rankine    ")), 1);
  EXPECT_EQ(last_status(tp)[2], "Product gas temperature =   4500.00 Rankine    ");
  const auto tv = menu_session({"9", "4", "6", "3"});
  // In a TV display the reactant temperature stands at index 2, which moves the product
  // temperature to index 3; for TP it is at index 2.
  EXPECT_EQ(last_status(tv)[3], "Product gas temperature =   2500.00 Fahrenheit ");
}

TEST(DataMenu, PressureMenuMapsOptionsToUnits) {
  const std::vector<std::string> menu = {"",
                                         "",
                                         "",
                                         "Select an option:",
                                         "",
                                         " 1- Same units, new pressure",
                                         " 2- Change units to kPa (kN/sq m)  ",
                                         " 3- Change units to lbf/sq in      ",
                                         " 4- Change units to atmospheres    ",
                                         " 5- Change units to bar            ",
                                         "OPTION? (1-5) "};
  struct Case {
    std::vector<std::string> answers;
    int menus;          // how often the menu is shown
    std::string unit;   // the unit asked for and shown
    int asks;           // how often the pressure is asked
    std::string shown;  // 1PE12.4 of the stored pressure
  };
  // In the long row x, 6, 0 and 9 are no options, giving five menus, and 5 selects bar. Then abc
  // and 1x are asked again before 7 is stored, giving three askings; 1x is refused whole and not
  // read as 1. An empty line counts as a number and stores 0.
  const Case cases[] = {
      {{"7", "1", "3"}, 1, kAtm, 1, "  3.0000E+00"},
      {{"7", "2", "101.325"}, 1, " kPa (kN/sq m)  ", 1, "  1.0133E+02"},
      {{"7", "3", "14.7"}, 1, " lbf/sq in      ", 1, "  1.4700E+01"},
      {{"7", "4", "2"}, 1, kAtm, 1, "  2.0000E+00"},
      {{"7", "5", "2.5"}, 1, " bar            ", 1, "  2.5000E+00"},
      {{"7", "x", "6", "0", "9", "5", "abc", "1x", "7"}, 5, " bar            ", 3, "  7.0000E+00"},
      {{"7", "3", ""}, 1, " lbf/sq in      ", 1, "  0.0000E+00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers[1]);
    const auto lines = menu_session(c.answers);
    EXPECT_EQ(count_block(lines, menu), c.menus);
    // The prompt is searched with the new unit in it, so the unit must take effect before the
    // pressure is asked for. The number typed is then stored in that unit without conversion.
    EXPECT_EQ(count_lines(lines, "Enter pressure, in" + c.unit), c.asks);
    EXPECT_TRUE(contains(last_status(lines), "Pressure  =" + c.shown + c.unit));
    EXPECT_EQ(call_openings(lines), 1);
  }
}

TEST(DataMenu, RatioMenuMapsOptionsToUnits) {
  const std::vector<std::string> menu = {"",
                                         "",
                                         "",
                                         "Select an option:",
                                         "",
                                         " 1- Same units, new ratio",
                                         " 2- Change units to kg air/kg fuel             ",
                                         " 3- Change units to kg fuel/kg air             ",
                                         " 4- Change units to mols air/mol fuel          ",
                                         " 5- Change units to mols fuel/mol air          ",
                                         " 6- Change units to fuel/air equivalence ratio ",
                                         "OPTION? (1-6) "};
  struct Case {
    std::vector<std::string> answers;
    int menus;
    std::string unit;
    int asks;
    std::string shown;
  };
  // In the last row 7, z and 0 repeat the menu, so it is shown four times. Option 4 sets the unit,
  // ? makes the ratio be asked a second time, and the empty line stores 0.
  const Case cases[] = {
      {{"8", "1", "0.9"}, 1, kEquiv, 1, "  9.0000E-01"},
      {{"8", "2", "17.2"}, 1, " kg air/kg fuel             ", 1, "  1.7200E+01"},
      {{"8", "3", "0.058"}, 1, " kg fuel/kg air             ", 1, "  5.8000E-02"},
      {{"8", "4", "9.52"}, 1, " mols air/mol fuel          ", 1, "  9.5200E+00"},
      {{"8", "5", "0.105"}, 1, " mols fuel/mol air          ", 1, "  1.0500E-01"},
      {{"8", "6", "1.2"}, 1, kEquiv, 1, "  1.2000E+00"},
      {{"8", "7", "z", "0", "4", "?", ""}, 4, " mols air/mol fuel          ", 2, "  0.0000E+00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers[1]);
    const auto lines = menu_session(c.answers);
    EXPECT_EQ(count_block(lines, menu), c.menus);
    EXPECT_EQ(count_lines(lines, "Enter" + c.unit), c.asks);
    // last_status stops at the ratio line, so back() is that line whatever the problem type shows
    // above it.
    EXPECT_EQ(last_status(lines).back(), "A-F Ratio =" + c.shown + c.unit);
  }
}

TEST(DataMenu, ProblemTypeMenu) {
  const std::vector<std::string> menu = {"",
                                         "",
                                         "",
                                         "Select an option:",
                                         "0- No more changes here",
                                         "1- Change to " + kHP,
                                         "2- Change to " + kTP,
                                         "3- Change to " + kUV,
                                         "4- Change to " + kTV,
                                         "5- Change to " + kCJ,
                                         "",
                                         "Option number? (0-5) "};
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    int menus;
    std::string type;
  };
  // An empty line acts like 0 here and keeps the type. In 9, 7, 9, x, 3 the second 9 is answered
  // to the type menu, where it is out of range, so the menu appears four times before 3 selects
  // UV.
  const Case cases[] = {
      {"empty line keeps", {"9", ""}, 1, kHP},
      {"0 keeps", {"9", "2", "9", "0"}, 2, kTP},
      {"7, 9 and a letter re-show", {"9", "7", "9", "x", "3"}, 4, kUV},
      {"type kept when chosen again", {"9", "4", "9", "4"}, 2, kTV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = menu_session(c.answers);
    EXPECT_EQ(count_block(lines, menu), c.menus);
    EXPECT_EQ(last_status(lines)[0], "PROBLEM TYPE: " + c.type);
  }
}

// The switches the problem type sets, read from the records of a Program on
// which the menu runs directly (the input ends at the next option read).
TEST(DataMenu, ProblemTypeSetsSwitchesAndMode) {
  struct Case {
    const char* input;
    int IPROB;
    bool TFIX, VFIX;
    int MODE;
    float TFU;
  };
  // TFIX goes with the assigned-temperature types 2 and 4, VFIX with the assigned-volume types 3
  // and 4, and MODE is 4 exactly where VFIX is set. Choosing 3, 4 or 5 replaces the fuel's 298 by
  // the air's 750; a later change to HP or TP does not bring the 298 back.
  const Case cases[] = {
      {"9\n1\n", 1, false, false, 2, 298.0f},
      {"9\n2\n", 2, true, false, 2, 298.0f},
      {"9\n3\n", 3, false, true, 4, 750.0f},
      {"9\n4\n", 4, true, true, 4, 750.0f},
      {"9\n5\n", 5, false, false, 2, 750.0f},
      // Leaving TV for HP clears both switches; the fuel keeps the reactant temperature.
      {"9\n4\n9\n1\n", 1, false, false, 2, 750.0f},
      {"9\n3\n9\n2\n", 2, true, false, 2, 750.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::istringstream in(c.input);
    std::ostringstream out;
    vk::Console con(in, out);
    vk::Session ui(con);
    // Each row gets a new Program and new streams, so switches set by one row cannot reach the
    // next.
    vk::Program p;
    read_library(p);
    // INIT is cleared to make keybrd start as on a first call, and the check after the call
    // expects it to have been set to 1.
    p.UCONV.INIT = 0;
    // The exception is the expected way out, since no row answers 0 to leave the menu. What the
    // dialogues stored before the throw stays in p and can be read afterwards.
    EXPECT_THROW(vk::keybrd(p, ui), vk::InputEnded);
    EXPECT_EQ(p.UCONV.INIT, 1);
    EXPECT_EQ(p.INPUT.IPROB, c.IPROB);
    EXPECT_EQ(bool(p.PHYS.TFIX), c.TFIX);
    EXPECT_EQ(bool(p.STATE.VFIX), c.VFIX);
    EXPECT_EQ(p.COUNTS.MODE, c.MODE);
    // Exact equality is fitting for these floats: 298 and 750 have exact single-precision values
    // and are copied, not computed.
    EXPECT_EQ(p.INPUT.TFU, c.TFU);
    EXPECT_EQ(p.INPUT.TAIR, 750.0f);
  }
}

// Answers ending in CR LF are the answers without the CR: a number in a
// wide field (the fuel temperature) is taken, not asked again, and a name
// (a fuel component) is found in the library; the whole session prints what
// the same answers with plain line ends print.
TEST(DataMenu, CrLfAnswersAreTheAnswersWithoutTheCr) {
  // The answers set the fuel temperature to 400, then open the fuels composition and enter CH4
  // with 2.5 relative moles. The empty answers matter too, since with CR LF ends each becomes a
  // line holding a lone CR.
  const std::vector<std::string> answers = {"", "", "3", "400", "1", "2", "CH4", "2.5", "0", "0", "", ""};
  std::string crlf, lf;
  for (const std::string& a : answers) {
    crlf += a + "\r\n";
    lf += a + "\n";
  }
  // Each run has its own directory and library copy, so files left by one cannot change the output
  // of the other.
  ScratchDir dir;
  dir.copy_library();
  const SessionResult with_cr = run_session_text(dir, crlf);
  ScratchDir plain_dir;
  plain_dir.copy_library();
  const SessionResult plain = run_session_text(plain_dir, lf);
  EXPECT_EQ(with_cr.out, plain.out);
  EXPECT_EQ(with_cr.status, plain.status);
  // Equal output alone would also pass if both runs went wrong alike, so the checks below look for
  // the results the answers should produce.
  const auto lines = with_cr.lines();
  // The status is printed again after later dialogues, so the line may appear more than once.
  EXPECT_GE(count_lines(lines, "Fuel temperature =    400.00" + kKelvin), 1);
  EXPECT_EQ(count_block(lines, prompt("Enter temperature of fuel mixture, deg" + kKelvin)), 1);  // asked once
  bool listed = false;
  // Name and amount must stand on the same line; found apart, they would not show that the amount
  // belongs to CH4.
  for (const std::string& l : lines)
    listed = listed || (l.find("CH4") != std::string::npos && l.find("2.5000E+00") != std::string::npos);
  EXPECT_TRUE(listed) << "CH4 with 2.5 relative moles among the fuels";
  // A CR left on the name would make the library look-up miss, so no line may carry that message;
  // the offending line is printed on failure.
  for (const std::string& l : lines)
    EXPECT_EQ(l.find("not in the thermochemical library"), std::string::npos) << l;
}

}  // namespace
}  // namespace vkt
