// Propane typed in by formula and heat of formation against the library's
// propane, lean (equivalence ratio 0.85) at 298 K and 5 atm, whole-program
// runs. The two are the same molecule: every reactant mole counts in the
// reactant density, so the assigned-density pressures and the Chapman-Jouguet
// state must agree; the heat value given under an assigned temperature stays
// with the compound when the problem becomes adiabatic.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/session.h"

namespace {

using Lines = std::vector<std::string>;

// The library's propane has H(298 K) = -104.69 MJ/kmol.
Lines library_c3h8() { return {"2", "C3H8", "1"}; }
Lines my_c3h8() { return {"2", "MYC3H8", "Y", "3", "8", "0", "0", "0", "0", "1", "1", "-104690", "1"}; }

// The number after `key` in the report of the one run; 0 when absent.
float value_after(const std::string& out, const std::string& key) {
  const std::size_t at = out.find(key);
  EXPECT_NE(at, std::string::npos) << key << "\n" << out;
  if (at == std::string::npos) return 0.0f;
  return std::strtof(out.c_str() + at + key.size(), nullptr);
}

// One execution: 5 atm, 298 K, the fuel defined under `define_type`, then one
// run of `run_type` (problem-type menu digits).
std::string report(const Lines& fuel, const char* define_type, const char* run_type) {
  vkt::ScratchDir dir;
  dir.copy_library();
  Lines in = vkt::kStartup;
  in.insert(in.end(),
            {"7", "1", "5", "3", "298", "4", "298", "9", define_type, "1", "3", "1", "Y", "3", "Y"});
  in.insert(in.end(), fuel.begin(), fuel.end());
  in.insert(in.end(), {"0", "9", run_type, "0", "", "N", "N", "Y"});
  return vkt::run_session(dir, in).out;
}

TEST(UserFuelDensity, UserPropaneMatchesLibraryPropane) {
  struct Case {
    const char* type;  // problem-type menu digit
    const char* key;   // the reported value compared
  };
  const Case cases[] = {
      {"3", "Product pressure ="},          // UV
      {"4", "Product pressure ="},          // TV (2500 K)
      {"5", "Detonation velocity ="},       // CJ
      {"5", "Detonation, ZND pressure ="},  // CJ pressure (the first of the pair)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("type ") + c.type + ": " + c.key);
    const float lib = value_after(report(library_c3h8(), "1", c.type), c.key);
    const float mine = value_after(report(my_c3h8(), "1", c.type), c.key);
    std::printf("type %s %s library %.4g, user %.4g\n", c.type, c.key, lib, mine);
    ASSERT_GT(lib, 0.0f);
    EXPECT_NEAR(mine / lib, 1.0, 0.002);
  }
  // The published figures for lean propane-air: a constant-volume explosion
  // about 8.8 times the initial pressure; a Chapman-Jouguet wave near 1.76 km/s.
  EXPECT_NEAR(value_after(report(library_c3h8(), "1", "3"), "Product pressure =") / 5.0, 8.8, 0.3);
  EXPECT_NEAR(value_after(report(library_c3h8(), "1", "5"), "Detonation velocity ="), 1.76, 0.03);
}

TEST(UserFuelDensity, DetonationReactantsFrozenGammaIsTheAirs) {
  // The hard copy of a CJ run gives the reactants' molecular weight (all of
  // them) and frozen cp/cv (over the library species: for the user fuel the
  // air alone, O2 + 3.76 N2 at 298 K, whose cp/cv is 1.400).
  auto hard_copy = [](const Lines& fuel) {
    vkt::ScratchDir dir;
    dir.copy_library();
    Lines in = vkt::kStartup;
    in.insert(in.end(), {"7", "1", "5", "3", "298", "4", "298", "1", "3", "1", "Y", "3", "Y"});
    in.insert(in.end(), fuel.begin(), fuel.end());
    in.insert(in.end(), {"0", "9", "5", "0", "", "Y", "N", "Y"});
    vkt::run_session(dir, in);
    return dir.read("VOSKEL.OUT");
  };
  const std::string lib = hard_copy(library_c3h8());
  const std::string mine = hard_copy(my_c3h8());
  const std::string mw = "Reactant molecular weight =";
  EXPECT_NEAR(value_after(mine, mw), value_after(lib, mw), 0.002);
  EXPECT_NEAR(value_after(mine, "Cp/Cv ="), 1.400, 0.001);
  EXPECT_LT(value_after(lib, "Cp/Cv ="), 1.395);  // propane's heat capacity lowers it
}

TEST(UserFuelDensity, HeatValueGivenUnderTPStaysForHP) {
  // Defined under TP, run as HP: the flame of the library's propane.
  const float lib = value_after(report(library_c3h8(), "1", "1"), "Adiabatic product temperature =");
  const float mine = value_after(report(my_c3h8(), "2", "1"), "Adiabatic product temperature =");
  std::printf("HP after definition under TP: library %.2f K, user %.2f K\n", lib, mine);
  EXPECT_NEAR(lib, 2125.0, 2.0);
  EXPECT_NEAR(mine, lib, 0.5);
}

}  // namespace
