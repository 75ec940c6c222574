// Test problems for the equilibrium solve: the library loaded into a Program,
// a reactant state built from two streams, and the driver's initial estimate.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "records/program.h"

namespace vkt {

struct Component {
  const char* name;
  float moles;  // relative moles within the stream
};

// Fuel and oxidizer streams mixed to an equivalence ratio.
struct Mixture {
  const char* label;
  std::vector<Component> fuel;
  std::vector<Component> oxid;
  float phi;
  float tfuel, tair;  // K
  float patm;         // atm
};

enum class Kind { HP, TP, UV, TV };

// A Program on a scripted console; its output is kept in `out`.
struct Session {
  vk::Program p;
};

// Reads a library text into the program (the shipped one by default).
void load_library(vk::Program& p, const std::string& text);
void load_library(vk::Program& p);
// True when the library reader fills the tables from the shipped library.
bool library_ready();
// Skips a test while the library reader or the property evaluation is not built.
#define REQUIRE_LIBRARY() \
  if (!vkt::library_ready()) GTEST_SKIP() << "the library reader is not built yet"

// The reactant state of one kilogram of the mixture for a problem kind: B0,
// HSUB0 (enthalpy, or internal energy for an assigned density), PA, RHO, MODE,
// TFIX, VFIX; TK the product temperature when it is assigned.
void set_reactants(vk::Program& p, const Mixture& m, Kind kind, float tprod = 0);

// Mole fraction of a species of the current state.
double mole_fraction(const vk::Program& p, std::string_view name);

// The mixtures.
Mixture default_problem_mixture();
Mixture ch4_air(float phi, float patm = 1.0f);
Mixture h2_air(float phi, float patm = 1.0f);

}  // namespace vkt

namespace vkt {
// A small library cut from the shipped one: the named elements (in the
// shipped order) and the named species, all of them products.
std::string fixture_library(const std::vector<std::string>& elements,
                            const std::vector<std::string>& species);
}  // namespace vkt
