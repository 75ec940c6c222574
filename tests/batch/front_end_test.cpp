// voskel-batch over a scripted engine: names checked against the library,
// the order and sharding of the points, the CSV and JSON tables, the species
// columns, the exit status, threads, and the SVG chart.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "batch/table.h"
#include "fake_engine.h"
#include "support/scratch.h"

namespace {

using vk::batch::Point;
using vk::batch::PointResult;
using vk::batch::Status;
using vkt::FakeEngine;
using vkt::parse_csv;
using vkt::run_batch;

std::size_t column(const std::vector<std::string>& header, const std::string& name) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == name) return i;
  }
  ADD_FAILURE() << "no column " << name;
  return 0;
}

TEST(BatchFrontEnd, NamesUnknownToTheLibraryAreBadOptionsAndNothingIsWritten) {
  vkt::ScratchDir dir;
  const std::string out = (dir / "table.csv").string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--fuel", "H2:1,XYZ:2"}, "--fuel: unknown species \"XYZ\""},
      {{"--oxidizer", "O3"}, "--oxidizer: unknown species \"O3\""},
      {{"--species", "NO,OH"}, "--species: unknown species \"OH\""},
      {{"--species", "CH4"}, "--species: unknown species \"CH4\""},  // in the library but no product
      {{"--user-compound", "CO2:C=1,O=2:hf=1"}, "--user-compound: \"CO2\" is already a library species"},
      {{"--user-compound", "X:C=1,S=1:hf=1"}, "unknown element \"S\""},
      {{"--plot", (dir / "a.svg").string(), "--y", "Q", "--x", "ratio"}, "--y: \"Q\""},
      {{"--plot", (dir / "a.svg").string(), "--y", "D", "--x", "ratio"}, "--y: \"D\""},  // CJ only
      {{"--ratio", "1:2:-1"}, "--ratio: malformed list"},
      {{"--pressure", "1:100000:1", "--ratio", "0:100:1"}, "more than 10000000"},
      // An engine that forms no stoichiometric mixture leaves no default ratio.
      {{"--ratio-unit", "fuel-air-mole"},
       "--ratio-unit: the streams give no stoichiometric fuel-air-mole ratio"},
      // The case file is not written either.
      {{"--species", "OH", "--save-case", (dir / "table.csv").string()}, "--species: unknown species \"OH\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--output", out});
    SCOPED_TRACE(c.message);
    const vkt::BatchRun r = run_batch(args, FakeEngine{});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(dir.exists("table.csv"));
    EXPECT_FALSE(dir.exists("a.svg"));
  }
  // The argument library's own errors are bad options too.
  const vkt::BatchRun r = run_batch({"--pressure"}, FakeEngine{});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--pressure"), std::string::npos) << r.err;
}

TEST(BatchFrontEnd, PointsRunPressureOutermostAndRatioInnermost) {
  const vkt::BatchRun r =
      run_batch({"--pressure", "1,10", "--fuel-temperature", "300,400", "--air-temperature", "500,600,700",
                 "--ratio", "0.5:1:0.5", "--threads", "1"},
                FakeEngine{});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = parse_csv(r.out);
  ASSERT_EQ(rows.size(), 1u + 2 * 2 * 3 * 2);
  const auto& h = rows[0];
  const std::size_t cp = column(h, "pressure_atm"), cf = column(h, "fuel_temperature_K"),
                    ca = column(h, "air_temperature_K"), cr = column(h, "ratio"), ci = column(h, "point");
  int k = 0;
  for (const char* p : {"1", "10"}) {
    for (const char* tf : {"300", "400"}) {
      for (const char* ta : {"500", "600", "700"}) {
        for (const char* ratio : {"0.5", "1"}) {
          const auto& row = rows[static_cast<std::size_t>(k + 1)];
          EXPECT_EQ(row[ci], std::to_string(k));
          EXPECT_EQ(row[cp], p);
          EXPECT_EQ(row[cf], tf);
          EXPECT_EQ(row[ca], ta);
          EXPECT_EQ(row[cr], ratio);
          ++k;
        }
      }
    }
  }
}

