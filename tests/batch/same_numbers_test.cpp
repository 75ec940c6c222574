// Each batch row against the interactive program's report of the same
// problem: the program is driven through its menus, every number of the
// report is read back with its printed format, and the batch value rounded
// to that format must print the same digits.
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "batch/batch.h"
#include "batch/compute.h"
#include "default_problem.h"
#include "fake_engine.h"
#include "support/scratch.h"
#include "support/session.h"

namespace {

using Row = std::map<std::string, std::string>;

struct Case {
  const char* name;
  std::vector<std::string> menu;   // data-menu answers before the 0 that runs
  std::vector<std::string> batch;  // the same problem as options
  const char* t = "K";             // column units
  const char* p = "atm";
};

// The clearing of the default fuels and a user propane by its heat of
// formation (C, H, O, N and two more elements in the library's order).
const std::vector<std::string> kUserPropane = {"1", "3", "1", "Y", "3", "Y", "2", "MYC3H8",  "Y", "3",
                                               "8", "0", "0", "0", "0", "1", "1", "-104680", "1", "0"};
const std::vector<std::string> kUserPropaneOptions = {"--fuel", "MYC3H8:1", "--user-compound",
                                                      "MYC3H8:C=3,H=8:hf=-104680"};

std::vector<Case> cases() {
  std::vector<Case> c = {
      {"HP, the default problem", {}, {}},
      {"HP, kg air/kg fuel, in C and kPa",
       {"6", "2", "3", "24.85", "4", "326.85", "7", "2", "202.65", "8", "2", "17"},
       {"--temperature-unit", "C", "--fuel-temperature", "24.85", "--air-temperature", "326.85",
        "--pressure-unit", "kPa", "--pressure", "202.65", "--ratio-unit", "air-fuel-mass", "--ratio", "17"},
       "C",
       "kPa"},
      {"TP, equivalence ratio 1.2, in F and psi",
       {"6", "3", "9", "2", "5", "3500.33", "7", "3", "29.3918", "8", "6", "1.2"},
       {"--problem", "TP", "--temperature-unit", "F", "--product-temperature", "3500.33", "--pressure-unit",
        "psi", "--pressure", "29.3918", "--ratio", "1.2"},
       "F",
       "psi"},
      {"UV, kg fuel/kg air, in R and bar",
       {"6", "4", "4", "1080", "7", "5", "2.0265", "8", "3", "0.07", "9", "3"},
       {"--problem", "UV", "--temperature-unit", "R", "--air-temperature", "1080", "--pressure-unit", "bar",
        "--pressure", "2.0265", "--ratio-unit", "fuel-air-mass", "--ratio", "0.07"},
       "R",
       "bar"},
      {"TV, mols air/mol fuel",
       {"8", "4", "3", "9", "4", "5", "2200"},
       {"--problem", "TV", "--product-temperature", "2200", "--ratio-unit", "air-fuel-mole", "--ratio", "3"}},
      {"CJ, mols fuel/mol air",
       {"4", "300", "7", "1", "1", "8", "5", "0.4", "9", "5"},
       {"--problem", "CJ", "--air-temperature", "300", "--pressure", "1", "--ratio-unit", "fuel-air-mole",
        "--ratio", "0.4"}},
      {"HP, a user propane", kUserPropane, kUserPropaneOptions},
      {"TP beyond the fitted range",
       {"9", "2", "5", "6000"},
       {"--problem", "TP", "--product-temperature", "6000"}},
      {"refused: no pressure", {"7", "1", "0"}, {"--pressure", "0"}},
  };
  // The user compound under an assigned temperature takes its heat too.
  Case tp_user{"TP, a user propane at 2000 K",
               {"9", "2", "5", "2000"},
               {"--problem", "TP", "--product-temperature", "2000"}};
  tp_user.menu.insert(tp_user.menu.end(), kUserPropane.begin(), kUserPropane.end());
  tp_user.batch.insert(tp_user.batch.end(), kUserPropaneOptions.begin(), kUserPropaneOptions.end());
  c.push_back(tp_user);
  return c;
}

// The case's options over the interactive program's default problem.
Row batch_row(std::vector<std::string> args, int& status) {
  args = vkt::with_interactive_defaults(args);
  const vkt::BatchRun run = vkt::run_real_batch(std::move(args), "1");
  status = run.status;
  const auto t = vkt::parse_csv(run.out);
  Row m;
  if (t.size() != 2) return m;
  for (std::size_t c = 0; c < t[0].size(); ++c) m[t[0][c]] = t[1][c];
  return m;
}

// The batch value printed in the format of the report's token: the shortest
// decimal form of the stored float, times 10^shift, rounded half away from
// zero (the report's rounding) to the token's decimals.
std::string as_printed(const std::string& cell, const std::string& token, int shift = 0) {
  if (cell.empty()) return "(empty)";
  const float f = std::stof(cell);
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(f), std::chars_format::scientific);
  const std::string sci(buf, res.ptr);
  std::string digits;
  for (char c : sci.substr(0, sci.find('e'))) {
    if (c != '.') digits += c;
  }
  int exp = std::stoi(sci.substr(sci.find('e') + 1)) + 1 + shift;  // value = 0.digits x 10^exp
  const auto dot = token.find('.');
  const auto e = token.find_first_of("Ee");
  const bool sci_token = e != std::string::npos;
  const int decimals = static_cast<int>((sci_token ? e : token.size()) - dot - 1);
  auto rounded = [&digits](int n) {  // the first n digits, rounded on the next
    if (n < 0) return std::string("0");
    // One spare place in front for a carry out of the first digit.
    std::string kept(static_cast<std::size_t>(n) + 1, '0');
    for (std::size_t i = 0; i < static_cast<std::size_t>(n) && i < digits.size(); ++i)
      kept[i + 1] = digits[i];
    if (static_cast<std::size_t>(n) < digits.size() && digits[static_cast<std::size_t>(n)] >= '5') {
      std::size_t i = kept.size() - 1;
      while (kept[i] == '9') kept[i--] = '0';
      ++kept[i];
    }
    return kept[0] == '0' && kept.size() > 1 ? kept.substr(1) : kept;
  };
  std::string out = f < 0 ? "-" : "";
  if (sci_token) {
    std::string m = rounded(decimals + 1);
    if (m.size() > static_cast<std::size_t>(decimals + 1)) {
      m.pop_back();
      ++exp;
    }
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%+03d", f == 0 ? 0 : exp - 1);
    return out + m.substr(0, 1) + "." + m.substr(1) + tail;
  }
  const std::string m = rounded(exp + decimals);
  const std::size_t width = static_cast<std::size_t>(decimals) + 1;
  const std::string padded = m.size() < width ? std::string(width - m.size(), '0') + m : m;
  const std::size_t whole = padded.size() - static_cast<std::size_t>(decimals);
  return out + std::string(padded, 0, whole) + "." + std::string(padded, whole);
}

