// The result report on the console: every line of the default problem's
// report against its layout and against the solved state, the heat-capacity
// and heat-release relations, display units, the species table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixture.h"
#include "support/program.h"

using namespace rt;

namespace {

constexpr double R = 8314.4;

const std::string kRule72 = std::string(72, '-') + " ";

// The independently computed product properties of a solved state, from the
// mole numbers and the species polynomials.
struct Expect {
  double NT = 0, s = 0, h = 0, u = 0, v = 0, cp_fr = 0, cv_fr = 0, g_fr = 0, Qeff = 0, NR = 0;
  double a_eq = 0, a_fr = 0;
};

Expect expect(const vk::Program& p) {
  Expect e;
  const int NS = p.UCONV.NPROD;
  const double T = p.STATE.TK;
  double hs = 0, ss = 0, cps = 0;
  for (int i = 1; i <= NS; ++i) e.NT += p.STATE.XMOL(i);
  for (int i = 1; i <= NS; ++i) {
    const double n = p.STATE.XMOL(i);
    const Nasa f = nasa(p, i, T);
    hs += n * f.h;
    cps += n * f.cp;
    ss += n * (f.s - std::log(n / e.NT));
  }
  const double plog = std::log(p.STATE.PA / 101325.0);
  e.s = (ss - e.NT * plog) * R / 1000.0;
  e.h = R * T * hs / 1000.0;
  e.u = e.h - R * T * e.NT / 1000.0;
  e.v = R * T * e.NT / p.STATE.PA;
  e.cp_fr = R * cps / 1000.0;
  e.cv_fr = R * (cps - p.STATE.TMOLE) / 1000.0;
  e.g_fr = cps / (cps - p.STATE.TMOLE);
  // Heat release at 298 K over every reactant slot.
  double dh = 0;
  for (int i = 1; i <= p.INPUT.NSALL; ++i) {
    const double prod = i <= NS ? p.STATE.XMOL(i) : 0.0;
    e.NR += p.STATE.XREAC(i);
    dh += (p.STATE.XREAC(i) - prod) * nasa(p, i, 298.0).h;
  }
  e.Qeff = R * 298.0 * dh / 1000.0;
  e.a_eq = std::sqrt(p.EQPROP.GAMEQ * R * T * p.STATE.TMOLE);
  e.a_fr = std::sqrt(R * T * p.STATE.TMOLE * e.g_fr);
  return e;
}

// A species line: two blanks, the first 8 characters of the name, then the
// mole number, mole fraction, mass fraction and emission index in 1PE15.3.
std::string species_pattern(const std::string& name8) {
  return "  " + lit(name8) + fld(15) + fld(15) + fld(15) + fld(15);
}

void near_rel(double got, double want, double rel, const std::string& what) {
  EXPECT_NEAR(got, want, rel * std::fabs(want) + 1e-30) << what;
}

}  // namespace

