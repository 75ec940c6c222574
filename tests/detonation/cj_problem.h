// A Chapman-Jouguet problem stated at unit level, as the driver prepares it:
// library loaded, default problem, the two streams, reactant set-up,
// equivalence ratio over every slot, then the products' initial estimate.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/session.h"
#include "records/program.h"

namespace vkt {

struct Part {
  std::string name;
  float moles;
};

struct CjReactants {
  std::vector<Part> fuel;
  std::vector<Part> oxid;
  float phi = 1.0f;
  float T = 298.15f;  // K, both streams
  float patm = 1.0f;
};

// The reactant state left by the set-up, kept before deton overwrites it.
struct Reactant {
  float h1 = 0, P1 = 0, T1 = 0, rho1 = 0, cpsum = 0, moles = 0;
};

struct CjProblem {
  // `library` is a library text (the shipped one when empty); `input` is what
  // the console will read.
  explicit CjProblem(const CjReactants& r, const std::string& library = "", const std::string& input = "");
  std::istringstream in;
  std::ostringstream out;
  vk::Console con;
  vk::Session ui;
  vk::Program p;
  Reactant r;
  std::vector<std::string> printed() const;  // console lines so far
};

// The text of records (their control characters dropped), one per line.
std::vector<std::string> record_lines(const std::vector<std::string>& records);

// Stoichiometric fuel with air, O2 1 + N2 3.76, at 298.15 K and 1 atm.
CjReactants with_air(const std::string& fuel);

}  // namespace vkt
