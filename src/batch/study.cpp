/*
 * Tells which temperatures, wave list and fuel each problem type calls for, which decides the
 * lists a sweep multiplies out, and turns type and unit numbers into short names.
 */
#include "batch/study.h"

#include "records/units.h"

namespace vk::batch {

bool takes_fuel_temperature(ProblemType t) { return t == ProblemType::HP; }
bool takes_air_temperature(ProblemType t) { return t != ProblemType::TP; }
bool takes_product_temperature(ProblemType t) { return t == ProblemType::TP || t == ProblemType::TV; }
bool is_wave(ProblemType t) { return t == ProblemType::DET || t == ProblemType::SHOCK; }
bool needs_fuel(ProblemType t) { return t != ProblemType::SHOCK; }

const char* problem_name(ProblemType t) {
  // A value outside the enum is named as HP instead of reaching the lookup.
  const int k = static_cast<int>(t);
  return kStudyProblemNames(k >= 1 && k <= kSHOCK ? k : kHP);
}

// Outside 1 to 5 the name is that of 5, the equivalence ratio.
const char* ratio_unit_name(int unit) { return kRatioUnitNames(unit >= 1 && unit <= 5 ? unit : 5); }

const char* pressure_unit_name(int unit) { return kPressureUnitNames(unit >= 1 && unit <= 4 ? unit : 3); }

const char* temperature_unit_name(int unit) {
  return kTemperatureUnitNames(unit >= 1 && unit <= 4 ? unit : 1);
}

}  // namespace vk::batch
