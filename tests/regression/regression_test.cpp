// The fixed table of problems (problems.txt: a name, "+hc" when the hard copy
// is kept too, and the data-menu answers separated by ";"). Each problem's
// report, hard-copy record and the iteration count of every solve it made
// (for a detonation: the first trial state, then one solve per pass) must
// match reference.txt byte for byte.
//
// With VOSKEL_REGRESSION_UPDATE set the reference is written instead, after
// checking that every problem is a sound state: each solve converged, the
// element balance within 1e-5 of the largest element amount, no warning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "assigned/spceqv.h"
#include "format/layout.h"
#include "format/number_fields.h"
#include "run/report.h"
#include "solver/exp.h"
#include "solver/lusolve.h"
#include "solver/simd.h"
#include "solver/sums.h"
#include "solver/system.h"
#include "support/problem_run.h"
#include "thermo/hcpgv.h"
#include "thermo/properties.h"

namespace vkt {
namespace {

struct Problem {
  std::string name;
  bool hard_copy = false;
  std::vector<std::string> answers;
};

std::string trim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::vector<Problem> read_problems() {
  std::vector<Problem> list;
  std::ifstream f(REGRESSION_PROBLEMS);
  for (std::string line; std::getline(f, line);) {
    const std::size_t bar = line.find(" | ");
    if (line.empty() || line[0] == '#' || bar == std::string::npos) continue;
    Problem p;
    p.name = trim(line.substr(0, bar));
    const std::string hc = " +hc";
    if (p.name.size() > hc.size() && p.name.compare(p.name.size() - hc.size(), hc.size(), hc) == 0) {
      p.hard_copy = true;
      p.name.resize(p.name.size() - hc.size());
    }
    std::istringstream answers(line.substr(bar + 3));
    for (std::string a; std::getline(answers, a, ';');) p.answers.push_back(trim(a));
    list.push_back(p);
  }
  return list;
}

// One problem's block of the reference file, without its "=== name" line.
std::string block(const ProblemRun& r) {
  std::ostringstream b;
  b << "solves:";
  for (const SolveStat& s : r.solves) b << ' ' << s.iter;
  b << "\n--- console\n" << r.report;
  if (!r.hardcopy.empty()) b << "--- hard copy\n" << r.hardcopy;
  return b.str();
}

std::map<std::string, std::string> read_reference() {
  std::map<std::string, std::string> blocks;
  std::ifstream f(REGRESSION_REFERENCE);
  std::string name;
  for (std::string line; std::getline(f, line);) {
    if (line.rfind("=== ", 0) == 0) {
      name = line.substr(4);
      blocks[name];
    } else if (!name.empty()) {
      blocks[name] += line + "\n";
    }
  }
  return blocks;
}

// "line N: expected / got" for the first line where the blocks part.
std::string first_difference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int n = 1;; ++n) {
    const bool ha = static_cast<bool>(std::getline(a, la));
    const bool hb = static_cast<bool>(std::getline(b, lb));
    if (!ha && !hb) return "identical lines, different line ends";
    if (!ha) la = "(end)";
    if (!hb) lb = "(end)";
    if (la != lb || !ha || !hb) {
      std::ostringstream d;
      d << "line " << n << "\n    reference: " << la << "\n    now:       " << lb;
      return d.str();
    }
  }
}

std::string soundness(const ProblemRun& r) {
  if (r.solves.empty()) return "no solve";
  // The one warning a sound gas-phase state may carry: that a condensed
  // phase would be stable there (the state is still the gas-phase model's).
  std::string report = r.report;
  const std::string condense =
      "WARNING: C(gr) WOULD CONDENSE AT THIS STATE; THE GAS-PHASE RESULT IS NOT THE FULL EQUILIBRIUM";
  for (std::size_t at; (at = report.find(condense)) != std::string::npos;) report.erase(at, condense.size());
  if (report.find("WARNING") != std::string::npos) return "a warning";
  if (r.report.find("OUTPUT:") == std::string::npos) return "no report";
  for (const SolveStat& s : r.solves) {
    if (s.result != vk::SolveResult::Converged) return "a solve did not converge";
    if (!(s.balance <= 1.0e-5)) {
      std::ostringstream w;
      w << "element balance off by " << s.balance;
      return w.str();
    }
  }
  return "";
}

