// Species properties from the library fits: against the NASA Glenn
// 9-coefficient source data, against the seven-coefficient relations evaluated
// in double, the four property modes, the switch between the two fits at
// 1000 K, and the refusal of a temperature that is not positive.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/scratch.h"
#include "thermo/hcpgv.h"

namespace {

struct State {
  vk::Program p;
  explicit State(const std::string& library) { vkt::read_library(p, library); }
  int slot(const char* name) const { return vkt::species_slot(p, name); }
  // Evaluate at T in `mode`; XMOL is 1 for slot `only` and 0 elsewhere, so
  // CPSUM is that species' cp/R.
  void eval(double t, int mode, int only = 0) {
    if (only) {
      for (int i = 1; i <= p.STATE.NS; ++i) p.STATE.XMOL(i) = i == only ? 1.0f : 0.0f;
    }
    p.STATE.TK = static_cast<float>(t);
    p.COUNTS.MODE = mode;
    ASSERT_TRUE(vk::hcpgv(p));
  }
};

// --- The source data: NASA 9-coefficient intervals of one species. ---------

struct Interval {
  double tlo, thi;
  double a[7], b1, b2;
};

std::filesystem::path source_file() {
  const std::filesystem::path in_tree =
      std::filesystem::path(VOSKEL_SOURCE_DIR) / "tools/data/thermo-nasa9.inp";
  if (std::filesystem::exists(in_tree)) return in_tree;
  return std::filesystem::path(VOSKEL_SOURCE_DIR) / "../shared/data/thermo-nasa9.inp";
}

double fortran_real(std::string s) {
  for (char& c : s)
    if (c == 'D' || c == 'd') c = 'E';
  return std::stod(s);
}

std::vector<Interval> source_species(const std::string& name) {
  std::ifstream f(source_file());
  std::string line;
  std::vector<Interval> out;
  while (std::getline(f, line)) {
    // The species name is the first word of its line; comments start with "!".
    if (line.empty() || line[0] == '!' || line[0] == ' ') continue;
    if (line.substr(0, line.find(' ')) != name) continue;
    std::getline(f, line);
    const int n = std::stoi(line.substr(0, 2));
    for (int k = 0; k < n; ++k) {
      Interval iv{};
      std::string l1, l2, l3;
      std::getline(f, l1);
      std::getline(f, l2);
      std::getline(f, l3);
      iv.tlo = std::stod(l1.substr(0, 11));
      iv.thi = std::stod(l1.substr(11, 11));
      for (int m = 0; m < 5; ++m) iv.a[m] = fortran_real(l2.substr(16 * m, 16));
      iv.a[5] = fortran_real(l3.substr(0, 16));
      iv.a[6] = fortran_real(l3.substr(16, 16));
      iv.b1 = fortran_real(l3.substr(48, 16));
      iv.b2 = fortran_real(l3.substr(64, 16));
      out.push_back(iv);
    }
    break;
  }
  return out;
}

struct Props {
  double cp, h, s;  // cp/R, H/RT, S/R at 1 atm
};

Props source_props(const std::vector<Interval>& ivs, double t) {
  const Interval* iv = nullptr;
  for (const Interval& c : ivs)
    if (t >= c.tlo && t <= c.thi) iv = &c;  // the later interval at a shared bound
  if (!iv) throw std::runtime_error("temperature outside the source intervals");
  const double* a = iv->a;
  const double cp =
      a[0] / (t * t) + a[1] / t + a[2] + a[3] * t + a[4] * t * t + a[5] * t * t * t + a[6] * t * t * t * t;
  const double h = -a[0] / (t * t) + a[1] * std::log(t) / t + a[2] + a[3] * t / 2 + a[4] * t * t / 3 +
                   a[5] * t * t * t / 4 + a[6] * t * t * t * t / 5 + iv->b1 / t;
  const double s = -a[0] / (t * t) / 2 - a[1] / t + a[2] * std::log(t) + a[3] * t + a[4] * t * t / 2 +
                   a[5] * t * t * t / 3 + a[6] * t * t * t * t / 4 + iv->b2;
  return {cp, h, s - std::log(1.01325)};
}

TEST(SourceData, MajorProductsAgreeWithTheNasaGlennData) {
  State st(vkt::shipped_library());
  for (const char* name : {"CO2", "H2O", "N2"}) {
    const std::vector<Interval> ivs = source_species(name);
    ASSERT_GE(ivs.size(), 2u) << name;
    const int i = st.slot(name);
    ASSERT_GT(i, 0) << name;
    for (double t : {298.15, 1000.0, 3000.0}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(t) + " K");
      const Props ref = source_props(ivs, t);
      st.eval(t, 3, i);
      EXPECT_NEAR(st.p.PHYS.CPSUM, ref.cp, 0.005 * ref.cp);
      EXPECT_NEAR(st.p.THDATA.HRT(i), ref.h, 0.01);
      EXPECT_NEAR(st.p.THDATA.SR(i), ref.s, 0.01);
    }
  }
}