TEST(BatchFrontEnd, ShardsTogetherAreTheWholeTableWithTheSameColumns) {
  const std::vector<std::string> sweep = {"--pressure", "1,2,3", "--ratio", "0.6:1.4:0.2", "--threads", "3"};
  std::vector<std::string> header;
  std::map<std::string, std::vector<std::string>> rows;  // by point index
  for (int k = 0; k < 4; ++k) {
    auto args = sweep;
    args.insert(args.end(), {"--shard", std::to_string(k) + "/4"});
    const vkt::BatchRun r = run_batch(args, FakeEngine{});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto table = parse_csv(r.out);
    ASSERT_FALSE(table.empty());
    if (k == 0) header = table[0];
    EXPECT_EQ(table[0], header) << "shard " << k;
    for (std::size_t i = 1; i < table.size(); ++i) {
      const int point = std::stoi(table[i][0]);
      EXPECT_EQ(point % 4, k);
      if (i > 1) {
        EXPECT_GT(point, std::stoi(table[i - 1][0])) << "point order within a shard";
      }
      EXPECT_TRUE(rows.emplace(table[i][0], table[i]).second);
    }
  }
  EXPECT_EQ(rows.size(), 15u);
  // Every species the reactants can form has its columns in a shard, also
  // the one that never reaches 1e-6 there.
  for (const char* name : {"x_CO2", "x_H2O", "x_N2", "x_NO", "EI_NO"}) column(header, name);

  const vkt::BatchRun whole = run_batch(sweep, FakeEngine{});
  const auto table = parse_csv(whole.out);
  ASSERT_EQ(table.size(), 16u);
  for (std::size_t i = 1; i < table.size(); ++i) {
    const auto& sharded = rows[table[i][0]];
    // The same values under the same column names.
    for (std::size_t c = 0; c < table[0].size(); ++c)
      EXPECT_EQ(sharded[column(header, table[0][c])], table[i][c]);
  }
}

TEST(BatchFrontEnd, SpeciesColumnsFormableListedOrReaching1e6) {
  // N2 stays just below 1e-6 everywhere; NO reaches it at the last point only.
  FakeEngine engine;
  engine.result = [](const Point& p) {
    PointResult r;
    r.status = Status::Converged;
    r.x = {0.5f, 0.3f, 9.99e-7f, p.index == 2 ? 1e-6f : 0.0f};
    r.ei = {1.0f, 2.0f, 3.0f, 4.0f};
    return r;
  };
  auto species_columns = [](const std::string& csv) {
    const auto header = parse_csv(csv).at(0);
    std::vector<std::string> names;
    for (const std::string& h : header) {
      if (h.rfind("x_", 0) == 0 || h.rfind("EI_", 0) == 0) names.push_back(h);
    }
    return names;
  };
  using Names = std::vector<std::string>;
  // By default the species the engine says the reactants can form (here all
  // but NO), whatever the values; --species auto: those reaching 1e-6.
  engine.formable = {0, 1, 2};
  EXPECT_EQ(species_columns(run_batch({"--ratio", "1,2,3"}, engine).out),
            (Names{"x_CO2", "x_H2O", "x_N2", "EI_CO2", "EI_H2O", "EI_N2"}));
  EXPECT_EQ(species_columns(run_batch({"--ratio", "1,2,3", "--species", "auto"}, engine).out),
            (Names{"x_CO2", "x_H2O", "x_NO", "EI_CO2", "EI_H2O", "EI_NO"}));
  EXPECT_EQ(species_columns(run_batch({"--ratio", "1,2", "--species", "auto"}, engine).out),
            (Names{"x_CO2", "x_H2O", "EI_CO2", "EI_H2O"}));
  EXPECT_EQ(species_columns(run_batch({"--ratio", "1,2", "--species", "N2,CO2"}, engine).out),
            (Names{"x_N2", "x_CO2", "EI_N2", "EI_CO2"}));
  // A shard has the same columns, with --species auto too.
  for (const char* species : {"", "auto"}) {
    std::vector<std::string> args{"--ratio", "1,2", "--shard", "0/2"};
    if (*species) args.insert(args.end(), {"--species", species});
    EXPECT_EQ(species_columns(run_batch(args, engine).out),
              (Names{"x_CO2", "x_H2O", "x_N2", "EI_CO2", "EI_H2O", "EI_N2"}));
  }
}