void compare_with_reference(const std::vector<Problem>& problems) {
  const std::map<std::string, std::string> reference = read_reference();
  ASSERT_EQ(reference.size(), problems.size()) << "the reference and the table list different problems";
  int differing = 0;
  for (const Problem& p : problems) {
    const auto it = reference.find(p.name);
    ASSERT_NE(it, reference.end()) << p.name << " is not in the reference";
    const std::string now = block(run_dialogue(p.answers, p.hard_copy));
    if (now == it->second) continue;
    if (++differing <= 10) ADD_FAILURE() << p.name << " differs at " << first_difference(it->second, now);
  }
  EXPECT_EQ(differing, 0) << differing << " of " << problems.size() << " problems differ from the reference";
}

TEST(RegressionTable, EveryReportAndIterationCountAsInTheReference) {
  const std::vector<Problem> problems = read_problems();
  ASSERT_GE(problems.size(), 150u);

  if (std::getenv("VOSKEL_REGRESSION_UPDATE") != nullptr) {
    std::ostringstream out;
    int unsound = 0;
    for (const Problem& p : problems) {
      const ProblemRun r = run_dialogue(p.answers, p.hard_copy);
      const std::string why = soundness(r);
      if (!why.empty()) {
        ADD_FAILURE() << p.name << ": not a sound state (" << why << "); take it out of the table";
        ++unsound;
      }
      out << "=== " << p.name << "\n" << block(r);
    }
    ASSERT_EQ(unsound, 0) << "reference not written";
    std::ofstream(REGRESSION_REFERENCE) << out.str();
    std::printf("reference of %zu problems written to %s\n", problems.size(), REGRESSION_REFERENCE);
    return;
  }

  compare_with_reference(problems);
}

// Every alternative path of the solver, taken alone in place of the one
// this processor and these systems take by default: each must give the
// table to the last byte and iteration.
struct PathSwitch {
  const char* name;
  void (*take)(bool on);
};

const PathSwitch kPathSwitches[] = {
    // The vector kernels in their baseline form, not the AVX2 one.
    {"BaselineKernels", [](bool on) { vk::simd::use_baseline(on); }},
    // The exponentials of the C library, not the vector form.
    {"LibraryExponential", [](bool on) { vk::use_vector_exp(!on); }},
    // The element sums and species corrections over the elements each
    // species holds, not the dense vector form.
    {"GeneralSums", [](bool on) { vk::use_general_sums(on); }},
    // The factorization and substitution of every system in their
    // run-time-order form, not the one unrolled for its order.
    {"GeneralLu", [](bool on) { vk::use_general_lu(on); }},
    // Every solve on the full system, the compact one never formed.
    {"FullSystem", [](bool on) { vk::use_full_system(on); }},
    // Every species evaluation made where it is asked for, none kept.
    {"UncachedProperties", [](bool on) { vk::use_uncached_properties(on); }},
    // The report's entropy with every species' mixing term formed, none
    // left out as too small to change the sum.
    {"EveryMixingTerm", [](bool on) { vk::use_every_mixing_term(on); }},
    // The species evaluation one species at a time, not four.
    {"ScalarEvaluation", [](bool on) { vk::use_scalar_evaluation(on); }},
    // Every solve leaving the species functions as for any caller, the
    // report making its own evaluation at the solution.
    {"KeptFunctions", [](bool on) { vk::use_kept_functions(on); }},
};

void PrintTo(const PathSwitch& s, std::ostream* os) { *os << s.name; }

class RegressionPath : public testing::TestWithParam<PathSwitch> {};

TEST_P(RegressionPath, TheSameThroughThisPath) {
  const std::vector<Problem> problems = read_problems();
  GetParam().take(true);
  compare_with_reference(problems);
  GetParam().take(false);
}

INSTANTIATE_TEST_SUITE_P(RegressionTable, RegressionPath, testing::ValuesIn(kPathSwitches),
                         [](const testing::TestParamInfo<PathSwitch>& i) { return std::string(i.param.name); });

// The number fields have general writers besides the quick ones that write
// most F and E fields of a report from the float's bits; the table holds
// with the general writers alone.
TEST(RegressionTable, TheSameWithTheGeneralFieldWriters) {
  const std::vector<Problem> problems = read_problems();
  struct General {
    General() { vk::fields::use_general_fields(true); }
    ~General() { vk::fields::use_general_fields(false); }
  } general;
  compare_with_reference(problems);
}

// A layout's first pass runs from its flattened steps, its items serving
// only long lists and the values left over; the table holds with every
// layout run from its items.
TEST(RegressionTable, TheSameWithLayoutsRunFromTheirItems) {
  const std::vector<Problem> problems = read_problems();
  struct Items {
    Items() { vk::layout::use_items_only(true); }
    ~Items() { vk::layout::use_items_only(false); }
  } items;
  compare_with_reference(problems);
}

}  // namespace
}  // namespace vkt
