// voskel-batch with the program's own engine and the shipped library: a
// small sweep checked against the element balance, the interactive report
// of the same problem, and an impossible point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "batch/batch.h"
#include "batch/compute.h"
#include "default_problem.h"
#include "fake_engine.h"
#include "solver/system.h"
#include "support/program.h"
#include "support/session.h"

namespace {

using Table = std::vector<std::vector<std::string>>;

struct BatchTable {
  int status = -1;
  Table rows;
  std::string err;
};

// The arguments as given.
BatchTable batch_as_given(std::vector<std::string> args, const char* threads = "3") {
  const vkt::BatchRun run = vkt::run_real_batch(std::move(args), threads);
  return {run.status, vkt::parse_csv(run.out), run.err};
}

// The arguments over the interactive program's default problem, which these
// tests were written against.
BatchTable batch(const std::vector<std::string>& args, const char* threads = "3") {
  return batch_as_given(vkt::with_interactive_defaults(args), threads);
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
  // with every species the reactants can form listed (the default columns)
  // the fractions sum to 1.
  const BatchTable r = batch({"--ratio", "0.6:1.4:0.4", "--pressure", "1,20"});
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
        "--temperature-unit", "C"},
       false,
       false},
      {{"--problem", "CJ", "--fuel", "PROPANE:1,H2:1", "--user-compound", propane, "--air-temperature",
        "600"},
       true,
       true},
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

TEST(BatchRealProgram, CondensedProductsInTheRowsWithTheirMolecularWeight) {
  // C2H2 in air at 1 atm: gas only up to phi 2.5, graphite at phi 3 and 4;
  // stoichiometric H2-O2 at 320 K leaves no gas.
  const std::vector<std::string> hp = {"--fuel", "C2H2:1", "--fuel-temperature", "298.15", "--air-temperature",
                                       "298.15", "--pressure", "1", "--ratio", "2,3,4", "--species", "CO,C(gr)"};
  std::vector<std::string> condensed = hp;
  condensed.push_back("--condensed");
  const BatchTable with = batch(condensed);
  ASSERT_EQ(with.status, 0) << with.err;
  ASSERT_EQ(with.rows.size(), 4u);
  const std::vector<std::string>& head = with.rows[0];
  const auto column = [&head](const std::string& name) {
    return static_cast<std::size_t>(std::find(head.begin(), head.end(), name) - head.begin());
  };
  // MW after the report's quantities, before the species columns.
  EXPECT_EQ(column("MW"), column("rho_kg_per_m3") + 1);
  EXPECT_EQ(column("x_CO"), column("MW") + 1);
  EXPECT_EQ(column("x_C(gr)"), column("x_CO") + 1);
  EXPECT_LT(column("EI_C(gr)"), head.size());

  std::vector<std::string> plain = hp;
  const BatchTable unknown = batch(plain);  // the gas-only table knows no C(gr) column
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("C(gr)"), std::string::npos) << unknown.err;
  plain.back() = "CO";
  const BatchTable without = batch(plain);
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(without.rows[0].end(), std::find(without.rows[0].begin(), without.rows[0].end(), "MW"));
  for (std::size_t i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    auto a = row_map(without.rows, i);
    auto b = row_map(with.rows, i);
    const double x_gr = std::stod(b["x_C(gr)"]);
    if (i == 1) {
      // Nothing condenses: the gas-only row, MW equal to M.
      EXPECT_EQ(x_gr, 0.0);
      EXPECT_EQ(b["MW"], b["M"]);
      for (const auto& [name, value] : a) EXPECT_EQ(b[name], value) << name;
      continue;
    }
    EXPECT_NE(a["message"].find("C(gr) WOULD CONDENSE AT THIS STATE"), std::string::npos) << a["message"];
    EXPECT_EQ(b["message"], "");
    EXPECT_GT(x_gr, 0.01);
    EXPECT_GT(std::stod(b["T_K"]), std::stod(a["T_K"]));  // graphite's heat of formation is released
    // M per mole of gas, MW per mole of all products.
    EXPECT_NEAR(std::stod(b["MW"]) / std::stod(b["M"]), 1.0 - x_gr, 1e-5);
  }

  const BatchTable water = batch({"--problem", "TP", "--fuel", "H2:1", "--oxidizer", "O2:1", "--ratio", "1",
                                  "--pressure", "1", "--product-temperature", "320,380", "--condensed"});
  ASSERT_EQ(water.rows.size(), 3u);
  auto none = row_map(water.rows, 1);
  EXPECT_EQ(none["status"], "refused");
  EXPECT_NE(none["message"].find("no gas phase remains"), std::string::npos) << none["message"];
  EXPECT_EQ(none["T_K"], "");
  EXPECT_EQ(row_map(water.rows, 2)["status"], "converged");
}

