// The systems a solve is formed into and the two forms of their sums, on
// tiny libraries: every element count the matrix takes (the shipped library
// has fewer), an element the reactants lack, and inputs that are not finite,
// none of which the regression table reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "solver/equilv.h"
#include "solver/sums.h"
#include "solver/system.h"
#include "tiny.h"

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A repeatable sequence of numbers in [0, 1).
struct Lcg {
  std::uint64_t state = 12345;
  double next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) * 0x1p-53;
  }
};

// The general form of the sums on while it lives.
struct GeneralSums {
  GeneralSums() { vk::use_general_sums(true); }
  ~GeneralSums() { vk::use_general_sums(false); }
};

// The sums of a system with two weights and three species terms.
struct Sums {
  double pairs[vk::MAXEL + 1][vk::MAXEL + 1];
  double ans[vk::MAXEL + 1];
  double aws[2][vk::MAXEL + 1];
  double rows[3];
  VK_KERNEL_INLINE double& pair(int k, int l) { return pairs[k][l]; }
  VK_KERNEL_INLINE double& an(int k) { return ans[k]; }
  VK_KERNEL_INLINE double& aw(int m, int k) { return aws[m][k]; }
  VK_KERNEL_INLINE double& row(int r) { return rows[r]; }
};

// The sums of s with weights u_0 = w0[j] n_j and u_1 = w1[j], and rows of
// n_j, u_0, u_1: dense unless general is set.
Sums sums_of(const vk::System& s, const std::vector<double>& w0, const std::vector<double>& w1, bool general) {
  Sums out;
  std::memset(&out, 0xff, sizeof out);  // nothing left unwritten passes for a sum
  auto terms = [&](int j, double& nj, double* u, double* t) VK_KERNEL {
    nj = s.x[j];
    u[0] = w0[static_cast<std::size_t>(j)] * nj;
    u[1] = w1[static_cast<std::size_t>(j)];
    t[0] = nj;
    t[1] = u[0];
    t[2] = u[1];
  };
  if (general) {
    const GeneralSums on;
    vk::element_sums<2, 3>(s, terms, out);
  } else {
    vk::element_sums<2, 3>(s, terms, out);
  }
  return out;
}

// Where the two forms' sums differ in any bit, for elements 1..nel.
std::string difference(const Sums& a, const Sums& b, int nel) {
  for (int k = 1; k <= nel; ++k) {
    for (int l = k; l <= nel; ++l) {
      if (!same_bits(a.pairs[k][l], b.pairs[k][l])) return "pair " + std::to_string(k) + "," + std::to_string(l);
    }
    if (!same_bits(a.ans[k], b.ans[k])) return "an " + std::to_string(k);
    for (int m = 0; m < 2; ++m) {
      if (!same_bits(a.aws[m][k], b.aws[m][k])) return "aw " + std::to_string(m) + "," + std::to_string(k);
    }
  }
  for (int r = 0; r < 3; ++r) {
    if (!same_bits(a.rows[r], b.rows[r])) return "row " + std::to_string(r);
  }
  return "";
}

// Species with random small atom counts (half of them zero) of nel
// elements, each element held by one species at least.
std::vector<tiny::Species> random_species(Lcg& rng, int nel, int ns) {
  std::vector<tiny::Species> list(static_cast<std::size_t>(ns));
  for (int j = 0; j < ns; ++j) {
    auto& a = list[static_cast<std::size_t>(j)].atoms;
    a.assign(static_cast<std::size_t>(nel), 0.0f);
    for (int k = 0; k < nel; ++k) {
      if (rng.next() < 0.5) a[static_cast<std::size_t>(k)] = static_cast<float>(1 + static_cast<int>(rng.next() * 4));
    }
    a[static_cast<std::size_t>(j % nel)] = static_cast<float>(1 + j % 3);
  }
  return list;
}

TEST(ElementSums, DenseFormEqualsTheGeneralOneForEveryElementCount) {
  Lcg rng;
  for (int nel = 1; nel <= 7; ++nel) {
    for (int ns : {1, 7, 13, 40}) {
      const auto p = tiny::program(random_species(rng, nel, ns), std::vector<float>(static_cast<std::size_t>(nel), 0.1f));
      auto s = std::make_unique<vk::System>();
      vk::form_full(*p, *s);
      ASSERT_EQ(s->nel, nel);
      std::vector<double> w0(static_cast<std::size_t>(ns + 1)), w1(w0.size());
      for (int j = 1; j <= ns; ++j) {
        s->x[j] = static_cast<float>(std::exp(-46.0 * rng.next()));
        w0[static_cast<std::size_t>(j)] = static_cast<float>(40.0 * rng.next() - 20.0);
        w1[static_cast<std::size_t>(j)] = (rng.next() - 0.5) * 1e3;
      }
      const Sums dense = sums_of(*s, w0, w1, false);
      const Sums general = sums_of(*s, w0, w1, true);
      EXPECT_EQ(difference(dense, general, nel), "") << nel << " elements, " << ns << " species";
    }
  }
}

