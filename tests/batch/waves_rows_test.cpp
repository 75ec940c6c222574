// DET and SHOCK rows of voskel-batch with the program's engine, and the
// equilibrium derivative columns of every problem type: their names and
// places, refused points that leave the sweep going, and the derivatives
// against the states about them.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/compute.h"
#include "default_problem.h"
#include "fake_engine.h"
#include "support/scratch.h"

namespace {

using Table = std::vector<std::vector<std::string>>;
using Row = std::map<std::string, std::string>;

struct BatchRun {
  int status = -1;
  Table rows;
  std::string err;
  Row row(std::size_t i) const {
    Row m;
    for (std::size_t c = 0; c < rows[0].size(); ++c) m[rows[0][c]] = rows[i + 1][c];
    return m;
  }
};

// The arguments over the interactive program's default problem, which these
// tests were written against.
BatchRun batch(std::vector<std::string> args) {
  args = vkt::with_interactive_defaults(args);
  const vkt::BatchRun run = vkt::run_real_batch(std::move(args), "2");
  BatchRun r;
  r.status = run.status;
  r.rows = vkt::parse_csv(run.out);
  r.err = run.err;
  return r;
}

double num(const Row& r, const std::string& key) {
  const auto it = r.find(key);
  if (it == r.end()) {
    ADD_FAILURE() << "no column " << key;
    return NAN;
  }
  return std::stod(it->second);
}

// The header after the inputs: status, message, iterations, the quantities;
// the species columns after them.
std::vector<std::string> quantities(const Table& t) {
  std::vector<std::string> q;
  bool on = false;
  for (const std::string& c : t[0]) {
    if (c.rfind("x_", 0) == 0) break;
    if (on) q.push_back(c);
    on = on || c == "iterations";
  }
  return q;
}

TEST(WaveRows, ColumnsOfEachProblemType) {
  const std::vector<std::string> state = {"T_K", "P_atm", "phi", "Qeff_kJ_per_kg", "M", "v_m3_per_kg",
                                          "s_kJ_per_kg_K", "h_kJ_per_kg", "u_kJ_per_kg", "Cp_eq",
                                          "Cp_frozen", "Cv_eq", "Cv_frozen", "gamma_eq", "gamma_frozen",
                                          "a_eq_m_per_s", "a_frozen_m_per_s"};
  const std::vector<std::string> derivatives = {"dlnV_dlnP_T", "dlnV_dlnT_P", "gamma_s", "rho_kg_per_m3"};
  const std::vector<std::string> wave = {"rho2_rho1",     "u2_m_per_s",         "v2_m_per_s",
                                         "P_reflected_atm", "T_reflected_K", "rho_reflected_rho1",
                                         "u_reflected_m_per_s"};
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const std::vector<std::string> cj = {"D_m_per_s", "Mach1", "P_ZND_atm", "T_ZND_K", "Mach_ZND"};
  EXPECT_EQ(quantities(batch({"--problem", "HP"}).rows), join({state, derivatives}));
  EXPECT_EQ(quantities(batch({"--problem", "CJ"}).rows), join({state, cj, derivatives}));
  const BatchRun det = batch({"--problem", "DET", "--overdrive", "1,1.1"});
  EXPECT_EQ(quantities(det.rows), join({state, cj, derivatives, wave}));
  EXPECT_EQ(det.rows[0][6], "overdrive");  // the swept input after the air temperature
  const BatchRun shock = batch({"--problem", "SHOCK", "--shock-mach", "3"});
  EXPECT_EQ(quantities(shock.rows), join({state, {"D_m_per_s", "Mach1"}, derivatives, wave}));
  EXPECT_EQ(shock.rows[0][6], "shock_mach");
  EXPECT_EQ(batch({"--problem", "SHOCK", "--shock-speed", "900"}).rows[0][6], "shock_speed_m_per_s");
}

// Impossible waves are rows of their own; the points about them are computed.
TEST(WaveRows, RefusedWavesAreRowsAndTheSweepGoesOn) {
  const BatchRun shock = batch({"--problem", "SHOCK", "--fuel", "none", "--oxidizer", "AR:1", "--pressure", "1",
                           "--pressure-unit", "bar", "--air-temperature", "300", "--shock-speed",
                           "200,1000,322"});
  EXPECT_EQ(shock.status, 3) << "not every point converged";
  ASSERT_EQ(shock.rows.size(), 4u);
  for (const std::size_t i : {0u, 2u}) {
    const Row r = shock.row(i);
    EXPECT_EQ(r.at("status"), "refused");
    EXPECT_NE(r.at("message").find("frozen sound speed of the gas ahead, 322.6 m/s"), std::string::npos)
        << r.at("message");
    EXPECT_EQ(r.at("T_K"), "");
  }
  const Row ok = shock.row(1);
  EXPECT_EQ(ok.at("status"), "converged");
  EXPECT_EQ(ok.at("phi"), "");  // the gas alone has no fuel-air ratio
  EXPECT_EQ(ok.at("ratio"), "0");
  EXPECT_NEAR(num(ok, "Mach1"), 1000.0 / 322.6, 1e-3);

  const BatchRun det = batch({"--problem", "DET", "--overdrive", "0.5,1,1.2"});
  EXPECT_EQ(det.status, 3);
  EXPECT_EQ(det.row(0).at("status"), "refused");
  EXPECT_NE(det.row(0).at("message").find("overdrive 0.5 is below 1"), std::string::npos);
  EXPECT_EQ(det.row(1).at("status"), "converged");
  EXPECT_NEAR(num(det.row(2), "D_m_per_s"), 1.2 * num(det.row(1), "D_m_per_s"), 1e-3);
}

// The frozen and equilibrium chemistry of a shock differ where the gas
// dissociates; the frozen one keeps the composition of the gas ahead.
TEST(WaveRows, ShockChemistry) {
  std::vector<std::string> args = {"--problem", "SHOCK", "--fuel", "none", "--oxidizer", "O2:1,N2:3.7619",
                                   "--air-temperature", "300", "--shock-mach", "8", "--species", "O2,O,NO"};
  const Row eq = batch(args).row(0);
  args.insert(args.end(), {"--shock-chemistry", "frozen"});
  const Row fr = batch(args).row(0);
  EXPECT_EQ(fr.at("status"), "converged");
  EXPECT_EQ(num(fr, "x_O"), 0.0);
  EXPECT_NEAR(num(fr, "x_O2"), 1.0 / 4.7619, 1e-6);
  EXPECT_GT(num(eq, "x_O"), 1e-3);
  EXPECT_GT(num(fr, "T_K"), num(eq, "T_K") + 100.0);
  EXPECT_EQ(num(fr, "dlnV_dlnP_T"), -1.0);
  EXPECT_EQ(num(fr, "dlnV_dlnT_P"), 1.0);
}

// Every problem type: gamma_s R T / M is the square of the equilibrium sound
// speed, rho is 1/v, and the derivatives match central differences of ln v
// over the TP states about the state (at 2500 K and 5 atm).
TEST(DerivativeColumns, AgainstTheSoundSpeedAndNeighbouringStates) {
  for (const char* type : {"HP", "TP", "UV", "TV", "CJ", "DET"}) {
    const BatchRun r = batch({"--problem", type});
    ASSERT_EQ(r.status, 0) << type << r.err;
    const Row row = r.row(0);
    const double a = num(row, "a_eq_m_per_s");
    EXPECT_NEAR(num(row, "gamma_s") * 8314.4 * num(row, "T_K") / num(row, "M"), a * a, 2e-5 * a * a) << type;
    EXPECT_NEAR(num(row, "rho_kg_per_m3") * num(row, "v_m3_per_kg"), 1.0, 1e-6) << type;
  }
  const BatchRun tp = batch({"--problem", "TP", "--pressure", "4.95,5,5.05", "--product-temperature", "2475,2500,2525"});
  ASSERT_EQ(tp.rows.size(), 10u);
  auto lnv = [&](int ip, int it) { return std::log(num(tp.row(static_cast<std::size_t>(3 * ip + it)), "v_m3_per_kg")); };
  const Row mid = tp.row(4);
  EXPECT_NEAR(num(mid, "dlnV_dlnP_T"), (lnv(2, 1) - lnv(0, 1)) / std::log(5.05 / 4.95), 2e-3);
  EXPECT_NEAR(num(mid, "dlnV_dlnT_P"), (lnv(1, 2) - lnv(1, 0)) / std::log(2525.0 / 2475.0), 5e-3);
  EXPECT_LT(num(mid, "dlnV_dlnP_T"), -1.0);  // dissociation: softer than the ideal gas
  EXPECT_GT(num(mid, "dlnV_dlnT_P"), 1.0);
}

// A chart of a shock sweep against its Mach list: one line per pressure with
// the swept Mach numbers as x, the axes and the title in a shock's words.
TEST(WaveRows, ChartAgainstTheShockList) {
  vkt::ScratchDir dir;
  const std::string svg = (dir / "shock.svg").string();
  const BatchRun r = batch({"--problem", "SHOCK", "--fuel", "none", "--oxidizer", "AR", "--shock-chemistry",
                            "frozen", "--air-temperature", "300", "--pressure", "1,2", "--shock-mach", "2,3",
                            "--plot", svg, "--y", "D", "--x", "shock-mach"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = dir.read("shock.svg");
  for (const char* label : {"P = 1 atm", "P = 2 atm"}) {
    const std::size_t at = text.find(std::string("data-label=\"") + label + "\" data-values=\"2,");
    ASSERT_NE(at, std::string::npos) << label << "\n" << text;
    EXPECT_NE(text.find(" 3,", at), std::string::npos) << label;
  }
  EXPECT_NE(text.find(">Shock Mach number</text>"), std::string::npos) << text;
  EXPECT_NE(text.find(">Shock speed, m/s</text>"), std::string::npos) << text;
  EXPECT_NE(text.find(">Incident and reflected shocks (SHOCK)"), std::string::npos) << text;
}

}  // namespace