// Warm-started sweeps against the same sweeps from the initial estimate: the
// same states within the convergence tolerance (T within 0.01 K, every mole
// fraction above 1e-6 within 1e-4 of its value), the same statuses, a
// quarter or less of the iterations, and the same table on any number of
// threads. Each sweep steps one input evenly, so that a point's start is
// carried on from the points before it in its block: the ratio across
// stoichiometric with refused points (pressure 0) in the second block, so
// that a cold restart after them is exercised too; the pressure, alone, by
// a fixed factor and at three ratios (the line then of every third point);
// the fuel temperature; the product temperature of TP and TV states across
// the 1000 K boundary of the species fits; the ratio of UV states. A list of
// uneven steps, on which no start is carried on, keeps the tolerance too;
// its refused points (no fuel) come between converged points of a block.
TEST(BatchRealProgram, WarmStartKeepsTheStatesWithinToleranceInAQuarterOfTheIterations) {
  struct Sweep {
    const char* name;
    std::vector<std::string> args;
    int converged;      // points that converge
    double most_share;  // warm iterations over cold, at most
  };
  // 128 pressures from 1 atm, each 1.05 times the one before.
  std::string geometric = "1";
  for (int k = 1; k < 128; ++k) geometric.append(",").append(std::to_string(std::pow(1.05, k)));
  const Sweep sweeps[] = {
      {"ratio, refused points",
       {"--fuel", "CH4:1", "--ratio", "0.6:1.59:0.01", "--pressure", "0,1,10,40"},
       300,
       0.25},
      {"pressure", {"--fuel", "CH4:1", "--ratio", "1", "--pressure", "1:60.5:0.5"}, 120, 0.2},
      {"pressure by a fixed factor", {"--fuel", "CH4:1", "--ratio", "1", "--pressure", geometric}, 128, 0.15},
      {"pressure at three ratios",
       {"--fuel", "CH4:1", "--ratio", "0.8,1,1.2", "--pressure", "1:20.8:0.2"},
       300,
       0.25},
      {"fuel temperature", {"--ratio", "1.2", "--fuel-temperature", "300:1495:5"}, 240, 0.2},
      {"TP across 1000 K", {"--problem", "TP", "--fuel", "CH4:1", "--product-temperature", "800:1395:5"}, 120, 0.2},
      {"TV across 1000 K", {"--problem", "TV", "--fuel", "CH4:1", "--product-temperature", "800:1395:5"}, 120, 0.2},
      {"UV ratio", {"--problem", "UV", "--fuel", "CH4:1", "--ratio", "0.6:1.79:0.01"}, 120, 0.25},
      {"uneven ratio steps, refused points within blocks",
       {"--fuel", "CH4:1", "--ratio", "0.6,0.62,0.7,0.71,0,0.9,0.95,0.97,1,1.01,0,1.3,1.4,1.42,1.6", "--pressure", "1,3"},
       26,
       0.5},
  };
  for (const Sweep& sweep : sweeps) {
    SCOPED_TRACE(sweep.name);
    std::vector<std::string> study = sweep.args;
    study.insert(study.end(), {"--species", "auto"});
    const BatchTable cold = batch(study);
    std::vector<std::string> warm_args = study;
    warm_args.push_back("--warm-start");
    const BatchTable warm = batch(warm_args);
    ASSERT_EQ(warm.status, cold.status) << warm.err;
    ASSERT_EQ(warm.rows.size(), cold.rows.size());
    ASSERT_EQ(warm.rows[0], cold.rows[0]) << "the same columns";
    long cold_iterations = 0, warm_iterations = 0;
    int compared = 0;
    for (std::size_t i = 1; i < cold.rows.size(); ++i) {
      const auto c = row_map(cold.rows, i);
      const auto w = row_map(warm.rows, i);
      ASSERT_EQ(w.at("status"), c.at("status")) << "point " << c.at("point");
      if (c.at("status") != "converged") continue;
      // The first point of a block, and a point after one that did not
      // converge, start from the initial estimate: the cold row.
      if ((i - 1) % 64 == 0 || row_map(cold.rows, i - 1).at("status") != "converged") {
        EXPECT_EQ(warm.rows[i], cold.rows[i]) << "point " << c.at("point");
      }
      ++compared;
      cold_iterations += std::stol(c.at("iterations"));
      warm_iterations += std::stol(w.at("iterations"));
      EXPECT_NEAR(std::stod(w.at("T_K")), std::stod(c.at("T_K")), 0.01) << "point " << c.at("point");
      for (const auto& [column, value] : c) {
        if (column.rfind("x_", 0) != 0 || std::stod(value) <= 1e-6) continue;
        EXPECT_NEAR(std::stod(w.at(column)), std::stod(value), 1e-4 * std::stod(value))
            << column << " at point " << c.at("point");
      }
    }
    EXPECT_EQ(compared, sweep.converged);
    EXPECT_LE(warm_iterations, sweep.most_share * cold_iterations)
        << "warm " << warm_iterations << ", cold " << cold_iterations;
    std::cout << sweep.name << ": iterations a point over " << compared << " points, cold "
              << static_cast<double>(cold_iterations) / compared << ", warm "
              << static_cast<double>(warm_iterations) / compared << "\n";

    // Blocks of fixed size: the same table on one thread as on three.
    EXPECT_EQ(batch(warm_args, "1").rows, warm.rows);
  }
}

