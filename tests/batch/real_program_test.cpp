// voskel-batch with the program's own engine and the shipped library: a
// small sweep checked against the element balance, the interactive report
// of the same problem, and an impossible point.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "batch/batch.h"
#include "batch/compute.h"
#include "fake_engine.h"
#include "support/program.h"
#include "support/session.h"

namespace {

using Table = std::vector<std::vector<std::string>>;

struct BatchTable {
  int status = -1;
  Table rows;
  std::string err;
};

BatchTable batch(std::vector<std::string> args) {
  args.insert(args.end(), {"--library", VOSKEL_LIBRARY_FILE, "--threads", "3"});
  std::vector<const char*> argv{"voskel-batch"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  BatchTable r;
  r.status = vk::batch::batch_main(static_cast<int>(argv.size()), argv.data(), out, err,
                                   vk::batch::load_voskel_engine);
  r.rows = vkt::parse_csv(out.str());
  r.err = err.str();
  return r;
}

std::map<std::string, std::string> row_map(const Table& t, std::size_t i) {
  std::map<std::string, std::string> m;
  for (std::size_t c = 0; c < t[0].size(); ++c) m[t[0][c]] = t[i][c];
  return m;
}

// Atoms of each element in each library species, by name.
struct Library {
  vk::Program p;
  Library() { vkt::read_library(p); }
  float atoms(const std::string& element, const std::string& species) const {
    const int i = vkt::species_slot(p, species);
    for (int j = 1; j <= p.COUNTS.NEL && i > 0; ++j)
      if (p.SPNAME.ELNAM(j).equals(element)) return p.ELCOMP.AEL(j, i);
    ADD_FAILURE() << element << " in " << species;
    return 0.0f;
  }
};

TEST(BatchRealProgram, PhiSweepKeepsTheElementBalanceAtEveryPoint) {
  // Fuel 1 H2 + 2 CO: carbon and hydrogen atoms stay equal in the products;
  // with every product species listed (a shard of one) the fractions sum to 1.
  const BatchTable r = batch({"--ratio", "0.6:1.4:0.4", "--pressure", "1,20", "--shard", "0/1"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.rows.size(), 7u);
  const Library lib;
  for (std::size_t i = 1; i < r.rows.size(); ++i) {
    auto m = row_map(r.rows, i);
    EXPECT_EQ(m["status"], "converged");
    double sum = 0, c = 0, h = 0;
    for (const auto& [key, value] : m) {
      if (key.rfind("x_", 0) != 0) continue;
      const double x = std::stod(value);
      sum += x;
      c += x * lib.atoms("C", key.substr(2));
      h += x * lib.atoms("H", key.substr(2));
    }
    EXPECT_NEAR(sum, 1.0, 1e-5) << i;
    EXPECT_NEAR(c / h, 1.0, 1e-4) << i;
    EXPECT_NEAR(std::stod(m["phi"]), std::stod(m["ratio"]), 1e-6);
    EXPECT_EQ(std::stof(m["P_atm"]), std::stof(m["pressure_atm"]));
  }
  // Adiabatic flame temperatures rise from lean to stoichiometric.
  EXPECT_LT(std::stod(row_map(r.rows, 1)["T_K"]), std::stod(row_map(r.rows, 2)["T_K"]));
}

TEST(BatchRealProgram, DefaultPointMatchesTheInteractiveReport) {
  vkt::ScratchDir dir;
  dir.copy_library();
  std::vector<std::string> input = vkt::kStartup;
  input.insert(input.end(), {"0", "", "N"});
  const vkt::SessionResult s = vkt::run_session(dir, input);
  std::string printed_t, printed_co2;
  for (const std::string& line : s.lines()) {
    if (line.rfind(" Adiabatic product temperature =", 0) == 0) printed_t = line.substr(32, 9);
    if (line.rfind("  CO2 ", 0) == 0) {
      std::istringstream words(line);
      std::string name, moles;
      words >> name >> moles >> printed_co2;  // the mole fraction column
    }
  }
  ASSERT_FALSE(printed_t.empty()) << s.out;

  const BatchTable r = batch({});
  ASSERT_EQ(r.status, 0) << r.err;
  auto m = row_map(r.rows, 1);
  char t[32], x[32];
  std::snprintf(t, sizeof t, "%9.2f", std::stod(m["T_K"]));
  std::snprintf(x, sizeof x, "%.3E", std::stod(m["x_CO2"]));
  EXPECT_EQ(t, printed_t);
  EXPECT_EQ(x, printed_co2);
}

TEST(BatchRealProgram, ImpossiblePointIsRefusedAndTheSweepGoesOn) {
  const BatchTable r =
      batch({"--problem", "TP", "--pressure", "0,1", "--product-temperature", "2500", "--species", "CO2"});
  EXPECT_EQ(r.status, 3);
  ASSERT_EQ(r.rows.size(), 3u);
  auto refused = row_map(r.rows, 1);
  EXPECT_EQ(refused["status"], "refused");
  EXPECT_NE(refused["message"].find("pressure"), std::string::npos) << refused["message"];
  EXPECT_EQ(refused["T_K"], "");
  auto ok = row_map(r.rows, 2);
  EXPECT_EQ(ok["status"], "converged");
  EXPECT_EQ(ok["T_K"], "2500");
}

TEST(BatchRealProgram, UserCompoundBurnsLikeTheLibrarySpeciesOfTheSameFormula) {
  // Methane described by its heat of formation, or by its lower heating value
  // (50.0 MJ/kg), gives the library methane's flame temperature at 298 K.
  const BatchTable lib = batch({"--fuel", "CH4", "--ratio", "1", "--species", "CO2"});
  const BatchTable hf =
      batch({"--fuel", "MYCH4", "--user-compound", "MYCH4:C=1,H=4:hf=-74600", "--ratio", "1"});
  const BatchTable lhv =
      batch({"--fuel", "MYCH4", "--user-compound", "MYCH4:C=1,H=4:lhv=21503 BTU/lb", "--ratio", "1"});
  ASSERT_EQ(lib.status, 0) << lib.err;
  ASSERT_EQ(hf.status, 0) << hf.err;
  ASSERT_EQ(lhv.status, 0) << lhv.err;
  const double t = std::stod(row_map(lib.rows, 1)["T_K"]);
  EXPECT_NEAR(std::stod(row_map(hf.rows, 1)["T_K"]), t, 1.0);
  EXPECT_NEAR(std::stod(row_map(lhv.rows, 1)["T_K"]), t, 2.0);
}

TEST(BatchRealProgram, DetonationSweepReachesItsChapmanJouguetStates) {
  const BatchTable r = batch({"--problem", "CJ", "--ratio", "0.8,1.2", "--air-temperature", "300",
                              "--pressure", "1", "--species", "CO2"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (std::size_t i = 1; i < r.rows.size(); ++i) {
    auto m = row_map(r.rows, i);
    EXPECT_EQ(m["status"], "converged");
    // A gaseous detonation: pressure ratio near 15 to 20, velocity near 2 km/s.
    EXPECT_GT(std::stod(m["P_atm"]), 10.0);
    EXPECT_LT(std::stod(m["P_atm"]), 30.0);
    EXPECT_GT(std::stod(m["D_m_per_s"]), 1500.0);
    EXPECT_LT(std::stod(m["D_m_per_s"]), 2500.0);
  }
}

// A detonation whose equilibria did not converge (reactants at 1e9 K) is not
// converged either, though its passes met.
TEST(BatchRealProgram, DetonationOnEquilibriaThatDidNotConvergeIsNotConverged) {
  const BatchTable r =
      batch({"--problem", "CJ", "--air-temperature", "1e9", "--ratio", "2.4,1", "--species", "CO2"});
  EXPECT_EQ(r.status, 3) << r.err;
  ASSERT_EQ(r.rows.size(), 3u);
  auto hot = row_map(r.rows, 1);
  EXPECT_EQ(hot["status"], "not-converged");
  EXPECT_NE(hot["message"].find("NOT CONVERGED"), std::string::npos) << hot["message"];
}

}  // namespace

namespace {

// What a module takes from a point beyond the table: the mass fractions and
// the warning lines one by one; a detonation counts its passes.
TEST(BatchRealProgram, PointCarriesMassFractionsWarningLinesAndPasses) {
  std::string error;
  auto engine = vk::batch::load_voskel_engine(VOSKEL_LIBRARY_FILE, error);
  ASSERT_TRUE(engine) << error;
  auto worker = engine->make_worker();
  vk::batch::Study tp;
  tp.problem = vk::batch::ProblemType::TP;
  engine->state_problem(tp);
  vk::batch::Point hot;
  hot.product_temperature = 6000.0f;
  const vk::batch::PointResult r = engine->compute(hot, *worker);
  ASSERT_EQ(r.status, vk::batch::Status::Converged) << r.message;
  double y = 0.0;
  for (const auto& v : r.y) y += v.value_or(0.0f);
  EXPECT_NEAR(y, 1.0, 1e-5);
  ASSERT_EQ(r.warnings.size(), 1u) << r.message;
  EXPECT_NE(r.warnings[0].find("OUTSIDE THE FITTED RANGE"), std::string::npos);
  EXPECT_EQ(r.message, r.warnings[0]);

  vk::batch::Study cj;
  cj.problem = vk::batch::ProblemType::CJ;
  engine->state_problem(cj);
  const vk::batch::PointResult d = engine->compute(vk::batch::Point{}, *worker);
  ASSERT_EQ(d.status, vk::batch::Status::Converged) << d.message;
  EXPECT_TRUE(d.warnings.empty());
  ASSERT_TRUE(d.iterations);
  EXPECT_GE(*d.iterations, 2);    // the passes of Rayleigh line and Hugoniot
  EXPECT_LT(*d.iterations, 100);  // converged before the pass bound
}

}  // namespace

namespace {

// A user compound carries its 298 K heat of formation at any temperature and
// is left out of the reactants' frozen Cp/Cv: the rows say so where it
// matters, and only there.
TEST(BatchRealProgram, UserCompoundWarningsWhereTheirModelDoesNotHold) {
  const std::string propane = "PROPANE:C=3,H=8:hf=-104689.67";
  struct Case {
    std::vector<std::string> args;
    bool enthalpy_warning, mach_warning;
  } cases[] = {
      {{"--fuel", "PROPANE:1", "--user-compound", propane, "--fuel-temperature", "298"}, false, false},
      {{"--fuel", "PROPANE:1", "--user-compound", propane, "--fuel-temperature", "298.9"}, false, false},
      {{"--fuel", "PROPANE:1", "--user-compound", propane, "--fuel-temperature", "500"}, true, false},
      // the reactants at the air temperature: 25 C is 298.15 K
      {{"--problem", "UV", "--fuel", "PROPANE:1", "--user-compound", propane, "--air-temperature", "25",
        "--temperature-unit", "C"}, false, false},
      {{"--problem", "CJ", "--fuel", "PROPANE:1,H2:1", "--user-compound", propane, "--air-temperature", "600"},
       true, true},
      {{"--problem", "CJ", "--fuel", "C3H8:1", "--air-temperature", "600"}, false, false},  // the library's
  };
  for (const Case& c : cases) {
    const BatchTable t = batch(c.args);
    ASSERT_EQ(t.status, 0) << t.err;
    const std::string message = row_map(t.rows, 1)["message"];
    EXPECT_EQ(message.find("PROPANE (user compound) enters at") != std::string::npos, c.enthalpy_warning)
        << message;
    EXPECT_EQ(message.find("Mach number takes the reactants' frozen Cp/Cv over the library species only") !=
                  std::string::npos,
              c.mach_warning)
        << message;
  }
}

}  // namespace