// A refused point keeps its row with the quantities empty, the sweep goes on,
// and the run ends with status 3; messages are quoted as RFC 4180 asks.
TEST(BatchFrontEnd, ImpossiblePointsKeepTheirRowsAndMessagesAreQuoted) {
  FakeEngine engine;
  const auto normal = engine.result;
  engine.result = [normal](const Point& p) {
    if (p.pressure > 0.0f) return normal(p);
    PointResult r;
    r.status = Status::Refused;
    r.message = "The pressure, \"-1\", is not above 0\nChange it";
    return r;
  };
  const vkt::BatchRun r = run_batch({"--pressure", "-1,5", "--ratio", "1"}, engine);
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find(",refused,\"The pressure, \"\"-1\"\", is not above 0\nChange it\",,"),
            std::string::npos)
      << r.out;
  const auto rows = parse_csv(r.out);
  ASSERT_EQ(rows.size(), 3u);
  const auto& h = rows[0];
  EXPECT_EQ(rows[1][column(h, "message")], "The pressure, \"-1\", is not above 0\nChange it");
  for (const char* empty : {"iterations", "T_K", "P_atm", "x_CO2", "EI_CO2"})
    EXPECT_EQ(rows[1][column(h, empty)], "");
  EXPECT_EQ(rows[2][column(h, "status")], "converged");
  EXPECT_EQ(rows[2][column(h, "T_K")], "1005");
  EXPECT_EQ(rows[1].size(), h.size());

  // A not-converged point keeps its last estimate; a value that is not a
  // number is never printed.
  engine.result = [normal](const Point& p) {
    PointResult r = normal(p);
    r.status = Status::NotConverged;
    r.q[static_cast<std::size_t>(vk::batch::Quantity::P)] = std::nanf("");
    r.x[1] = std::numeric_limits<float>::infinity();
    return r;
  };
  const vkt::BatchRun nc = run_batch({"--species", "CO2,H2O", "--ratio", "0.85", "--pressure", "5"}, engine);
  EXPECT_EQ(nc.status, 3);
  const auto t = parse_csv(nc.out);
  EXPECT_EQ(t[1][column(t[0], "T_K")], "855");
  EXPECT_EQ(t[1][column(t[0], "P_atm")], "");
  EXPECT_EQ(t[1][column(t[0], "x_H2O")], "");
  const vkt::BatchRun nj = run_batch({"--species", "CO2,H2O", "--format", "json"}, engine);
  EXPECT_EQ(nj.out.find("nan"), std::string::npos);
  EXPECT_EQ(nj.out.find("inf"), std::string::npos);
  EXPECT_NE(nj.out.find("\"P_atm\":null"), std::string::npos);
}

// A message field is quoted when it holds a comma, a quote or a line break
// of either kind, and only then: a CR or an LF alone would end the record
// for a reader.
TEST(BatchFrontEnd, MessagesWithALineBreakAloneAreQuoted) {
  struct Case {
    const char* message;
    const char* written;
  };
  const Case cases[] = {{"no change", "no change"},
                        {"first line\nsecond line", "\"first line\nsecond line\""},
                        {"first line\rsecond line", "\"first line\rsecond line\""},
                        {"one, two", "\"one, two\""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FakeEngine engine;
    engine.result = [&c](const Point&) {
      PointResult r;
      r.status = Status::Refused;
      r.message = c.message;
      return r;
    };
    const vkt::BatchRun r = run_batch({"--ratio", "1"}, engine);
    EXPECT_NE(r.out.find(std::string(",refused,") + c.written + ","), std::string::npos) << r.out;
    const auto rows = parse_csv(r.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][column(rows[0], "message")], c.message);
  }
}

// A JSON row's message is the JSON string nlohmann writes for it: quotes,
// backslashes and control characters escaped, UTF-8 kept, bytes that are
// not UTF-8 replaced; a message escaped throughout fits its row.
TEST(BatchFrontEnd, JsonMessagesAreEscapedAsTheJsonLibraryEscapesThem) {
  const std::string messages[] = {"",
                                  "plain text, with a comma",
                                  "a \"quoted\" \\ path",
                                  "tab\tline\nbell\x07" "del\x7f",
                                  "caf\xc3\xa9 \xe2\x80\x94 ok",
                                  "not UTF-8: \xff\xfe end",
                                  std::string(300, '\x01')};
  for (const std::string& message : messages) {
    SCOPED_TRACE(message.substr(0, 40));
    FakeEngine engine;
    const auto normal = engine.result;
    engine.result = [normal, &message](const Point& p) {
      PointResult r = normal(p);
      r.message = message;
      return r;
    };
    const vkt::BatchRun r = run_batch({"--format", "json", "--ratio", "0.85,1"}, engine);
    const std::string want =
        "\"message\":" +
        nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ",";
    const std::size_t first = r.out.find(want);
    ASSERT_NE(first, std::string::npos) << r.out.substr(0, 600);
    EXPECT_NE(r.out.find(want, first + 1), std::string::npos) << "both rows";
    EXPECT_TRUE(nlohmann::json::accept(r.out));
  }
}