// A few textbook anchors, independent of both data files: the heat of
// formation of CO2 and H2O(g), and the standard entropy of N2 (JANAF, 1 bar).
TEST(SourceData, TextbookValuesAt298K) {
  State st(vkt::shipped_library());
  const double rt = 8.314462618 * 298.15;  // J/mol
  st.eval(298.15, 3);
  EXPECT_NEAR(st.p.THDATA.HRT(st.slot("CO2")) * rt / 1000.0, -393.51, 0.05);
  EXPECT_NEAR(st.p.THDATA.HRT(st.slot("H2O")) * rt / 1000.0, -241.83, 0.05);
  EXPECT_NEAR((st.p.THDATA.SR(st.slot("N2")) + std::log(1.01325)) * 8.314462618, 191.61, 0.05);
}

// Every species of the library, every mode-3 output, against the
// seven-coefficient relations evaluated in double at several temperatures.
TEST(Relations, AllLibrarySpeciesMatchThePolynomialsInDouble) {
  State st(vkt::shipped_library());
  vk::Program& p = st.p;
  for (double t : {250.0, 298.15, 700.0, 999.5, 1000.0, 1800.0, 3500.0, 5000.0}) {
    double cpsum = 0;
    for (int i = 1; i <= p.STATE.NS; ++i) p.STATE.XMOL(i) = 0.001f * static_cast<float>(i);
    st.eval(t, 3);
    const int r = t < 1000.0 ? 2 : 1;
    for (int i = 1; i <= p.STATE.NS; ++i) {
      auto a = [&](int k) { return static_cast<double>(p.THDATA.COEF(k, r, i)); };
      const double cp = a(1) + a(2) * t + a(3) * t * t + a(4) * t * t * t + a(5) * t * t * t * t;
      const double h =
          a(1) + a(2) * t / 2 + a(3) * t * t / 3 + a(4) * t * t * t / 4 + a(5) * t * t * t * t / 5 + a(6) / t;
      const double s = a(1) * std::log(t) + a(2) * t + a(3) * t * t / 2 + a(4) * t * t * t / 3 +
                       a(5) * t * t * t * t / 4 + a(7);
      cpsum += p.STATE.XMOL(i) * cp;
      // Single-precision terms: the error scales with the largest of them.
      const double hscale = std::fabs(a(1)) + std::fabs(a(2) * t) + std::fabs(a(3) * t * t) +
                            std::fabs(a(4) * t * t * t) + std::fabs(a(5) * t * t * t * t) +
                            std::fabs(a(6) / t);
      const double sscale = std::fabs(a(1) * std::log(t)) + std::fabs(a(2) * t) + std::fabs(a(3) * t * t) +
                            std::fabs(a(4) * t * t * t) + std::fabs(a(5) * t * t * t * t) + std::fabs(a(7));
      SCOPED_TRACE(p.SPNAME.SNAM(i).str() + " at " + std::to_string(t));
      EXPECT_NEAR(p.THDATA.HRT(i), h, 1e-6 * hscale);
      EXPECT_NEAR(p.THDATA.SR(i), s, 1e-6 * sscale);
      EXPECT_NEAR(p.THDATA.GRT(i), h - s, 1e-6 * (hscale + sscale));
    }
    EXPECT_NEAR(p.PHYS.CPSUM, cpsum, 1e-5 * cpsum);
    EXPECT_EQ(p.PHYS.TINV, 1.0f / static_cast<float>(t));
    EXPECT_FLOAT_EQ(p.PHYS.TLOG, static_cast<float>(std::log(t)));
  }
}

// --- The four modes. -------------------------------------------------------

struct Snapshot {
  std::vector<float> hrt, sr, grt;
  float cpsum;
};

Snapshot snap(const vk::Program& p) {
  Snapshot s;
  for (int i = 1; i <= vk::MAXSP; ++i) {
    s.hrt.push_back(p.THDATA.HRT(i));
    s.sr.push_back(p.THDATA.SR(i));
    s.grt.push_back(p.THDATA.GRT(i));
  }
  s.cpsum = p.PHYS.CPSUM;
  return s;
}

void set_moles(vk::Program& p) {
  for (int i = 1; i <= p.STATE.NS; ++i) p.STATE.XMOL(i) = i % 5 == 0 ? 0.0f : 0.002f * static_cast<float>(i);
}

