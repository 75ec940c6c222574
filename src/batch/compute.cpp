// Each point is one run of the interactive program: the problem stated as the
// menus and the compound dialogue state it, the reactant set-up (which refuses
// what cannot be run), then the core's run function, and every quantity of
// the row taken from the report it derives.
#include "batch/compute.h"

#include <cmath>
#include <cstdint>
#include <istream>
#include <unordered_map>

#include "batch/wave_run.h"
#include "batch/names.h"
#include "batch/point_records.h"
#include "batch/table.h"
#include "batch/warm.h"
#include "library/compound.h"
#include "library/condensed.h"
#include "library/open.h"
#include "library/voskl0.h"
#include "mixture/setup.h"
#include "records/program.h"
#include "records/units.h"
#include "run/report.h"
#include "run/run.h"
#include "run/words.h"
#include "solver/system.h"

namespace vk::batch {

namespace {

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

struct Worker : WorkerState {
  // The study's statement, and after each point what it left (put back
  // before the next).
  Program p;
  // The species properties at the temperatures that recur from point to
  // point (the streams', 298 K), for the set-up and the report.
  PropertyCache properties;
  // The statement `p` was copied from (the engine's count of statements; 0:
  // none yet). A worker kept across statements takes the new one whole.
  std::uint64_t statement = 0;
  // The token under which this worker vouches for the fits and compositions
  // of `p`, which no point changes: taken anew with each statement.
  std::uint64_t fits_token = new_fits_token();
  // The converged states of the points computed here in this block.
  BlockStarts starts;
  // The last point's run, whose storage the next one's reuses.
  RunOutcome run;
};

// The text of warning or refusal records (each begins with its control
// character), as plain lines.
void add_lines(std::vector<std::string>& lines, const std::vector<std::string>& records) {
  for (const std::string& line : records) {
    std::string t = trimmed(line.size() > 1 ? line.substr(1) : std::string());
    if (!t.empty()) lines.push_back(std::move(t));
  }
}

std::string joined(const std::vector<std::string>& lines) {
  std::string message;
  for (const std::string& l : lines) message += (message.empty() ? "" : "; ") + l;
  return message;
}

class VoskelEngine : public Engine {
 public:
  bool load(const std::filesystem::path& library, std::string& error) {
    const int fd = open_library(library);
    if (fd < 0) {
      error = "cannot open the library file \"" + library.string() + "\"";
      return false;
    }
    Program p;
    {
      // Read once and closed again.
      FileInput buffer(fd);
      std::istream lib(&buffer);
      try {
        read_library(p, lib, NulBytes::Refused);
      } catch (const LibraryError& e) {
        error = library.string() + " line " + std::to_string(e.line) + ": " + e.what();
        return false;
      }
    }
    for (int j = 1; j <= p.COUNTS.NEL; ++j) cat_.elements.push_back(trimmed(p.SPNAME.ELNAM(j).str()));
    for (int i = 1; i <= p.STATE.NS; ++i) {
      cat_.species.push_back(trimmed(p.SPNAME.SNAM(i).str()));
      if (i <= p.UCONV.NPROD) {
        cat_.products.push_back(cat_.species.back());
        product_name_.push_back(p.SPNAME.SNAM(i));
      }
    }
    library_species_ = p.STATE.NS;
    for (int c = 1; c <= p.CONDNS.NCS; ++c) {
      cat_.condensed.push_back(trimmed(p.CONDNS.CNAM(c).str()));
      condensed_slot_[p.CONDNS.CNAM(c).str()] = c - 1;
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
    // DET and SHOCK state their reactants as a CJ problem does.
    set_problem_type(p, is_wave(s.problem) ? kCJ : static_cast<int>(s.problem));
    p.UCONV.IRUNIT = s.ratio_unit;
    p.UCONV.IPUNIT = s.pressure_unit;
    p.INPUT.ITUNIT = s.temperature_unit;

    for (const UserCompound& u : s.compounds) {
      const int i = take_compound_slot(p, Text<12>(u.name));
      if (i == 0) break;  // the front end keeps well below the 80 slots
      for (int j = 1; j <= p.COUNTS.NEL; ++j) {
        p.ELCOMP.AEL(j, i) = 0.0f;
        for (const auto& [symbol, count] : u.atoms) {
          if (same_element(trimmed(p.SPNAME.ELNAM(j).str()), symbol)) p.ELCOMP.AEL(j, i) = count;
        }
      }
      p.THDATA.WMOL(i) = formula_weight(p, i);
      // The front end requires a heat value, as the dialogue asks one under
      // every problem type.
      const HeatKind kind =
          u.heat == UserCompound::Heat::LowerHeatingValue ? HeatKind::LowerHeatingValue : HeatKind::Formation;
      p.THDATA.HRT(i) = compound_hrt(p, i, kind, u.units, u.value);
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
    if (s.gas_alone) {
      // The gas alone, as a monopropellant: the oxidizer stream's components
      // in the fuel stream, which holds all the mass.
      for (int k = 1; k <= MAXCOMP; ++k) {
        p.INPUT.ISPEC(1, k) = p.INPUT.ISPEC(2, k);
        p.INPUT.RMOLE(1, k) = p.INPUT.RMOLE(2, k);
      }
      p.INPUT.NCOMP(1) = p.INPUT.NCOMP(2);
    }
    problem_ = p;
    ++statement_;
    study_ = s;
    condensed_ = s.condensed;

    // The elements the streams hold, and the products made of them only.
    bool present[MAXEL + 1] = {};
    for (int st = 1; st <= 2; ++st) {
      for (int k = 1; k <= p.INPUT.NCOMP(st); ++k) {
        const int i = p.INPUT.ISPEC(st, k);
        if (i < 1 || i > p.INPUT.NSALL || !(p.INPUT.RMOLE(st, k) > 0.0f)) continue;
        for (int j = 1; j <= p.COUNTS.NEL; ++j) present[j] = present[j] || p.ELCOMP.AEL(j, i) != 0.0f;
      }
    }
    no_species_.assign(cat_.products.size() + (condensed_ ? cat_.condensed.size() : 0), 0.0f);
    formable_.clear();
    for (std::size_t n = 0; n < cat_.products.size(); ++n) {
      const int i = static_cast<int>(n) + 1;
      bool formable = true;
      for (int j = 1; j <= p.COUNTS.NEL; ++j) formable = formable && (present[j] || p.ELCOMP.AEL(j, i) == 0.0f);
      if (formable) formable_.push_back(n);
    }
    // With condensed products in the equilibrium, their columns follow the
    // gases' in the catalogue.
    for (int c = 1; condensed_ && c <= p.CONDNS.NCS; ++c) {
      bool formable = true;
      for (int j = 1; j <= p.COUNTS.NEL; ++j) formable = formable && (present[j] || p.CONDNS.ACL(j, c) == 0.0f);
      if (formable) formable_.push_back(cat_.products.size() + static_cast<std::size_t>(c - 1));
    }
  }

  std::vector<std::size_t> formable_products() const override { return formable_; }

  std::unique_ptr<WorkerState> make_worker() const override {
    auto w = std::make_unique<Worker>();
    static_cast<Records&>(w->p) = problem_;
    w->statement = statement_;
    return w;
  }

  // The set-up's mixture at an equivalence ratio of 1 (reactants at 298.15 K
  // and 1 atm, an HP statement so that no product temperature is needed):
  // its air-fuel mass ratio, and the streams' molecular weights for the
  // molar ratios.
  std::optional<float> stoichiometric_ratio() const override {
    auto w = std::make_unique<Worker>();
    Program& p = w->p;
    static_cast<Records&>(p) = problem_;
    const int unit = p.UCONV.IRUNIT;
    set_problem_type(p, kHP);
    p.UCONV.IRUNIT = 5;
    p.UCONV.IPUNIT = 3;
    p.INPUT.ITUNIT = 1;
    p.INPUT.RATIO = 1.0f;
    p.INPUT.PRESIN = 1.0f;
    p.INPUT.TFU = 298.15f;
    p.INPUT.TAIR = 298.15f;
    if (!reactant_setup(p).empty()) return std::nullopt;
    const float atf = p.INPUT.ATF;
    const float molar = atf * p.INPUT.WSTRM(1) / p.INPUT.WSTRM(2);
    float f = 1.0f;
    switch (unit) {
      case 1:
        f = atf;
        break;
      case 2:
        f = 1.0f / atf;
        break;
      case 3:
        f = molar;
        break;
      case 4:
        f = 1.0f / molar;
        break;
      default:
        return 1.0f;
    }
    if (!std::isfinite(f) || !(f > 0.0f)) return std::nullopt;
    return f;
  }

  PointResult compute(const Point& pt, WorkerState& state) const override {
    PointResult r;
    compute_into(pt, state, r);
    return r;
  }

  void compute_into(const Point& pt, WorkerState& state, PointResult& r) const override {
    Worker& w = static_cast<Worker&>(state);
    Program& p = w.p;
    // A warm start: from the converged states of the points before in the
    // same block, carried on along the line of inputs this point continues
    // (a point after one that did not converge starts cold, and the block's
    // states begin again there); a detonation, a wave or an equilibrium
    // with condensed products always starts cold.
    const bool warm = w.follows && !w.starts.empty() && problem_.INPUT.IPROB != kCJ &&
                      !is_wave(study_.problem) && !condensed_;
    if (!warm) w.starts.clear();
    if (w.statement != statement_) {
      static_cast<Records&>(p) = problem_;
      w.properties = PropertyCache{};
      w.statement = statement_;
      w.fits_token = new_fits_token();
    }
    const FitsVouched vouch(p, w.fits_token);
    auto set_up = [&] {
      restore_point_records(p, problem_);
      p.INPUT.PRESIN = pt.pressure;
      p.INPUT.TFU = pt.fuel_temperature;
      p.INPUT.TAIR = pt.air_temperature;
      p.TPROD = pt.product_temperature;
      p.INPUT.RATIO = pt.ratio;
      return reactant_setup(p, &w.properties);
    };

    // A fresh result on the storage of the one before.
    r.status = Status::Refused;
    r.warnings.clear();
    r.message.clear();
    r.iterations.reset();
    r.q.fill(std::nullopt);
    // The species columns (none without a solution) keep their entries
    // until the solution's are entered.
    auto no_columns = [&r] {
      r.x.clear();
      r.y.clear();
      r.ei.clear();
    };
    const std::vector<SetupFault> faults = set_up();
    if (!faults.empty()) {
      w.starts.clear();
      r.status = Status::Refused;
      add_lines(r.warnings, words_of(p, faults));
      r.message = joined(r.warnings);
      no_columns();
      return;
    }
    // The user compounds among the fuel's components (the slots after the
    // library's species), before the run changes the species count.
    std::vector<std::string> user_fuels;
    for (int k = 1; k <= p.INPUT.NCOMP(1); ++k) {
      const int slot = p.INPUT.ISPEC(1, k);
      if (slot > library_species_) user_fuels.push_back(trimmed(p.SPNAME.SNAM(slot).str()));
    }
    // The row takes the report's values, not its statement texts.
    // An assigned product temperature recurs over the study's other inputs.
    const bool assigned_t = study_.problem == ProblemType::TP || study_.problem == ProblemType::TV;
    const ReportNeeds needs{false, &w.properties, assigned_t};
    WaveRun wave;
    RunOutcome& run = w.run;
    if (is_wave(study_.problem)) {
      wave = run_wave(p, study_, pt.wave, needs);
      run = std::move(wave.run);
    } else if (condensed_) {
      run = run_problem_condensed(p, needs);
    } else {
      run_problem(p, warm ? &w.starts.start(pt) : nullptr, needs, run);
    }
    if (warm && !run.converged) {
      // The warm start failed: the point again from the initial estimate,
      // on the same reactants.
      set_up();
      run_problem(p, nullptr, needs, run);
    }
    if (run.converged && !condensed_) {
      w.starts.keep(pt, run.solved_state);
    } else {
      w.starts.clear();
    }
    // The lines in the order the dialogue shows them: the solution's
    // warnings, then why there is no solution, or the fit-range warnings.
    add_lines(r.warnings, run.warnings);
    add_lines(r.warnings, run.refusal);
    if (run.solved) add_lines(r.warnings, run.report.range_warnings);
    if (run.solved) user_compound_warnings(p, user_fuels, r.warnings);
    r.message = joined(r.warnings);
    if (!run.solved) {
      r.status = run.no_gas ? Status::Refused : p.INPUT.IPROB == kCJ ? Status::NoCjState : Status::Singular;
      if (is_wave(study_.problem)) {
        r.status = wave.wave.result == WaveResult::Refused ? Status::Refused
                   : study_.problem == ProblemType::DET     ? Status::NoCjState
                                                            : Status::Singular;
      }
      no_columns();
      return;
    }
    r.status = run.converged ? Status::Converged : Status::NotConverged;
    r.iterations = p.INPUT.IPROB == kCJ ? run.passes : p.COUNTS.ITER;

    const Report& d = run.report;
    auto set = [&r](Quantity q, float v) { r.q[static_cast<std::size_t>(q)] = v; };
    set(Quantity::T, d.temperature);
    set(Quantity::P, d.pressure);
    set(Quantity::phi, d.phi);
    set(Quantity::Qeff, d.qeff);
    set(Quantity::M, d.weight);
    set(Quantity::v, d.v);
    set(Quantity::s, d.s);
    set(Quantity::h, d.h);
    set(Quantity::u, d.u);
    set(Quantity::Cp_eq, d.cp_eq);
    set(Quantity::Cp_frozen, d.cp_fr);
    set(Quantity::Cv_eq, d.cv_eq);
    set(Quantity::Cv_frozen, d.cv_fr);
    set(Quantity::gamma_eq, d.gam_eq);
    set(Quantity::gamma_frozen, d.gam_fr);
    set(Quantity::a_eq, d.a_eq);
    set(Quantity::a_frozen, d.a_fr);
    if (condensed_) set(Quantity::MW, d.mixture_weight);
    if (p.INPUT.IPROB == kCJ && !is_wave(study_.problem)) {
      set(Quantity::D, d.velocity * 1000.0f);  // the report's km/s in m/s
      set(Quantity::Mach1, d.mach);
      set(Quantity::P_ZND, d.znd_pressure);
      set(Quantity::T_ZND, d.znd_temperature);
      set(Quantity::Mach2, d.znd_mach);
    }
    set(Quantity::dlnV_dlnP_T, d.dlnv_dlnp);
    set(Quantity::dlnV_dlnT_P, d.dlnv_dlnt);
    set(Quantity::gamma_s, d.gamma_s);
    set(Quantity::rho, d.rho);
    if (is_wave(study_.problem)) set_wave(r, wave.wave, p);
    // The gas alone has no fuel-air ratio.
    if (study_.gas_alone) r.q[static_cast<std::size_t>(Quantity::phi)].reset();
    // The report lists the species above the trace amount, the gases in
    // slot order; the others are absent from the products (0).
    const std::size_t products = cat_.products.size();
    // On the storage the result kept (a copy of trivially copyable entries
    // into a vector of their number is one block copy).
    r.x = no_species_;
    r.y = no_species_;
    r.ei = no_species_;
    const std::size_t rows = d.species.size();
    const std::size_t gases = rows - (condensed_ ? run.condensed_rows : 0);
    // Every entry holds its 0 (copied above): each listed species' values
    // are written into it.
    std::size_t next = 0;
    for (std::size_t k = 0; k < rows; ++k) {
      const SpeciesRow& row = d.species[k];
      // The condensed rows follow the gases; their names are no gas's.
      std::size_t slot;
      if (k < gases && row.slot >= 1 && static_cast<std::size_t>(row.slot) <= products) {
        slot = static_cast<std::size_t>(row.slot - 1);
      } else if (k < gases) {
        slot = next;
        while (slot < products && !(product_name_[slot] == row.name)) ++slot;
        if (slot == products) {
          // Out of slot order (never, for the report as derived): look from the start.
          for (slot = 0; slot < products && !(product_name_[slot] == row.name);) ++slot;
          if (slot == products) continue;
        }
        next = slot + 1;
      } else {
        const auto it = condensed_slot_.find(row.name.str());
        if (it == condensed_slot_.end()) continue;
        slot = products + it->second;
      }
      *r.x[slot] = row.mole_fraction;
      *r.y[slot] = row.mass_fraction;
      *r.ei[slot] = row.emission_index;
    }
  }

 private:
  // A user compound carries its heat of formation at every temperature (no
  // heat capacity is known for it), which holds at the 298 K of the data
  // only; and the reactants' frozen Cp/Cv, on which the CJ Mach number
  // rests, is taken over the library species alone. Said where it matters.
  static void user_compound_warnings(const Program& p, const std::vector<std::string>& user_fuels,
                                     std::vector<std::string>& warnings) {
    if (user_fuels.empty()) return;
    const float t = p.INPUT.IPROB == kHP ? p.INPUT.TFU : p.INPUT.TAIR;
    const float kelvin = to_kelvin(t, p.INPUT.ITUNIT);
    std::string names;
    for (const std::string& n : user_fuels) names += (names.empty() ? "" : ", ") + n;
    if (std::fabs(kelvin - kTref) > 1.0f) {
      warnings.push_back("WARNING: " + names + " (user compound) enters at " + number_text(kelvin) +
                         " K with its 298 K enthalpy of formation: no heat capacity is known for it");
    }
    if (p.INPUT.IPROB == kCJ) {
      warnings.push_back(
          "WARNING: the Mach number takes the reactants' frozen Cp/Cv over the library species "
          "only, without " +
          names);
    }
  }

  // The wave's own quantities, in the study's units (an absent leading or
  // reflected shock leaves its columns empty).
  void set_wave(PointResult& r, const WaveOutcome& w, const Program& p) const {
    auto set = [&r](Quantity q, float v) {
      if (std::isfinite(v)) r.q[static_cast<std::size_t>(q)] = v;
    };
    const float pfac = p.UCONV.PFAC(study_.pressure_unit);
    const int tu = study_.temperature_unit;
    set(Quantity::D, w.D);
    set(Quantity::Mach1, w.mach1);
    if (w.has_znd) {
      set(Quantity::P_ZND, w.znd.p / pfac);
      set(Quantity::T_ZND, display_temperature(w.znd.T, tu));
      set(Quantity::Mach2, w.mach_znd);
    }
    set(Quantity::rho2_rho1, w.behind.rho / w.ahead.rho);
    set(Quantity::u2, w.behind.u);
    set(Quantity::v2, w.v2);
    if (w.has_reflected) {
      set(Quantity::P_reflected, w.reflected.p / pfac);
      set(Quantity::T_reflected, display_temperature(w.reflected.T, tu));
      set(Quantity::rho_reflected_rho1, w.reflected.rho / w.ahead.rho);
      set(Quantity::u_reflected, w.u_reflected);
    }
  }

  Study study_;
  Catalogue cat_;
  std::vector<Text<12>> product_name_;  // SNAM of each product, catalogue order
  std::unordered_map<std::string, std::size_t> condensed_slot_;  // CNAM -> index in cat_.condensed
  std::vector<std::size_t> formable_;  // columns of the species the stated reactants can form
  // A row's species columns before its species are entered: 0 for every
  // product (copied whole, a row's storage kept).
  std::vector<std::optional<float>> no_species_;
  bool condensed_ = false;             // condensed products in the equilibrium
  Records base_;                       // the library as read, with the default problem
  Records problem_;                    // base_ with the study's fixed statement
  std::uint64_t statement_ = 0;        // statements made: the one problem_ holds
  int library_species_ = 0;  // the library's species slots; user compounds follow
};

}  // namespace

std::unique_ptr<Engine> load_voskel_engine(const std::filesystem::path& library, std::string& error) {
  auto engine = std::make_unique<VoskelEngine>();
  if (!engine->load(library, error)) return nullptr;
  engine->state_problem(Study{});
  return engine;
}

}  // namespace vk::batch
