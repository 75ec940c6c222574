// The command line on its own: value lists, stream and compound texts, and
// the one-line message that names a bad option.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/lists.h"
#include "batch/options.h"
#include "support/scratch.h"

namespace {

using vk::batch::parse_list;
using vk::batch::Parsed;

Parsed parse(std::vector<std::string> args) {
  std::vector<const char*> argv{"voskel-batch"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return vk::batch::parse_options(static_cast<int>(argv.size()), argv.data());
}

TEST(BatchLists, ValuesCommaListsAndRanges) {
  struct Case {
    const char* text;
    std::vector<float> values;
  };
  const Case cases[] = {
      {"5", {5.0f}},
      {" 0.85 ", {0.85f}},
      {"1,5,20", {1.0f, 5.0f, 20.0f}},
      {"-40, +3e2", {-40.0f, 300.0f}},
      {"0.6:1.4:0.2", {0.6f, 0.8f, 1.0f, 1.2f, 1.4f}},  // 1.4 is hit within rounding
      {"0.7:1.3:0.1", {0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f, 1.3f}},
      {"300:900:250", {300.0f, 550.0f, 800.0f}},  // the stop is not hit: not included
      {"2000:1000:-500", {2000.0f, 1500.0f, 1000.0f}},
      {"1:1:0.5", {1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parse_list(c.text);
    ASSERT_TRUE(v.has_value());
    ASSERT_EQ(v->size(), c.values.size());
    for (std::size_t i = 0; i < v->size(); ++i) EXPECT_FLOAT_EQ((*v)[i], c.values[i]) << i;
    // A stop that is hit is the stop itself, not a value a rounding away.
    if (std::string(c.text) == "0.7:1.3:0.1") {
      EXPECT_EQ(v->back(), 1.3f);
    }
  }
}

TEST(BatchLists, MalformedListsAreRefused) {
  for (const char* text : {"", "1,,2", "1,", "abc", "1.5x", "nan", "inf", "1e99", "1:2", "1:2:3:4", "1:2:0",
                           "2:1:0.5", "1:2:0.5,3", "0:1e9:1", "1:2:x"}) {
    EXPECT_FALSE(parse_list(text).has_value()) << '"' << text << '"';
  }
}

TEST(BatchOptions, BadOptionsGiveStatus2AndNameTheOption) {
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, "--bogus"},
      {{"--threads", "many"}, "--threads"},
      {{"--threads", "0"}, "--threads"},
      {{"--ratio"}, "--ratio"},
      {{"--ratio", "0.6:1.4"}, "--ratio"},
      {{"--pressure", "1,x"}, "--pressure"},
      {{"--problem", "XY"}, "--problem"},
      {{"--ratio-unit", "lambda"}, "--ratio-unit"},
      {{"--ratio-unit", "air-fuel-mass"}, "--ratio-unit"},  // a ratio unit needs its ratio
      {{"--pressure-unit", "torr"}, "--pressure-unit"},
      {{"--temperature-unit", "K2"}, "--temperature-unit"},
      {{"--format", "xml"}, "--format"},
      {{"--shard", "3/3"}, "--shard"},
      {{"--shard", "1"}, "--shard"},
      {{"--fuel", "H2:0"}, "--fuel"},
      {{"--fuel", "H2:1,,CO"}, "--fuel"},
      {{"--oxidizer", "O2:-1"}, "--oxidizer"},
      {{"--oxidizer", "O2:1,N2:0"}, "--oxidizer"},
      {{"--fuel", "CH4,C2H2,C2H4,CH3OH,C2H6,C3H8,C4H10,IC4H10,C5H12,C6H14,H2,CO,NH3"}, "--fuel"},  // 13
      {{"--species", "NO,,CO"}, "--species"},
      {{"--user-compound", "C3H8X:C=3,H=8"}, "--user-compound"},                 // HP needs a heat value
      {{"--user-compound", "C3H8X:C=3,H=8:hf=12 kJ/lbmol"}, "--user-compound"},  // no such unit
      {{"--user-compound", "C3H8X:C3H8:hf=1"}, "--user-compound"},
      {{"--problem", "TP", "--user-compound", "X:C=1"}, "--user-compound"},  // TP needs one too
      // Temperatures the menus refuse for the problem type.
      {{"--problem", "UV", "--fuel-temperature", "300"}, "--fuel-temperature"},
      {{"--problem", "CJ", "--fuel-temperature", "300"}, "--fuel-temperature"},
      {{"--problem", "TP", "--air-temperature", "300"}, "--air-temperature"},
      {{"--problem", "HP", "--product-temperature", "2000"}, "--product-temperature"},
      {{"--problem", "UV", "--product-temperature", "2000"}, "--product-temperature"},
      {{"--problem", "CJ", "--product-temperature", "2000"}, "--product-temperature"},
      {{"--plot", "a.svg", "--y", "T"}, "--plot"},
      {{"--plot", "a.svg", "--y", "T", "--x", "phi"}, "--x"},
      {{"--plot", "a.svg", "--y", "T", "--x", "product-temperature"}, "--x"},  // HP has none
      {{"--plot", "a.svg", "--y", "T", "--x", "ratio", "--shard", "0/2"}, "--plot"},
      {{"--y", "T"}, "--y"},
      {{"--case", "/no/such/case/file"}, "/no/such/case/file"},
      // As the compound dialogue and the module refuse them, naming the atom.
      {{"--user-compound", "X:C=1,H=4,O=-1:hf=0"}, "\"X\": the atoms of O are negative"},
      {{"--user-compound", "X:C=1,H=-4:hf=0"}, "\"X\": the atoms of H are negative"},
      // A name once in a list; a name of printable ASCII without the separators.
      {{"--fuel", "CH4:1,CH4:1"}, "--fuel: \"CH4\" is listed twice"},
      {{"--oxidizer", "O2,N2:3.76,O2:2"}, "--oxidizer: \"O2\" is listed twice"},
      {{"--species", "NO,CO,NO"}, "--species: \"NO\" is listed twice"},
      {{"--user-compound", "A,B:C=1:hf=0"}, "--user-compound: the name \"A,B\" holds a character"},
      {{"--fuel", "H2\nX:1"}, "--fuel: the name \"H2?X\" holds a character"},
      {{"--fuel", "H2\rX"}, "--fuel: the name \"H2?X\" holds a character"},
      {{"--user-compound", "X\xc3\xa9:C=1:hf=0"}, "--user-compound: the name \"X??\" holds a character"},
      {{"--species", "CO2,N\tO"}, "--species: the name \"N?O\" holds a character"},
      // The list limit is said as such.
      {{"--ratio", "0:200000:1"}, "--ratio: the list \"0:200000:1\" holds more than 100000 values"},
      // The wave options: each with its problem, speed and Mach exclusive.
      {{"--problem", "SHOCK", "--shock-speed", "1000", "--shock-mach", "3"}, "--shock-mach"},
      {{"--problem", "SHOCK"}, "--shock-speed"},
      {{"--problem", "SHOCK", "--shock-mach", "2", "--shock-chemistry", "ideal"}, "--shock-chemistry"},
      {{"--problem", "SHOCK", "--shock-mach", "2,x"}, "--shock-mach"},
      {{"--problem", "SHOCK", "--shock-mach", "2", "--fuel", "none", "--ratio", "1"}, "--ratio"},
      {{"--problem", "DET", "--shock-speed", "1000"}, "--shock-speed"},
      {{"--problem", "CJ", "--overdrive", "1.1"}, "--overdrive"},
      {{"--problem", "HP", "--shock-chemistry", "frozen"}, "--shock-chemistry"},
      {{"--problem", "DET", "--fuel-temperature", "300"}, "--fuel-temperature"},
      {{"--problem", "SHOCK", "--shock-mach", "2,3", "--plot", "a.svg", "--y", "T", "--x", "overdrive"}, "--x"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const Parsed p = parse(c.args);
    EXPECT_FALSE(p.options.has_value());
    EXPECT_EQ(p.status, 2);
    EXPECT_NE(p.error.find(c.named), std::string::npos) << p.error;
    EXPECT_EQ(p.error.find('\n'), std::string::npos) << "one line: " << p.error;
  }
}

TEST(BatchOptions, ListsOverTheLimitAndLongValuesAreQuotedInPart) {
  std::string many = "1";
  for (int k = 0; k < 100000; ++k) many += ",1";
  const Parsed p = parse({"--pressure", many});
  EXPECT_EQ(p.status, 2);
  EXPECT_NE(p.error.find("holds more than 100000 values"), std::string::npos) << p.error.substr(0, 200);
  // A long malformed value is quoted in its first 80 characters.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--ratio", std::string(100000, 'x')}, {"--fuel", std::string(100000, 'y')},
        {"--threads", std::string(100000, 'z')}, {"--user-compound", std::string(100000, 'u') + ":C=1:hf=0"}}) {
    const Parsed bad = parse(args);
    EXPECT_EQ(bad.status, 2) << args[0];
    EXPECT_LT(bad.error.size(), 400u) << args[0] << ": " << bad.error.substr(0, 400);
  }
}

TEST(BatchOptions, HelpAndVersionExitWithStatus0) {
  const Parsed help = parse({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_FALSE(help.options.has_value());
  for (const char* option :
       {"--problem", "--fuel", "--user-compound", "--ratio-unit", "--case", "--shard", "--plot"}) {
    EXPECT_NE(help.text.find(option), std::string::npos) << option;
  }
  EXPECT_NE(help.text.find("e.g. --ratio 0.6:1.4:0.1"), std::string::npos);
  const Parsed version = parse({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.text.find("voskel-batch"), std::string::npos);
}

TEST(BatchOptions, DefaultsAreTheDefaultProblem) {
  const Parsed p = parse({});
  ASSERT_TRUE(p.options.has_value());
  const auto& o = *p.options;
  EXPECT_EQ(o.study.problem, vk::batch::ProblemType::HP);
  EXPECT_FALSE(o.study.fuel.has_value());
  EXPECT_FALSE(o.study.oxidizer.has_value());
  EXPECT_EQ(o.study.ratio_unit, 5);
  EXPECT_EQ(o.study.pressure_unit, 3);
  EXPECT_EQ(o.study.temperature_unit, 1);
  EXPECT_EQ(o.ratio, std::vector<float>{0.85f});
  EXPECT_EQ(o.pressure, std::vector<float>{5.0f});
  EXPECT_EQ(o.fuel_temperature, std::vector<float>{298.0f});
  EXPECT_EQ(o.air_temperature, std::vector<float>{750.0f});
  EXPECT_GE(o.threads, 1);
}

TEST(BatchOptions, StreamsAndUserCompounds) {
  const Parsed p =
      parse({"--fuel", "C3H8X:1, H2", "--oxidizer", "air", "--user-compound",
             "C3H8X:C=3,H=8:lhv=19929 BTU/lb", "--user-compound", "FUEL2:C=1,H=4:hf=-17.9cal/g"});
  ASSERT_TRUE(p.options.has_value()) << p.error;
  const auto& s = p.options->study;
  ASSERT_EQ(s.fuel->size(), 2u);
  EXPECT_EQ((*s.fuel)[1].name, "H2");
  EXPECT_EQ((*s.fuel)[1].moles, 1.0f);
  ASSERT_EQ(s.oxidizer->size(), 2u);
  EXPECT_EQ((*s.oxidizer)[1].name, "N2");
  EXPECT_EQ((*s.oxidizer)[1].moles, 3.76f);
  ASSERT_EQ(s.compounds.size(), 2u);
  EXPECT_EQ(s.compounds[0].heat, vk::batch::UserCompound::Heat::LowerHeatingValue);
  EXPECT_EQ(s.compounds[0].units, 3);
  EXPECT_EQ(s.compounds[0].value, 19929.0f);
  EXPECT_EQ(s.compounds[0].atoms[1], (std::pair<std::string, float>("H", 8.0f)));
  EXPECT_EQ(s.compounds[1].heat, vk::batch::UserCompound::Heat::Formation);
  EXPECT_EQ(s.compounds[1].units, 4);
  EXPECT_EQ(s.compounds[1].value, -17.9f);

  // Without a unit: kJ/kmol for a heat of formation, kJ/kg for a heating value.
  std::string why;
  EXPECT_EQ(vk::batch::parse_user_compound("A:C=1:hf=-5", why)->units, 1);
  EXPECT_EQ(vk::batch::parse_user_compound("A:C=1:lhv=5", why)->units, 2);
  EXPECT_EQ(vk::batch::parse_user_compound("A:C=1:lhv=5cal/gmol", why)->units, 5);
  EXPECT_EQ(vk::batch::parse_user_compound("A:C=1:hf=5 kJ/kg", why)->units, 2);
}

TEST(BatchOptions, CaseFileGivesTheSameOptionsAsTheCommandLine) {
  vkt::ScratchDir dir;
  dir.write("study.case",
            "# flame temperature against phi\n"
            "problem = HP\n"
            "ratio = 0.6:1.4:0.2\n"
            "--pressure = \"1,5,20\"\n"
            "user-compound = A:C=1,H=4:hf=-74600\n"
            "user-compound = B:C=2,H=6:hf=-84000\n"
            "fuel = A:1,B:1\n"
            "\n"
            "format = json\n");
  const Parsed p = parse({"--case", (dir / "study.case").string(), "--format", "csv"});
  ASSERT_TRUE(p.options.has_value()) << p.error;
  const auto& o = *p.options;
  EXPECT_EQ(o.ratio.size(), 5u);
  EXPECT_EQ(o.pressure, (std::vector<float>{1.0f, 5.0f, 20.0f}));
  EXPECT_EQ(o.study.compounds.size(), 2u);
  EXPECT_EQ(o.study.fuel->size(), 2u);
  EXPECT_EQ(o.format, vk::batch::Format::Csv) << "the command line wins over the case file";

  dir.write("bad.case", "ratio = 1\nthis line has no equals sign\n");
  const Parsed bad = parse({"--case", (dir / "bad.case").string()});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.error.find("line 2"), std::string::npos) << bad.error;
  dir.write("unknown.case", "colour = red\n");
  EXPECT_EQ(parse({"--case", (dir / "unknown.case").string()}).status, 2);
  // A line without "=" is quoted in its first 80 characters, with the file
  // name and the line number.
  dir.write("long.case", "ratio = 1\n" + std::string(3000, 'k') + "\n");
  const Parsed longline = parse({"--case", (dir / "long.case").string()});
  EXPECT_EQ(longline.status, 2);
  EXPECT_EQ(longline.error, "--case: \"" + (dir / "long.case").string() + "\" line 2 is not a key = value line: \"" +
                                std::string(80, 'k') + "...\"");
  dir.write("badlist.case", "ratio = 1:2\n");
  const Parsed badlist = parse({"--case", (dir / "badlist.case").string()});
  EXPECT_EQ(badlist.status, 2);
  EXPECT_NE(badlist.error.find("--ratio"), std::string::npos) << badlist.error;
  // A value the file gave is said to come from its line.
  dir.write("values.case", "# a study\nratio = 0.9\nfuel = CH4:1,CH4:2\n");
  const Parsed values = parse({"--case", (dir / "values.case").string()});
  EXPECT_EQ(values.error, "--fuel: \"CH4\" is listed twice (give its moles once) (--case \"" +
                              (dir / "values.case").string() + "\" line 3)");
  EXPECT_TRUE(parse({"--case", (dir / "values.case").string(), "--fuel", "CH4"}).options.has_value());
}

// A case file is a regular file of at most 1 MB with lines of at most 4096
// characters: a device or a FIFO is refused without a read (which would never
// end, or wait), a larger file or a longer line with the name and line.
TEST(BatchOptions, CaseFileIsBounded) {
  vkt::ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.case").c_str(), 0600), 0);
  dir.write("big.case", "# " + std::string(1 << 20, 'c') + "\n");
  dir.write("wide.case", "ratio = 1\nfuel = " + std::string(5000, 'H') + "\n");
  dir.write("fine.case", "# " + std::string(4000, 'c') + "\nratio = 0.9\n");
  std::filesystem::create_directory(dir / "folder.case");
  struct Case {
    std::string file;
    std::string message;
  };
  const std::string d = dir.path().string();
  const Case cases[] = {
      {"/dev/zero", "--case: \"/dev/zero\" is not a regular file"},
      {d + "/fifo.case", "--case: \"" + d + "/fifo.case\" is not a regular file"},
      {d + "/folder.case", "--case: \"" + d + "/folder.case\" is not a regular file"},
      {d + "/big.case", "--case: \"" + d + "/big.case\" is larger than 1 MB (1048576 bytes)"},
      {d + "/wide.case", "--case: \"" + d + "/wide.case\" line 2 is longer than 4096 characters: \"fuel = " +
                             std::string(73, 'H') + "...\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    for (const std::string& form : {std::string("--case"), std::string("--case=")}) {
      const Parsed p = form == "--case" ? parse({"--case", c.file}) : parse({"--case=" + c.file});
      EXPECT_EQ(p.status, 2);
      EXPECT_EQ(p.error, c.message);
    }
  }
  const Parsed fine = parse({"--case", d + "/fine.case"});
  ASSERT_TRUE(fine.options.has_value()) << fine.error;
  EXPECT_EQ(fine.options->ratio, std::vector<float>{0.9f});
}

}  // namespace
