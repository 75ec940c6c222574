// Provisional: this file runs a point the way the interactive driver's run
// does (set-up check, reactant set-up, equivalence ratio, initial estimate,
// then the assigned-state solve or the detonation), and fills the status,
// iterations, T, P, phi, the mole fractions and, for CJ, the detonation
// velocity and Mach number. The other report quantities (heat release, M, v,
// s, h, u, heat capacities, sound speeds, the ZND state, emission indices) are left empty here: they are the report's
// derivations and come from the report value once the core's run function
// exists, which will replace the solving part of this file.
#include "batch/compute.h"

#include <fstream>
#include <sstream>

#include "assigned/spceqv.h"
#include "composition/compounds.h"
#include "console/console.h"
#include "detonation/deton.h"
#include "library/program.h"
#include "library/voskl0.h"
#include "mixture/setup.h"

namespace vk::batch {

namespace {

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A console that answers every pause (the singular-matrix message) and whose
// output is kept for the point's message.
struct Quiet {
  std::istringstream in;
  std::ostringstream out;
  Console con{in, out};
  void reset() {
    in.clear();
    in.str(std::string(256, '\n'));
    out.str("");
  }
};

struct Worker : WorkerState {
  Quiet quiet;
  Program p{quiet.con};
};

// The lines a solution printed (records begin with their control character).
void add_lines(std::string& message, const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string t = trimmed(line.size() > 1 ? line.substr(1) : std::string());
    if (t.empty() || t == "Singular matrix.") continue;
    message += (message.empty() ? "" : "; ") + t;
  }
}

class VoskelEngine : public Engine {
 public:
  bool load(const std::filesystem::path& library, std::string& error) {
    std::error_code ec;
    std::ifstream lib(library);
    if (!lib || std::filesystem::is_directory(library, ec)) {
      error = "cannot open the library file \"" + library.string() + "\"";
      return false;
    }
    Quiet q;
    Program p(q.con);
    try {
      voskl0(p, lib);
    } catch (const LibraryError& e) {
      error = library.string() + " line " + std::to_string(e.line) + ": " + e.what();
      return false;
    }
    for (int j = 1; j <= p.COUNTS.NEL; ++j) cat_.elements.push_back(trimmed(p.SPNAME.ELNAM(j).str()));
    for (int i = 1; i <= p.STATE.NS; ++i) {
      cat_.species.push_back(trimmed(p.SPNAME.SNAM(i).str()));
      if (i <= p.UCONV.NPROD) cat_.products.push_back(cat_.species.back());
    }
    default_problem(p);
    base_ = p;
    return true;
  }

  const Catalogue& catalogue() const override { return cat_; }

  // The statement the menus would leave: problem type and its switches (as
  // the problem-type menu sets them), units, user compounds (as the compound
  // dialogue defines them) and streams.
  void state_problem(const Study& s) override {
    Quiet q;
    Program p(q.con);
    static_cast<Records&>(p) = base_;
    const int type = static_cast<int>(s.problem);
    p.INPUT.IPROB = type;
    p.PHYS.TFIX = s.problem == ProblemType::TP || s.problem == ProblemType::TV;
    p.STATE.VFIX = s.problem == ProblemType::UV || s.problem == ProblemType::TV;
    p.COUNTS.MODE = p.STATE.VFIX ? 4 : 2;
    p.UCONV.IRUNIT = s.ratio_unit;
    p.UCONV.IPUNIT = s.pressure_unit;
    p.INPUT.ITUNIT = s.temperature_unit;

    for (const UserCompound& u : s.compounds) {
      if (p.INPUT.NSALL >= MAXSP) break;  // the front end keeps well below the 80 slots
      const int i = ++p.INPUT.NSALL;
      p.SPNAME.SNAM(i) = Text<12>(u.name);
      for (int j = 1; j <= p.COUNTS.NEL; ++j) {
        p.ELCOMP.AEL(j, i) = 0.0f;
        for (const auto& [symbol, count] : u.atoms) {
          if (trimmed(p.SPNAME.ELNAM(j).str()) == symbol) p.ELCOMP.AEL(j, i) = count;
        }
      }
      float wmol = 0.0f;
      for (int j = 1; j <= p.COUNTS.NEL; ++j) wmol = wmol + p.ELCOMP.AEL(j, i) * p.ELCOMP.ELDAT(1, j);
      p.THDATA.WMOL(i) = wmol;
      // With an assigned temperature the dialogue asks no heat value and
      // keeps 100000 kJ/kmol.
      float value = 100000.0f;
      int units = 1;
      if (u.heat != UserCompound::Heat::None) {
        value = u.value;
        units = u.units;
      }
      const float j_per_kmol = heat_to_j_per_kmol(value, units, wmol);
      const float hf = u.heat == UserCompound::Heat::LowerHeatingValue ? hf_from_lhv(p, i, j_per_kmol) : j_per_kmol;
      p.THDATA.HRT(i) = hf / (p.PHYS.RGAS * 298.0f);
    }

    auto set_stream = [&p](int st, const std::vector<Component>& comps) {
      for (int k = 1; k <= MAXCOMP; ++k) {
        p.INPUT.ISPEC(st, k) = 0;
        p.INPUT.RMOLE(st, k) = 0.0f;
      }
      int k = 0;
      for (const Component& c : comps) {
        const Text<12> name(c.name);
        for (int i = 1; i <= p.INPUT.NSALL; ++i) {
          if (p.SPNAME.SNAM(i) == name && k < MAXCOMP) {
            ++k;
            p.INPUT.ISPEC(st, k) = i;
            p.INPUT.RMOLE(st, k) = c.moles;
            break;
          }
        }
      }
      p.INPUT.NCOMP(st) = k;
    };
    if (s.fuel) set_stream(1, *s.fuel);
    if (s.oxidizer) set_stream(2, *s.oxidizer);
    problem_ = p;
  }