TEST(Modes, InternalEnergyHelmholtzAndCvSum) {
  State st(vkt::shipped_library());
  vk::Program& p = st.p;
  p.STATE.NS = p.UCONV.NPROD;
  set_moles(p);
  for (double t : {600.0, 2400.0}) {
    SCOPED_TRACE(t);
    st.eval(t, 3);
    const Snapshot m3 = snap(p);
    st.eval(t, 4);
    const Snapshot m4 = snap(p);
    float moles = 0;
    for (int i = 1; i <= p.STATE.NS; ++i) {
      moles += p.STATE.XMOL(i);
      EXPECT_EQ(m4.hrt[i - 1], m3.hrt[i - 1] - 1.0f) << i;          // U/RT = H/RT - 1
      EXPECT_EQ(m4.sr[i - 1], m3.sr[i - 1]) << i;                   // the same entropy
      EXPECT_EQ(m4.grt[i - 1], m4.hrt[i - 1] - m4.sr[i - 1]) << i;  // A/RT = U/RT - S/R
      EXPECT_EQ(m3.grt[i - 1], m3.hrt[i - 1] - m3.sr[i - 1]) << i;
    }
    // cv = cp - R for each species: the sum loses the total moles.
    EXPECT_NEAR(m4.cpsum, m3.cpsum - moles, 1e-6 * m3.cpsum);
    EXPECT_GT(m3.cpsum, 3.0f * moles);  // no product has cp below 2.5 R, most far above
  }
}

TEST(Modes, EntropyKeptInModesOneAndTwo) {
  State st(vkt::shipped_library());
  vk::Program& p = st.p;
  p.STATE.NS = p.UCONV.NPROD;
  set_moles(p);
  st.eval(2000.0, 3);
  const Snapshot at2000 = snap(p);
  st.eval(1500.0, 3);
  const Snapshot at1500 = snap(p);

  // Mode 2 after a mode-3 call at another temperature: G/RT is that of 1500 K,
  // SR still holds the 2000 K entropies.
  st.eval(2000.0, 3);
  st.eval(1500.0, 2);
  const Snapshot m2 = snap(p);
  EXPECT_EQ(m2.sr, at2000.sr);
  EXPECT_EQ(m2.hrt, at1500.hrt);
  EXPECT_EQ(m2.grt, at1500.grt);
  EXPECT_EQ(m2.cpsum, at1500.cpsum);

  // Mode 1: enthalpies and cp only; SR and GRT stay as they were.
  st.eval(2000.0, 1);
  const Snapshot m1 = snap(p);
  EXPECT_EQ(m1.hrt, at2000.hrt);
  EXPECT_EQ(m1.cpsum, at2000.cpsum);
  EXPECT_EQ(m1.sr, at2000.sr);
  EXPECT_EQ(m1.grt, at1500.grt);
}

// Slots above NS (user compounds) keep what they hold in every mode, and a
// species without moles still gets its functions.
TEST(Modes, SlotsAboveNsUntouched) {
  State st(vkt::shipped_library());
  vk::Program& p = st.p;
  p.STATE.NS = 10;
  for (int i = 11; i <= vk::MAXSP; ++i) {
    p.THDATA.HRT(i) = -7.0f;
    p.THDATA.SR(i) = 8.0f;
    p.THDATA.GRT(i) = 9.0f;
    p.STATE.XMOL(i) = 1.0f;  // would change CPSUM if counted
  }
  for (int i = 1; i <= 10; ++i) p.STATE.XMOL(i) = 0.0f;
  for (int mode = 1; mode <= 4; ++mode) {
    p.THDATA.HRT(3) = p.THDATA.SR(3) = p.THDATA.GRT(3) = 12345.0f;
    st.eval(1200.0, mode);
    EXPECT_EQ(p.PHYS.CPSUM, 0.0f) << mode;
    EXPECT_NE(p.THDATA.HRT(3), 12345.0f) << mode;
    if (mode >= 2) {
      EXPECT_NE(p.THDATA.GRT(3), 12345.0f) << mode;
    }
    if (mode >= 3) {
      EXPECT_NE(p.THDATA.SR(3), 12345.0f) << mode;
    }
    for (int i = 11; i <= vk::MAXSP; ++i) {
      ASSERT_EQ(p.THDATA.HRT(i), -7.0f) << mode << " " << i;
      ASSERT_EQ(p.THDATA.SR(i), 8.0f) << mode << " " << i;
      ASSERT_EQ(p.THDATA.GRT(i), 9.0f) << mode << " " << i;
    }
  }
}

// --- The two fits, NS = 0, and temperatures that are not positive. --------

