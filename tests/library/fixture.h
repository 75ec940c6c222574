// Small library files written line by line in the library's column layout.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

#include "support/program.h"

namespace fx {

// An element line: symbol in columns 1-2, weight 10-19, valence 20-29.
inline std::string element(const std::string& sym, double weight, double valence) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%-2.2s       %10.5f%10.2f\n", sym.c_str(), weight, valence);
  return buf;
}

// The element section C H O N AR S (or the first n of them).
inline std::string elements(int n = 6) {
  const char* sym[] = {"C", "H", "O", "N", "AR", "S"};
  const double w[] = {12.0107, 1.00794, 15.9994, 14.0067, 39.948, 32.065};
  const double v[] = {4, 1, -2, 0, 0, 4};
  std::string s = "ELEMENTS\n";
  for (int j = 0; j < n; ++j) s += element(sym[j], w[j], v[j]);
  return s + "\n";
}

// The formula columns 25-44 from up to four (symbol, count) pairs written as
// they stand: each symbol 2 columns, each count 3 columns.
inline std::string formula(const std::string& pairs) {
  std::string f = pairs;
  f.resize(20, ' ');
  return f;
}

// A header line: name (1-12), reference code (19-24), formula (25-44),
// phase (45), temperature bounds (46-65), common temperature and line number.
inline std::string header(const std::string& name, const std::string& pairs) {
  std::string h = name;
  h.resize(18, ' ');
  h += "TEST  " + formula(pairs) + "G   300.000  5000.000  1000.000    1\n";
  return h;
}

// Coefficient lines 2-4 from the upper fit u[0..6] and the lower fit l[0..6].
inline std::string coefficients(const double (&u)[7], const double (&l)[7]) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "%15.8E%15.8E%15.8E%15.8E%15.8E    2\n"
                "%15.8E%15.8E%15.8E%15.8E%15.8E    3\n"
                "%15.8E%15.8E%15.8E%15.8E                   4\n",
                u[0], u[1], u[2], u[3], u[4], u[5], u[6], l[0], l[1], l[2], l[3], l[4], l[5], l[6]);
  return buf;
}

// A species entry with recognisable coefficients: upper a_k = k + 0.25,
// lower a_k = -(k + 0.5).
inline std::string species(const std::string& name, const std::string& pairs) {
  const double u[7] = {1.25, 2.25, 3.25, 4.25, 5.25, 6.25, 7.25};
  const double l[7] = {-1.5, -2.5, -3.5, -4.5, -5.5, -6.5, -7.5};
  return header(name, pairs) + coefficients(u, l);
}

// A program state.
struct State {
  vk::Program p;
  void read(const std::string& library) { vkt::read_library(p, library); }
  int element(const char* sym) const {
    for (int j = 1; j <= p.COUNTS.NEL; ++j)
      if (p.SPNAME.ELNAM(j).equals(sym)) return j;
    return 0;
  }
};

}  // namespace fx