TEST(BatchFrontEnd, JsonRowsHoldTheSameKeysWithShortestFloatsAndNestedSpecies) {
  FakeEngine engine;
  const auto normal = engine.result;
  engine.result = [normal](const Point& p) {
    PointResult r = normal(p);
    r.q[static_cast<std::size_t>(vk::batch::Quantity::phi)] = 1.0f / 3.0f;
    r.message = p.index == 1 ? "warning \"a\"\tb" : "";
    return r;
  };
  const vkt::BatchRun r = run_batch({"--format", "json", "--ratio", "0.85,1", "--pressure", "5", "--problem",
                                     "TP", "--product-temperature", "2500"},
                                    engine);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::ordered_json::parse(r.out);
  ASSERT_TRUE(j.is_array());
  ASSERT_EQ(j.size(), 2u);
  const auto csv = parse_csv(
      run_batch({"--ratio", "0.85,1", "--pressure", "5", "--problem", "TP", "--product-temperature", "2500"},
                engine)
          .out);
  std::vector<std::string> keys;
  for (auto it = j[0].begin(); it != j[0].end(); ++it) keys.push_back(it.key());
  std::vector<std::string> expected;
  for (const std::string& h : csv[0]) {
    if (h.rfind("x_", 0) != 0 && h.rfind("EI_", 0) != 0) expected.push_back(h);
  }
  expected.push_back("species");
  EXPECT_EQ(keys, expected) << "the CSV columns, in order, with the species nested";
  EXPECT_EQ(j[0]["ratio"].get<float>(), 0.85f);
  EXPECT_EQ(j[0]["problem"], "TP");
  EXPECT_EQ(j[0]["product_temperature_K"], 2500);
  EXPECT_EQ(j[1]["message"], "warning \"a\"\tb");
  EXPECT_TRUE(j[0]["Qeff_kJ_per_kg"].is_null());
  EXPECT_EQ(j[0]["species"]["H2O"]["x"].get<float>(), 0.3f);
  EXPECT_EQ(j[0]["species"]["N2"]["EI"], nullptr);
  EXPECT_EQ(j[0]["species"].size(), 4u);
  // The stored float's shortest form: 0.85, not 0.8500000238418579.
  EXPECT_NE(r.out.find("\"ratio\":0.85,"), std::string::npos);
  EXPECT_NE(r.out.find("\"T_K\":855,"), std::string::npos);
  EXPECT_NE(r.out.find("\"phi\":0.33333334,"), std::string::npos);
  EXPECT_EQ(std::strtof(r.out.substr(r.out.find("\"phi\":") + 6).c_str(), nullptr), 1.0f / 3.0f);
  EXPECT_EQ(run_batch({"--format", "json", "--shard", "1/2"}, engine).out, "[]\n")
      << "a shard without points";
}

TEST(BatchFrontEnd, RowsComeInPointOrderWhateverTheNumberOfThreads) {
  FakeEngine engine;
  const auto normal = engine.result;
  // Early points take longest, so that later ones finish first.
  engine.result = [normal](const Point& p) {
    std::this_thread::sleep_for(std::chrono::microseconds(200 * ((p.index * 7919) % 13)));
    return normal(p);
  };
  const std::vector<std::string> sweep = {"--pressure", "1:4:1", "--ratio", "0.5:1.5:0.1"};
  auto with = [&sweep](const char* threads) {
    auto a = sweep;
    a.insert(a.end(), {"--threads", threads});
    return a;
  };
  const vkt::BatchRun one = run_batch(with("1"), engine);
  ASSERT_EQ(one.status, 0);
  EXPECT_EQ(parse_csv(one.out).size(), 1u + 4 * 11);
  for (const char* n : {"2", "8", "64"})
    EXPECT_EQ(run_batch(with(n), engine).out, one.out) << n << " threads";
}