// One species whose two fits differ: cp/R = 3 below 1000 K, 4 from 1000 K.
std::string two_fit_library() {
  return "ELEM\nH          1.00794      1.00\n\nTHER\n"
         "X                 TEST  H   1               G   200.000  6000.000  1000.000    1\n"
         " 4.00000000E+00 0.00000000E+00 0.00000000E+00 0.00000000E+00 0.00000000E+00    2\n"
         " 1.00000000E+03 2.00000000E+00 3.00000000E+00 0.00000000E+00 0.00000000E+00    3\n"
         " 0.00000000E+00 0.00000000E+00 2.00000000E+03 1.00000000E+00                   4\n"
         "\n";
}

TEST(FitSwitch, UpperFitFromExactly1000K) {
  State st(two_fit_library());
  vk::Program& p = st.p;
  struct Case {
    double t;
    float cp, hrt, sr;
  };
  const Case cases[] = {
      {999.99, 3.0f, static_cast<float>(3.0 + 2000.0 / 999.99),
       static_cast<float>(3.0 * std::log(999.99) + 1.0)},
      {1000.0, 4.0f, 4.0f + 1.0f, static_cast<float>(4.0 * std::log(1000.0) + 2.0)},
      {1000.01, 4.0f, static_cast<float>(4.0 + 1000.0 / 1000.01),
       static_cast<float>(4.0 * std::log(1000.01) + 2.0)},
  };
  for (const Case& c : cases) {
    st.eval(c.t, 3, 1);
    EXPECT_FLOAT_EQ(p.PHYS.CPSUM, c.cp) << c.t;
    EXPECT_FLOAT_EQ(p.THDATA.HRT(1), c.hrt) << c.t;
    EXPECT_FLOAT_EQ(p.THDATA.SR(1), c.sr) << c.t;
  }
}

TEST(FitSwitch, ShippedFitsMeetAt1000K) {
  State st(vkt::shipped_library());
  vk::Program& p = st.p;
  for (const char* name : {"CO2", "H2O", "N2"}) {
    const int i = st.slot(name);
    st.eval(999.99, 3, i);
    const float cp_lo = p.PHYS.CPSUM, h_lo = p.THDATA.HRT(i), s_lo = p.THDATA.SR(i);
    st.eval(1000.0, 3, i);
    EXPECT_NEAR(p.PHYS.CPSUM, cp_lo, 0.002 * cp_lo) << name;
    EXPECT_NEAR(p.THDATA.HRT(i), h_lo, 1e-3) << name;
    EXPECT_NEAR(p.THDATA.SR(i), s_lo, 1e-3) << name;
  }
}

TEST(Guard, NoSpeciesStillSetsTheTemperatureTerms) {
  State st(two_fit_library());
  vk::Program& p = st.p;
  p.STATE.NS = 0;
  p.PHYS.CPSUM = 99.0f;
  p.THDATA.HRT(1) = p.THDATA.SR(1) = p.THDATA.GRT(1) = 5.0f;
  for (int mode = 1; mode <= 4; ++mode) {
    st.eval(500.0, mode);
    EXPECT_EQ(p.PHYS.CPSUM, 0.0f);
    EXPECT_EQ(p.PHYS.TINV, 1.0f / 500.0f);
    EXPECT_EQ(p.PHYS.TLOG, std::log(500.0f));
    EXPECT_EQ(p.THDATA.HRT(1), 5.0f);
    EXPECT_EQ(p.THDATA.SR(1), 5.0f);
    EXPECT_EQ(p.THDATA.GRT(1), 5.0f);
  }
}

TEST(Guard, TemperatureNotPositiveStoresNothing) {
  State st(vkt::shipped_library());
  vk::Program& p = st.p;
  st.eval(1500.0, 3);
  const Snapshot before = snap(p);
  const float tinv = p.PHYS.TINV, tlog = p.PHYS.TLOG;
  for (float t : {0.0f, -0.0f, -300.0f, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
    for (int mode = 1; mode <= 4; ++mode) {
      p.STATE.TK = t;
      p.COUNTS.MODE = mode;
      EXPECT_FALSE(vk::hcpgv(p)) << t << " " << mode;
      const Snapshot after = snap(p);
      EXPECT_EQ(after.hrt, before.hrt);
      EXPECT_EQ(after.sr, before.sr);
      EXPECT_EQ(after.grt, before.grt);
      EXPECT_EQ(after.cpsum, before.cpsum);
      EXPECT_EQ(p.PHYS.TINV, tinv);
      EXPECT_EQ(p.PHYS.TLOG, tlog);
    }
  }
}

}  // namespace
