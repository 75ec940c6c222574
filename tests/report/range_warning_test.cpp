// States outside the temperature range of the library's fits: one warning
// line each, on the console just before the report and in the hard-copy record
// before its result block, for the product temperature against the range
// common to the listed product species and for each reactant species at its
// stream's temperature. Whole-program sessions on the shipped library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "support/session.h"

namespace {

using Lines = std::vector<std::string>;

struct Session {
  Lines console;  // console lines
  Lines file;     // VOSKEL.OUT lines
};

// One run with a hard copy: `answers` change the default problem, then run.
Session run(const Lines& answers) {
  vkt::ScratchDir dir;
  dir.copy_library();
  Lines in = vkt::kStartup;
  in.insert(in.end(), answers.begin(), answers.end());
  in.insert(in.end(), {"0", "", "Y", "N", "Y"});
  Session r;
  r.console = vkt::run_session(dir, in).lines();
  const std::string text = dir.exists("VOSKEL.OUT") ? dir.read("VOSKEL.OUT") : std::string();
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t e = text.find("\r\n", at);
    if (e == std::string::npos) break;
    r.file.push_back(text.substr(at, e - at));
    at = e + 2;
  }
  return r;
}

// The warning lines directly before the report's first line (its empty line
// and "OUTPUT:"), in order; `prefix` is "" on the console (the control blank
// is not shown) and " " in the file.
Lines warnings_before_output(const Lines& lines, const std::string& prefix) {
  Lines w;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].rfind(prefix + "OUTPUT: Chemical equilibrium at ", 0) != 0) continue;
    EXPECT_EQ(lines[i - 1], "");
    for (std::size_t k = i - 1; k-- > 0 && lines[k].rfind(prefix + "WARNING:", 0) == 0;)
      w.insert(w.begin(), lines[k]);
    return w;
  }
  ADD_FAILURE() << "no report";
  return w;
}

const std::string kOutsideLibrary = " K IS OUTSIDE THE FITTED RANGE OF THE LIBRARY, 200.0 TO 5000.0 K";

TEST(RangeWarning, ProductAndReactantTemperatures) {
  struct Case {
    const char* what;
    Lines answers;
    Lines warnings;  // as written to the file
  };
  const Case cases[] = {
      {"the default HP problem: 2420 K, inside", {}, {}},
      {"TP at the upper bound, 5000 K: inside", {"9", "2", "5", "5000"}, {}},
      {"TP at 20000 K", {"9", "2", "5", "20000"}, {" WARNING:  20000.0" + kOutsideLibrary}},
      {"TP at 5001 K: C2, S and SH reach 6000 K, the others 5000 K",
       {"9", "2", "5", "5001"},
       {" WARNING:   5001.0" + kOutsideLibrary}},
      {"TP at 20000 K in Celsius: the warning is in kelvin",
       {"9", "2", "6", "2", "5", "19726.85"},
       {" WARNING:  20000.0" + kOutsideLibrary}},
      {"air at 150 K: each air species below its fits",
       {"4", "150"},
       {" WARNING:    150.0 K IS OUTSIDE THE FITTED RANGE OF O2, 200.0 TO 5000.0 K",
        " WARNING:    150.0 K IS OUTSIDE THE FITTED RANGE OF N2, 200.0 TO 5000.0 K"}},
      {"JET-A at 250 K: its fits start at 273.15 K",
       {"1", "3", "1", "Y", "3", "Y", "2", "JET-A", "1", "0", "3", "250"},
       {" WARNING:    250.0 K IS OUTSIDE THE FITTED RANGE OF JET-A, 273.2 TO 5000.0 K"}},
      {"JET-A at 298 K: inside", {"1", "3", "1", "Y", "3", "Y", "2", "JET-A", "1", "0", "3", "298"}, {}},
      {"all fuel, no air: the air's temperature does not matter (the fuel's CO would form graphite)",
       {"8", "2", "0", "4", "100"},  // 0 kg air/kg fuel
       {" WARNING: C(gr) WOULD CONDENSE AT THIS STATE; THE GAS-PHASE RESULT IS NOT THE FULL EQUILIBRIUM"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Session r = run(c.answers);
    EXPECT_EQ(warnings_before_output(r.file, " "), c.warnings);
    Lines shown;
    for (const std::string& w : c.warnings) shown.push_back(w.substr(1));
    EXPECT_EQ(warnings_before_output(r.console, ""), shown);
  }
}

TEST(RangeWarning, FlameOfAnImpossibleHeatOfFormation) {
  // A user fuel with a heat of formation of 1E+12 kJ/kmol "burns" near 90800 K,
  // far beyond every fit: the report says so.
  const Session r = run({"1", "3", "1", "Y", "3", "Y", "2", "HOT",  "Y", "1",
                         "4", "0", "0", "0", "0", "1", "1", "1e12", "1", "0"});
  const Lines w = warnings_before_output(r.file, " ");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].rfind(" WARNING:  ", 0), 0u) << w[0];
  ASSERT_GT(w[0].size(), kOutsideLibrary.size());
  EXPECT_EQ(w[0].substr(w[0].size() - kOutsideLibrary.size()), kOutsideLibrary);
  EXPECT_NEAR(std::strtod(w[0].c_str() + 9, nullptr), 9.08e4, 0.01 * 9.08e4);
}

}  // namespace
