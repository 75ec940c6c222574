// A sweep's worker computes point after point on one set of records and
// keeps the species evaluations that recur: between points it puts back
// only the record blocks a point writes. The records after that reset are
// the statement's to the last bit, whatever the point ran (every problem
// type, waves, condensed products, a refusal); consecutive points that
// differ in every input give the rows each gives alone on a fresh worker,
// also on a worker kept from one statement to the next;
// and whole sweeps are the same through the slow forms (every evaluation
// made, the whole records copied before each point, every entropy term
// formed, one species evaluated at a time).
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "assigned/spceqv.h"
#include "batch/batch.h"
#include "batch/compute.h"
#include "batch/point_records.h"
#include "batch/wave_run.h"
#include "library/condensed.h"
#include "library/voskl0.h"
#include "mixture/setup.h"
#include "records/units.h"
#include "run/run.h"
#include "solver/system.h"
#include "support/program.h"
#include "support/records_bits.h"
#include "support/scratch.h"
#include "thermo/hcpgv.h"
#include "thermo/properties.h"
#include "fake_engine.h"

namespace {

using vk::batch::ProblemType;

struct RecordCase {
  const char* name;
  ProblemType type;
  const char* fuel;
  bool condensed;
  vk::batch::WaveInput wave;
  bool frozen;
  // Two points in a row on the same records: ratio, pressure, air
  // temperature, product temperature, wave value; the first may be refused.
  float point[2][5];
  bool first_refused;
};

TEST(WorkerPoints, RecordsAfterTheResetAreTheStatements) {
  using W = vk::batch::WaveInput;
  // One case a line.
  // clang-format off
  const RecordCase cases[] = {
      {"HP", ProblemType::HP, "CH4", false, W::None, false, {{0.8f, 1, 300, 0, 0}, {1.3f, 20, 700, 0, 0}}, false},
      {"TP", ProblemType::TP, "CH4", false, W::None, false, {{1.0f, 1, 300, 2500, 0}, {0.6f, 5, 500, 1200, 0}}, false},
      {"UV", ProblemType::UV, "H2", false, W::None, false, {{1.0f, 1, 300, 0, 0}, {2.0f, 10, 900, 0, 0}}, false},
      {"TV", ProblemType::TV, "CH4", false, W::None, false, {{1.0f, 1, 300, 3000, 0}, {1.5f, 2, 400, 1500, 0}}, false},
      {"CJ", ProblemType::CJ, "H2", false, W::None, false, {{1.0f, 1, 300, 0, 0}, {0.5f, 3, 500, 0, 0}}, false},
      {"DET", ProblemType::DET, "H2", false, W::Overdrive, false, {{1.0f, 1, 300, 0, 1.0f}, {0.7f, 2, 400, 0, 1.3f}}, false},
      {"SHOCK", ProblemType::SHOCK, "H2", false, W::ShockMach, false, {{0.5f, 1, 300, 0, 4.0f}, {0.3f, 0.5f, 250, 0, 6.0f}}, false},
      {"frozen SHOCK", ProblemType::SHOCK, "H2", false, W::ShockMach, true, {{0.5f, 1, 300, 0, 3.0f}, {0.3f, 2, 350, 0, 5.0f}}, false},
      {"condensed HP", ProblemType::HP, "C2H2", true, W::None, false, {{3.0f, 1, 300, 0, 0}, {3.5f, 10, 400, 0, 0}}, false},
      {"condensed TP", ProblemType::TP, "CH4", true, W::None, false, {{3.0f, 1, 300, 900, 0}, {2.5f, 5, 300, 800, 0}}, false},
      {"refused, then HP", ProblemType::HP, "CH4", false, W::None, false, {{-1.0f, 1, 300, 0, 0}, {1.0f, 1, 300, 0, 0}}, true},
      {"beyond the fits, then TP", ProblemType::TP, "CH4", false, W::None, false, {{1.0f, 1, 300, 1.0e10f, 0}, {1.0f, 1, 300, 2000, 0}}, true},
  };
  // clang-format on
  vk::Program library;
  {
    std::istringstream text(vkt::shipped_library());
    vk::read_library(library, text);  // the condensed section too
  }
  vk::default_problem(library);
  for (const RecordCase& c : cases) {
    vk::Program statement = library;
    const bool wave = c.type == ProblemType::DET || c.type == ProblemType::SHOCK;
    vk::set_problem_type(statement, wave ? vk::kCJ : static_cast<int>(c.type));
    statement.UCONV.IRUNIT = 5;
    statement.UCONV.IPUNIT = 3;
    statement.INPUT.ITUNIT = 1;
    statement.INPUT.NCOMP(1) = 1;
    statement.INPUT.ISPEC(1, 1) = vkt::species_slot(statement, c.fuel);
    statement.INPUT.RMOLE(1, 1) = 1.0f;
    vk::batch::Study study;
    study.problem = c.type;
    study.wave = c.wave;
    study.frozen_shock = c.frozen;

    vk::Program p = statement;
    vk::PropertyCache cache;
    const vk::ReportNeeds needs{false, &cache};
    for (int k = 0; k < 2; ++k) {
      const float* in = c.point[k];
      p.INPUT.RATIO = in[0];
      p.INPUT.PRESIN = in[1];
      p.INPUT.TAIR = in[2];
      p.INPUT.TFU = vk::one_reactant_temperature(p.INPUT.IPROB) ? in[2] : 298.15f;
      p.TPROD = in[3];
      const bool refused = !vk::reactant_setup(p, &cache).empty();
      EXPECT_EQ(refused, k == 0 && c.first_refused) << c.name << ", point " << k + 1;
      if (!refused) {
        vk::RunOutcome run = wave          ? vk::batch::run_wave(p, study, in[4], needs).run
                             : c.condensed ? vk::run_problem_condensed(p, needs)
                                           : vk::run_problem(p, nullptr, needs);
        EXPECT_TRUE(run.solved) << c.name << ", point " << k + 1;
        if (c.condensed) {
          EXPECT_GT(run.condensed_rows, 0u) << c.name << ", point " << k + 1;
        }
      }
      vk::batch::restore_point_records(p, statement);
      EXPECT_EQ(vkt::first_record_difference(p, statement), "") << c.name << ", after point " << k + 1;
    }
  }
}

// The bits of a float, so that results compare exactly (NaN included).
std::uint32_t bits(float x) {
  std::uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

std::string difference(const vk::batch::PointResult& a, const vk::batch::PointResult& b) {
  if (a.status != b.status) return "status";
  if (a.warnings != b.warnings || a.message != b.message) return "warnings: " + a.message + " / " + b.message;
  if (a.iterations != b.iterations) return "iterations";
  for (std::size_t q = 0; q < a.q.size(); ++q) {
    if (a.q[q].has_value() != b.q[q].has_value() || (a.q[q] && bits(*a.q[q]) != bits(*b.q[q])))
      return "quantity " + std::to_string(q);
  }
  using Column = std::vector<std::optional<float>> vk::batch::PointResult::*;
  for (const Column v :
       {&vk::batch::PointResult::x, &vk::batch::PointResult::y, &vk::batch::PointResult::ei}) {
    const auto& u = a.*v;
    const auto& w = b.*v;
    if (u.size() != w.size()) return "species count";
    for (std::size_t i = 0; i < u.size(); ++i) {
      if (u[i].has_value() != w[i].has_value() || (u[i] && bits(*u[i]) != bits(*w[i])))
        return "species " + std::to_string(i);
    }
  }
  return "";
}

// Points that differ from the one before in every input the problem takes.
std::vector<vk::batch::Point> changing_points() {
  std::vector<vk::batch::Point> points;
  const float ratio[] = {0.7f, 1.3f, 1.0f, 2.2f, -1.0f, 0.9f, 1.6f};
  const float pressure[] = {1.0f, 7.0f, 0.3f, 30.0f, 2.0f, 1.5f, 4.0f};
  const float fuel[] = {298.15f, 450.0f, 350.0f, 250.0f, 500.0f, 300.0f, 400.0f};
  const float air[] = {300.0f, 800.0f, 500.0f, 650.0f, 298.15f, 1000.0f, 350.0f};
  const float product[] = {2500.0f, 1200.0f, 3200.0f, 900.0f, 2000.0f, 1800.0f, 2800.0f};
  const float wave[] = {1.0f, 1.4f, 1.1f, 2.0f, 1.2f, 1.05f, 1.3f};
  for (int i = 0; i < 7; ++i) {
    vk::batch::Point pt;
    pt.index = i;
    pt.ratio = ratio[i];  // -1: a point the set-up refuses, in the middle
    pt.pressure = pressure[i];
    pt.fuel_temperature = fuel[i];
    pt.air_temperature = air[i];
    pt.product_temperature = product[i];
    pt.wave = wave[i];
    points.push_back(pt);
  }
  return points;
}

TEST(WorkerPoints, ConsecutivePointsGiveTheRowsTheyGiveAlone) {
  std::string error;
  const std::unique_ptr<vk::batch::Engine> engine = vk::batch::load_voskel_engine(VOSKEL_LIBRARY_FILE, error);
  ASSERT_TRUE(engine) << error;
  using W = vk::batch::WaveInput;
  struct StudyCase {
    const char* name;
    ProblemType type;
    W wave;
    bool condensed;
    bool user;
  };
  const StudyCase studies[] = {
      {"HP", ProblemType::HP, W::None, false, true},
      {"TP", ProblemType::TP, W::None, false, false},
      {"UV", ProblemType::UV, W::None, false, true},
      {"TV", ProblemType::TV, W::None, false, false},
      {"CJ", ProblemType::CJ, W::None, false, true},
      {"DET", ProblemType::DET, W::Overdrive, false, false},
      {"SHOCK", ProblemType::SHOCK, W::ShockMach, false, false},
      {"condensed HP", ProblemType::HP, W::None, true, false},
  };
  // A worker kept from one statement to the next (as the Python module
  // keeps its one) takes each new statement whole.
  const std::unique_ptr<vk::batch::WorkerState> across = engine->make_worker();
  for (const StudyCase& c : studies) {
    vk::batch::Study s;
    s.problem = c.type;
    s.wave = c.wave;
    s.condensed = c.condensed;
    s.fuel = std::vector<vk::batch::Component>{{c.condensed ? "C2H2" : "CH4", 1.0f}, {"H2", 0.5f}};
    if (c.user) {
      vk::batch::UserCompound u;
      u.name = "DODECANE";
      u.atoms = {{"C", 12.0f}, {"H", 26.0f}};
      u.heat = vk::batch::UserCompound::Heat::Formation;
      u.value = -290.9e3f;
      s.compounds.push_back(u);
      s.fuel->push_back({"DODECANE", 0.1f});
    }
    engine->state_problem(s);
    const std::unique_ptr<vk::batch::WorkerState> worker = engine->make_worker();
    // A worker computing into its one result, as a sweep's workers do: what
    // a point left there (warnings, species columns, quantities) is gone.
    const std::unique_ptr<vk::batch::WorkerState> reusing = engine->make_worker();
    int computed = 0;
    for (vk::batch::Point pt : changing_points()) {
      if (c.type == ProblemType::SHOCK) pt.wave = 2.0f + 2.0f * pt.wave;  // a Mach number
      const vk::batch::PointResult in_turn = engine->compute(pt, *worker);
      const vk::batch::PointResult alone = engine->compute(pt, *engine->make_worker());
      EXPECT_EQ(difference(in_turn, alone), "") << c.name << ", point " << pt.index;
      EXPECT_EQ(difference(engine->compute(pt, *across), alone), "")
          << c.name << ", point " << pt.index << ", kept worker";
      engine->compute_into(pt, *reusing, reusing->result);
      EXPECT_EQ(difference(reusing->result, alone), "") << c.name << ", point " << pt.index << ", one result";
      computed += in_turn.status == vk::batch::Status::Converged;
    }
    EXPECT_GE(computed, 4) << c.name;
  }
}

std::string sweep(std::vector<std::string> args) {
  const vkt::BatchRun run = vkt::run_real_batch(std::move(args), "2");
  return std::to_string(run.status) + "\n" + run.out + run.err;
}

TEST(WorkerPoints, SweepsAreTheSameThroughTheSlowForms) {
  const std::vector<std::vector<std::string>> studies = {
      {"--fuel", "CH4:1", "--ratio", "0.5:2:0.25", "--pressure", "1,10", "--fuel-temperature", "298.15,450",
       "--air-temperature", "300,700", "--warm-start"},
      {"--problem", "TP", "--fuel", "CH4:1", "--ratio", "0.6:1.8:0.4", "--product-temperature",
       "1000:3000:500", "--format", "json"},
      {"--problem", "UV", "--fuel", "H2:1", "--ratio", "0.5,1,-2,2", "--air-temperature", "300,600"},
      {"--problem", "TV", "--fuel", "CH4:1", "--ratio", "1", "--product-temperature", "1500,1e10,2500"},
      {"--problem", "CJ", "--user-compound", "DODECANE:C12H26:hf=-290.9kJ/mol", "--fuel", "DODECANE:1,H2:1",
       "--ratio", "0.6:1.4:0.4", "--air-temperature", "300,500"},
      {"--problem", "DET", "--fuel", "H2:1", "--ratio", "0.5,1", "--overdrive", "1,1.3"},
      {"--problem", "SHOCK", "--oxidizer", "O2:1,N2:3.76", "--shock-mach", "2:8:2", "--pressure", "0.1,1"},
      {"--fuel", "C2H2:1", "--ratio", "1:4:1", "--condensed", "--pressure", "1,10"},
  };
  for (const auto& args : studies) {
    const std::string fast = sweep(args);
    vk::use_every_mixing_term(true);
    const std::string every_term = sweep(args);
    vk::use_every_mixing_term(false);
    vk::use_scalar_evaluation(true);
    const std::string scalar = sweep(args);
    vk::use_scalar_evaluation(false);
    vk::use_kept_functions(true);
    const std::string kept_functions = sweep(args);
    vk::use_kept_functions(false);
    vk::use_compared_fits(true);
    const std::string compared_fits = sweep(args);
    vk::use_compared_fits(false);
    vk::use_uncached_properties(true);
    const std::string uncached = sweep(args);
    vk::batch::use_whole_record_copy(true);
    const std::string both = sweep(args);
    vk::use_uncached_properties(false);
    const std::string copied = sweep(args);
    vk::batch::use_whole_record_copy(false);
    // Every point converged (0), or some did not (3): a table either way.
    EXPECT_TRUE(fast.rfind("0\n", 0) == 0 || fast.rfind("3\n", 0) == 0) << args[1] << fast;
    EXPECT_EQ(every_term, fast) << args[1] << ": every entropy term formed";
    EXPECT_EQ(scalar, fast) << args[1] << ": one species evaluated at a time";
    EXPECT_EQ(kept_functions, fast) << args[1] << ": the report's own evaluation at the solution";
    EXPECT_EQ(compared_fits, fast) << args[1] << ": the fits compared at every solve";
    EXPECT_EQ(uncached, fast) << args[1] << ": every evaluation made";
    EXPECT_EQ(copied, fast) << args[1] << ": the whole records copied";
    EXPECT_EQ(both, fast) << args[1] << ": both";
  }
}

}  // namespace
