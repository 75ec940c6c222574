// The condensed section after the library's end line: read into CONDNS by
// read_library, never part of the gas library's tables.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "fixture.h"
#include "library/condensed.h"
#include "library/voskl0.h"
#include "support/scratch.h"

namespace {

// A condensed entry: header with phase letter and range, one fit in both
// positions (a_k = k + 0.25).
std::string entry(const std::string& name, const std::string& pairs, char phase, double lo, double hi) {
  // The pieces must add up to the fixed columns: name 1-18, reference 19-24, formula 25-44, phase
  // letter 45, then two 10-wide bounds in 46-65. A name over 18 characters would be cut by the
  // resize.
  std::string h = name;
  h.resize(18, ' ');
  char range[32];
  std::snprintf(range, sizeof range, "%10.3f%10.3f", lo, hi);
  h += "TEST  " + fx::formula(pairs) + phase + range + "  1000.000    1\n";
  const double a[7] = {1.25, 2.25, 3.25, 4.25, 5.25, 6.25, 7.25};
  return h + fx::coefficients(a, a);
}

// Elements C H O, species CO2 and H2O, the end line, then `after`.
std::string library(const std::string& after) {
  return fx::elements(3) + "THERMO\n" + fx::species("CO2", "C  1.O  2.") + fx::species("H2O", "H  2.O  1.") +
         "\n" + after;
}

// A LibraryError passes through to the caller, which the refusal test relies on.
vk::Program read(const std::string& text) {
  vk::Program p;
  std::istringstream in(text);
  vk::read_library(p, in);
  return p;
}

TEST(CondensedSection, ShippedLibrary) {
  const vk::Program p = read(vkt::shipped_library());
  const vk::Condns& C = p.CONDNS;
  ASSERT_EQ(C.NCS, 3);
  EXPECT_TRUE(C.CNAM(1).equals("C(gr)"));
  EXPECT_TRUE(C.CNAM(2).equals("H2O(cr)"));
  EXPECT_TRUE(C.CNAM(3).equals("H2O(L)"));
  EXPECT_EQ(C.CPHASE(1), 1);
  EXPECT_EQ(C.CPHASE(3), 2);
  EXPECT_FLOAT_EQ(C.CTLOW(1), 200.0f);
  EXPECT_FLOAT_EQ(C.CTHIGH(1), 6000.0f);
  EXPECT_FLOAT_EQ(C.CTHIGH(2), 273.15f);
  EXPECT_FLOAT_EQ(C.CTLOW(3), 273.15f);
  EXPECT_FLOAT_EQ(C.CTHIGH(3), 600.0f);
  // NCE counts entries, one per temperature range, while NCS counts species, so 7 entries make up
  // the 3 species.
  EXPECT_EQ(C.NCE, 7);
  EXPECT_NEAR(C.CWMOL(1), 12.0107f, 1e-4f);
  // 2 x 1.00794 + 15.9994 = 18.01528.
  EXPECT_NEAR(C.CWMOL(3), 18.01528f, 1e-4f);
  // The gas library is as the gas reader alone makes it.
  vk::Program gas;
  std::istringstream in(vkt::shipped_library());
  vk::voskl0(gas, in);
  EXPECT_EQ(p.STATE.NS, gas.STATE.NS);
  EXPECT_EQ(p.UCONV.NPROD, gas.UCONV.NPROD);
  // Comparing whole blocks byte for byte also catches a stray write into a table slot beyond the
  // species in use.
  EXPECT_EQ(std::memcmp(&p.THDATA, &gas.THDATA, sizeof gas.THDATA), 0);
  EXPECT_EQ(std::memcmp(&p.ELCOMP, &gas.ELCOMP, sizeof gas.ELCOMP), 0);
}

TEST(CondensedSection, ReadAsWritten) {
  const std::string text =
      library("! condensed\nCONDENSED\n" + entry("C(gr)", "C  1.", 'S', 200, 1000) +
              entry("C(gr)", "C  1.", 'S', 1000, 6000) + entry("H2O(L)", "H  2.O  1.", 'L', 273.15, 600) +
              "\n" + entry("IGNORED", "C  1.", 'X', 1, 2));
  const vk::Program p = read(text);
  const vk::Condns& C = p.CONDNS;
  ASSERT_EQ(C.NCS, 2);  // reading stops at the blank line
  ASSERT_EQ(C.NCE, 3);
  // CSPEC maps an entry to its species: entries 1 and 2 are both C(gr), entry 3 is H2O(L).
  EXPECT_EQ(C.CSPEC(2), 1);
  EXPECT_EQ(C.CSPEC(3), 2);
  // ETLOW belongs to one entry, CTHIGH to the whole species: 200-1000 and 1000-6000 join, so
  // species 1 ends at 6000.
  EXPECT_FLOAT_EQ(C.ETLOW(2), 1000.0f);
  EXPECT_FLOAT_EQ(C.CTHIGH(1), 6000.0f);
  // The first index is the element in library order (C 1, H 2, O 3), the second the condensed
  // species.
  EXPECT_FLOAT_EQ(C.ACL(2, 2), 2.0f);  // H in H2O(L)
  EXPECT_FLOAT_EQ(C.ACL(3, 2), 1.0f);
  EXPECT_FLOAT_EQ(C.CCOEF(1, 1), 1.25f);
  // Indexed by coefficient, then by entry rather than species: the third entry's a_7.
  EXPECT_FLOAT_EQ(C.CCOEF(7, 3), 7.25f);
  EXPECT_EQ(p.STATE.NS, 2);
}

TEST(CondensedSection, AbsentSectionReadsAsBefore) {
  // The last text shows that a second THERMO after the end line does not reopen the gas library.
  for (const std::string after : {"", "free text after the end line\nmore\n", "THERMO\nCOMMENT\n"}) {
    SCOPED_TRACE(after);
    const vk::Program p = read(library(after));
    EXPECT_EQ(p.CONDNS.NCS, 0);
    EXPECT_EQ(p.STATE.NS, 2);
  }
}

TEST(CondensedSection, MalformedSectionsAreRefusedWithTheirLine) {
  // The gas library takes lines 1-15 (its end line), CONDENSED is line 16,
  // the first entry's header line 17.
  struct Case {
    const char* what;
    std::string section;
    int line;
    const char* says;
  };
  const std::string ok = entry("C(gr)", "C  1.", 'S', 200, 1000);
  const Case cases[] = {
      {"phase letter G", entry("C(gr)", "C  1.", 'G', 200, 1000), 17, "phase"},
      {"an element the library lacks", entry("SIO2(s)", "SI 1.O  2.", 'S', 200, 1000), 17, "element \"SI\""},
      {"a gap between a species' entries", ok + entry("C(gr)", "C  1.", 'S', 1200, 3000), 21,
       "does not start"},
      {"a species' entries apart",
       ok + entry("H2O(L)", "H  2.O  1.", 'L', 273.15, 600) + entry("C(gr)", "C  1.", 'S', 1000, 3000), 25,
       "stand together"},
      {"a range upside down", entry("C(gr)", "C  1.", 'S', 1000, 200), 17, "range"},
      {"an entry cut short", ok.substr(0, ok.rfind('\n', ok.size() - 2) + 1), 20, "ends inside"},
      {"a coefficient that is no number",
       [&] {
         std::string s = ok;
         // The replacement is 15 characters, exactly the first coefficient's field, so the other
         // columns stay in place and only the number is bad.
         s.replace(s.find('\n') + 1, 15, "  one point two");
         return s;
       }(),
       18, "not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      read(library("CONDENSED\n" + c.section));
      ADD_FAILURE() << "read without a refusal";
    } catch (const vk::LibraryError& e) {
      EXPECT_EQ(e.line, c.line) << e.what();
      // Only a fragment of the message is matched, so its wording may change around it.
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
