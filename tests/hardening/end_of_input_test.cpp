// End of input anywhere: one long scripted session that goes through every
// dialogue of the program, then the same session cut after each of its lines.
// Every cut must end in the orderly stop (or, inside the two start-up pauses,
// in the program's own message and a non-zero status) within a bounded time,
// and VOSKEL.OUT must hold exactly the records written before the cut: the
// first records of the whole session, byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "support/session.h"

namespace {

struct Answer {
  const char* line;
  const char* what;  // the question it answers
};

// The session. The library has the elements C H O N AR S, in that order, so a
// user compound's formula takes six answers.
const std::vector<Answer> kSession = {
    {"", "start-up pause after the introduction"},
    {"", "start-up pause after the units screen"},
    // Data menu of the default HP problem.
    {"x", "option: unreadable, the menu again"},
    {"3", "option: fuel temperature"},
    {"310", "fuel temperature"},
    {"4", "option: air temperature"},
    {"abc", "air temperature: unreadable, asked again"},
    {"750", "air temperature"},
    {"5", "option: product temperature, refused for HP"},
    {"", "refusal acknowledged"},
    {"6", "option: temperature units"},
    {"9", "unit: out of range, asked again"},
    {"1", "unit: Kelvin"},
    {"7", "option: pressure"},
    {"1", "same units"},
    {"5", "pressure"},
    {"7", "option: pressure"},
    {"5", "units: bar"},
    {"5.06625", "pressure in bar"},
    {"8", "option: ratio"},
    {"6", "units: equivalence ratio"},
    {"0.85", "ratio"},
    {"8", "option: ratio"},
    {"1", "same units"},
    {"0.9", "ratio"},
    // Fuel composition menu.
    {"1", "option: fuels composition"},
    {"4", "list the library compounds"},
    {"", "list acknowledged"},
    {"2", "add a fuel"},
    {"CH4", "a library fuel"},
    {"1", "its relative moles"},
    {"1", "change relative moles"},
    {"0", "which: no such component, asked again"},
    {"3", "which: CH4"},
    {"x", "moles: unreadable, asked again"},
    {"2", "moles"},
    {"3", "remove a fuel"},
    {"3", "which: CH4"},
    {"N", "not sure: kept"},
    {"3", "remove a fuel"},
    {"3", "which: CH4"},
    {"Y", "removed"},
    {"2", "add a fuel"},
    {"MYFUEL", "not in the library"},
    {"N", "no formula at hand: not added"},
    {"2", "add a fuel"},
    {"MYFUEL", "not in the library"},
    {"Y", "define it"},
    {"1", "g-atoms C"},
    {"x", "g-atoms H: unreadable, asked again"},
    {"4", "g-atoms H"},
    {"0", "g-atoms O"},
    {"0", "g-atoms N"},
    {"0", "g-atoms AR"},
    {"0", "g-atoms S"},
    {"3", "which value: out of range, asked again"},
    {"1", "enthalpy of formation"},
    {"7", "units: out of range, asked again"},
    {"1", "kJ/kmol"},
    {"-74600", "enthalpy of formation"},
    {"0.5", "its relative moles"},
    {"2", "add a fuel"},
    {"MYFUEL2", "not in the library"},
    {"y", "define it"},
    {"2", "g-atoms C"},
    {"6", "g-atoms H"},
    {"0", "g-atoms O"},
    {"0", "g-atoms N"},
    {"0", "g-atoms AR"},
    {"0", "g-atoms S"},
    {"2", "lower heating value"},
    {"2", "kJ/kg"},
    {"47500", "lower heating value"},
    {"0.1", "its relative moles"},
    {"2", "add a fuel"},
    {"", "blank name: nothing added"},
    {"9", "option out of range: the option menu again"},
    {"0", "no more changes"},
    // Air composition menu.
    {"2", "option: air composition"},
    {"2", "add an oxidizer"},
    {"XENON", "not in the library: refused"},
    {"", "refusal acknowledged"},
    {"2", "add an oxidizer"},
    {"AR", "a library oxidizer"},
    {"0.04", "its relative moles"},
    {"1", "change relative moles"},
    {"3", "which: AR"},
    {"0.05", "moles"},
    {"3", "remove an oxidizer"},
    {"3", "which: AR"},
    {"Y", "removed"},
    {"4", "list the compounds"},
    {"", "list acknowledged"},
    {"0", "no more changes"},
    // Run 1: HP, with a hard copy.
    {"0", "option: run"},
    {"", "pause between the result block and the species table"},
    {"Y", "hard copy: yes"},
    {"Y", "another run: yes"},
    // Run 2: TP, no hard copy.
    {"9", "option: problem type"},
    {"7", "type: out of range, asked again"},
    {"2", "type: TP"},
    {"3", "option: fuel temperature, refused for TP"},
    {"", "refusal acknowledged"},
    {"4", "option: air temperature, refused for TP"},
    {"", "refusal acknowledged"},
    {"5", "option: product temperature"},
    {"2500", "product temperature"},
    {"0", "option: run"},
    {"", "pause"},
    {"N", "hard copy: no"},
    {"", "another run: an empty line is a yes"},
    // Run 3: TP with a compound defined at assigned temperature (its heat
    // value asked as for HP).
    {"1", "option: fuels composition"},
    {"2", "add a fuel"},
    {"MYFUEL3", "not in the library"},
    {"Y", "define it"},
    {"1", "g-atoms C"},
    {"-4", "g-atoms H: negative, asked again"},
    {"4", "g-atoms H"},
    {"0", "g-atoms O"},
    {"0", "g-atoms N"},
    {"0", "g-atoms AR"},
    {"0", "g-atoms S"},
    {"1", "enthalpy of formation"},
    {"1", "kJ/kmol"},
    {"-74600", "enthalpy of formation"},
    {"0.2", "its relative moles"},
    {"0", "no more changes"},
    {"0", "option: run"},
    {"", "pause"},
    {"N", "hard copy: no"},
    {"N", "another run: no"},
    {"", "stop not confirmed: the next run"},
    // Run 4: UV, with a hard copy.
    {"9", "option: problem type"},
    {"3", "type: UV"},
    {"3", "option: reactant temperature"},
    {"800", "reactant temperature"},
    {"5", "option: product temperature, refused for UV"},
    {"", "refusal acknowledged"},
    {"0", "option: run"},
    {"", "pause"},
    {"Y", "hard copy: yes"},
    {"y", "another run: yes"},
    // Run 5: TV.
    {"9", "option: problem type"},
    {"4", "type: TV"},
    {"5", "option: product temperature"},
    {"3000", "product temperature"},
    {"4", "option: reactant temperature"},
    {"750", "reactant temperature"},
    {"0", "option: run"},
    {"", "pause"},
    {"N", "hard copy: no"},
    {" N", "another run: a blank first is a yes"},
    // Run 6: CJ, after a refused run.
    {"9", "option: problem type"},
    {"5", "type: CJ"},
    {"8", "option: ratio"},
    {"1", "same units"},
    {"0", "ratio 0: no fuel"},
    {"0", "option: run, refused"},
    {"", "refusal acknowledged"},
    {"8", "option: ratio"},
    {"1", "same units"},
    {"1", "ratio"},
    {"7", "option: pressure"},
    {"4", "units: atmospheres"},
    {"1", "pressure"},
    {"9", "option: problem type"},
    {"0", "no change"},
    {"0", "option: run"},
    {"", "pause"},
    {"Y", "hard copy: yes"},
    {"n", "another run: no"},
    {"y", "stop confirmed"},
};

std::string input_of(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += std::string(kSession[i].line) + "\n";
  return text;
}

// Hard copies asked for in the first `lines` answers: each is on disk as soon
// as its answer has been read.
std::size_t copies_asked(std::size_t lines) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < lines; ++i) n += std::string(kSession[i].what) == "hard copy: yes";
  return n;
}

