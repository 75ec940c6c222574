// Flame temperatures of a user-supplied copy of methane against the library's
// methane: stoichiometric in air (O2 + 3.76 N2, equivalence ratio 1.0) at
// 1 atm, HP, whole-program runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/session.h"

namespace {

using Lines = std::vector<std::string>;

// The fuel stream's answers that replace the default H2 + CO by one fuel.
const Lines kClearFuel = {"3", "1", "Y", "3", "Y"};

Lines library_ch4() { return {"2", "CH4", "1"}; }
// MYCH4: C 1, H 4 (the library's elements are C H O N AR S), heat value
// `kind` (1 enthalpy of formation, 2 lower heating value) in `units`.
Lines my_ch4(const char* kind, const char* units, const char* value) {
  return {"2", "MYCH4", "Y", "1", "4", "0", "0", "0", "0", kind, units, value, "1"};
}

// One HP run: 1 atm, ratio 1.0, the fuel and air temperatures in K, the fuel
// stream as given. Returns the adiabatic temperature of the report (0 when
// absent).
float flame_temperature(const char* t_fuel, const char* t_air, const Lines& fuel) {
  vkt::ScratchDir dir;
  dir.copy_library();
  Lines in = vkt::kStartup;
  in.insert(in.end(), {"7", "1", "1", "8", "1", "1.0", "3", t_fuel, "4", t_air, "1"});
  in.insert(in.end(), kClearFuel.begin(), kClearFuel.end());
  in.insert(in.end(), fuel.begin(), fuel.end());
  in.insert(in.end(), {"0", "0"});
  const vkt::SessionResult r = vkt::run_session(dir, in);
  const std::string key = "Adiabatic product temperature =";
  const std::size_t at = r.out.find(key);
  EXPECT_NE(at, std::string::npos) << r.out;
  if (at == std::string::npos) return 0.0f;
  return std::strtof(r.out.c_str() + at + key.size(), nullptr);
}

TEST(UserFuelFlame, CopyOfMethaneBurnsLikeMethaneAt298K) {
  const float ch4 = flame_temperature("298", "298", library_ch4());
  const float mine = flame_temperature("298", "298", my_ch4("1", "1", "-74600"));
  std::printf("stoichiometric CH4-air, 298 K: library CH4 %.2f K, MYCH4 %.2f K\n", ch4, mine);
  EXPECT_NEAR(ch4, 2225.0, 15.0);  // the known adiabatic flame temperature, with dissociation
  EXPECT_NEAR(mine, ch4, 1.0);
}

TEST(UserFuelFlame, HotUserFuelCarriesOnlyItsHeatOfFormation) {
  // Library methane at 500 K brings 8.2 MJ/kmol of sensible enthalpy that the
  // user copy, which has no heat capacity, lacks.
  const float ch4 = flame_temperature("500", "298", library_ch4());
  const float mine = flame_temperature("500", "298", my_ch4("1", "1", "-74600"));
  std::printf("fuel 500 K, air 298 K: library CH4 %.2f K, MYCH4 %.2f K\n", ch4, mine);
  EXPECT_NEAR(ch4, 2236.7, 3.0);
  EXPECT_NEAR(mine, 2223.9, 3.0);
}

TEST(UserFuelFlame, MethaneByItsLowerHeatingValue) {
  // 50000 kJ/kg gives HF = -75.0 MJ/kmol, 0.4 MJ/kmol below methane's: a
  // flame a little cooler than the copy defined by its heat of formation.
  const float by_hf = flame_temperature("298", "298", my_ch4("1", "1", "-74600"));
  const float by_lhv = flame_temperature("298", "298", my_ch4("2", "2", "50000"));
  std::printf("298 K: MYCH4 by HF %.2f K, by LHV 50000 kJ/kg %.2f K\n", by_hf, by_lhv);
  EXPECT_LT(by_lhv, by_hf);
  EXPECT_NEAR(by_lhv, by_hf, 3.0);
}

}  // namespace
