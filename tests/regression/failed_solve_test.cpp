// The report after a solve that did not converge: the equilibrium heat
// capacities and sound speed are those of the state reported (the last
// estimate), never those left by an earlier run; where that state has none,
// none is printed.
//
// A solve is made to fail by holding its convergence test open: while set,
// every correction step under an assigned temperature adds +/-2e-4 in turn to
// the correction of species 1, so that no step passes the test while the
// estimate stays at the equilibrium.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "assigned/spceqv.h"
#include "support/session.h"

namespace {

// While on, adds +/-2e-4 in turn to the correction of species 1 of every
// step under an assigned temperature.
class HoldOpen : public vk::SolveObserver {
 public:
  void stepped(vk::System& s, vk::Program& p) override {
    if (!p.PHYS.TFIX) return;
    for (int i = 1; i <= s.ns; ++i) {
      if (s.slot[i] == 1) s.dln[i] += (++calls_ % 2 ? 2.0e-4f : -2.0e-4f);
    }
  }

 private:
  int calls_ = 0;
};

// The observer installed while a test holds the test open.
class Held {
 public:
  Held() { before_ = vk::observe_solves(&hold_); }
  ~Held() { vk::observe_solves(before_); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  HoldOpen hold_;
  vk::SolveObserver* before_;
};

}  // namespace

namespace {

using Lines = std::vector<std::string>;

const Lines kClearFuel = {"1", "3", "1", "Y", "3", "Y"};
const std::string kNotConverged = "WARNING:  NOT CONVERGED IN          50 ITERATIONS";

// Stoichiometric JET-A in air, TP at 600 K and 5 atm.
Lines jet_a_tp600() {
  Lines a = kClearFuel;
  a.insert(a.end(), {"2", "JET-A", "1", "0", "8", "1", "1", "9", "2", "5", "600", "0", ""});
  return a;
}

// The text after `label` on the first line holding it after line `from`.
std::string after(const Lines& lines, const std::string& label, int from = 0) {
  for (std::size_t i = static_cast<std::size_t>(from); i < lines.size(); ++i) {
    const std::size_t at = lines[i].find(label);
    if (at != std::string::npos) return lines[i].substr(at + label.size());
  }
  return "";
}

// One execution of the given runs, each answered "N" to the hard copy and
// followed by "Y" for another run.
Lines session(const std::vector<Lines>& runs) {
  vkt::ScratchDir dir;
  dir.copy_library();
  Lines in = vkt::kStartup;
  for (const Lines& r : runs) {
    in.insert(in.end(), r.begin(), r.end());
    in.insert(in.end(), {"N", "Y"});
  }
  return vkt::run_session(dir, in).lines();
}

// The solve's warning stands between the run's option line and its report.
bool warned_before(const Lines& lines, int out) {
  for (int i = out - 1; i >= 0; --i) {
    const std::string& l = lines[static_cast<std::size_t>(i)];
    if (l == kNotConverged) return true;
    if (l.rfind("Option number?", 0) == 0) return false;
  }
  return false;
}

int last_output(const Lines& lines) {
  int at = -1;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    if (lines[static_cast<std::size_t>(i)].rfind("OUTPUT:", 0) == 0) at = i;
  }
  return at;
}

TEST(FailedSolveReport, HeatCapacitiesOfTheReportedState) {
  const Lines solved = session({jet_a_tp600()});
  const std::string cp = after(solved, "Equilibrium, frozen Cp =");
  const double a = std::strtod(after(solved, "Equilibrium, frozen sound speed =").c_str(), nullptr);
  ASSERT_EQ(vkt::count_lines(solved, kNotConverged), 0);
  ASSERT_NE(cp, "");
  ASSERT_GT(a, 300.0);

  // In a fresh execution (nothing earlier to print) and after the default HP
  // run (2.097 kJ/kg-K at 2420 K, not held: its temperature is not assigned).
  Lines fresh, later;
  {
    const Held held;
    fresh = session({jet_a_tp600()});
    later = session({{"0", ""}, jet_a_tp600()});
  }
  for (const Lines* lines : {&fresh, &later}) {
    const int out = last_output(*lines);
    ASSERT_GT(out, 0);
    EXPECT_TRUE(warned_before(*lines, out));
    // The held estimate is the equilibrium: its heat capacities print as
    // those of the converged run.
    EXPECT_EQ(after(*lines, "Equilibrium, frozen Cp =", out), cp);
    const double a_held =
        std::strtod(after(*lines, "Equilibrium, frozen sound speed =", out).c_str(), nullptr);
    EXPECT_NEAR(a_held, a, 1e-4 * a);
  }
  EXPECT_NE(after(later, "Equilibrium, frozen Cp ="), cp);  // the first run's own figure
}

// A user fuel whose heat of formation is 1e30 kJ/kmol: no state exists; the
// report shows no heat capacity rather than the 2.097 kJ/kg-K of the
// default run before it.
TEST(FailedSolveReport, NoStaleValueWhereTheStateHasNone) {
  Lines user = kClearFuel;
  user.insert(user.end(),
              {"2", "MYF", "Y", "3", "8", "0", "0", "0", "0", "1", "1", "1e30", "1", "0", "0", ""});
  const Lines lines = session({{"0", ""}, user});
  const int out = last_output(lines);
  ASSERT_GT(out, 0);
  EXPECT_TRUE(warned_before(lines, out));
  const std::string cp = after(lines, "Equilibrium, frozen Cp =", out);
  EXPECT_EQ(cp.find("2.097"), std::string::npos) << cp;
  EXPECT_EQ(cp.substr(0, 9), " ********") << cp;
  EXPECT_EQ(after(lines, "Equilibrium, frozen Cv =", out).substr(0, 9), " ********");
}

}  // namespace