TEST(Report, DefaultProblemLineByLine) {
  Bench b;
  ASSERT_TRUE(b.converged);
  vk::Program& p = b.p;
  const Expect e = expect(p);
  const float TK = p.STATE.TK;
  const int NS = p.UCONV.NPROD;
  const int mode = p.COUNTS.MODE;

  const std::vector<std::string> L = b.report("N");
  ASSERT_GE(L.size(), 20u);

  EXPECT_EQ(L[0], "");
  EXPECT_EQ(L[1], "OUTPUT: Chemical equilibrium at HP, assigned enthalpy and pressure      ");
  EXPECT_EQ(L[2], kRule72);
  EXPECT_EQ(L[3], " Assigned pressure =  5.000E+00 atmospheres    ");
  {
    auto v = fields(L[4], lit(" Adiabatic product temperature = ") + fld(8) + lit(" Kelvin     "));
    EXPECT_NEAR(v[0], TK, half_digit(2, TK));
    // The default flame (H2/CO in air preheated to 750 K, phi 0.85) burns near 2400-2600 K.
    EXPECT_GT(v[0], 2200.0);
    EXPECT_LT(v[0], 2800.0);
  }
  {
    auto v = fields(
        L[5], lit(" Fuel-air equivalence ratio = ") + fld(8) + lit(" ,  Qeff = ") + fld(10) + lit(" kJ/kg"));
    EXPECT_NEAR(v[0], 0.85, half_digit(4, 0.85));
    EXPECT_NEAR(v[1], e.Qeff, half_digit(3, e.Qeff) + 2e-5 * std::fabs(e.Qeff));
    EXPECT_GT(v[1], 1000.0);  // a lean H2/CO flame releases a few MJ per kg
  }
  {
    auto v = fields(L[6],
                    lit(" Product gas: M.W. =") + fld(8) + lit(" kg/kmol,   v =") + fld(10) + lit(" m3/kg,"));
    EXPECT_NEAR(v[0], 1.0 / e.NT, half_digit(3, 1.0 / e.NT) + 1e-4);
    EXPECT_NEAR(v[1], e.v, half_digit(4, e.v));
  }
  {
    auto v = fields(L[7], lit("    s = ") + fld(8) + lit(" kJ/kg-K,  h = ") + fld(10) +
                              lit(" kJ/kg,   u = ") + fld(10) + lit(" kJ/kg,"));
    EXPECT_NEAR(v[0], e.s, half_digit(4, e.s) + 2e-4);
    EXPECT_NEAR(v[1], e.h, half_digit(3, e.h) + 0.02);
    EXPECT_NEAR(v[2], e.u, half_digit(3, e.u) + 0.02);
    // Adiabatic: the products carry the reactants' enthalpy.
    EXPECT_NEAR(v[1], p.STATE.HSUB0 / 1000.0, 1.0);
  }
  {
    auto v = fields(L[8], lit(" Equilibrium, frozen Cp = ") + fld(8) + lit(", ") + fld(8) + lit(" kJ/kg-K"));
    EXPECT_NEAR(v[0], p.EQPROP.CPEQ / 1000.0, half_digit(3, 1));
    EXPECT_NEAR(v[1], e.cp_fr, half_digit(3, e.cp_fr) + 1e-5);
    EXPECT_GT(v[0], v[1]);  // dissociation adds to the reacting heat capacity
  }
  {
    auto v = fields(L[9], lit(" Equilibrium, frozen Cv = ") + fld(8) + lit(", ") + fld(8) + lit(" kJ/kg-K"));
    EXPECT_NEAR(v[0], p.EQPROP.CVEQ / 1000.0, half_digit(3, 1));
    EXPECT_NEAR(v[1], e.cv_fr, half_digit(3, e.cv_fr) + 1e-5);
  }
  {
    auto v = fields(L[10], lit(" Equilibrium, frozen Cp/Cv = ") + fld(6) + lit(", ") + fld(6));
    EXPECT_NEAR(v[0], p.EQPROP.CPEQ / p.EQPROP.CVEQ, half_digit(3, 1));
    EXPECT_NEAR(v[1], e.g_fr, half_digit(3, 1));
  }
  {
    auto v = fields(
        L[11], lit(" Equilibrium, frozen sound speed = ") + fld(10) + lit(", ") + fld(10) + lit(" m/sec"));
    EXPECT_NEAR(v[0], e.a_eq, half_digit(3, e.a_eq) + 1e-3);
    EXPECT_NEAR(v[1], e.a_fr, half_digit(3, e.a_fr) + 1e-3);
  }
  EXPECT_EQ(L[12], " species       mole number   mole fraction  mass fraction  emission index");
  EXPECT_EQ(L[13], R"( ("i")         (gmol-i/g)    (gmol-i/gmol)     (g-i/g)     (g-i/kg-fuel) )");
  EXPECT_EQ(L[14], "");
  EXPECT_EQ(L[15], "Press <RETURN> to continue");

  // The species table: every species above 1.0E-15, in slot order.
  std::size_t k = 16;
  double ysum = 0;
  for (int i = 1; i <= NS; ++i) {
    if (!(p.STATE.XMOL(i) > 1.0E-15f)) continue;
    ASSERT_LT(k, L.size());
    const std::string name8 = std::string(p.SPNAME.SNAM(i).head(8));
    auto v = fields(L[k++], species_pattern(name8));
    const double n = p.STATE.XMOL(i);
    const double y = n * p.THDATA.WMOL(i);
    near_rel(v[0], n, 6e-4, name8 + " mole number");
    near_rel(v[1], n / e.NT, 6e-4, name8 + " mole fraction");
    near_rel(v[2], y, 6e-4, name8 + " mass fraction");
    near_rel(v[3], y * (p.INPUT.ATF + 1.0) * 1000.0, 6e-4, name8 + " emission index");
    ysum += y;
  }
  EXPECT_NEAR(ysum, 1.0, 1e-4);  // the mass fractions of one kilogram of products
  ASSERT_EQ(k + 2, L.size());
  EXPECT_EQ(L[k], "");
  EXPECT_EQ(L[k + 1], "Do you want a hard copy of your input and output? (Y/N) ");

  // What the report leaves behind.
  EXPECT_EQ(p.STATE.TK, TK);
  EXPECT_EQ(p.COUNTS.MODE, mode);
  EXPECT_EQ(p.STATE.NS, p.INPUT.NSSAV);  // the run put NS back
  EXPECT_EQ(p.INPUT.GAM2, p.EQPROP.CPEQ / p.EQPROP.CVEQ);
  EXPECT_EQ(p.INPUT.NCOPY, 0);
}

