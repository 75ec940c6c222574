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

struct Options {
  Study study;
  std::vector<float> ratio{kDefaultRatio};
  std::vector<float> pressure{kDefaultPressure};
  std::vector<float> fuel_temperature{kDefaultFuelTemperature};
  std::vector<float> air_temperature{kDefaultAirTemperature};
  std::vector<float> product_temperature{kDefaultProductTemperature};
  // DET: the overdrives (default 1, the CJ detonation); SHOCK: the shock
  // speeds or Mach numbers (study.wave says which).
  std::vector<float> wave;
  Format format = Format::Csv;
  std::string output;  // empty: standard output
  std::optional<std::vector<std::string>> species;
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
