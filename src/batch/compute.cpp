// Provisional: this file runs a point with the core's own steps (the
// reactant set-up, which refuses what cannot be run, the run's start, then the
// assigned-state solve or the detonation), and fills the status, iterations,
// T, P, phi, the mole fractions and, for CJ, the detonation velocity and Mach
// number. The other report quantities (heat release, M, v, s, h, u, heat
// capacities, sound speeds, the ZND state, emission indices) are left empty
// here: they are the report's derivations, and this file is to take them
// from run_problem's Report, which will replace its solving part.
#include "batch/compute.h"

#include <fstream>

#include "assigned/spceqv.h"
#include "composition/compounds.h"
#include "detonation/deton.h"
#include "library/voskl0.h"
#include "mixture/setup.h"
#include "records/program.h"
#include "records/units.h"
#include "run/run.h"

namespace vk::batch {

namespace {

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

struct Worker : WorkerState {
  Program p;
};

// The text of warning or refusal records (each begins with its control
// character), joined into one message.
void add_lines(std::string& message, const std::vector<std::string>& records) {
  for (const std::string& line : records) {
    const std::string t = trimmed(line.size() > 1 ? line.substr(1) : std::string());
    if (t.empty()) continue;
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
    Program p;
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
    Program p;
    static_cast<Records&>(p) = base_;
    const int type = static_cast<int>(s.problem);
    p.INPUT.IPROB = type;
    p.PHYS.TFIX = s.problem == ProblemType::TP || s.problem == ProblemType::TV;
    p.STATE.VFIX = s.problem == ProblemType::UV || s.problem == ProblemType::TV;
    p.COUNTS.MODE = p.STATE.VFIX ? kHelmholtzEnergies : kGibbs;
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
      const float hf =
          u.heat == UserCompound::Heat::LowerHeatingValue ? hf_from_lhv(p, i, j_per_kmol) : j_per_kmol;
      p.THDATA.HRT(i) = hf / (p.PHYS.RGAS * kTref);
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
    p.INPUT.PRESIN = pt.pressure;
    p.INPUT.TFU = pt.fuel_temperature;
    p.INPUT.TAIR = pt.air_temperature;
    p.TPROD = pt.product_temperature;
    p.INPUT.RATIO = pt.ratio;

    PointResult r;
    const std::vector<std::string> problems = reactant_setup(p);
    if (!problems.empty()) {
      r.status = Status::Refused;
      add_lines(r.message, problems);
      return r;
    }
    start_run(p);
    const int NS = p.STATE.NS;

    std::vector<std::string> warnings;
    if (p.INPUT.IPROB == kCJ) {
      DetonOutcome cj = deton(p);
      warnings = std::move(cj.warnings);
      switch (cj.result) {
        case DetonResult::Failed:
          r.status = Status::NoCjState;
          add_lines(r.message, warnings);
          add_lines(r.message, cj.refusal);
          warnings.clear();
          break;
        case DetonResult::PassLimit:
          r.status = Status::NotConverged;
          break;
        default:
          r.status = Status::Converged;
      }
    } else {
      SolveOutcome eq = spceqv(p);
      warnings = std::move(eq.warnings);
      switch (eq.result) {
        case SolveResult::Singular:
          r.status = Status::Singular;
          r.message =
              "No equilibrium could be computed for these reactants: the element balance has no solution.";
          break;
        case SolveResult::NotConverged:
          r.status = Status::NotConverged;
          break;
        default:
          r.status = Status::Converged;
      }
    }
    r.iterations = p.COUNTS.ITER;
    add_lines(r.message, warnings);
    if (r.status == Status::NoCjState || r.status == Status::Singular) return r;

    // Temperature and pressure in the study's units.
    const float t = display_temperature(p.STATE.TK, p.INPUT.ITUNIT);
    r.q[static_cast<std::size_t>(Quantity::T)] = t;
    r.q[static_cast<std::size_t>(Quantity::P)] = p.STATE.PA / p.UCONV.PFAC(p.UCONV.IPUNIT);
    r.q[static_cast<std::size_t>(Quantity::phi)] = p.STATE.PHI;
    if (p.INPUT.IPROB == kCJ) {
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
