// The run function and its report values, without a console: the default
// problem of each type solved and reported, the values checked against the
// physics they stand for (element balance, one kilogram of products, the
// ideal-gas relations), and the outcomes of runs that end without a result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "assigned/spceqv.h"
#include "format/format.h"
#include "library/voskl0.h"
#include "mixture/setup.h"
#include "records/units.h"
#include "run/run.h"
#include "thermo/hcpgv.h"
#include "support/program.h"

namespace {

constexpr double R = 8314.4;  // J/(kmol K)

// The program's default problem of type `iprob`, set up.
void default_problem(vk::Program& p, int iprob) {
  vkt::read_library(p);
  vk::default_problem(p);
  vk::set_problem_type(p, iprob);
  if (vk::one_reactant_temperature(iprob)) p.INPUT.TFU = p.INPUT.TAIR;
  ASSERT_TRUE(vk::reactant_setup(p).empty());
}

void near_rel(double got, double want, double rel, const char* what) {
  EXPECT_NEAR(got, want, rel * std::fabs(want)) << what;
}

TEST(Run, ReportValuesOfEachProblemType) {
  for (int type : {vk::kHP, vk::kTP, vk::kUV, vk::kTV, vk::kCJ}) {
    SCOPED_TRACE("problem type " + std::to_string(type));
    vk::Program p;
    ASSERT_NO_FATAL_FAILURE(default_problem(p, type));
    const int ns_before = p.STATE.NS;
    const vk::RunOutcome run = vk::run_problem(p);
    ASSERT_TRUE(run.solved);
    EXPECT_FALSE(run.singular_matrix);
    EXPECT_TRUE(run.warnings.empty());
    EXPECT_TRUE(run.refusal.empty());
    EXPECT_EQ(p.STATE.NS, ns_before);  // put back after the run
    const vk::Report& r = run.report;
    EXPECT_EQ(r.problem, type);
    EXPECT_EQ(r.problem_text, p.PTYPE.PRBTXT(type).str());

    // The species rows: one kilogram of products, holding the reactants' atoms.
    ASSERT_FALSE(r.species.empty());
    double mass = 0, moles = 0, xsum = 0;
    std::vector<double> atoms(static_cast<std::size_t>(p.COUNTS.NEL) + 1, 0.0);
    for (const vk::SpeciesRow& s : r.species) {
      const int i = vkt::species_slot(p, s.name.view());
      ASSERT_GT(i, 0) << s.name.str();
      mass += s.mass_fraction;
      moles += s.moles;
      xsum += s.mole_fraction;
      near_rel(s.mass_fraction, s.moles * p.THDATA.WMOL(i), 1e-6, "mass fraction");
      for (int j = 1; j <= p.COUNTS.NEL; ++j)
        atoms[static_cast<std::size_t>(j)] += p.ELCOMP.AEL(j, i) * s.moles;
    }
    EXPECT_NEAR(mass, 1.0, 1e-5);
    EXPECT_NEAR(xsum, 1.0, 1e-5);
    for (int j = 1; j <= p.COUNTS.NEL; ++j) {
      EXPECT_NEAR(atoms[static_cast<std::size_t>(j)], p.ELCOMP.B0(j), 1e-6 * p.ELCOMP.B0(1) + 1e-12)
          << p.SPNAME.ELNAM(j).str();
    }
    near_rel(r.weight * moles, 1.0, 1e-4, "M n");

    // Ideal gas: p v = n R T; cp - cv = R/M frozen; a^2 = gamma R T / M.
    const double T = p.STATE.TK;
    EXPECT_EQ(r.temperature, vk::display_temperature(p.STATE.TK, p.INPUT.ITUNIT));
    near_rel(r.v * p.STATE.PA, moles * R * T, 1e-4, "p v");
    near_rel(r.cp_fr - r.cv_fr, R / r.weight / 1000.0, 1e-4, "cp - cv frozen");
    near_rel(r.gam_fr, r.cp_fr / r.cv_fr, 1e-5, "gamma frozen");
    near_rel(r.a_fr * r.a_fr, r.gam_fr * R * T / r.weight, 1e-4, "frozen sound speed");
    near_rel(r.u, r.h - R * T * moles / 1000.0, 1e-5, "u = h - p v");
    // Reacting mixture: the equilibrium heat capacity exceeds the frozen one.
    EXPECT_GT(r.cp_eq, r.cp_fr);
    EXPECT_LT(r.a_eq, r.a_fr);
    // A lean H2/CO flame releases a few MJ per kg; phi as entered.
    EXPECT_GT(r.qeff, 1000.0f);
    EXPECT_NEAR(r.phi, 0.85, 1e-5);

    if (type == vk::kCJ) {
      EXPECT_GT(r.velocity, 1.0f);  // km/s
      EXPECT_LT(r.velocity, 3.0f);
      EXPECT_GT(r.mach, 1.0f);
      EXPECT_LT(r.znd_mach, 1.0f);
      EXPECT_GT(r.znd_pressure, r.pressure);
    } else {
      EXPECT_EQ(r.velocity, 0.0f);
      EXPECT_EQ(r.znd_pressure, 0.0f);
    }
  }
}

// Runs that end without a result, or with one that did not converge: what
// the outcome says instead of printing it.
TEST(Run, OutcomesWithoutAConvergedResult) {
  const std::vector<std::string> no_equilibrium = vk::format(
      R"L(/ " No equilibrium could be computed for these reactants: the element balance has no solution.")L");
  {
    SCOPED_TRACE("argon and sulfur rows left empty: a singular matrix");
    vk::Program p;
    ASSERT_NO_FATAL_FAILURE(default_problem(p, vk::kHP));
    p.UCONV.NPROD = 3;  // CO2, H2O and N2 only
    const vk::RunOutcome run = vk::run_problem(p);
    EXPECT_FALSE(run.solved);
    EXPECT_TRUE(run.singular_matrix);
    EXPECT_EQ(run.singular_after, std::vector<std::size_t>{0});
    EXPECT_TRUE(run.warnings.empty());
    EXPECT_EQ(run.refusal, no_equilibrium);
    EXPECT_TRUE(run.report.species.empty());
  }
  {
    SCOPED_TRACE("a detonation whose solves are singular");
    vk::Program p;
    ASSERT_NO_FATAL_FAILURE(default_problem(p, vk::kCJ));
    p.UCONV.NPROD = 3;
    const vk::RunOutcome run = vk::run_problem(p);
    EXPECT_FALSE(run.solved);
    EXPECT_TRUE(run.singular_matrix);
    EXPECT_EQ(run.singular_after, std::vector<std::size_t>{0});
    ASSERT_EQ(run.refusal.size(), 2u);
    EXPECT_EQ(run.refusal[1],
              " No Chapman-Jouguet state was found for these reactants: the equilibrium system is singular.");
  }
  {
    SCOPED_TRACE("an enthalpy below that of the products at any temperature");
    vk::Program p;
    ASSERT_NO_FATAL_FAILURE(default_problem(p, vk::kHP));
    p.STATE.HSUB0 = -5.0e7f;
    const vk::RunOutcome run = vk::run_problem(p);
    EXPECT_TRUE(run.solved);  // reported, with the warning before it
    EXPECT_FALSE(run.singular_matrix);
    EXPECT_TRUE(run.singular_after.empty());
    EXPECT_EQ(run.warnings, vk::format(R"L(" WARNING:  NOT CONVERGED IN " I11 " ITERATIONS")L", {50}));
    EXPECT_TRUE(run.refusal.empty());
    EXPECT_FALSE(run.report.species.empty());
  }
}

// A solve for the run, whose report evaluates the products' functions at the
// solution first, makes that evaluation in the heat capacities' place and
// skips the floored species' functions the report overwrites. The records
// after the run, and its report, must be those of a solve for any caller
// (use_kept_functions), on every path: converged, not converged, singular.
TEST(Run, TheSolveMakesTheReportsEvaluationAndTheRecordsStayTheSame) {
  struct Case {
    const char* what;
    int type;
    void (*change)(vk::Program&);
  };
  const Case cases[] = {
      {"HP", vk::kHP, [](vk::Program&) {}},
      {"TP", vk::kTP, [](vk::Program&) {}},
      {"UV", vk::kUV, [](vk::Program&) {}},
      {"TV", vk::kTV, [](vk::Program&) {}},
      {"HP rich", vk::kHP,
       [](vk::Program& p) {
         p.INPUT.RATIO = 2.5f;
         EXPECT_TRUE(vk::reactant_setup(p).empty());
       }},
      {"HP singular", vk::kHP, [](vk::Program& p) { p.UCONV.NPROD = 3; }},
      {"HP not converged", vk::kHP, [](vk::Program& p) { p.STATE.HSUB0 = -5.0e7f; }},
  };
  auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vk::Program base;
    ASSERT_NO_FATAL_FAILURE(default_problem(base, c.type));
    c.change(base);
    vk::Program taken = base, kept = base;
    const vk::RunOutcome fast = vk::run_problem(taken);
    vk::use_kept_functions(true);
    const vk::RunOutcome slow = vk::run_problem(kept);
    vk::use_kept_functions(false);
    EXPECT_EQ(fast.solved, slow.solved);
    EXPECT_EQ(fast.converged, slow.converged);
    EXPECT_EQ(fast.warnings, slow.warnings);
    EXPECT_TRUE(same(taken.THDATA.HRT, kept.THDATA.HRT));
    EXPECT_TRUE(same(taken.THDATA.GRT, kept.THDATA.GRT));
    EXPECT_TRUE(same(taken.THDATA.SR, kept.THDATA.SR));
    EXPECT_TRUE(same(taken.PHYS, kept.PHYS));
    EXPECT_TRUE(same(taken.STATE, kept.STATE));
    EXPECT_TRUE(same(taken.SOLVE, kept.SOLVE));
    EXPECT_TRUE(same(taken.EQPROP, kept.EQPROP));
    const vk::Report &a = fast.report, &b = slow.report;
    ASSERT_EQ(a.species.size(), b.species.size());
    for (std::size_t k = 0; k < a.species.size(); ++k) {
      EXPECT_TRUE(same(a.species[k].mole_fraction, b.species[k].mole_fraction)) << a.species[k].name.str();
    }
    for (auto field : {&vk::Report::s, &vk::Report::h, &vk::Report::u, &vk::Report::cp_fr, &vk::Report::cp_eq,
                       &vk::Report::gam_fr, &vk::Report::a_fr, &vk::Report::qeff}) {
      EXPECT_TRUE(same(a.*field, b.*field));
    }
  }
}