// The printed frozen Cp/Cv is the ratio of the printed frozen Cp and Cv, for
// every problem type (UV and TV evaluate in mode 3 first all the same).
TEST(Report, FrozenRatioMatchesPrintedHeatCapacities) {
  for (int type : {HP, TP, UV, TV, CJ}) {
    SCOPED_TRACE("problem type " + std::to_string(type));
    Bench b(type);
    ASSERT_TRUE(b.converged);
    const auto L = b.report();
    const int i = index_of(L, " Equilibrium, frozen Cp = ");
    ASSERT_GT(i, 0);
    auto cp = fields(L[i], lit(" Equilibrium, frozen Cp = ") + fld(8) + lit(", ") + fld(8) + lit(" kJ/kg-K"));
    auto cv =
        fields(L[i + 1], lit(" Equilibrium, frozen Cv = ") + fld(8) + lit(", ") + fld(8) + lit(" kJ/kg-K"));
    auto g = fields(L[i + 2], lit(" Equilibrium, frozen Cp/Cv = ") + fld(6) + lit(", ") + fld(6));
    const double ratio = cp[1] / cv[1];
    const double slack = 0.0005 + ratio * (0.0005 / cp[1] + 0.0005 / cv[1]);
    EXPECT_NEAR(g[1], ratio, slack);
    // Cp - Cv of an ideal gas mixture is R/M.
    EXPECT_NEAR(cp[1] - cv[1], R / b.p.PHYS.WMIX / 1000.0, 0.0011);
    EXPECT_GT(g[1], 1.0);
  }
}

// For assigned-density problems Qeff is the internal-energy change, the
// constant-pressure heat release less R 298 (NR - NT).
TEST(Report, QeffAtConstantVolume) {
  for (int type : {UV, TV}) {
    SCOPED_TRACE("problem type " + std::to_string(type));
    Bench b(type);
    ASSERT_TRUE(b.converged);
    const Expect e = expect(b.p);
    const std::string pat =
        lit(" Fuel-air equivalence ratio = ") + fld(8) + lit(" ,  Qeff = ") + fld(10) + lit(" kJ/kg");
    auto L = b.report();
    const double q_uv = fields(L[5], pat)[1];
    b.p.COUNTS.MODE = vk::kGibbs;  // the same state, its enthalpy change
    b.rederive();
    L = b.report();
    const double q_hp = fields(L[5], pat)[1];
    EXPECT_NEAR(q_uv, q_hp - R * 298.0 * (e.NR - e.NT) / 1000.0, 0.003);
    EXPECT_NE(e.NR, e.NT);  // the moles do change, so the relation is not trivial
  }
}

// Propane stands after the product species; its heat of formation must enter
// the heat release. Checked against the heat release worked out from the
// species enthalpies at 298 K, and, where the products are CO2, H2O, N2 and
// the excess, against the tabulated heats of formation.
TEST(Report, QeffCountsReactantOnlyFuel) {
  auto propane_air = [](vk::Program& p) {
    const int c3h8 = vkt::species_slot(p, "C3H8");
    ASSERT_GT(c3h8, p.UCONV.NPROD);
    p.INPUT.NCOMP(1) = 1;
    p.INPUT.ISPEC(1, 1) = c3h8;
    p.INPUT.RMOLE(1, 1) = 1.0f;
    p.INPUT.RATIO = 1.0f;
    p.INPUT.TFU = 298.0f;
    p.INPUT.TAIR = 298.0f;
    p.TPROD = 1000.0f;  // for the TP case: no dissociation left at 1000 K
  };
  const std::string pat =
      lit(" Fuel-air equivalence ratio = ") + fld(8) + lit(" ,  Qeff = ") + fld(10) + lit(" kJ/kg");
  for (int type : {HP, TP}) {
    SCOPED_TRACE("problem type " + std::to_string(type));
    Bench b(type, propane_air);
    ASSERT_TRUE(b.converged);
    const int c3h8 = vkt::species_slot(b.p, "C3H8");
    const double nfuel = b.p.STATE.XREAC(c3h8);
    const Expect e = expect(b.p);
    const double q = fields(b.report()[5], pat)[1];
    EXPECT_NEAR(q, e.Qeff, 0.01 * e.Qeff);
    if (type == TP) {
      // C3H8 + 5 O2 -> 3 CO2 + 4 H2O(g): 3(-393.51) + 4(-241.826) - (-104.68) kJ/mol.
      const double hand = 2043.15e3 * nfuel;  // kJ per kg of mixture
      EXPECT_NEAR(q, hand, 0.01 * hand);
    } else {
      // The hot products keep some CO and H2: less heat than complete combustion.
      EXPECT_LT(q, 2043.15e3 * nfuel);
      EXPECT_GT(q, 0.9 * 2043.15e3 * nfuel);
    }
  }
}