// Longest time one execution may take.
constexpr auto kBound = std::chrono::seconds(30);

vkt::CheckedSession run_bounded(const vkt::ScratchDir& dir, const std::string& input, std::size_t cut) {
  auto future = std::async(std::launch::async, [&] { return vkt::run_checked_session(dir, input); });
  if (future.wait_for(kBound) != std::future_status::ready) {
    // A program that keeps asking at end of input never returns: report and end.
    std::fprintf(stderr, "the session cut after %zu lines did not end within the bound\n", cut);
    std::fflush(stderr);
    std::_Exit(1);
  }
  return future.get();
}

TEST(EndOfInput, TheWholeSessionGoesThroughEveryDialogue) {
  vkt::ScratchDir dir;
  dir.copy_library();
  const vkt::CheckedSession s = run_bounded(dir, input_of(kSession.size()), kSession.size());
  ASSERT_EQ(s.fault, "");
  EXPECT_EQ(s.status, 0);
  const vkt::SessionResult r{s.out, s.status};
  const auto lines = r.lines();
  // Six solutions, every problem type among them (the dialogues' own tests
  // hold their texts; here they only show that the session got there).
  int solved = 0;
  for (const std::string& line : lines) solved += line.rfind("OUTPUT: Chemical equilibrium at ", 0) == 0;
  EXPECT_EQ(solved, 6);
  for (const char* type : {"HP", "TP", "UV", "TV", "CJ"}) {
    EXPECT_NE(s.out.find(std::string("OUTPUT: Chemical equilibrium at ") + type), std::string::npos) << type;
  }
  EXPECT_NE(s.out.find("leaves no fuel"), std::string::npos);
  EXPECT_NE(s.out.find("SORRY, but \"XENON"), std::string::npos);
  EXPECT_NE(s.out.find("SORRY, but \"MYFUEL"), std::string::npos);
  EXPECT_NE(s.out.find("*Compounds available in THERMO library*"), std::string::npos);
  EXPECT_GE(vkt::count_lines(lines, "Do you want another run? (Y/N) "), 6);
  // The input was used up exactly at the confirmed stop.
  EXPECT_EQ(lines.back(), "Stop - Program terminated.");
  EXPECT_EQ(vkt::hard_copy_records(s.file).size(), copies_asked(kSession.size()));
  EXPECT_EQ(copies_asked(kSession.size()), 3u);
}