// With a warm start every block of 64 consecutive points begins cold, and
// every other point follows the one before it, however the points fall into
// the workers' chunks (a chunk is several blocks on few threads, one on many).
TEST(BatchFrontEnd, WarmBlocksBeginColdWhereverTheChunksFall) {
  FakeEngine engine;
  engine.result_on = [&engine](const Point& p, const vk::batch::WorkerState& state) {
    PointResult r = engine.result(p);
    r.iterations = state.follows ? 1 : 2;
    return r;
  };
  // 6,400 points: four blocks a chunk on one thread, two on three, one on 15.
  const std::vector<std::string> sweep = {"--pressure", "1:100:1", "--ratio", "0.5:1.13:0.01", "--warm-start"};
  std::string first;
  for (const char* threads : {"1", "3", "15"}) {
    auto args = sweep;
    args.insert(args.end(), {"--threads", threads});
    const vkt::BatchRun run = run_batch(args, engine);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = parse_csv(run.out);
    ASSERT_EQ(rows.size(), 1u + 6400);
    const auto at = [&rows](const char* name) {
      return static_cast<std::size_t>(std::find(rows[0].begin(), rows[0].end(), name) - rows[0].begin());
    };
    const std::size_t point = at("point"), iterations = at("iterations");
    ASSERT_LT(iterations, rows[0].size());
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const bool begins = std::stol(rows[i][point]) % 64 == 0;
      ASSERT_EQ(rows[i][iterations], begins ? "2" : "1") << "point " << rows[i][point] << ", " << threads << " threads";
    }
    if (first.empty()) first = run.out;
    EXPECT_EQ(run.out, first) << threads << " threads";
  }
}

// What the scratch folder's check.py prints for the chart `svg` (run by
// Python's own XML parser); a run that fails is a test failure, and empty.
std::string python_on(const vkt::ScratchDir& dir, const std::string& svg) {
  const std::string cmd = "python3 " + (dir / "check.py").string() + " " + svg;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << cmd;
    return {};
  }
  std::string got;
  std::array<char, 512> buf{};
  while (fgets(buf.data(), buf.size(), pipe) != nullptr) got += buf.data();
  if (pclose(pipe) != 0) {
    ADD_FAILURE() << cmd << " failed:\n" << got;
    return {};
  }
  return got;
}

TEST(BatchFrontEnd, ChartHasOnePolylinePerLineWithThePointsValues) {
  vkt::ScratchDir dir;
  const std::string svg = (dir / "chart.svg").string();
  const vkt::BatchRun r = run_batch(
      {"--pressure", "1,10,100", "--ratio", "0.6:1.2:0.2", "--fuel-temperature", "298", "--air-temperature",
       "750", "--plot", svg, "--y", "T", "--x", "ratio", "--output", (dir / "t.csv").string()},
      FakeEngine{});
  ASSERT_EQ(r.status, 0) << r.err;
  // Parsed as XML by Python's own parser: one line per pressure, each with its
  // points' values and pixel positions inside the plotting area.
  dir.write("check.py", R"PY(
import sys, xml.etree.ElementTree as ET
ns = {"s": "http://www.w3.org/2000/svg"}
root = ET.parse(sys.argv[1]).getroot()
for line in root.iter("{http://www.w3.org/2000/svg}polyline"):
    pts = [tuple(map(float, p.split(","))) for p in line.get("points").split()]
    print(line.get("data-label") + "|" + line.get("data-values") + "|" + ("rising" if all(b[0] > a[0] for a, b in zip(pts, pts[1:])) else "not"))
texts = [t.text for t in root.iter("{http://www.w3.org/2000/svg}text")]
print("labels|" + ("Fuel-air equivalence ratio" in texts and "Temperature, K" in texts and "P = 10 atm" in texts and "ok" or "missing"))
print("title|" + [t.text for t in root.iter("{http://www.w3.org/2000/svg}text") if t.get("class") == "subtitle"][0])
)PY");
  const std::string got = python_on(dir, svg);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got,
            "P = 1 atm|0.6,601 0.8,801 1,1001 1.2,1201|rising\n"
            "P = 10 atm|0.6,610 0.8,810 1,1010 1.2,1210|rising\n"
            "P = 100 atm|0.6,700 0.8,900 1,1100 1.2,1300|rising\n"
            "labels|ok\n"
            "title|held fixed: T fuel = 298 K, T air = 750 K\n");

  // A species' emission index against the air temperature, one line per ratio;
  // a point without the value is left out of its line.
  FakeEngine engine;
  const auto normal = engine.result;
  engine.result = [normal](const Point& p) {
    PointResult res = normal(p);
    res.ei[3] = p.index == 1 ? std::nullopt : std::optional<float>(p.air_temperature / 100.0f);
    return res;
  };
  ASSERT_EQ(run_batch({"--air-temperature", "300,600", "--ratio", "1,2", "--plot", svg, "--y", "NO:EI", "--x",
                       "air-temperature"},
                      engine)
                .status,
            0);
  const std::string text = dir.read("chart.svg");
  EXPECT_NE(text.find("data-label=\"phi = 1\" data-values=\"300,3 600,6\""), std::string::npos) << text;
  EXPECT_NE(text.find("data-label=\"phi = 2\" data-values=\"600,6\""), std::string::npos) << text;
  EXPECT_NE(text.find(">NO emission index, g/kg fuel</text>"), std::string::npos);
  EXPECT_NE(text.find(">Air temperature, K</text>"), std::string::npos);
}