// The report's numbers in a line: [-]digits.digits[E+dd], not part of a word
// (the 3 of m3/kg).
std::vector<std::string> numbers(const std::string& text) {
  auto digit = [&text](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  std::vector<std::string> found;
  std::size_t i = 0;
  while (i < text.size()) {
    const bool word = i > 0 && std::isalnum(static_cast<unsigned char>(text[i - 1]));
    std::size_t j = i + (text[i] == '-' ? 1 : 0);
    if (word || !digit(j)) {
      ++i;
      continue;
    }
    while (digit(j)) ++j;
    if (j < text.size() && text[j] == '.') {
      ++j;
      while (digit(j)) ++j;
      if (j + 1 < text.size() && text[j] == 'E' && (text[j + 1] == '+' || text[j + 1] == '-') &&
          digit(j + 2)) {
        j += 2;
        while (digit(j)) ++j;
      }
      found.push_back(text.substr(i, j - i));
    }
    i = j;
  }
  return found;
}

TEST(BatchSameNumbers, EveryRowPrintsTheInteractiveReportsDigits) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    vkt::ScratchDir dir;
    dir.copy_library();
    std::vector<std::string> input = vkt::kStartup;
    input.insert(input.end(), c.menu.begin(), c.menu.end());
    input.insert(input.end(), {"0", "", "N"});
    const std::vector<std::string> lines = vkt::run_session(dir, input).lines();
    int status = -1;
    Row row = batch_row(c.batch, status);
    ASSERT_FALSE(row.empty());
    const std::string T = std::string("T_") + c.t, P = std::string("P_") + c.p;
    const std::string T_ZND = std::string("T_ZND_") + c.t, P_ZND = std::string("P_ZND_") + c.p;

    int out = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind("OUTPUT: Chemical equilibrium", 0) == 0) out = static_cast<int>(i);
    }
    if (out < 0) {
      // Refused: the same lines as the dialogue's, and no numbers.
      EXPECT_EQ(status, 3);
      EXPECT_EQ(row["status"], "refused");
      ASSERT_FALSE(row["message"].empty());
      EXPECT_GE(vkt::find_line(lines, row["message"]), 0) << row["message"];
      EXPECT_EQ(row[T], "");
      continue;
    }
    EXPECT_EQ(row["status"], "converged");
    EXPECT_EQ(status, 0);
    // A warning the dialogue printed is in the message.
    for (int i = 0; i < out; ++i) {
      if (lines[i].find("WARNING") == std::string::npos) continue;
      std::string w = lines[i].substr(lines[i].find_first_not_of(' '));
      w.erase(w.find_last_not_of(' ') + 1);
      EXPECT_NE(row["message"].find(w), std::string::npos) << w << " | " << row["message"];
    }

    // The report's lines, each number with its column (a power of ten for km/s).
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> labels = {
        {" Assigned pressure =", {{P, 0}}},
        {" Product pressure =", {{P, 0}}},
        {" Adiabatic product temperature =", {{T, 0}}},
        {" Assigned product temperature =", {{T, 0}}},
        {" Detonation, ZND pressure =", {{P, 0}, {P_ZND, 0}}},
        {" Detonation, ZND temperature =", {{T, 0}, {T_ZND, 0}}},
        {" Detonation velocity =", {{"D_m_per_s", -3}}},
        {" Detonation, ZND Mach number =", {{"Mach1", 0}, {"Mach_ZND", 0}}},
        {" Fuel-air equivalence ratio =", {{"phi", 0}, {"Qeff_kJ_per_kg", 0}}},
        {" Product gas: M.W. =", {{"M", 0}, {"v_m3_per_kg", 0}}},
        {"    s =", {{"s_kJ_per_kg_K", 0}, {"h_kJ_per_kg", 0}, {"u_kJ_per_kg", 0}}},
        {" Equilibrium, frozen Cp =", {{"Cp_eq", 0}, {"Cp_frozen", 0}}},
        {" Equilibrium, frozen Cv =", {{"Cv_eq", 0}, {"Cv_frozen", 0}}},
        {" Equilibrium, frozen Cp/Cv =", {{"gamma_eq", 0}, {"gamma_frozen", 0}}},
        {" Equilibrium, frozen sound speed =", {{"a_eq_m_per_s", 0}, {"a_frozen_m_per_s", 0}}},
    };
    int checked = 0, species = 0;
    for (std::size_t i = static_cast<std::size_t>(out); i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (line.rfind("Do you want a hard copy", 0) == 0) break;
      for (const auto& [label, columns] : labels) {
        if (line.rfind(label, 0) != 0) continue;
        const std::vector<std::string> printed = numbers(line.substr(label.size()));
        ASSERT_EQ(printed.size(), columns.size()) << line;
        for (std::size_t k = 0; k < columns.size(); ++k) {
          EXPECT_EQ(as_printed(row[columns[k].first], printed[k], columns[k].second), printed[k])
              << columns[k].first << " in \"" << line << "\"";
          ++checked;
        }
      }
      // A species line: name, moles, mole fraction, mass fraction, emission index.
      std::istringstream words(line);
      std::string name;
      words >> name;
      const std::vector<std::string> printed = numbers(line);
      if (line.rfind("  ", 0) == 0 && printed.size() == 4 && row.count("x_" + name)) {
        EXPECT_EQ(as_printed(row["x_" + name], printed[1]), printed[1]) << line;
        EXPECT_EQ(as_printed(row["EI_" + name], printed[3]), printed[3]) << line;
        ++species;
      }
    }
    EXPECT_GE(checked, 17);
    EXPECT_GE(species, 6);
  }
}

}  // namespace
