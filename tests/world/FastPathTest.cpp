#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/RandomScenes.h"
#include "tests/support/Reference.h"
#include "tests/support/Scenes.h"
#include "world/Parallel.h"
#include "world/Simulation.h"
#include "world/Validate.h"

namespace brakovel {
namespace {

using testing::WorldFixture;

std::vector<int> ThreadCounts() {
  std::vector<int> counts{1, 2};
  if (HardwareThreads() > 2) {
    counts.push_back(HardwareThreads());
  }
  return counts;
}

struct Twin {
  Twin(std::uint64_t seed, int threads) : expected(seed), actual(seed) { actual.world.workers.SetThreads(threads); }
  WorldFixture expected;
  WorldFixture actual;
};

std::string Compare(Twin& twin) {
  const std::string difference = testing::DifferenceBetween(twin.expected.world, twin.actual.world);
  if (!difference.empty()) {
    return difference;
  }
  return ValidateWorld(twin.actual.world);
}

// Runs two copies of a random scene as the main loop runs them, one with the
// passes as first written and one with the world's own, and compares them
// after every pass: every byte of every particle, their order, the next id,
// the random state and the Snapshot.
// `alter`, if given, changes both copies once they are built.
void RunScene(std::uint64_t seed, const testing::SceneMix& mix, int steps, int threads, std::int32_t maxParticles = 0,
              void (*alter)(World&) = nullptr) {
  Twin twin(seed, threads);
  testing::BuildRandomScene(twin.expected.world, seed, mix);
  testing::BuildRandomScene(twin.actual.world, seed, mix);
  if (alter != nullptr) {
    alter(twin.expected.world);
    alter(twin.actual.world);
  }
  if (maxParticles > 0) {
    twin.expected.world.maxParticles = maxParticles;
    twin.actual.world.maxParticles = maxParticles;
  }
  ASSERT_EQ(Compare(twin), "");
  const std::string where = "seed " + std::to_string(seed) + ", " + std::to_string(threads) + " threads, step ";
  for (int step = 0; step < steps; ++step) {
    const std::int32_t gravity = (seed + static_cast<std::uint64_t>(step / 7)) % 2 == 0 ? 1 : 0;
    testing::ReferenceStepPhysics(twin.expected.world, gravity);
    StepPhysics(twin.actual.world, gravity);
    ASSERT_EQ(Compare(twin), "") << "physics: " << where << step;
    if (step % 3 == 2) {
      twin.expected.ticks.ticks += 400;
      twin.actual.ticks.ticks += 400;
      testing::ReferenceExpireParticles(twin.expected.world);
      ExpireParticles(twin.actual.world);
      ASSERT_EQ(Compare(twin), "") << "expiry: " << where << step;
      testing::ReferenceUpdateLinkStrain(twin.expected.world);
      UpdateLinkStrain(twin.actual.world);
      ASSERT_EQ(Compare(twin), "") << "strain: " << where << step;
    }
  }
}

TEST(FastPasses, RandomScenesRunAsTheReferenceAtEveryThreadCount) {
  for (const int threads : ThreadCounts()) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
      RunScene(seed, {}, 40, threads);
    }
  }
}

// Enough particles that every pass splits its work among the threads; with
// far-away and non-finite positions the grid's cells are a sparse list,
// without them a dense array.
TEST(FastPasses, LargeScenesRunAsTheReference) {
  testing::SceneMix sparse;
  sparse.particles = 5000;
  testing::SceneMix dense = sparse;
  dense.farAway = false;
  dense.nonFinite = false;
  for (const int threads : ThreadCounts()) {
    RunScene(101, sparse, 6, threads);
    RunScene(102, dense, 6, threads);
  }
}

int LinkHolders(const World& world) {
  int holders = 0;
  for (const Particle* p = world.particles.First(); p != nullptr; p = ParticleSequence::Next(p)) {
    holders += std::any_of(p->linkId, p->linkId + kLinkSlots, [](ParticleId id) { return id != 0; }) ? 1 : 0;
  }
  return holders;
}

// The last particle alone holds a link, one-sided, so only the last chunk has one.
void LinkLastToSecond(World& world) {
  const ParticleId second = world.particles.At(1)->id;
  Particle& last = *world.particles.At(world.particles.Count() - 1);
  last.linkId[kLinkSlots - 1] = second;
  last.restLength[kLinkSlots - 1] = 7.5F;
}

// Without links the strain pass has no partner to find; with one link it must
// still find it, in whichever chunk it lies. Worlds below and above the size at
// which the passes split their work.
TEST(FastPasses, WorldsWithoutLinksOrWithOneRunAsTheReference) {
  for (const int particles : {300, 5000}) {
    testing::SceneMix loose;
    loose.particles = particles;
    loose.links = false;
    loose.explosives = false;  // a bomb due at the last place would take the link with it
    WorldFixture probe(31);
    testing::BuildRandomScene(probe.world, 31, loose);
    ASSERT_EQ(LinkHolders(probe.world), 0);
    for (const int threads : ThreadCounts()) {
      RunScene(31, loose, 9, threads);
      RunScene(32, loose, 9, threads, 0, LinkLastToSecond);
    }
  }
}

TEST(FastPasses, AnEmptyWorldRunsEveryPass) {
  WorldFixture fixture;
  StepPhysics(fixture.world, 1);
  ExpireParticles(fixture.world);
  UpdateLinkStrain(fixture.world);
  EXPECT_EQ(fixture.world.particles.Count(), 0);
  EXPECT_EQ(ValidateWorld(fixture.world), "");
}

// A world held at its limit: detonations find room for fewer debris.
TEST(FastPasses, AFullWorldRunsAsTheReference) {
  for (const int threads : ThreadCounts()) {
    for (std::uint64_t seed = 21; seed <= 24; ++seed) {
      testing::WorldFixture probe(seed);
      testing::BuildRandomScene(probe.world, seed, {});
      RunScene(seed, {}, 30, threads, probe.world.particles.Count() + 3);
    }
  }
}

}  // namespace
}  // namespace brakovel