// The default species columns: every product species whose elements the
// reactants hold, known before any point; the 1e-6 rule on request.
TEST(BatchRealProgram, DefaultSpeciesColumnsAreTheFormableProducts) {
  const Library lib;
  const BatchTable r = batch({"--fuel", "CH4:1", "--oxidizer", "O2:1,N2:3.76", "--ratio", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> shown;
  for (const std::string& h : r.rows[0]) {
    if (h.rfind("x_", 0) == 0) shown.push_back(h.substr(2));
  }
  EXPECT_NE(std::find(shown.begin(), shown.end(), "CO2"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "C"), shown.end()) << "formable, though far below 1e-6";
  for (int i = 1; i <= lib.p.UCONV.NPROD; ++i) {
    std::string name(lib.p.SPNAME.SNAM(i).view());
    name.erase(name.find_last_not_of(' ') + 1);
    bool formable = true;
    for (int j = 1; j <= lib.p.COUNTS.NEL; ++j) {
      std::string element(lib.p.SPNAME.ELNAM(j).view());
      element.erase(element.find_last_not_of(' ') + 1);
      const bool held = element == "C" || element == "H" || element == "O" || element == "N";
      formable = formable && (held || lib.p.ELCOMP.AEL(j, i) == 0.0f);
    }
    EXPECT_EQ(std::find(shown.begin(), shown.end(), name) != shown.end(), formable) << name;
  }
  const BatchTable narrow =
      batch({"--fuel", "CH4:1", "--oxidizer", "O2:1,N2:3.76", "--ratio", "1", "--species", "auto"});
  const auto& h = narrow.rows[0];
  EXPECT_EQ(std::find(h.begin(), h.end(), "x_C"), h.end()) << "below 1e-6 everywhere";
  EXPECT_NE(std::find(h.begin(), h.end(), "x_CO2"), h.end());

  // With condensed products in the equilibrium the condensed species the
  // elements can form are columns too: ice and liquid water from hydrogen,
  // graphite only with carbon. They start every point cold, so that
  // --warm-start leaves their table as it is.
  for (const auto& [fuel, carbon] : {std::pair{"H2:1", false}, std::pair{"C2H2:1", true}}) {
    const std::vector<std::string> args = {"--fuel", fuel, "--ratio", "1,2,3", "--condensed"};
    const BatchTable c = batch(args);
    ASSERT_EQ(c.status, 0) << fuel << ": " << c.err;
    const auto& ch = c.rows[0];
    auto has = [&ch](const char* column) { return std::find(ch.begin(), ch.end(), column) != ch.end(); };
    EXPECT_TRUE(has("x_H2O(L)") && has("x_H2O(cr)")) << fuel;
    EXPECT_EQ(has("x_C(gr)"), carbon) << fuel;
    EXPECT_EQ(has("x_CO2"), carbon) << fuel;
    std::vector<std::string> warm = args;
    warm.push_back("--warm-start");
    EXPECT_EQ(batch(warm).rows, c.rows) << fuel;
  }
}

}  // namespace

namespace {

// A row does not depend on the point computed before it on the same worker
// (the solver keeps its systems from point to point and takes only the new
// element totals): the same points in the opposite order, on one thread,
// give the same rows, digit for digit, on the compact systems and with every
// solve on the full system.
TEST(BatchRealProgram, RowsDoNotDependOnThePointBefore) {
  const std::string forward = "0.5,0.7,0.9,1,1.1,1.3,1.6,2.5";
  const std::string backward = "2.5,1.6,1.3,1.1,1,0.9,0.7,0.5";
  for (const bool full : {false, true}) {
    vk::use_full_system(full);
    for (const char* problem : {"HP", "TP", "UV", "CJ"}) {
      const BatchTable f = batch({"--problem", problem, "--fuel", "CH4:1,H2:1", "--ratio", forward}, "1");
      const BatchTable b = batch({"--problem", problem, "--fuel", "CH4:1,H2:1", "--ratio", backward}, "1");
      ASSERT_EQ(f.rows.size(), 9u) << problem << ": " << f.err;
      ASSERT_EQ(b.rows.size(), 9u);
      EXPECT_EQ(f.rows[0], b.rows[0]);
      for (std::size_t i = 1; i < f.rows.size(); ++i) {
        std::vector<std::string> fr = f.rows[i], br = b.rows[f.rows.size() - i];
        fr[0] = br[0] = "";  // the point index
        EXPECT_EQ(fr, br) << problem << " ratio " << fr[2] << (full ? ", full system" : "");
      }
    }
  }
  vk::use_full_system(false);
}

}  // namespace

namespace {

// The batch program's own defaults: 1 atm and reactants at 298.15 K, as
// physical values whatever the units; phi 1, in another ratio unit the
// stoichiometric value the streams give.
TEST(BatchRealProgram, DefaultsAreOneAtmosphereAnd298KWhateverTheUnits) {
  const BatchTable k = batch_as_given({"--fuel", "CH4", "--species", "CO2"});
  ASSERT_EQ(k.status, 0) << k.err;
  auto base = row_map(k.rows, 1);
  EXPECT_EQ(base["ratio"], "1");
  EXPECT_EQ(base["pressure_atm"], "1");
  EXPECT_EQ(base["fuel_temperature_K"], "298.15");
  EXPECT_EQ(base["air_temperature_K"], "298.15");
  // Methane in air at 1 atm and 298 K burns at 2224 K (2226 K in the
  // published tables, which take more product species).
  EXPECT_NEAR(std::stod(base["T_K"]), 2224.0, 3.0);
  struct Units {
    std::vector<std::string> args;
    const char* pressure_column;
    const char* pressure;
    const char* temperature_column;
    const char* temperature;
  };
  const Units units[] = {
      {{"--temperature-unit", "C"}, "pressure_atm", "1", "air_temperature_C", "25"},
      {{"--temperature-unit", "F", "--pressure-unit", "psi"},
       "pressure_psi",
       "14.6959",
       "air_temperature_F",
       "77"},
      {{"--temperature-unit", "R", "--pressure-unit", "kPa"},
       "pressure_kPa",
       "101.325",
       "air_temperature_R",
       "536.67"},
      {{"--pressure-unit", "bar"}, "pressure_bar", "1.01325", "air_temperature_K", "298.15"},
  };
  for (const Units& u : units) {
    std::vector<std::string> args = {"--fuel", "CH4", "--species", "CO2"};
    args.insert(args.end(), u.args.begin(), u.args.end());
    SCOPED_TRACE(u.temperature_column);
    const BatchTable t = batch_as_given(args);
    ASSERT_EQ(t.status, 0) << t.err;
    auto m = row_map(t.rows, 1);
    EXPECT_EQ(m[u.pressure_column], u.pressure);
    EXPECT_EQ(m[u.temperature_column], u.temperature);
    // The same state: the same products, within the float rounding of the
    // converted inputs.
    EXPECT_NEAR(std::stod(m["x_CO2"]), std::stod(base["x_CO2"]), 1e-6);
    EXPECT_NEAR(std::stod(m["h_kJ_per_kg"]), std::stod(base["h_kJ_per_kg"]), 0.05);
  }
  // Stoichiometric in every ratio unit: methane's 17.12 kg of air per kg
  // (2 O2 + 7.52 N2 per CH4: 9.52 mol of air per mole).
  struct Ratio {
    const char* unit;
    double value;
  };
  const Ratio ratios[] = {{"air-fuel-mass", 17.12},
                          {"fuel-air-mass", 1 / 17.12},
                          {"air-fuel-mole", 9.52},
                          {"fuel-air-mole", 1 / 9.52}};
  for (const Ratio& r : ratios) {
    SCOPED_TRACE(r.unit);
    const BatchTable t = batch_as_given({"--fuel", "CH4", "--species", "CO2", "--ratio-unit", r.unit});
    ASSERT_EQ(t.status, 0) << t.err;
    auto m = row_map(t.rows, 1);
    EXPECT_NEAR(std::stod(m["ratio"]), r.value, 0.002 * r.value);
    EXPECT_NEAR(std::stod(m["phi"]), 1.0, 1e-5);
    EXPECT_NEAR(std::stod(m["T_K"]), std::stod(base["T_K"]), 0.01);
  }
  // An oxidizer with no oxidizing element has no stoichiometric mixture.
  const BatchTable inert =
      batch_as_given({"--fuel", "CH4", "--oxidizer", "AR", "--ratio-unit", "air-fuel-mass"});
  EXPECT_EQ(inert.status, 2);
  EXPECT_NE(inert.err.find("--ratio-unit: the streams give no stoichiometric air-fuel-mass ratio"),
            std::string::npos)
      << inert.err;
}

// A user compound by its formula and a molar heat is the one given atom by
// atom in kJ/kmol: the same row.
TEST(BatchRealProgram, FormulaStringsAndMolarHeatsAreTheLongForms) {
  const BatchTable by_atoms = batch_as_given(
      {"--fuel", "ETOH", "--user-compound", "ETOH:C=2,H=6,O=1:hf=-234950", "--ratio", "0.8,1"});
  const BatchTable by_formula = batch_as_given(
      {"--fuel", "ETOH", "--user-compound", "ETOH:C2H5OH:hf=-234.95kJ/mol", "--ratio", "0.8,1"});
  ASSERT_EQ(by_atoms.status, 0) << by_atoms.err;
  EXPECT_EQ(by_formula.rows, by_atoms.rows);
  const BatchTable kcal = batch_as_given(
      {"--fuel", "ETOH", "--user-compound", "ETOH:C2H5OH:hf=-56.154kcal/mol", "--ratio", "0.8,1"});
  ASSERT_EQ(kcal.rows.size(), 3u);
  EXPECT_NEAR(std::stod(row_map(kcal.rows, 1)["T_K"]), std::stod(row_map(by_atoms.rows, 1)["T_K"]), 0.01);
}

// --save-case writes the run's options; --case of that file gives the same
// table, byte for byte, defaults and the stoichiometric ratio included.
TEST(BatchRealProgram, SavedCaseGivesTheSameTable) {
  vkt::ScratchDir dir;
  const std::vector<std::vector<std::string>> runs = {
      {"--fuel", "CH4:1,H2:0.5", "--ratio", "0.7:1.3:0.3", "--pressure", "1,10", "--temperature-unit", "C"},
      {"--fuel", "ETOH", "--user-compound", "ETOH:C2H5OH:hf=-234.95kJ/mol", "--ratio-unit", "air-fuel-mass",
       "--pressure-unit", "kPa", "--format", "json"},
      {"--problem", "TP", "--fuel", "C3H8", "--oxidizer", "O2:1,AR:3", "--product-temperature",
       "2000:3000:500", "--species", "CO,NO,OH"},
      {"--problem", "CJ", "--fuel", "H2", "--air-temperature", "300,600", "--shard", "1/2"},
      {"--problem", "DET", "--fuel", "H2", "--oxidizer", "O2", "--overdrive", "1,1.2"},
      {"--problem", "SHOCK", "--shock-mach", "2,3", "--shock-chemistry", "frozen", "--oxidizer", "AR"},
  };
  int k = 0;
  for (const auto& run : runs) {
    const std::string file = (dir / ("saved" + std::to_string(++k) + ".case")).string();
    SCOPED_TRACE(file);
    std::vector<std::string> args = run;
    args.insert(args.end(), {"--library", VOSKEL_LIBRARY_FILE, "--save-case", file});
    std::vector<const char*> argv{"voskel-batch"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream original, err;
    ASSERT_EQ(vk::batch::batch_main(static_cast<int>(argv.size()), argv.data(), original, err,
                                    vk::batch::load_voskel_engine),
              0)
        << err.str();
    const std::vector<std::string> again = {"voskel-batch", "--library", VOSKEL_LIBRARY_FILE, "--case", file};
    std::vector<const char*> argv2;
    for (const std::string& a : again) argv2.push_back(a.c_str());
    std::ostringstream replayed, err2;
    ASSERT_EQ(vk::batch::batch_main(static_cast<int>(argv2.size()), argv2.data(), replayed, err2,
                                    vk::batch::load_voskel_engine),
              0)
        << err2.str();
    EXPECT_FALSE(original.str().empty());
    EXPECT_EQ(replayed.str(), original.str());
  }
  // A file that cannot be written leaves the run at status 2 before any point.
  const BatchTable unwritable = batch_as_given({"--fuel", "CH4", "--save-case", "/no/such/folder/a.case"});
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_NE(unwritable.err.find("--save-case: "), std::string::npos) << unwritable.err;
  EXPECT_TRUE(unwritable.rows.empty());
}

}  // namespace