// What a converged solve says it left is so: every product species'
// H/RT, G/RT, S/R and the frozen sum at the solution, bit for bit as an
// evaluation with entropies there makes them (on the upper fits and, at an
// assigned 600 K, the lower ones).
TEST(Run, TheFunctionsAtTheSolutionAreAnEvaluationThere) {
  for (const auto& [type, tprod] : {std::pair{vk::kUV, 0.0f}, std::pair{vk::kHP, 0.0f}, std::pair{vk::kTP, 600.0f}}) {
    SCOPED_TRACE("problem type " + std::to_string(type));
    vk::Program p;
    ASSERT_NO_FATAL_FAILURE(default_problem(p, type));
    if (tprod > 0.0f) {
      p.TPROD = tprod;
      ASSERT_TRUE(vk::reactant_setup(p).empty());
    }
    vk::start_run(p);
    const vk::SolveOutcome out = vk::spceqv(p, vk::Capacities::Formed, vk::Functions::Rederived);
    ASSERT_EQ(out.result, vk::SolveResult::Converged);
    EXPECT_TRUE(out.functions_at_solution);
    if (tprod > 0.0f) {
      EXPECT_EQ(p.STATE.TK, tprod);
    }
    vk::Program q = p;
    q.COUNTS.MODE = vk::kGibbsEntropies;
    ASSERT_TRUE(vk::hcpgv(q));
    const int NS = p.STATE.NS;
    auto same = [NS](const vk::Arr1<float, vk::MAXSP>& a, const vk::Arr1<float, vk::MAXSP>& b) {
      return std::memcmp(&a(1), &b(1), sizeof(float) * static_cast<std::size_t>(NS)) == 0;
    };
    EXPECT_TRUE(same(p.THDATA.HRT, q.THDATA.HRT));
    EXPECT_TRUE(same(p.THDATA.GRT, q.THDATA.GRT));
    EXPECT_TRUE(same(p.THDATA.SR, q.THDATA.SR));
    EXPECT_EQ(std::memcmp(&p.PHYS.CPSUM, &q.PHYS.CPSUM, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&p.PHYS.TLOG, &q.PHYS.TLOG, sizeof(float)), 0);
  }

  // A caller that reads the functions as the solve leaves them is told nothing.
  vk::Program r;
  ASSERT_NO_FATAL_FAILURE(default_problem(r, vk::kUV));
  vk::start_run(r);
  EXPECT_FALSE(vk::spceqv(r).functions_at_solution);
}

}  // namespace
