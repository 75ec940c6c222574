// The command line of voskel-batch: every option, its checks, and the
// one-line message that names a bad option.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/study.h"
#include "records/units.h"

namespace vk::batch {

enum class Format { Csv, Json };

struct PlotRequest {
  std::string file;
  // One panel each, stacked over the shared x axis: a quantity ("T",
  // "Cp_eq"), a column name ("T_K") or a species ("NO", "NO:x", "NO:EI").
  std::vector<std::string> y;
  std::string x;  // a swept option: ratio, pressure, fuel-temperature, air-temperature, product-temperature
  bool log_y = false;  // logarithmic y axes
};

// voskel-batch's and the module's defaults (not the interactive program's,
// whose default problem is its data menu's): 1 atm and reactants at
// 298.15 K, as physical values in the chosen unit, and phi 1.
float default_pressure(int pressure_unit);        // 101.325 kPa, 14.6959 psi, 1 atm, 1.01325 bar
float default_temperature(int temperature_unit);  // 298.15 K, 25 C, 77 F, 536.67 R

struct Options {
  Study study;
  std::vector<float> ratio{1.0f};
  std::vector<float> pressure{1.0f};
  std::vector<float> fuel_temperature{298.15f};
  std::vector<float> air_temperature{298.15f};
  std::vector<float> product_temperature{kDefaultProductTemperature};
  // DET: the overdrives (default 1, the CJ detonation); SHOCK: the shock
  // speeds or Mach numbers (study.wave says which).
  std::vector<float> wave;
  // No --ratio with a ratio unit other than phi: the ratio is the
  // stoichiometric one in that unit, set once the engine has the streams.
  bool stoichiometric_ratio = false;
  // --save-case FILE, and the run's options as the case file's key = value
  // lines (the lists as given, every default stated).
  std::string save_case;
  std::vector<std::pair<std::string, std::string>> case_lines;
  Format format = Format::Csv;
  std::string output;  // empty: standard output
  std::optional<std::vector<std::string>> species;  // none: every formable product species
  bool species_auto = false;  // --species auto: those reaching a mole fraction of 1e-6 at some point
  bool warm_start = false;    // each point from its predecessor's converged state, within blocks
  int threads = 1;
  int shard_k = 0, shard_n = 1;
  bool sharded = false;
  std::string library;  // empty: the current folder's VOSKEL.DAT, else the installed copy
  std::optional<PlotRequest> plot;
};

// What the command line asks for: a run (options set), or an exit with
// status 0 after printing `text` (--help, --version) or status 2 after the
// one-line `error`.
struct Parsed {
  std::optional<Options> options;
  int status = 0;
  std::string text;
  std::string error;
};

Parsed parse_options(int argc, const char* const* argv);

// "H2:1,CO:2" (a name alone counts one mole); nullopt with `why` set when malformed.
std::optional<std::vector<Component>> parse_stream(const std::string& text, std::string& why);
// "NAME:C=3,H=8:hf=-104689.67" or "...:lhv=46350 kJ/kg"; the heat part may be left out.
std::optional<UserCompound> parse_user_compound(const std::string& text, std::string& why);

}  // namespace vk::batch
