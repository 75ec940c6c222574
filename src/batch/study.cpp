#include "batch/study.h"

namespace vk::batch {

bool takes_fuel_temperature(ProblemType t) { return t == ProblemType::HP; }
bool takes_air_temperature(ProblemType t) { return t != ProblemType::TP; }
bool takes_product_temperature(ProblemType t) { return t == ProblemType::TP || t == ProblemType::TV; }

const char* problem_name(ProblemType t) {
  switch (t) {
    case ProblemType::TP:
      return "TP";
    case ProblemType::UV:
      return "UV";
    case ProblemType::TV:
      return "TV";
    case ProblemType::CJ:
      return "CJ";
    default:
      return "HP";
  }
}

const char* ratio_unit_name(int unit) {
  static const char* const names[] = {"air-fuel-mass", "fuel-air-mass", "air-fuel-mole", "fuel-air-mole",
                                      "phi"};
  return unit >= 1 && unit <= 5 ? names[unit - 1] : "phi";
}

const char* pressure_unit_name(int unit) {
  static const char* const names[] = {"kPa", "psi", "atm", "bar"};
  return unit >= 1 && unit <= 4 ? names[unit - 1] : "atm";
}

const char* temperature_unit_name(int unit) {
  static const char* const names[] = {"K", "C", "F", "R"};
  return unit >= 1 && unit <= 4 ? names[unit - 1] : "K";
}

}  // namespace vk::batch
