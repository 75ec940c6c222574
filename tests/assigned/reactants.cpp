/*
 * Builds equilibrium test problems: it fills a Program's tables from library text, writes two
 * reactant streams and their conditions into its input records, and reads mole fractions back from
 * its state. The library must be loaded before reactants are set, because component names are
 * looked up as slots in the loaded tables and the species count is saved by the load. A smaller
 * library text can be cut from the shipped one and loaded the same way.
 */
#include "reactants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "mixture/setup.h"
#include "records/units.h"
#include "run/words.h"
#include "support/program.h"
#include "support/scratch.h"
#include "thermo/hcpgv.h"

namespace vkt {

void load_library(vk::Program& p, const std::string& text) {
  read_library(p, text);
  p.INPUT.NSALL = p.STATE.NS;
}

void load_library(vk::Program& p) { load_library(p, shipped_library()); }

bool library_ready() {
  Session s;
  load_library(s.p);
  // Empty tables end the check here, before the property evaluation runs on them.
  if (s.p.STATE.NS == 0 || s.p.UCONV.NPROD == 0) return false;
  s.p.STATE.TK = 1000.0f;
  s.p.COUNTS.MODE = 3;
  return vk::hcpgv(s.p) && s.p.THDATA.HRT(1) != 0.0f;
}

void set_reactants(vk::Program& p, const Mixture& m, Kind kind, float tprod) {
  // Kind counts from 0 and problem types from 1, so HP passes 1 and TV passes 4.
  vk::set_problem_type(p, static_cast<int>(kind) + 1);
  p.STATE.NS = p.INPUT.NSALL;  // every library species may be a reactant

  const std::vector<Component>* streams[2] = {&m.fuel, &m.oxid};
  for (int s = 1; s <= 2; ++s) {
    p.INPUT.NCOMP(s) = static_cast<int>(streams[s - 1]->size());
    int k = 0;
    for (const Component& c : *streams[s - 1]) {
      ++k;
      p.INPUT.ISPEC(s, k) = species_slot(p, c.name);
      EXPECT_GT(p.INPUT.ISPEC(s, k), 0) << c.name << " is not in the library";
      p.INPUT.RMOLE(s, k) = c.moles;
    }
  }
  p.INPUT.ITUNIT = 1;  // kelvin
  p.INPUT.TFU = m.tfuel;
  p.INPUT.TAIR = m.tair;
  p.TPROD = tprod;
  p.UCONV.IPUNIT = 3;  // atmospheres
  p.INPUT.PRESIN = m.patm;
  p.UCONV.IRUNIT = 5;  // equivalence ratio
  p.INPUT.RATIO = m.phi;

  const std::vector<std::string> why = vk::words_of(p, vk::reactant_setup(p));
  // A fatal assertion returns from this function only; the caller carries on unless it checks for
  // the failure itself.
  ASSERT_TRUE(why.empty()) << why.front();
}

double mole_fraction(const vk::Program& p, std::string_view name) {
  const int i = species_slot(p, name);
  EXPECT_GT(i, 0) << name;
  // An unknown name has already failed the test above; returning 0 avoids indexing XMOL with an
  // invalid slot.
  return i > 0 ? static_cast<double>(p.STATE.XMOL(i)) / p.STATE.TMOLE : 0.0;
}

Mixture default_problem_mixture() {
  return {"default problem", {{"H2", 1}, {"CO", 2}}, {{"O2", 1}, {"N2", 3.76f}}, 0.85f, 298.0f, 750.0f, 5.0f};
}

Mixture ch4_air(float phi, float patm) {
  return {"CH4-air", {{"CH4", 1}}, {{"O2", 1}, {"N2", 3.76f}}, phi, 300.0f, 300.0f, patm};
}

Mixture h2_air(float phi, float patm) {
  return {"H2-air", {{"H2", 1}}, {{"O2", 1}, {"N2", 3.76f}}, phi, 300.0f, 300.0f, patm};
}

}  // namespace vkt

namespace vkt {

std::string fixture_library(const std::vector<std::string>& elements,
                            const std::vector<std::string>& species) {
  std::istringstream lib(shipped_library());
  std::vector<std::string> lines;
  for (std::string line; std::getline(lib, line);) lines.push_back(line);
  auto name_of = [](const std::string& line, std::size_t n) {
    std::string s = line.substr(0, std::min<std::size_t>(n, line.size()));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  auto wanted = [](const std::vector<std::string>& names, const std::string& n) {
    return std::find(names.begin(), names.end(), n) != names.end();
  };
  std::string out = "ELEMENTS\n";
  std::size_t i = 0;
  while (i < lines.size() && lines[i].rfind("ELEM", 0) != 0) ++i;
  // The first increment steps over the ELEM header, and a line with two blank leading columns ends
  // the section.
  for (++i; i < lines.size() && !name_of(lines[i], 2).empty(); ++i) {
    if (wanted(elements, name_of(lines[i], 2))) out += lines[i] + "\n";
  }
  out += "\nTHERMO\n";
  while (i < lines.size() && lines[i].rfind("THER", 0) != 0) ++i;
  // The scan resumes where the elements ended, so THERMO must follow them; the i + 3 bound keeps a
  // whole four-line record readable.
  for (++i; i + 3 < lines.size() && !name_of(lines[i], 4).empty();) {
    if (lines[i].rfind("ENDP", 0) == 0) {
      ++i;
      continue;
    }
    // Records are copied in shipped order, whatever the order of the request, and a name that
    // matches nothing is silently left out.
    if (wanted(species, name_of(lines[i], 12))) {
      for (int k = 0; k < 4; ++k) out += lines[i + k] + "\n";
    }
    i += 4;
  }
  out += "ENDP\n\n";
  return out;
}

}  // namespace vkt