TEST(EndOfInput, EveryCutEndsInTheOrderlyStopWithTheRecordsSoFar) {
  vkt::ScratchDir dir;
  dir.copy_library();
  const vkt::CheckedSession whole = run_bounded(dir, input_of(kSession.size()), kSession.size());
  ASSERT_EQ(whole.fault, "");
  const std::vector<std::string> all_records = vkt::hard_copy_records(whole.file);

  // Cut after `cut` whole lines, and again with the first half of the next
  // line as a last line without its line end.
  for (std::size_t cut = 0; cut < kSession.size(); ++cut) {
    const std::string next = kSession[cut].line;
    std::vector<std::string> parts = {""};
    if (next.size() >= 2) parts.push_back(next.substr(0, next.size() / 2));
    for (const std::string& part : parts) {
      const std::string after = cut == 0 ? "nothing" : kSession[cut - 1].what;
      SCOPED_TRACE("input cut after " + std::to_string(cut) + " lines (" + after + ")" +
                   (part.empty() ? "" : ", then \"" + part + "\" without a line end"));
      const vkt::CheckedSession s = run_bounded(dir, input_of(cut) + part, cut);
      EXPECT_EQ(s.fault, "");
      if (cut < 2) {
        // Inside the start-up pauses: the program's own message, a failure status.
        EXPECT_NE(s.status, 0);
        EXPECT_NE(s.out.find("voskel: "), std::string::npos);
        EXPECT_FALSE(s.hard_copy);
        continue;
      }
      EXPECT_EQ(s.status, 0);
      // The records written so far, whole and identical to the whole session's.
      const std::vector<std::string> records = vkt::hard_copy_records(s.file);
      ASSERT_EQ(records.size(), copies_asked(cut));
      std::string expected;
      for (std::size_t k = 0; k < records.size(); ++k) expected += all_records[k];
      EXPECT_EQ(s.file, expected);
      EXPECT_EQ(s.hard_copy, !records.empty());
    }
  }
}

}  // namespace
