// A solved problem for the report tests: the shipped library, the default
// problem (changed as a case needs), the reactant set-up and the equilibrium
// solution, exactly as the driver prepares a run, over a console of string
// streams; then output() with scripted answers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/hardcopy.h"
#include "console/session.h"
#include "library/voskl0.h"
#include "mixture/setup.h"
#include "records/program.h"
#include "records/units.h"
#include "report/output.h"
#include "run/run.h"
#include "support/program.h"

namespace rt {

// Marks a fixed-width field in a line pattern (followed by its width).
inline constexpr char kField = '\x01';

enum Type { HP = 1, TP = 2, UV = 3, TV = 4, CJ = 5 };

// The problem-type switches the data menu sets.
inline void set_type(vk::Program& p, int iprob) {
  vk::set_problem_type(p, iprob);
  if (vk::one_reactant_temperature(iprob)) p.INPUT.TFU = p.INPUT.TAIR;
}

struct Bench {
  std::istringstream in;
  std::ostringstream out;
  vk::Console con{in, out};
  std::unique_ptr<vk::HardCopyFile> file;
  vk::Session ui{con};
  vk::Program p;
  vk::RunOutcome run;
  bool converged = false;

  // Loads the library and the default problem, lets `change` edit the
  // problem statement, then sets up and solves the run.
  explicit Bench(int iprob = HP, const std::function<void(vk::Program&)>& change = {}) {
    vkt::read_library(p);
    vk::default_problem(p);
    set_type(p, iprob);
    if (change) change(p);
    vk::reactant_setup(p);
    run = vk::run_problem(p);
    converged = run.solved && run.warnings.empty();
    ui.warnings = run.warnings;
  }

  void hardcopy_at(const std::filesystem::path& path) {
    file = std::make_unique<vk::HardCopyFile>(path);
    ui.hardcopy = file.get();
  }

  // Runs the report with these answers (pause, hard-copy question) and
  // returns the console lines it printed.
  // After a test has changed the solved records: the report values derived
  // again from them, as the run derives them (NS the product count).
  void rederive() {
    p.STATE.NS = p.UCONV.NPROD;
    run.report = vk::derive_report(p);
    p.STATE.NS = p.INPUT.NSSAV;
  }

  // The report of the run's values on the console, the hard-copy question
  // answered with `answer`.
  std::vector<std::string> report(const std::string& answer = "N") {
    con.finish();  // end the last line of an earlier report before clearing
    out.str("");
    in.clear();
    in.str("\n" + answer + "\n");
    vk::output(p, ui, run.report);
    return split(out.str(), "\n");
  }

  static std::vector<std::string> split(const std::string& text, const std::string& sep) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (;;) {
      std::size_t e = text.find(sep, at);
      if (e == std::string::npos) {
        lines.push_back(text.substr(at));
        return lines;
      }
      lines.push_back(text.substr(at, e - at));
      at = e + sep.size();
    }
  }
};

// Matches `line` against a pattern whose groups are number fields and
// returns the numbers; fails the test when the line does not match or a
// field does not read as a number.
inline std::vector<double> fields(const std::string& line, const std::string& pattern) {
  // A pattern is literal text with fixed-width fields marked by fld(w): the
  // line must be the literals exactly, each field exactly w characters.
  std::vector<std::string> found;
  std::size_t at = 0;
  bool ok = true;
  for (std::size_t i = 0; i < pattern.size() && ok; ++i) {
    if (pattern[i] == kField && i + 1 < pattern.size()) {
      const std::size_t w = static_cast<unsigned char>(pattern[++i]);
      ok = at + w <= line.size();
      if (ok) found.push_back(line.substr(at, w));
      at += w;
    } else {
      ok = at < line.size() && line[at] == pattern[i];
      ++at;
    }
  }
  if (!ok || at != line.size()) {
    ADD_FAILURE() << "line\n  [" << line << "]\ndoes not match the layout";
    return std::vector<double>(8, NAN);
  }
  std::vector<double> v;
  for (const std::string& s : found) {
    char* end = nullptr;
    double x = std::strtod(s.c_str(), &end);
    if (s.find_first_not_of(' ') == std::string::npos || *end != '\0') {
      ADD_FAILURE() << "field [" << s << "] of [" << line << "] is not a number";
      x = NAN;
    }
    v.push_back(x);
  }
  return v;
}

// Index of the first line that starts with `prefix`; -1 when there is none.
inline int index_of(const std::vector<std::string>& lines, const std::string& prefix) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  }
  return -1;
}

// NASA seven-coefficient functions of one species, evaluated independently
// of the program in double precision: cp/R, H/RT, S/R.
struct Nasa {
  double cp, h, s;
};
inline Nasa nasa(const vk::Program& p, int i, double T) {
  const int r = T < 1000.0 ? 2 : 1;
  auto a = [&](int k) { return static_cast<double>(p.THDATA.COEF(k, r, i)); };
  Nasa f;
  f.cp = a(1) + a(2) * T + a(3) * T * T + a(4) * T * T * T + a(5) * T * T * T * T;
  f.h = a(1) + a(2) * T / 2 + a(3) * T * T / 3 + a(4) * T * T * T / 4 + a(5) * T * T * T * T / 5 + a(6) / T;
  f.s = a(1) * std::log(T) + a(2) * T + a(3) * T * T / 2 + a(4) * T * T * T / 3 + a(5) * T * T * T * T / 4 +
        a(7);
  return f;
}

// A literal piece of a line pattern, and a field of w characters.
inline std::string lit(const std::string& s) { return s; }
inline std::string fld(int w) { return std::string{kField, static_cast<char>(w)}; }

// Half a unit of the last printed digit, plus a little for single precision.
inline double half_digit(int decimals, double value) {
  return 0.5 * std::pow(10.0, -decimals) + 2e-6 * std::fabs(value);
}

}  // namespace rt