// Several --y: one panel each, stacked over one x axis (its tick labels under
// the last panel only), every panel with its own label and lines; --log-y
// puts the panels on decades and leaves out the values that are not positive.
TEST(BatchFrontEnd, ChartPanelsShareTheXAxisAndLogAxesLeaveOutNonPositiveValues) {
  vkt::ScratchDir dir;
  const std::string svg = (dir / "panels.svg").string();
  FakeEngine engine;
  const auto normal = engine.result;
  engine.result = [normal](const Point& p) {
    PointResult res = normal(p);
    res.x[0] = p.ratio < 0.7f ? 0.0f : static_cast<float>(std::pow(10.0, -8.0 + 4.0 * p.ratio));
    return res;
  };
  ASSERT_EQ(run_batch({"--ratio", "0.6:1.2:0.2", "--pressure", "1,10", "--plot", svg, "--y", "T", "--y",
                       engine.catalogue().products[0] + ":x", "--log-y", "--x", "ratio"},
                      engine)
                .status,
            0);
  dir.write("check.py", R"PY(
import sys, xml.etree.ElementTree as ET
S = "{http://www.w3.org/2000/svg}"
root = ET.parse(sys.argv[1]).getroot()
panels = [g for g in root.iter(S + "g") if g.get("class") == "panel"]
print(len(panels), [g.get("data-y") for g in panels])
for g in panels:
    lines = [l for l in g.iter(S + "polyline")]
    print(len(lines), [l.get("data-values") for l in lines][0],
          [t.text for t in g.iter(S + "text") if t.get("class") == "ylabel"][0])
# x tick labels (centred texts) appear under the last panel only
print([len([t for t in g.iter(S + "text") if t.get("text-anchor") == "middle" and t.get("class") is None])
       for g in panels])
print([t.text for t in root.iter(S + "text") if t.get("class") == "xlabel"])
)PY");
  const std::string got = python_on(dir, svg);
  ASSERT_FALSE(got.empty());
  const std::string species = engine.catalogue().products[0];
  EXPECT_EQ(got, "2 ['T_K', 'x_" + species +
                     "']\n"
                     "2 0.6,601 0.8,801 1,1001 1.2,1201 Temperature, K\n"
                     "2 0.8,1.5848933e-05 1,1e-04 1.2,0.0006309576 " +
                     species +
                     " mole fraction\n"
                     "[0, 4]\n"
                     "['Fuel-air equivalence ratio']\n")
      << dir.read("panels.svg");
}

}  // namespace