// The same product state in every temperature and pressure unit, with the
// selector lines of each problem type: HP and TP print the pressure as
// entered, UV and TV the product pressure over the unit factor.
TEST(Report, DisplayUnitsAndSelectorLines) {
  Bench b;
  ASSERT_TRUE(b.converged);
  vk::Program& p = b.p;
  const float TK = p.STATE.TK;
  const float PA = p.STATE.PA;
  struct TypeLines {
    int type;
    const char* pressure;
    const char* temperature;
  };
  const TypeLines types[] = {
      {HP, " Assigned pressure = ", " Adiabatic product temperature = "},
      {TP, " Assigned pressure = ", " Assigned product temperature = "},
      {UV, " Product pressure = ", " Adiabatic product temperature = "},
      {TV, " Product pressure = ", " Assigned product temperature = "},
  };
  const double kelvin_to[] = {0, TK, TK - 273.15f, (TK - 273.15f) * 1.8f + 32.0f, TK * 1.8f};
  // The reactant temperatures in the display unit, so that the statement stays
  // the problem solved (298 K fuel, 750 K air, within their species' fits).
  auto in_unit = [](float k, int it) {
    const float v[] = {0.0f, k, k - 273.15f, (k - 273.15f) * 1.8f + 32.0f, k * 1.8f};
    return v[it];
  };
  for (const TypeLines& t : types) {
    for (int it = 1; it <= 4; ++it) {
      for (int ip = 1; ip <= 4; ++ip) {
        SCOPED_TRACE("type " + std::to_string(t.type) + " T unit " + std::to_string(it) + " P unit " +
                     std::to_string(ip));
        p.INPUT.IPROB = t.type;
        p.INPUT.ITUNIT = it;
        p.INPUT.TFU = in_unit(298.0f, it);
        p.INPUT.TAIR = in_unit(750.0f, it);
        p.UCONV.IPUNIT = ip;
        p.PTYPE.TUTXT = p.UNITS.TUNAM(it);
        p.PTYPE.PUTXT = p.UNITS.PUNAM(ip);
        p.INPUT.PRESIN = 7.0f;  // what the user typed: not the product pressure
        b.rederive();
        const auto L = b.report();
        const std::string punit(p.UNITS.PUNAM(ip).view()), tunit(p.UNITS.TUNAM(it).view());
        auto pv = fields(L[3], lit(t.pressure) + fld(10) + lit(punit));
        auto tv = fields(L[4], lit(t.temperature) + fld(8) + lit(tunit));
        const double pwant = t.type <= TP ? 7.0 : PA / p.UCONV.PFAC(ip);
        EXPECT_NEAR(pv[0], pwant, 5e-4 * pwant);
        EXPECT_NEAR(tv[0], kelvin_to[it], half_digit(2, kelvin_to[it]));
        EXPECT_EQ(p.STATE.TK, TK);
      }
    }
  }
  // 1 atm shown in each pressure unit, as a check on the unit factors.
  p.INPUT.IPROB = UV;
  p.STATE.PA = 101325.0f;
  const char* one_atm[] = {"", " 1.013E+02", " 1.470E+01", " 1.000E+00", " 1.013E+00"};
  for (int ip = 1; ip <= 4; ++ip) {
    p.UCONV.IPUNIT = ip;
    p.PTYPE.PUTXT = p.UNITS.PUNAM(ip);
    b.rederive();
    EXPECT_EQ(b.report()[3],
              std::string(" Product pressure = ") + one_atm[ip] + std::string(p.UNITS.PUNAM(ip).view()));
  }
}

