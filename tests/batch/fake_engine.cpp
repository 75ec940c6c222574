/*
 * Runs the batch program's entry point inside the test process, keeping its exit status and both
 * output streams, and splits CSV text back into fields. Both runners build an argv of pointers
 * into a local vector of strings, so that vector must not change once the pointers are taken. They
 * differ in the loader handed to batch_main, which supplies either a copy of the scripted engine
 * or the real one.
 */
#include "fake_engine.h"

#include "batch/compute.h"

#include <algorithm>
#include <sstream>

namespace vkt {

namespace {

// Hands out a copy of the scripted engine, as a loader hands out a fresh one.
struct CopiedEngine : FakeEngine {};

}  // namespace

BatchRun run_batch(const std::vector<std::string>& given, const FakeEngine& engine) {
  // The fake engine computes from the point alone: the one option every run
  // needs, --fuel, is stated when neither the arguments nor a case file do.
  std::vector<std::string> args = given;
  // A prefix test, so "--fuel=H2" counts as a fuel while "--fuel-temperature" does not.
  const bool fuel_given = std::any_of(args.begin(), args.end(), [](const std::string& a) {
    return a.rfind("--fuel", 0) == 0 && a.rfind("--fuel-", 0) != 0;
  });
  const bool case_given =
      std::any_of(args.begin(), args.end(), [](const std::string& a) { return a.rfind("--case", 0) == 0; });
  if (!fuel_given && !case_given) args.insert(args.begin(), {"--fuel", "CH4"});
  std::vector<const char*> argv{"voskel-batch"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  BatchRun r;
  r.status = vk::batch::batch_main(
      static_cast<int>(argv.size()), argv.data(), out, err,
      [&engine](const std::filesystem::path&, std::string&) -> std::unique_ptr<vk::batch::Engine> {
        // The study is stated to this copy, so the caller's engine keeps its own `stated`
        // unchanged.
        auto e = std::make_unique<CopiedEngine>();
        e->cat = engine.cat;
        e->result = engine.result;
        e->result_on = engine.result_on;
        e->formable = engine.formable;
        return e;
      });
  r.out = out.str();
  r.err = err.str();
  return r;
}

BatchRun run_real_batch(std::vector<std::string> args, const char* threads) {
  args.insert(args.end(), {"--library", VOSKEL_LIBRARY_FILE, "--threads", threads});
  std::vector<const char*> argv{"voskel-batch"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  BatchRun r;
  r.status = vk::batch::batch_main(static_cast<int>(argv.size()), argv.data(), out, err,
                                   vk::batch::load_voskel_engine);
  r.out = out.str();
  r.err = err.str();
  return r;
}

std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // A doubled quote inside a quoted field is one literal quote: "a ""b""" reads as a "b".
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
    } else if (c == '\n') {
      // A bare line break gives a record of one empty field; a CR before it stays in the last
      // field.
      record.push_back(field);
      records.push_back(record);
      record.clear();
      field.clear();
      any = false;
      continue;
    } else {
      field += c;
    }
    any = true;
  }
  // Keeps a last record that has no line break, while text ending in one gains no empty record.
  if (any) {
    record.push_back(field);
    records.push_back(record);
  }
  return records;
}

}  // namespace vkt