namespace {

// SIGINT or SIGTERM during a sweep (raised here by the engine at its 200th
// point, on a worker thread): the workers stop, the run ends with 128 + the
// signal and one line on standard error, and a table file that was there is
// left as it was, its mode too, with no temporary file beside it; on the
// next run the handlers are the program's again.
TEST(BatchFrontEnd, SignalStopsTheSweepAndLeavesTheOldTableWhole) {
  for (const auto& [sig, status, name] :
       {std::tuple{SIGINT, 130, "SIGINT"}, std::tuple{SIGTERM, 143, "SIGTERM"}}) {
    for (const char* threads : {"1", "4"}) {
      vkt::ScratchDir dir;
      dir.write("table.csv", "the old table\n");
      std::filesystem::permissions(dir / "table.csv", std::filesystem::perms(0640));
      FakeEngine engine;
      engine.result = [sig = sig](const Point& p) {
        if (p.index == 200) std::raise(sig);
        PointResult r;
        r.status = Status::Converged;
        r.x = {0.5f, 0.3f, 0.2f, 0.0f};
        r.ei = {1.0f, 2.0f, 3.0f, 4.0f};
        return r;
      };
      const vkt::BatchRun r =
          run_batch({"--ratio", "0:49999:1", "--threads", threads, "--output", (dir / "table.csv").string()}, engine);
      EXPECT_EQ(r.status, status) << name << ", " << threads << " threads: " << r.err;
      EXPECT_EQ(r.err.rfind(std::string("voskel-batch: stopped by ") + name, 0), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      const std::string table = dir.read("table.csv");
      EXPECT_TRUE(table == "the old table\n") << name << ": the file now holds " << table.size() << " bytes";
      EXPECT_EQ(std::filesystem::status(dir / "table.csv").permissions(), std::filesystem::perms(0640));
      std::size_t files = 0;
      for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
      EXPECT_EQ(files, 1u) << "no temporary file left";
    }
  }
  // The handlers were put back: a sweep without a signal writes its table.
  vkt::ScratchDir dir;
  EXPECT_EQ(run_batch({"--ratio", "1,2", "--output", (dir / "t.csv").string()}, FakeEngine{}).status, 0);
  EXPECT_NE(dir.read("t.csv").find("\n1,"), std::string::npos);
}

}  // namespace

namespace {

// The row writer's numbers are the standard library's shortest round-trip
// digits, zeros (written without it) and every other float alike; a value
// that is not finite is an empty cell.
TEST(BatchTable, NumbersAreTheShortestRoundTripDigits) {
  std::vector<float> values = {0.0f,     -0.0f,   1.0f, -1.0f, 0.85f, 1e-6f, 2350.3171f, 1e-45f, -1e-45f,
                               3.4e38f, 1.17549435e-38f};
  std::uint32_t bits = 12345;
  for (int i = 0; i < 200000; ++i) {
    bits = bits * 1664525u + 1013904223u;  // every bit pattern class, NaN and infinity included
    float v;
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
  }
  for (float v : values) {
    std::string line;
    vk::batch::append_number(line, v);
    if (!std::isfinite(v)) {
      EXPECT_EQ(line, "");
      continue;
    }
    char buf[32];
    const std::string want(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    ASSERT_EQ(line, want);
    ASSERT_EQ(vk::batch::number_text(v), want);
  }
}

}  // namespace

namespace {

// The CSV writer's fixed fields, written straight into the line, are the
// cells every other writer takes, quoted as RFC 4180 asks: for every problem
// type and wave input, a refused row with a quoted message and a full one.
TEST(BatchTable, CsvFixedFieldsAreTheCells) {
  using vk::batch::ProblemType;
  using vk::batch::WaveInput;
  const vkt::FakeEngine engine;
  for (const auto& [type, wave] : {std::pair{ProblemType::HP, WaveInput::None}, {ProblemType::TP, WaveInput::None},
                                   {ProblemType::UV, WaveInput::None}, {ProblemType::TV, WaveInput::None},
                                   {ProblemType::CJ, WaveInput::None}, {ProblemType::DET, WaveInput::Overdrive},
                                   {ProblemType::SHOCK, WaveInput::ShockSpeed},
                                   {ProblemType::SHOCK, WaveInput::ShockMach}}) {
    vk::batch::Study study;
    study.problem = type;
    study.wave = wave;
    const vk::batch::TableLayout layout(study, engine.cat);
    Point pt;
    pt.index = 1234567;
    pt.wave = 1.25f;
    for (int full = 0; full < 2; ++full) {
      PointResult r = engine.result(pt);
      if (!full) {
        r = PointResult{};
        r.message = "a \"quoted\", message";
      }
      const vk::batch::TableRow row = layout.format(pt, r);
      std::vector<vk::batch::Cell> cells;
      layout.fixed_cells(row, cells);
      std::string want;
      for (const vk::batch::Cell& c : cells) {
        vk::batch::append_csv_field(want, c.text);
        want += ',';
      }
      std::string got;
      layout.append_fixed_csv(row, got);
      EXPECT_EQ(got, want) << vk::batch::problem_name(type);
      EXPECT_EQ(cells.size(), layout.columns().size());
    }
  }
}

}  // namespace
