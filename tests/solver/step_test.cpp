// The species loops of a correction step on systems of every length around
// a vector of eight: the bounds, the convergence test and the step see the
// species that move and nothing else — not the species held at the floor
// and not the lanes past the last species, where the corrections of ln n
// and ln T lie in a compact system.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "solver/step.h"
#include "solver/system.h"
#include "tiny.h"

namespace {

struct Lcg {
  std::uint64_t state = 987654321;
  float next() {  // in [0, 1)
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<float>(state >> 40) * 0x1p-24f;
  }
};

// A system of ns species, every fourth held when `held` (the full system of
// a library whose fourth species holds an element the reactants lack),
// with a random estimate and corrections; ln n and ln T, and the lanes past
// them, with corrections no species could pass.
std::unique_ptr<vk::System> system_of(int ns, bool held, Lcg& rng) {
  std::vector<tiny::Species> species(static_cast<std::size_t>(ns));
  for (int j = 1; j <= ns; ++j) {
    auto& atoms = species[static_cast<std::size_t>(j - 1)].atoms;
    atoms = {1.0f};
    if (held) atoms.push_back(j % 4 == 0 ? 1.0f : 0.0f);
  }
  const auto p = tiny::program(species, held ? std::vector<float>{0.1f, 0.0f} : std::vector<float>{0.1f});
  auto s = std::make_unique<vk::System>();
  if (held) {
    vk::form_full(*p, *s);
  } else {
    EXPECT_TRUE(vk::form_compact(*p, *s));
  }
  for (int j = 1; j <= ns; ++j) {
    s->xln[j] = -40.0f * rng.next();
    s->x[j] = std::exp(s->xln[j]);
    s->dln[j] = s->held[j] ? 0.0f : 4.0f * rng.next() - 1.5f;
  }
  for (int i = ns + 1; i < vk::System::kEstimateRoom; ++i) {
    s->xln[i] = -45.0f;
    s->x[i] = 1e-30f;
    s->dln[i] = 50.0f;
  }
  s->xln[s->n1] = std::log(0.035f);
  s->dln[s->n1] = 0.01f;
  return s;
}

// The bounds as the species one by one give them.
void bounds_one_by_one(const vk::System& s, float wmix, float& b, float& lambda2) {
  const float dn = s.dln[s.n1];
  for (int j = 1; j <= s.ns; ++j) {
    const float d = s.dln[j];
    if (s.held[j] || !(d > 0.0f)) continue;
    if (s.x[j] * wmix > vk::kMajor) {
      b = std::fmax(b, d);
    } else if (d != dn) {
      lambda2 = std::fmin(lambda2, std::fabs((s.xln[s.n1] - s.xln[j] - vk::kLnTrace) / (d - dn)));
    }
  }
}

const int kLengths[] = {1, 2, 7, 8, 9, 15, 16, 17, 40, 79, 80};

TEST(StepLoops, BoundsAreThoseOfTheSpeciesOneByOne) {
  Lcg rng;
  for (bool held : {false, true}) {
    for (int ns : kLengths) {
      const auto s = system_of(ns, held, rng);
      const float wmix = 28.0f;
      float b = 0.5f, lambda2 = 1.0f, b_ref = 0.5f, lambda2_ref = 1.0f;
      vk::step_bounds(*s, wmix, b, lambda2);
      bounds_one_by_one(*s, wmix, b_ref, lambda2_ref);
      EXPECT_EQ(b, b_ref) << ns << " species, held " << held;
      EXPECT_EQ(lambda2, lambda2_ref) << ns << " species, held " << held;
      EXPECT_LT(b, 50.0f);
    }
  }
}

TEST(StepLoops, ConvergenceTestSeesEachSpeciesThatMovesAndNoOther) {
  Lcg rng;
  for (bool held : {false, true}) {
    for (int ns : kLengths) {
      auto s = system_of(ns, held, rng);
      for (int j = 1; j <= ns; ++j) s->dln[j] = s->held[j] ? 1.0f : 0.9f * vk::kTest * (2.0f * rng.next() - 1.0f);
      EXPECT_TRUE(vk::small_corrections(*s)) << ns << " species, held " << held;
      for (int j = 1; j <= ns; ++j) {
        if (s->held[j]) continue;
        const float keep = s->dln[j];
        s->dln[j] = j % 2 ? 2.0f * vk::kTest : -2.0f * vk::kTest;
        EXPECT_FALSE(vk::small_corrections(*s)) << "species " << j << " of " << ns;
        s->dln[j] = keep;
      }
    }
  }
}

TEST(StepLoops, StepMovesOnlyTheSpeciesThatMove) {
  Lcg rng;
  for (bool held : {false, true}) {
    for (int ns : kLengths) {
      auto s = system_of(ns, held, rng);
      const vk::System before = *s;
      float xln[vk::kSpeciesRoom], x[vk::kSpeciesRoom];
      for (int j = 1; j < vk::kSpeciesRoom; ++j) {
        xln[j] = j % 3 == 0 ? -50.0f : -30.0f * rng.next();  // every third below the floor
        x[j] = std::exp(xln[j]);
      }
      vk::take_step(*s, xln, x);
      for (int j = 1; j < vk::System::kEstimateRoom; ++j) {
        const bool moves = j <= ns && !s->held[j];
        const bool floored = moves && xln[j] < vk::kFloorLn;
        const float want_xln = !moves ? before.xln[j] : floored ? vk::kFloorLn : xln[j];
        const float want_x = !moves ? before.x[j] : floored ? vk::kFloor : x[j];
        const float want_dln = floored ? 0.0f : before.dln[j];
        EXPECT_EQ(s->xln[j], want_xln) << "slot " << j << " of " << ns << ", held " << held;
        EXPECT_EQ(s->x[j], want_x) << "slot " << j << " of " << ns << ", held " << held;
        EXPECT_EQ(s->dln[j], want_dln) << "slot " << j << " of " << ns << ", held " << held;
      }
    }
  }
}

}  // namespace
