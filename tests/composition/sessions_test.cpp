// Whole-program sessions through the fuel and air composition menus, reading
// the lines the program shows. The data menu starts with the default problem:
// fuel H2 1 + CO 2, air O2 1 + N2 3.76, HP.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/session.h"

namespace {

using Lines = std::vector<std::string>;

// Gives exactly n characters: substr cuts a longer name and resize fills a shorter one, so
// pad("CO", 12) is "CO" and ten blanks. The expected lines are compared whole, so these trailing
// blanks count.
std::string pad(const std::string& s, std::size_t n) {
  std::string r = s.substr(0, n);
  r.resize(n, ' ');
  return r;
}

// A composition line and a numbered-list line, as shown (control character dropped).
std::string comp(const std::string& name, const std::string& moles) {
  return "   " + pad(name, 12) + "     " + moles;
}
std::string item(const std::string& k, const std::string& name, const std::string& moles) {
  // The caller gives k with its leading blank, as " 1", because only ") " is added here. The name
  // and amount columns then follow as in comp, one place further right.
  return k + ") " + pad(name, 12) + "     " + moles;
}

// Prompts that carry a 12-character name.
std::string moles(const std::string& name) { return "Enter relative moles of " + pad(name, 12) + " "; }
// The padding ends this line. The "-- ARE YOU SURE? (Y/N) " question is expected as a line of its
// own, so blocks list it separately.
std::string del(const std::string& name) { return "Delete " + pad(name, 12); }
std::string atoms(const std::string& el, const std::string& name) {
  return "Enter g-atoms " + el + " per g-mol " + pad(name, 12) + " :";
}
// The padding stands inside the quotes: for "ch4" the closing quote comes after nine blanks.
std::string not_in_library(const std::string& name) {
  return "SORRY, but \"" + pad(name, 12) + "\" is not in the thermochemical library.            ";
}
// The sentence runs on to a second line, which the block for "n2" spells out. That block goes from
// there to a key press, while the fuel message leads to the user-compound question.
std::string oxidizer_not_in_library(const std::string& name) {
  return "SORRY, but \"" + pad(name, 12) + "\" is not in the thermochemical library, and only   ";
}

// Amounts are matched as text, with two leading blanks and four decimals. The same number printed
// in another format fails the comparison.
const std::string kOne = "  1.0000E+00";
const std::string kTwo = "  2.0000E+00";
const std::string kAir = "  3.7600E+00";

// Trailing blanks belong to these titles and headings, since a block matches only on equal lines.
// The two titles also mark where session() starts the lines it returns.
const std::string kFuelTitle = "** CURRENT COMPOSITION OF FUEL **  ";
const std::string kFuelHead = " fuel               Relative moles among fuels    ";
const std::string kAirTitle = "** CURRENT COMPOSITION OF AIR **   ";
const std::string kAirHead = " oxidizer           Relative moles among oxidizers";
// Expected once for each showing of the option menu, whether or not the composition is shown above
// it. In the case of digits 5 to 9 and "x" it is counted 7 times: the first menu and one more
// after each of the six answers.
const std::string kSelect = "Select an option:";
const std::string kOption = "Option? (0-4) ";
const std::string kDataMenu = "Option number? (0-9) ";

// Runs the program: start-up, the data-menu answers `before`, then the menu
// of `stream` and the answers. Returns the lines from the composition menu on.
Lines session(int stream, const Lines& answers, const Lines& before = {}) {
  // Each call has its own scratch directory and library copy, so a user compound defined in one
  // session can't be found in another.
  vkt::ScratchDir dir;
  dir.copy_library();
  Lines in = vkt::kStartup;
  // These answers must end back at the data menu, because the stream number that follows is read
  // there as its option: 1 opens the fuel menu and 2 the air menu.
  in.insert(in.end(), before.begin(), before.end());
  in.push_back(std::to_string(stream));
  in.insert(in.end(), answers.begin(), answers.end());
  vkt::SessionResult r = vkt::run_session(dir, in);
  EXPECT_EQ(r.status, 0);
  Lines lines = r.lines();
  // Cutting at this stream's own title drops the start-up and whatever `before` showed. When
  // `before` goes through the fuel menu and stream is 2, the fuel dialogue is therefore left out
  // of the blocks and counts.
  int start = vkt::find_line(lines, stream == 1 ? kFuelTitle : kAirTitle);
  EXPECT_GE(start, 0) << r.out;
  // A function that returns a value can't use ASSERT, so a missing title gives an empty list. The
  // caller's first search for a block then fails as well.
  if (start < 0) return {};
  return Lines(lines.begin() + start, lines.end());
}

// Index of the first run of consecutive lines equal to `block`, at or after `from`.
int find_block(const Lines& lines, const Lines& block, int from) {
  // The sizes are added as ints rather than subtracted as unsigned, so a block longer than the
  // remaining lines ends the loop at once instead of wrapping round. With 10 lines and a block of
  // 3, the last start tried is 7.
  for (int i = from; i + static_cast<int>(block.size()) <= static_cast<int>(lines.size()); ++i) {
    bool all = true;
    for (std::size_t j = 0; j < block.size() && all; ++j)
      all = lines[static_cast<std::size_t>(i) + j] == block[j];
    if (all) return i;
  }
  return -1;
}

// The bars make empty lines and trailing blanks visible in a failure message, where a mismatch
// often lies.
std::string dump(const Lines& lines) {
  std::ostringstream s;
  for (const auto& l : lines) s << "|" << l << "|\n";
  return s.str();
}

// A line and how often it must occur in all that session() returned; 0 says it must not appear. In
// the case of the thirteenth component the name prompt is expected 10 times: two default fuels and
// ten added make 12, and the eleventh "2" is refused without that prompt.
struct Count {
  std::string line;
  int times;
};

// One dialogue and what it must show. The last two members have defaults, so a row may stop after
// its blocks; a row that needs `before` must give counts too, if only as an empty list.
struct Case {
  const char* what;
  int stream;
  Lines answers;
  std::vector<Lines> blocks;  // found in this order, each as consecutive lines
  std::vector<Count> counts = {};
  Lines before = {};
};

// The composition screen with these component lines, up to the option menu.
Lines screen(int stream, const Lines& components) {
  // An empty stream is given through components as well: its "- No fuel     specified -" line with
  // a blank line before and after it.
  Lines b = {stream == 1 ? kFuelTitle : kAirTitle, stream == 1 ? kFuelHead : kAirHead};
  b.insert(b.end(), components.begin(), components.end());
  b.insert(b.end(), {"", kSelect});
  return b;
}

// Answers are used up strictly in order, so one question more or less in the program shifts all
// that follow. In the first row "3", "1", "Y" deletes H2; the next "3" goes straight to CO, the
// one fuel left, and "Y" deletes it; "1" and "3" then find no fuel, and "0" leaves.
const Case kCases[] = {
    {"empty fuel stream",
     1,
     {"3", "1", "Y", "3", "Y", "1", "3", "0"},
     {{"Which fuel     ? (1- 2) "},
      {kOption, "", del("CO"), "-- ARE YOU SURE? (Y/N) "},
      screen(1, {"", "      - No fuel     specified -", ""}),
      {kOption, "", "      - No fuel     specified -", "", "", kSelect},
      {kOption, "", "      - No fuels    specified -", "", "", kSelect}}},
    {"empty air stream",
     2,
     {"3", "2", "y", "3", "y", "1", "3", "0"},
     {{kOption, "", del("O2")},
      screen(2, {"", "      - No oxidizer specified -", ""}),
      {kOption, "", "      - No oxidizer specified -", "", "", kSelect},
      {kOption, "", "      - No oxidizersspecified -", "", "", kSelect}}},
    {"one component: options 1 and 3 go straight to it",
     1,
     {"3", "2", "Y", "1", "4", "3", "N", "0"},
     {screen(1, {comp("H2", kOne)}),
      {kOption, moles("H2"), "", "", ""},
      screen(1, {comp("H2", "  4.0000E+00")}),
      {kOption, "", del("H2"), "-- ARE YOU SURE? (Y/N) ", "", "", ""},
      screen(1, {comp("H2", "  4.0000E+00")})}},
    {"a thirteenth component is refused before its name",
     1,
     {"2",     "CH4", "1",     "2",     "C2H6", "1",     "2",    "C3H8", "1",     "2", "C4H10",
      "1",     "2",   "C5H12", "1",     "2",    "C6H14", "1",    "2",    "C7H16", "1", "2",
      "C8H18", "1",   "2",     "CH3OH", "1",    "2",     "C2H4", "0.5",  "2",     "0"},
     {screen(1,
             {comp("H2", kOne), comp("CO", kTwo), comp("CH4", kOne), comp("C2H6", kOne), comp("C3H8", kOne),
              comp("C4H10", kOne), comp("C5H12", kOne), comp("C6H14", kOne), comp("C7H16", kOne),
              comp("C8H18", kOne), comp("CH3OH", kOne), comp("C2H4", "  5.0000E-01")}),
      {kOption, "-- SORRY, you've specified more than 12 fuels     -- ", "", "", "", kFuelTitle}},
     {{"Enter name of new fuel     ", 10}}},
    {"a blank name, or four leading blanks, adds nothing",
     2,
     {"2", "", "2", "    AR", "0"},
     {{"Enter name of new oxidizer ", "", "", ""},
      screen(2, {comp("O2", kOne), comp("N2", kAir)}),
      {"Enter name of new oxidizer ", "", "", ""},
      screen(2, {comp("O2", kOne), comp("N2", kAir)})},
     {{oxidizer_not_in_library("    AR"), 0}}},
    {"a lower-case oxidizer name is not found",
     2,
     {"2", "n2", "", "0"},
     {{"Enter name of new oxidizer ", "", "", "", oxidizer_not_in_library("n2"),
       "oxidizers in this library may be used.  PRESS ANY KEY TO CONTINUE.           ", "", "", ""},
      screen(2, {comp("O2", kOne), comp("N2", kAir)})},
     {{moles("n2"), 0}}},
    {"a lower-case fuel name leads to the user-compound question",
     1,
     {"2", "ch4", "N", "0"},
     {{"Enter name of new fuel     ", "", "", "", not_in_library("ch4"), ""},
      screen(1, {comp("H2", kOne), comp("CO", kTwo)})},
     {{moles("ch4"), 0}}},
    {"removing the middle one of three",
     2,
     {"2", "AR", "0.0093", "3", "2", "Y", "0"},
     {{moles("AR")},
      screen(2, {comp("O2", kOne), comp("N2", kAir), comp("AR", "  9.3000E-03")}),
      {item(" 1", "O2", kOne), item(" 2", "N2", kAir), item(" 3", "AR", "  9.3000E-03"), "",
       "Which oxidizer ? (1- 3) ", "", del("N2"), "-- ARE YOU SURE? (Y/N) "},
      screen(2, {comp("O2", kOne), comp("AR", "  9.3000E-03")})}},
    {"a delete answered N keeps the component; a Which answer out of range returns to the options",
     2,
     {"3", "3", "3", "1", "N", "0"},
     {{"Which oxidizer ? (1- 2) ", "", kSelect},
      {del("O2")},
      screen(2, {comp("O2", kOne), comp("N2", kAir)})},
     {{kAirTitle, 2}}},
    {"option digits 5 to 9 and a letter show the option menu again; an empty line leaves",
     1,
     {"5", "6", "7", "8", "9", "x", ""},
     {{kOption, "", kSelect}, {kOption, "", "", "", "", "", ""}, {kDataMenu}},
     {{kFuelTitle, 1}, {kSelect, 7}}},
    {"a user compound for TP: the same questions as for HP; a negative atom count asked again",
     1,
     {"2", "MYFUEL", "Y", "3", "-8", "8", "0", "0", "0", "0", "1", "1", "-104690", "2", "0"},
     {{"Enter name of new fuel     ",
       "",
       "",
       "",
       not_in_library("MYFUEL"),
       "",
       "If you wish to use this compound, you will have to specify the elemental     ",
       "composition of the fuel, and either the lower heating value or the enthalpy  ",
       "of formation of the fuel. Do you have this information?  (Y/N)               ",
       "",
       "",
       " Specify chemical composition: ",
       "        (Example: C3H8 has 3 g-atoms C per g-mol C3H8)",
       "",
       "",
       atoms("C", "MYFUEL"),
       atoms("H", "MYFUEL"),
       atoms("H", "MYFUEL"),
       atoms("O", "MYFUEL"),
       atoms("N", "MYFUEL"),
       atoms("A", "MYFUEL"),
       atoms("S", "MYFUEL"),
       "",
       "You may specify either:",
       "1- Standard-state enthalpy of formation",
       "2- Lower heating value",
       "",
       "Which value? (1/2) ",
       "Select units:",
       "",
       "1- kJ/kmol",
       "2- kJ/kg",
       "3- BTU/lb",
       "4- cal/g",
       "5- cal/gmol",
       "",
       "Which units? (1-5) ",
       "ENTER Enthalpy of formation   ",
       moles("MYFUEL"),
       "",
       "",
       ""},
      screen(1, {comp("H2", kOne), comp("CO", kTwo), comp("MYFUEL", kTwo)})},
     {{"You may specify either:", 1}},
     {"9", "2"}},
    {"a user compound for HP: heat-value kind, units, value",
     1,
     {"2", "MYFUEL", "y", "1", "4", "0", "0", "0", "0", "2", "2", "50000", "1", "0"},
     {{not_in_library("MYFUEL"), "",
       "If you wish to use this compound, you will have to specify the elemental     ",
       "composition of the fuel, and either the lower heating value or the enthalpy  ",
       "of formation of the fuel. Do you have this information?  (Y/N)               ", "", ""},
      {atoms("S", "MYFUEL"), "", "You may specify either:", "1- Standard-state enthalpy of formation",
       "2- Lower heating value", "", "Which value? (1/2) ", "Select units:", "", "1- kJ/kmol", "2- kJ/kg",
       "3- BTU/lb", "4- cal/g", "5- cal/gmol", "", "Which units? (1-5) ", "ENTER Lower heating value     ",
       moles("MYFUEL")},
      screen(1, {comp("H2", kOne), comp("CO", kTwo), comp("MYFUEL", kOne)})}},
    {"a user compound found by name in a later menu, without questions",
     2,
     {"2", "MYFUEL", "0.1", "0"},
     {screen(2, {comp("O2", kOne), comp("N2", kAir), comp("MYFUEL", "  1.0000E-01")})},
     {{"Specify chemical composition: ", 0}},
     {"9", "2", "1", "2", "MYFUEL", "Y", "1", "4", "0", "0",
      "0", "0", "1", "1", "-74600", "1", "3", "3", "Y", "0"}},
};

TEST(CompositionSessions, Dialogues) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Lines lines = session(c.stream, c.answers, c.before);
    int at = 0;
    for (const Lines& block : c.blocks) {
      const int found = find_block(lines, block, at);
      // A missing block ends the whole test, so the cases after it are not run.
      ASSERT_GE(found, 0) << "missing block starting \"" << block.front() << "\" after line " << at << ":\n"
                          << dump(lines);
      // The search goes on one line after the start of this block, not after its end, so blocks
      // may overlap. It still moves forward, so a block listed twice, as in the case of the blank
      // name, must be shown twice.
      at = found + 1;
    }
    for (const Count& n : c.counts) EXPECT_EQ(vkt::count_lines(lines, n.line), n.times) << n.line;
  }
}