// A species with an infinite or undefined weight or amount: the dense form
// would put 0 x inf into the sums of elements it does not hold; the sums
// are the general form's, undefined only where that species enters.
TEST(ElementSums, NonFiniteInputsTakeTheGeneralForm) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float x2;
    double w0_2, w1_2;
  };
  const Case cases[] = {
      {"infinite weight", 0.01f, 1.0, inf},
      {"undefined weight", 0.01f, nan, 1.0},
      {"infinite amount", inf, 1.0, 1.0},
  };
  // Species 2 holds element 1 only.
  const auto p = tiny::program({{{1, 1, 0}}, {{2, 0, 0}}, {{0, 1, 1}}, {{0, 0, 2}}}, {0.1f, 0.1f, 0.1f});
  for (const Case& c : cases) {
    auto s = std::make_unique<vk::System>();
    vk::form_full(*p, *s);
    s->x[2] = c.x2;
    const std::vector<double> w0 = {0, 1, c.w0_2, 2, 3}, w1 = {0, -1, c.w1_2, 4, 5};
    const Sums dense = sums_of(*s, w0, w1, false);
    const Sums general = sums_of(*s, w0, w1, true);
    EXPECT_EQ(difference(dense, general, 3), "") << c.what;
    for (int k = 2; k <= 3; ++k) {
      for (int l = k; l <= 3; ++l) EXPECT_TRUE(std::isfinite(dense.pairs[k][l])) << c.what;
      EXPECT_TRUE(std::isfinite(dense.ans[k])) << c.what;
      EXPECT_TRUE(std::isfinite(dense.aws[0][k]) && std::isfinite(dense.aws[1][k])) << c.what;
    }
    EXPECT_FALSE(std::isfinite(dense.aws[0][1]) && std::isfinite(dense.aws[1][1])) << c.what;
  }
}

// Elements H, O, C; the species H2 O2 H2O OH CO CO2 H O C.
std::vector<tiny::Species> hoc_species() {
  return {{{2, 0, 0}, 3.5f, -1000.0f, 0.0f}, {{0, 2, 0}, 3.6f, -1100.0f, 1.0f}, {{2, 1, 0}, 4.5f, -30000.0f, 2.0f},
          {{1, 1, 0}, 3.6f, 3000.0f, 1.0f},  {{0, 1, 1}, 3.6f, -14000.0f, 3.0f}, {{0, 2, 1}, 5.0f, -48000.0f, 4.0f},
          {{1, 0, 0}, 2.5f, 26000.0f, 0.0f}, {{0, 1, 0}, 2.5f, 30000.0f, 1.0f},   {{0, 0, 1}, 2.5f, 86000.0f, 0.0f}};
}

// The system's estimate as a solve starts it: logarithms of the amounts,
// of the total moles and of the temperature; held species at the floor.
void start_estimate(vk::System& s, const vk::Program& p) {
  for (int i = 1; i <= s.ns; ++i) {
    if (s.held[i]) {
      s.x[i] = vk::kFloor;
      s.xln[i] = vk::kFloorLn;
      s.dln[i] = 0.0f;
    } else {
      s.xln[i] = std::log(s.x[i]);
    }
  }
  s.xln[s.n1] = std::log(p.STATE.TMOLE);
  s.xln[s.n2] = std::log(p.STATE.TK);
}

// One correction step of the system formed by `form`, in the default or
// the general form.
struct Stepped {
  std::unique_ptr<vk::System> s = std::make_unique<vk::System>();
  vk::Step step = vk::Step::Unsolvable;
};

template <class Form>
Stepped step_of(const std::vector<tiny::Species>& species, const std::vector<float>& b0, Form form, bool general) {
  const auto p = tiny::program(species, b0);
  Stepped r;
  form(*p, *r.s);
  start_estimate(*r.s, *p);
  if (general) {
    const GeneralSums on;
    r.step = vk::equilv(*r.s, *p);
  } else {
    r.step = vk::equilv(*r.s, *p);
  }
  return r;
}

