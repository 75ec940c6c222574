// The layout notation: one table of layouts, values and the records they give.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "format/format.h"
#include "format/layout.h"
#include "format/number_fields.h"

namespace {

using vk::FArg;
using Records = std::vector<std::string>;

struct Case {
  const char* layout;
  std::vector<FArg> args;
  Records want;
};

std::string show(const Records& r) {
  std::string s;
  for (const auto& line : r) s += "[" + line + "]\n";
  return s;
}

// Each case both alone and appended, after the cases before it, to one kept
// record text, as the console and the report keep theirs; and the same with
// the layouts run from their items and with the general field writers alone.
void check(const std::vector<Case>& cases) {
  struct Path {
    const char* name;
    bool items_only, general_fields;
  };
  for (const Path& path :
       {Path{"", false, false}, Path{" (items only)", true, false}, Path{" (general fields)", false, true}}) {
    vk::layout::use_items_only(path.items_only);
    vk::fields::use_general_fields(path.general_fields);
    vk::RecordText kept;
    for (const Case& c : cases) {
      Records got = vk::format(c.layout, std::span<const FArg>(c.args));
      EXPECT_EQ(show(got), show(c.want)) << "layout: " << c.layout << path.name;
      const std::size_t before = kept.size();
      vk::format_into(kept, c.layout, std::span<const FArg>(c.args));
      Records appended;
      for (std::size_t i = before; i < kept.size(); ++i) appended.emplace_back(kept[i]);
      EXPECT_EQ(show(appended), show(c.want)) << "appended, layout: " << c.layout << path.name;
    }
  }
  vk::layout::use_items_only(false);
  vk::fields::use_general_fields(false);
}

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Format, LiteralsRecordsAndBlanks) {
  check({
      {R"L(" Press <RETURN> to continue")L", {}, {" Press <RETURN> to continue"}},
      {R"L(" say \"yes\"")L", {}, {R"( say "yes")"}},
      {R"L("a"//"b")L", {}, {"a", "", "b"}},
      {R"L(/ " text")L", {}, {"", " text"}},
      {"/", {}, {"", ""}},
      {"//", {}, {"", "", ""}},
      {R"L(" end" /)L", {}, {" end", ""}},
      {"", {}, {""}},
      {R"L(" a" 3X "b" X "c")L", {}, {" a   b c"}},
      {R"L(" a",2X,"b")L", {}, {" a  b"}},
      {R"L(" a" 2/ "b")L", {}, {" a", "", "b"}},
      {R"L("0" "(" ")" "/")L", {}, {"0()/"}},
  });
}

TEST(Format, Integers) {
  check({
      {"I5", {42}, {"   42"}},
      {"I5", {-42}, {"  -42"}},
      {"I1", {0}, {"0"}},
      {"I2", {100}, {"**"}},
      {"I3", {-100}, {"***"}},
      {"I4", {-100}, {"-100"}},
      {"1X 3I3", {1, 22, 333}, {"   1 22333"}},
      // A real in an integer field is rounded half away from zero.
      {"I4", {2.5f}, {"   3"}},
      {"I4", {-2.5f}, {"  -3"}},
      {"I4", {-0.4f}, {"   0"}},
      {"I4", {1.0e9f}, {"****"}},
      {"I12", {-2147483647 - 1}, {" -2147483648"}},
  });
}