// The library's species names in slot order, read from the shipped file: the
// first line of each species' four-line entry ends in "1" in column 80; the
// species section ends at its blank line (the condensed section after it is
// not part of the listing).
Lines library_names() {
  std::istringstream f(vkt::shipped_library());
  Lines names;
  std::string line;
  bool thermo = false;
  while (std::getline(f, line)) {
    // With CRLF line ends getline leaves the "\r", and a line holding only that would not pass for
    // the blank line that ends the section.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("THERMO", 0) == 0) thermo = true;
    // Blank lines before THERMO don't stop the reading, since the flag is still false there.
    if (thermo && line.find_first_not_of(' ') == std::string::npos) break;
    // The length is tested first so that line[79], which is column 80, exists.
    if (thermo && line.size() >= 80 && line[79] == '1') {
      std::string name = line.substr(0, 18);
      // For a name of blanks only, find_last_not_of gives npos, and npos + 1 is 0, so the whole
      // name is erased.
      name.erase(name.find_last_not_of(' ') + 1);
      names.push_back(name);
    }
  }
  return names;
}

// The compound list for these names, four to a line, with its header and pause.
Lines compound_list(const Lines& names) {
  Lines b = {"", "*Compounds available in THERMO library*"};
  for (std::size_t i = 0; i < names.size(); i += 4) {
    std::string line;
    for (std::size_t j = i; j < names.size() && j < i + 4; ++j) {
      if (j != i) line += ' ';
      // Each name takes 12 + 3 characters with one blank between names, so a full line of four has
      // 4 * 15 + 3 = 63.
      line += pad(names[j], 12);
      line += "   ";
    }
    // A short last line also carries the blank that opens the next, unused, group.
    if (i + 4 > names.size()) line += ' ';
    b.push_back(line);
  }
  b.insert(b.end(), {"", "Press <RETURN> to continue."});
  return b;
}