TEST(SystemForming, AnElementTheReactantsLack) {
  const std::vector<float> b0 = {0.1f, 0.05f, 0.0f};  // no carbon
  auto compact = [](const vk::Program& p, vk::System& s) { ASSERT_TRUE(vk::form_compact(p, s)); };
  auto full = [](const vk::Program& p, vk::System& s) { vk::form_full(p, s); };
  const Stepped c = step_of(hoc_species(), b0, compact, false);
  const Stepped f = step_of(hoc_species(), b0, full, false);

  // The compact system carries H and O and the six species without carbon;
  // the full one every element and species, those with carbon held.
  ASSERT_EQ(c.s->nel, 2);
  EXPECT_EQ(c.s->element[1], 1);
  EXPECT_EQ(c.s->element[2], 2);
  ASSERT_EQ(c.s->ns, 6);
  const int carried[] = {1, 2, 3, 4, 7, 8};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(c.s->slot[i], carried[i - 1]);
  EXPECT_EQ(c.s->n1, 7);
  EXPECT_EQ(c.s->n2, 8);
  ASSERT_EQ(f.s->nel, 3);
  ASSERT_EQ(f.s->ns, 9);
  for (int j = 1; j <= 9; ++j) {
    const bool with_carbon = j == 5 || j == 6 || j == 9;
    EXPECT_EQ(f.s->held[j], with_carbon) << j;
    EXPECT_EQ(f.s->moves[j], with_carbon ? 0 : -1) << j;
  }
  for (const Stepped* r : {&c, &f}) {
    for (int i = r->s->ns + 1; i < vk::kSpeciesRoom; ++i) EXPECT_EQ(r->s->moves[i], 0) << i;
  }

  // Both step; the held species keep no correction, and the carried ones
  // move alike in both systems (they differ by the floor species' terms).
  ASSERT_EQ(c.step, vk::Step::Taken);
  ASSERT_EQ(f.step, vk::Step::Taken);
  for (int j : {5, 6, 9}) EXPECT_EQ(f.s->dln[j], 0.0f) << j;
  for (int i = 1; i <= c.s->ns; ++i) {
    const int j = c.s->slot[i];
    EXPECT_NEAR(c.s->dln[i], f.s->dln[j], 1e-4 * (1.0 + std::fabs(f.s->dln[j]))) << j;
  }
  EXPECT_NEAR(c.s->dln[c.s->n1], f.s->dln[f.s->n1], 1e-5);

  // Each system's step is the same to the last bit in the general form,
  // the ln n and ln T corrections after the last species included.
  const Stepped cg = step_of(hoc_species(), b0, compact, true);
  const Stepped fg = step_of(hoc_species(), b0, full, true);
  for (const auto& [d, g] : {std::pair{&c, &cg}, std::pair{&f, &fg}}) {
    ASSERT_EQ(g->step, vk::Step::Taken);
    for (int i = 1; i <= d->s->n2; ++i) EXPECT_TRUE(same_bits(d->s->dln[i], g->s->dln[i])) << i;
    for (int k = 1; k <= d->s->nel; ++k) EXPECT_TRUE(same_bits(d->s->piel[k], g->s->piel[k])) << k;
  }
}

// The compact system cannot be formed where a row of the full matrix would
// have no pivot: an element present that only species unable to form hold,
// or an element absent that no species holds.
TEST(SystemForming, NoCompactSystemWhereARowHasNoPivot) {
  auto s = std::make_unique<vk::System>();
  // Carbon (present) only in CO and CO2... with an element 4 the reactants
  // lack: none of them can form.
  auto species = hoc_species();
  for (auto& sp : species) sp.atoms.push_back(sp.atoms[2] != 0.0f ? 1.0f : 0.0f);
  EXPECT_FALSE(vk::form_compact(*tiny::program(species, {0.1f, 0.05f, 0.01f, 0.0f}), *s));
  // Element 4 absent and held by no species.
  species = hoc_species();
  for (auto& sp : species) sp.atoms.push_back(0.0f);
  EXPECT_FALSE(vk::form_compact(*tiny::program(species, {0.1f, 0.05f, 0.01f, 0.0f}), *s));
  // The same library with every element present but the fourth held by one
  // species: formed.
  species.back().atoms.back() = 1.0f;
  EXPECT_TRUE(vk::form_compact(*tiny::program(species, {0.1f, 0.05f, 0.01f, 0.02f}), *s));
  EXPECT_EQ(s->nel, 4);
}