// A detonation shows the CJ and von Neumann spike states, the velocity in
// km/s, and no selector lines.
TEST(Report, DetonationLines) {
  Bench b(CJ);
  ASSERT_TRUE(b.converged);
  vk::Program& p = b.p;
  const double vdet = p.PHYS.VDET * 1000.0;  // the run's report holds it in km/s
  const double g = p.INPUT.GAM1, M = p.STATE.RMACH;
  const double pcj = p.STATE.PA / 101325.0;
  const double tcj = p.STATE.TK;
  const auto L = b.report();
  EXPECT_EQ(L[1], "OUTPUT: Chemical equilibrium at CJ, Chapman-Jouguet detonation          ");
  EXPECT_EQ(L[2], kRule72);
  // Normal-shock relations of the reactant gas at the detonation Mach number.
  const double p_ratio = 1.0 + 2.0 * g / (g + 1.0) * (M * M - 1.0);
  const double M2 = std::sqrt(((g - 1.0) * M * M + 2.0) / (2.0 * g * M * M - (g - 1.0)));
  const double t_ratio =
      (2.0 * g * M * M - (g - 1.0)) * ((g - 1.0) * M * M + 2.0) / ((g + 1.0) * (g + 1.0) * M * M);
  auto pv = fields(
      L[3], lit(" Detonation, ZND pressure = ") + fld(10) + lit(",") + fld(10) + lit(" atmospheres    "));
  EXPECT_NEAR(pv[0], pcj, half_digit(3, pcj) + 1e-5 * pcj);
  EXPECT_NEAR(pv[1], 5.0 * p_ratio, half_digit(3, pv[1]) + 1e-5 * pv[1]);
  EXPECT_GT(pv[1], 1.5 * pv[0]);  // the spike stands well above the CJ pressure
  auto tv = fields(
      L[4], lit(" Detonation, ZND temperature = ") + fld(8) + lit(" ,") + fld(8) + lit(" Kelvin     "));
  EXPECT_NEAR(tv[0], tcj, half_digit(2, tcj));
  EXPECT_NEAR(tv[1], 750.0 * t_ratio, half_digit(2, 750.0 * t_ratio) + 1e-5 * 750.0 * t_ratio);
  auto vv = fields(L[5], lit(" Detonation velocity = ") + fld(10) + lit(" km/sec"));
  EXPECT_NEAR(vv[0], vdet / 1000.0, half_digit(3, 1));
  EXPECT_GT(vv[0], 1.0);
  EXPECT_LT(vv[0], 3.0);
  auto mv = fields(L[6], lit(" Detonation, ZND Mach number =  ") + fld(10) + lit(" ,") + fld(10));
  EXPECT_NEAR(mv[0], M, half_digit(3, M));
  EXPECT_NEAR(mv[1], M2, half_digit(3, M2) + 1e-5);
  EXPECT_LT(mv[1], 1.0);
  EXPECT_EQ(index_of(L, " Fuel-air equivalence ratio = "), 7);
  EXPECT_EQ(index_of(L, " Assigned"), -1);
  EXPECT_EQ(index_of(L, " Product pressure"), -1);
  EXPECT_FLOAT_EQ(p.PHYS.VDET, static_cast<float>(vdet) * 0.001f);
}

// Only species above 1.0E-15 are listed (strictly), every one of them by the
// first 8 characters of its name; the hidden ones still count in the sums.
TEST(Report, SpeciesTableThresholdAndNames) {
  Bench b;
  ASSERT_TRUE(b.converged);
  vk::Program& p = b.p;
  const int at = p.UCONV.NPROD;  // exactly at the threshold: left out
  const int above = at - 1;      // the next float above: listed
  p.STATE.XMOL(at) = 1.0E-15f;
  p.STATE.XMOL(above) = std::nextafter(1.0E-15f, 1.0f);
  p.SPNAME.SNAM(above) = vk::Text<12>("ABCDEFGHIJKL");
  const std::string hidden8(p.SPNAME.SNAM(at).head(8));
  b.rederive();
  const auto L = b.report();
  const int first = index_of(L, "Press <RETURN> to continue") + 1;
  int listed = 0, shown_above = -1;
  for (int i = first; i < static_cast<int>(L.size()) && !L[i].empty(); ++i) {
    ++listed;
    EXPECT_EQ(L[i].size(), 2u + 8u + 60u) << L[i];
    EXPECT_NE(L[i].substr(2, 8), hidden8);
    if (L[i].substr(2, 8) == "ABCDEFGH") shown_above = i;
  }
  ASSERT_GT(shown_above, 0);
  EXPECT_EQ(L[shown_above].find('I'), std::string::npos);
  auto v = fields(L[shown_above], species_pattern("ABCDEFGH"));
  EXPECT_NEAR(v[0], 1.0e-15, 1e-18);
  int want = 0;
  for (int i = 1; i <= p.UCONV.NPROD; ++i) want += p.STATE.XMOL(i) > 1.0E-15f;
  EXPECT_EQ(listed, want);
}