TEST(Format, FixedPoint) {
  check({
      {"F10.2", {101.325f}, {"    101.33"}},
      {"F10.3", {101.325f}, {"   101.325"}},
      {"F8.0", {298.15f}, {"    298."}},
      {"F5.2", {0.125f}, {" 0.13"}},  // shortest form 0.125, half away from zero
      {"F5.2", {-0.125f}, {"-0.13"}},
      {"F5.2", {99.996f}, {"*****"}},  // 100.00 needs six columns
      {"F6.2", {99.996f}, {"100.00"}},
      {"F5.2", {-0.001f}, {"-0.00"}},  // a negative value keeps its sign
      {"F5.2", {0.0f}, {" 0.00"}},
      {"F5.2", {-0.0f}, {" 0.00"}},
      {"F4.3", {0.5f}, {".500"}},  // no room for the leading zero
      {"F5.3", {0.5f}, {"0.500"}},
      {"F6.3", {0.5f}, {" 0.500"}},
      {"F5.3", {-0.5f}, {"-.500"}},
      {"F4.3", {-0.5f}, {"****"}},
      {"F3.1", {9.96f}, {"***"}},
      {"F4.1", {9.96f}, {"10.0"}},
      {"F10.4", {1.0e-6f}, {"    0.0000"}},
      {"F10.4", {0.00005f}, {"    0.0001"}},
      {"F10.4", {0.00004999f}, {"    0.0000"}},
      {"F12.1", {1.0e10f}, {"************"}},
      {"F13.1", {1.0e10f}, {"10000000000.0"}},
      {"F9.2", {1234567}, {"*********"}},  // an integer in a real field
      {"F10.2", {1234567}, {"1234567.00"}},
      {"F15.3", {16777217}, {"   16777217.000"}},  // exact, not through a float
      {"F8.2", {kInf}, {"********"}},
      {"F8.2", {-kInf}, {"********"}},
      {"F8.2", {kNaN}, {"********"}},
      // The widest fields a layout may have.
      {"F96.50", {-3.4028235e38f}, {"     -340282350000000000000000000000000000000." + std::string(50, '0')}},
      {"F96.90", {1.0e38f}, {std::string(96, '*')}},
      {"F96.96", {0.5f}, {std::string(96, '*')}},
      {"F96.94", {-0.5f}, {"-.5" + std::string(93, '0')}},
  });
}

TEST(Format, ExponentForms) {
  check({
      {"E12.4", {101.325f}, {"  0.1013E+03"}},
      {"1PE12.4", {101.325f}, {"  1.0133E+02"}},
      {"1PE12.4", {-101.325f}, {" -1.0133E+02"}},
      {"E12.4", {0.0f}, {"  0.0000E+00"}},
      {"1PE12.4", {0.0f}, {"  0.0000E+00"}},
      {"1PE12.4", {9.99995f}, {"  1.0000E+01"}},
      {"E12.4", {0.99995f}, {"  0.1000E+01"}},
      {"E12.4", {1.0e-5f}, {"  0.1000E-04"}},
      {"1PE10.3", {6.02214e26f}, {" 6.022E+26"}},
      {"1PE10.3", {1.0e-40f}, {" 1.000E-40"}},  // a subnormal float
      {"E9.4", {101.325f}, {".1013E+03"}},      // leading zero dropped for want of room
      {"E8.4", {101.325f}, {"********"}},
      {"E10.4", {-101.325f}, {"-.1013E+03"}},
      {"2PE12.4", {101.325f}, {"  10.133E+01"}},
      {"-1PE12.4", {101.325f}, {"  0.0101E+04"}},
      {"1PE12.4", {2}, {"  2.0000E+00"}},  // an integer in an exponent field
      {"1PE12.4", {kNaN}, {"************"}},
      {"E12.4", {3.4028235e38f}, {"  0.3403E+39"}},
      // Rounded from the shortest form, not from the float's binary value,
      // which lies just below it.
      {"1PE15.3", {1.2345e-7f}, {"      1.235E-07"}},
      {"1PE15.3", {0.48125f}, {"      4.813E-01"}},
      {"1PE15.3", {9.9995e-3f}, {"      1.000E-02"}},
      {"1PE15.3", {1.0e-20f}, {"      1.000E-20"}},
      {"E12.4", {0.0001f}, {"  0.1000E-03"}},
      // The widest fields a layout may have.
      {"1PE96.90", {1.5f}, {"1.5" + std::string(89, '0') + "E+00"}},
      {"1PE96.91", {1.5f}, {std::string(96, '*')}},
      {"E96.96", {-2.5e-30f}, {std::string(96, '*')}},
      {"-80PE96.85", {2.5e-30f}, {"     0." + std::string(80, '0') + "25000E+51"}},
      {"-90PE96.95", {2.5e-30f}, {std::string(96, '*')}},
  });
}

