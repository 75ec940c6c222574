// The formatter on a report's worth of records: the result block's lines
// (F and 1PE fields with unit texts) and 40 rows of the species table
// (2A4 4(1PE15.3)), appended to one kept record text as the report keeps
// its own; and the same with the quick field writers switched off.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "format/format.h"
#if __has_include("format/number_fields.h")
#include "format/number_fields.h"
// Set only where the header exists, so the file still builds without it and then simply lacks
// BM_FormatReportGeneral, the one user of the switch.
#define VK_HAS_FIELD_SWITCH 1
#endif

namespace {

struct Row {
  std::string name;
  float moles, x, y, ei;
};

std::vector<Row> rows() {
  std::vector<Row> r;
  const char* names[] = {"CO2", "H2O", "N2", "O2", "CO",  "H2",  "OH",
                         "H",   "O",   "NO", "AR", "N2O", "HO2", "NO2"};
  float v = 0.0371f;
  for (int i = 0; i < 40; ++i) {
    r.push_back({names[i % 14], v, v * 27.3f, v * 1.13f, v * 1234.5f});
    v *= 0.57f + 0.01f * static_cast<float>(i % 7);
  }
  return r;
}

void report(vk::RecordText& out, const std::vector<Row>& species, float t) {
  vk::format_into(out, R"L(/ " OUTPUT: Chemical equilibrium at " A40)L", {"assigned enthalpy and pressure"});
  vk::format_into(out, R"L("  Product pressure = " 1PE10.3 4A4)L", {5.0f, "atm"});
  vk::format_into(out, R"L("  Adiabatic product temperature = " F8.2 3A4)L", {t, "K"});
  vk::format_into(out, R"L(" " " Fuel-air equivalence ratio = " F8.4 " ,  Qeff = " F10.3 " kJ/kg")L",
                  {0.85f, 2764.318f});
  vk::format_into(out, R"L("  Product gas: M.W. =" F8.3 " kg/kmol,   v =" F10.4 " m3/kg,")L",
                  {27.153f, 1.4732f});
  vk::format_into(out, R"L("     s = " F8.4 " kJ/kg-K,  h = " F10.3 " kJ/kg,   u = " F10.3 " kJ/kg,")L",
                  {8.902f, -293.16f, -963.61f});
  vk::format_into(out, R"L("  Equilibrium, frozen Cp = " F8.3 ", " F8.3 " kJ/kg-K")L", {3.11479f, 1.03987f});
  vk::format_into(out, R"L("  Equilibrium, frozen Cp/Cv = " F6.3 ", " F6.3)L", {1.20305f, 1.35414f});
  vk::format_into(out, R"L("  Equilibrium, frozen sound speed = " F10.3 ", " F10.3 " m/sec")L",
                  {1025.7f, 1099.96f});
  // Five values serve each row: the name fills the 2A4 pair and the four floats the repeated
  // group, so their order must follow the format.
  for (const Row& r : species)
    vk::format_into(out, R"L("   " 2A4 4(1PE15.3))L", {r.name, r.moles, r.x, r.y, r.ei});
}

void run(benchmark::State& state) {
  const std::vector<Row> species = rows();
  vk::RecordText out;
  float t = 2421.37f;
  for (auto _ : state) {
    // Without this the text would grow with each iteration, and the records counter below would no
    // longer be that of one report.
    out.clear();
    report(out, species, t);
    // One float step, 2^-12 K near 2421, gives each pass a new value to format; the F8.2 text
    // moves only about every 41 passes. At 3000 it stays put.
    t = std::nextafter(t, 3000.0f);
    benchmark::DoNotOptimize(out.all().data());
  }
  state.counters["records"] = static_cast<double>(out.size());
}

void BM_FormatReport(benchmark::State& state) { run(state); }
BENCHMARK(BM_FormatReport);

#ifdef VK_HAS_FIELD_SWITCH
void BM_FormatReportGeneral(benchmark::State& state) {
  vk::fields::use_general_fields(true);
  run(state);
  // Switched back so that benchmarks run later in this process get the quick writers.
  vk::fields::use_general_fields(false);
}
BENCHMARK(BM_FormatReportGeneral);
#endif

}  // namespace