TEST(CompositionSessions, CompoundListFourToALine) {
  const Lines names = library_names();
  // Both parts below rest on this: the library alone must fill its last line, and one compound
  // more must start a short one.
  ASSERT_EQ(names.size() % 4, 0u) << "the library's species count is no longer a multiple of 4";
  {
    SCOPED_TRACE("library species only");
    // "4" asks for the list, the empty answer ends its pause and "0" leaves the menu.
    const Lines lines = session(2, {"4", "", "0"});
    Lines expected = compound_list(names);
    expected.insert(expected.end(), {"", "", "", kAirTitle});
    EXPECT_GE(find_block(lines, expected, 0), 0) << dump(lines);
  }
  {
    SCOPED_TRACE("one user compound more, listed after its removal from the stream");
    // MYFUEL is defined with one C and four H, becomes component 3 after H2 and CO, and is deleted
    // again by "3", "3", "Y" before "4" asks for the list.
    const Lines lines = session(1,
                                {"2", "MYFUEL", "Y", "1", "4", "0", "0", "0", "0", "1", "1", "-74600", "1",
                                 "3", "3", "Y", "4", "", "0"},
                                {"9", "2"});
    Lines with = names;
    with.push_back("MYFUEL");
    const Lines expected = compound_list(with);
    ASSERT_EQ(with.size() % 4, 1u);
    // Searching for the list only from the delete prompt on shows that removal takes the compound
    // out of the stream but leaves it in the library's list.
    const int removed = find_block(lines, {del("MYFUEL")}, 0);
    ASSERT_GE(removed, 0) << dump(lines);
    EXPECT_GE(find_block(lines, expected, removed), 0) << dump(lines);
  }
}