// What a solve reads of a system's structure and totals: the same in two
// systems when they were formed from the same records.
void expect_same_system(const vk::System& kept, const vk::System& fresh, const char* what) {
  ASSERT_EQ(kept.compact, fresh.compact) << what;
  ASSERT_EQ(kept.ns, fresh.ns) << what;
  ASSERT_EQ(kept.nel, fresh.nel) << what;
  EXPECT_EQ(kept.n1, fresh.n1) << what;
  EXPECT_EQ(kept.n2, fresh.n2) << what;
  for (int i = 1; i <= fresh.ns; ++i) {
    EXPECT_EQ(kept.slot[i], fresh.slot[i]) << what << ", species " << i;
    EXPECT_EQ(kept.held[i], fresh.held[i]) << what << ", species " << i;
  }
  for (int i = 1; i < vk::kSpeciesRoom; ++i) EXPECT_EQ(kept.moves[i], fresh.moves[i]) << what << ", lane " << i;
  for (int k = 1; k <= fresh.nel; ++k) {
    EXPECT_EQ(kept.element[k], fresh.element[k]) << what << ", element " << k;
    EXPECT_TRUE(same_bits(kept.b0[k], fresh.b0[k])) << what << ", element " << k << ": kept " << kept.b0[k]
                                                    << ", formed " << fresh.b0[k];
  }
}

// The systems kept between solves on the same records, as a sweep over the
// mixture ratio uses them: new totals of the same elements are taken into
// them, and a change in which elements are present forms them again (the
// carried species and the held ones follow from it). At every step the kept
// systems are those formed afresh from the records, compact and full.
TEST(KeptSystems, TakeNewTotalsAndFormAgainWhenTheElementsPresentChange) {
  const auto p = tiny::program(hoc_species(), {0.1f, 0.05f, 0.01f});
  struct Totals {
    float b0[3];
    const char* what;
  };
  const Totals steps[] = {
      {{0.1f, 0.05f, 0.01f}, "first"},         {{0.12f, 0.05f, 0.004f}, "new totals"},
      {{0.12f, 0.05f, 0.0f}, "carbon gone"},   {{0.09f, 0.07f, 0.0f}, "new totals without carbon"},
      {{0.09f, 0.07f, 0.02f}, "carbon back"},  {{0.0f, 0.07f, 0.02f}, "hydrogen gone"},
      {{0.11f, 0.06f, 0.03f}, "all present"},
  };
  auto fresh = std::make_unique<vk::System>();
  for (const Totals& t : steps) {
    for (int k = 1; k <= 3; ++k) p->ELCOMP.B0(k) = t.b0[k - 1];
    vk::System* const compact = vk::compact_system(*p);
    ASSERT_NE(compact, nullptr) << t.what;
    ASSERT_TRUE(vk::form_compact(*p, *fresh)) << t.what;
    expect_same_system(*compact, *fresh, t.what);
    vk::form_full(*p, *fresh);
    expect_same_system(vk::full_system(*p), *fresh, t.what);
  }
}

// A sweep's worker vouches that its records' fits and compositions stay as
// they are; the kept systems then skip comparing them, and only then: while
// the vouch lasts, under the token the key was taken with, unless the
// comparison is forced. The fault shown: a system kept with fits the records
// no longer hold. (The change below breaks the vouch on purpose, to see which
// fits the kept system holds.)
TEST(KeptSystems, AVouchSparesComparingTheFitsOnlyWhileItHolds) {
  const auto p = tiny::program(hoc_species(), {0.1f, 0.05f, 0.01f});
  const float a1 = p->THDATA.COEF(1, 1, 1);
  auto kept_a1 = [&p] { return vk::compact_system(*p)->fit[0][0][1]; };
  const std::uint64_t token = vk::new_fits_token();
  {
    const vk::FitsVouched vouch(*p, token);
    ASSERT_NE(vk::compact_system(*p), nullptr);
    p->THDATA.COEF(1, 1, 1) = a1 + 1.0f;
    EXPECT_EQ(kept_a1(), a1) << "vouched: the fits are not compared";
    vk::use_compared_fits(true);
    EXPECT_EQ(kept_a1(), a1 + 1.0f) << "compared whatever the vouch";
    vk::use_compared_fits(false);
  }
  p->THDATA.COEF(1, 1, 1) = a1 + 2.0f;
  EXPECT_EQ(kept_a1(), a1 + 2.0f) << "after the vouch";
  {
    const vk::FitsVouched vouch(*p, token);
    p->THDATA.COEF(1, 1, 1) = a1 + 3.0f;
    EXPECT_EQ(kept_a1(), a1 + 3.0f) << "a key taken without the token";
  }
  {
    const vk::FitsVouched vouch(*p, vk::new_fits_token());
    EXPECT_NE(vk::new_fits_token(), token);
    p->THDATA.COEF(1, 1, 1) = a1;
    EXPECT_EQ(kept_a1(), a1) << "a new token";
  }
}

}  // namespace
