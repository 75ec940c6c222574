/*
 * Builds a detonation problem ready for deton by filling the program's records directly, and turns
 * record text and console output into lines the tests can search. Construction loads the library
 * and the defaults, writes the streams and conditions over them, then runs the reactant set-up and
 * the run start. The reactant state is copied last, after those calls.
 */
#include "cj_problem.h"

#include <gtest/gtest.h>

#include "library/voskl0.h"
#include "mixture/setup.h"
#include "records/units.h"
#include "run/run.h"
#include "run/words.h"
#include "support/program.h"
#include "support/scratch.h"

namespace vkt {

CjReactants with_air(const std::string& fuel) {
  CjReactants r;
  r.fuel = {{fuel, 1.0f}};
  r.oxid = {{"O2", 1.0f}, {"N2", 3.76f}};
  return r;
}

CjProblem::CjProblem(const CjReactants& re, const std::string& library, const std::string& input)
    : in(input), con(in, out), ui(con) {
  read_library(p, library.empty() ? shipped_library() : library);
  vk::default_problem(p);

  const std::vector<Part>* streams[2] = {&re.fuel, &re.oxid};
  // Streams and components count from 1 in the records: with_air gives NCOMP(1) = 1 for the fuel
  // and NCOMP(2) = 2 for O2 and N2.
  for (int s = 1; s <= 2; ++s) {
    p.INPUT.NCOMP(s) = static_cast<int>(streams[s - 1]->size());
    int k = 0;
    for (const Part& c : *streams[s - 1]) {
      ++k;
      p.INPUT.ISPEC(s, k) = species_slot(p, c.name);
      EXPECT_GT(p.INPUT.ISPEC(s, k), 0) << c.name << " is not in the library";
      p.INPUT.RMOLE(s, k) = c.moles;
    }
  }
  p.INPUT.ITUNIT = 1;
  p.INPUT.TAIR = re.T;
  p.INPUT.TFU = re.T;
  p.UCONV.IPUNIT = 3;
  p.INPUT.PRESIN = re.patm;
  p.UCONV.IRUNIT = 5;
  p.INPUT.RATIO = re.phi;
  vk::set_problem_type(p, vk::kCJ);

  const std::vector<std::string> why = vk::words_of(p, vk::reactant_setup(p));
  EXPECT_TRUE(why.empty()) << (why.empty() ? "" : why.front());

  vk::start_run(p);

  r.h1 = p.STATE.HSUB0;
  r.P1 = p.STATE.PA;
  r.T1 = p.STATE.TK;
  r.rho1 = p.STATE.RHO;
  r.cpsum = p.PHYS.CPSUM;
  for (int i = 1; i <= p.INPUT.NSALL; ++i) r.moles += p.STATE.XREAC(i);
}

std::vector<std::string> record_lines(const std::vector<std::string>& records) {
  std::vector<std::string> lines;
  // An empty record passes through unchanged, since substr(1) on it would throw.
  for (const std::string& r : records) lines.push_back(r.empty() ? r : r.substr(1));
  return lines;
}

std::vector<std::string> CjProblem::printed() const {
  std::vector<std::string> lines;
  // Splits a copy of the text, so the console's stream keeps its contents and this can be called
  // again later.
  std::istringstream s(out.str());
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  return lines;
}

}  // namespace vkt