TEST(CompositionSessions, EightyFirstSpeciesSlotIsRefused) {
  // The library fills 60 slots; twenty user fuels, each removed from the
  // stream again, fill the rest; the next one finds no slot.
  const Lines names = library_names();
  const int free_slots = 80 - static_cast<int>(names.size());
  ASSERT_GT(free_slots, 0);
  Lines in;
  Lines all = names;
  for (int n = 1; n <= free_slots; ++n) {
    char buf[16];
    // The names must differ: a name defined before would be found and would take no new slot.
    std::snprintf(buf, sizeof buf, "U%d", n);
    const std::string name = buf;
    all.push_back(name);
    // The answers run through the name, "Y", six atom counts, heat-value kind, units, value and
    // moles, then delete component 3. With each fuel removed before the next, the stream never
    // holds more than three, so its limit of 12 is not what refuses the last one.
    in.insert(in.end(), {"2", name, "Y", "1", "1", "0", "0", "0", "0", "1", "1", "0", "1", "3", "3", "Y"});
  }
  // The refusal comes right after "Y", so no formula or heat value is given here; "4" then lists
  // the compounds.
  in.insert(in.end(), {"2", "TOO-MANY", "Y", "4", "", "0"});
  const Lines lines = session(1, in, {"9", "2"});
  // The last fuel that fits was asked for its moles, so the final free slot could still be used.
  EXPECT_EQ(vkt::count_lines(lines, moles(all.back())), 1);
  const int refused =
      find_block(lines,
                 {"of formation of the fuel. Do you have this information?  (Y/N)               ", "",
                  "SORRY, no more memory for user-supplied compounds.", "", "", "", kFuelTitle, kFuelHead,
                  comp("H2", kOne), comp("CO", kTwo), ""},
                 0);
  ASSERT_GE(refused, 0) << dump(lines);
  EXPECT_EQ(find_block(lines, {moles("TOO-MANY")}, 0), -1);
  // The list after the refusal must hold exactly these 80 names in 20 full lines. TOO-MANY would
  // add a line before the pause and break the match.
  EXPECT_GE(find_block(lines, compound_list(all), refused), 0) << dump(lines);
}

}  // namespace