TEST(Format, ScaleFactorScope) {
  check({
      // In force for later exponent fields of the list, not for fixed point.
      {"1PE12.4 E12.4 F8.2", {101.325f, 101.325f, 101.325f}, {"  1.0133E+02  1.0133E+02  101.33"}},
      {"1PE12.4 0PE12.4", {101.325f, 101.325f}, {"  1.0133E+02  0.1013E+03"}},
      {"1P 2E12.4", {1.5f, 2.5f}, {"  1.5000E+00  2.5000E+00"}},
      {"1P,E12.4", {1.5f}, {"  1.5000E+00"}},
      {R"L(" x" 4(1PE12.4))L",
       {1.0f, 2.0f, 3.0f, 4.0f, 5.0f},
       {" x  1.0000E+00  2.0000E+00  3.0000E+00  4.0000E+00", "  5.0000E+00"}},
      // It stays in force across a new record by reversion.
      {"1PE10.3 (E10.3)", {1.0f, 2.0f, 3.0f}, {" 1.000E+00 2.000E+00", " 3.000E+00"}},
      // Each list starts without a scale factor.
      {"E12.4", {101.325f}, {"  0.1013E+03"}},
  });
}

TEST(Format, Texts) {
  check({
      {"A6", {"abc"}, {"   abc"}},
      {"A2", {"abc"}, {"ab"}},
      {"A4", {"ab"}, {"  ab"}},            // plain A4 is an ordinary text field
      {"3A4", {"CH4"}, {"CH4         "}},  // one text of 12 held as 3 pieces of 4
      {"3A4", {"ABCDEFGHIJKLMNOP"}, {"ABCDEFGHIJKL"}},
      {"2A4 A", {"WATER", "!"}, {"WATER   !"}},
      {R"L(" T =" F10.2 1X A)L", {298.15f, "K"}, {" T =    298.15 K"}},
      {"A", {""}, {""}},
      {"2A3", {"abcd", "x"}, {"abc  x"}},  // a count on Aw (w not 4) repeats it
      {"A", {12}, {"12"}},
      {"F6.1", {"text"}, {"******"}},
  });
}

TEST(Format, ReversionAndTermination) {
  const char* names = R"L(4(" " 3A4 3X))L";
  std::vector<FArg> five = {"CO2", "H2O", "N2", "O2", "CO"};
  std::vector<FArg> eight = {"CO2", "H2O", "N2", "O2", "CO", "H2", "OH", "H"};
  auto cell = [](std::string s) {
    s.resize(12, ' ');
    return " " + s + "   ";
  };
  const std::string row1 = cell("CO2") + cell("H2O") + cell("N2") + cell("O2");
  check({
      // The literal before the group's next 3A4 is still printed.
      {names, five, {row1, cell("CO") + " "}},
      {names, eight, {row1, cell("CO") + cell("H2") + cell("OH") + cell("H")}},
      // Without a group the whole list starts again.
      {R"L(" v=" I3)L", {1, 2, 3}, {" v=  1", " v=  2", " v=  3"}},
      // The last top-level group, with its repeat count.
      {R"L(" x" 2(I2 " y"))L", {1, 2, 3, 4, 5}, {" x 1 y 2 y", " 3 y 4 y", " 5 y"}},
      {R"L(" h" (I2) 2(I3))L", {1, 2, 3, 4, 5, 6}, {" h 1  2  3", "  4  5", "  6"}},
      // Nested groups.
      {R"L(2(" [" 2(I1) "]"))L", {1, 2, 3, 4, 5}, {" [12] [34]", " [5"}},
      // Output stops at the first data descriptor with no value left.
      {R"L(" a" I3 " b" I3 " c")L", {1}, {" a  1 b"}},
      {R"L(" a" I3 " b" I3 " c")L", {1, 2}, {" a  1 b  2 c"}},
      {R"L(" T =" F10.2 " K")L", {}, {" T ="}},
      {"I3/", {1}, {"  1", ""}},
      // Values beyond a list without data descriptors are dropped.
      {R"L(" only text")L", {1, 2}, {" only text"}},
      {R"L(I2 (" x"))L", {1, 2}, {" 1 x"}},
  });
}

TEST(Format, WarningLine) {
  check({{R"L(" WARNING:  NOT CONVERGED IN " I11 " ITERATIONS")L",
          {50},
          {" WARNING:  NOT CONVERGED IN          50 ITERATIONS"}}});
}

TEST(Format, BadLayoutIsAProgrammingError) {
  // Number fields wider than 96 columns, or of more than 96 decimals, are
  // malformed too.
  for (const char* bad : {R"L(" open)L", "(I3", "I3)", "Q5", "I", "F.2", "0X", "E10.", "I97", "F97.2",
                          "F20.97", "1PE97.4", "E96.97", R"L(" a" 2(1X F120.100))L"})
    EXPECT_THROW(vk::format(bad, {1}), std::invalid_argument) << bad;
}

}  // namespace