  std::unique_ptr<WorkerState> make_worker() const override { return std::make_unique<Worker>(); }

  PointResult compute(const Point& pt, WorkerState& state) const override {
    Worker& w = static_cast<Worker&>(state);
    Program& p = w.p;
    static_cast<Records&>(p) = problem_;
    w.quiet.reset();
    p.warnings.clear();
    p.INPUT.PRESIN = pt.pressure;
    p.INPUT.TFU = pt.fuel_temperature;
    p.INPUT.TAIR = pt.air_temperature;
    p.TPROD = pt.product_temperature;
    p.INPUT.RATIO = pt.ratio;

    PointResult r;
    const std::vector<std::string> problems = setup_problems(p);
    if (!problems.empty()) {
      r.status = Status::Refused;
      for (const std::string& line : problems) add_lines(r.message, line);
      return r;
    }
    reactant_setup(p);
    p.STATE.NS = p.INPUT.NSALL;
    eratio(p);
    // The driver's initial estimate.
    p.STATE.NS = p.UCONV.NPROD;
    const int NS = p.STATE.NS;
    if (NS > 0) {
      p.STATE.TMOLE = 0.1f / static_cast<float>(NS);
      for (int j = 1; j <= NS; ++j) p.STATE.XMOL(j) = p.STATE.TMOLE;
    }
    p.STATE.TMOLE = 0.1f;
    p.PHYS.WMIX = 10.0f;

    try {
      if (p.INPUT.IPROB == 5) {
        switch (deton(p)) {
          case DetonResult::Failed:
            r.status = Status::NoCjState;
            break;
          case DetonResult::PassLimit:
            r.status = Status::NotConverged;
            break;
          default:
            r.status = Status::Converged;
        }
      } else {
        if (!p.PHYS.TFIX) p.STATE.TK = 3800.0f;
        switch (spceqv(p)) {
          case SolveResult::Singular:
            r.status = Status::Singular;
            r.message = "No equilibrium could be computed for these reactants: the element balance has no solution.";
            break;
          case SolveResult::NotConverged:
            r.status = Status::NotConverged;
            break;
          default:
            r.status = Status::Converged;
        }
      }
    } catch (const InputEnded&) {
      r.status = Status::Singular;
    }
    r.iterations = p.COUNTS.ITER;
    if (r.status == Status::NoCjState) add_lines(r.message, w.quiet.out.str());
    for (const std::string& line : p.warnings) add_lines(r.message, line);
    if (r.status == Status::NoCjState || r.status == Status::Singular) return r;

    // Temperature and pressure in the study's units.
    float t = p.STATE.TK;
    switch (p.INPUT.ITUNIT) {
      case 2:
        t = t - 273.15f;
        break;
      case 3:
        t = (t - 273.15f) * 1.8f + 32.0f;
        break;
      case 4:
        t = t * 1.8f;
        break;
      default:
        break;
    }
    r.q[static_cast<std::size_t>(Quantity::T)] = t;
    r.q[static_cast<std::size_t>(Quantity::P)] = p.STATE.PA / p.UCONV.PFAC(p.UCONV.IPUNIT);
    r.q[static_cast<std::size_t>(Quantity::phi)] = p.STATE.PHI;
    if (p.INPUT.IPROB == 5) {
      // The detonation's own results (the report only rescales VDET to km/s).
      r.q[static_cast<std::size_t>(Quantity::D)] = p.PHYS.VDET;
      r.q[static_cast<std::size_t>(Quantity::Mach1)] = p.STATE.RMACH;
    }
    float total = 0.0f;
    for (int j = 1; j <= NS; ++j) total += p.STATE.XMOL(j);
    r.x.resize(cat_.products.size());
    r.ei.resize(cat_.products.size());
    for (int j = 1; j <= NS && static_cast<std::size_t>(j) <= r.x.size(); ++j) {
      if (total > 0.0f) r.x[static_cast<std::size_t>(j - 1)] = p.STATE.XMOL(j) / total;
    }
    return r;
  }

 private:
  Catalogue cat_;
  Records base_;     // the library as read, with the default problem
  Records problem_;  // base_ with the study's fixed statement
};

}  // namespace

std::unique_ptr<Engine> load_voskel_engine(const std::filesystem::path& library, std::string& error) {
  auto engine = std::make_unique<VoskelEngine>();
  if (!engine->load(library, error)) return nullptr;
  engine->state_problem(Study{});
  return engine;
}

}  // namespace vk::batch
