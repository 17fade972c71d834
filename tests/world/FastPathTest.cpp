#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/Random.h"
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
  if (UsableThreads() > 2) {
    counts.push_back(UsableThreads());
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

// Runs both copies as the main loop runs them, one with the passes as first
// written and one with the world's own, and compares them after every pass:
// every byte of every particle, their order, the next id, the random state
// and the Snapshot.
void RunTwin(Twin& twin, std::uint64_t seed, int steps, const std::string& where) {
  ASSERT_EQ(Compare(twin), "") << where;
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

std::string Where(std::uint64_t seed, int threads) {
  return "seed " + std::to_string(seed) + ", " + std::to_string(threads) + " threads, step ";
}

// A random scene in both copies; `alter`, if given, changes both once they
// are built.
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
  RunTwin(twin, seed, steps, Where(seed, threads));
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
  for (const Particle& p : world.particles) {
    holders += std::any_of(p.linkId, p.linkId + kLinkSlots, [](ParticleId id) { return id != 0; }) ? 1 : 0;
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

// Worlds whose sequence order does not follow space, whose particles stand
// on top of each other, or lie millions of pixels apart: each kind takes its
// own way through the grid and the ordering of the entries.
struct WorldKind {
  const char* name;
  int steps;
  void (*build)(World&);
};

const WorldKind kWorldKinds[] = {
    {"a random scene, shuffled", 9,
     [](World& world) {
       testing::SceneMix mix;
       mix.particles = 5000;
       testing::BuildRandomScene(world, 41, mix);
       testing::ShuffleSequence(world, 41);
     }},
    {"a linked grid and a liquid, shuffled", 6,
     [](World& world) {
       testing::AddLinkedGrid(world, 40, 40, 0.0F, 0.0F);
       RandomSource random(42);
       testing::AddLooseLiquid(world, 1500, 900.0F, 0.0F, 30, random);
       testing::ShuffleSequence(world, 42);
     }},
    // Entries near a stack act in the thousands, and out of order.
    {"stacks at one spot, with a liquid and fixed particles around them", 4,
     [](World& world) {
       ResetWorld(world);
       testing::AddDenseStack(world, 1200, 300.0F, 300.0F, false);
       RandomSource random(43);
       testing::AddLooseLiquid(world, 300, 240.0F, 240.0F, 10, random);
       testing::AddDenseStack(world, 300, 305.5F, 300.0F, false);
       AddParticle(world, {.x = 300.0F, .y = 300.0F, .fixed = 1});
       testing::ShuffleSequence(world, 43);
     }},
    {"stragglers and non-finite positions beside a large world", 6,
     [](World& world) {
       testing::BuildWorldOf(world, 5000);
       testing::AddStragglers(world);
       AddParticle(world, {.x = std::numeric_limits<float>::quiet_NaN(), .y = 5.0F});
       AddParticle(world, {.x = 5.0F, .y = -std::numeric_limits<float>::infinity()});
       testing::ShuffleSequence(world, 44);
     }},
    {"a liquid poured between linked slabs", 6, [](World& world) { testing::BuildSlabsAndLiquid(world, 5000, 45); }},
    {"explosives detonating inside a shuffled structure", 18,
     [](World& world) {
       testing::BuildWorldOf(world, 3000);
       testing::AddExplosiveCluster(world, 6, 150.0F, 100.0F);
       testing::AddExplosiveCluster(world, 4, 400.0F, 60.0F);
       testing::ShuffleSequence(world, 46);
     }},
};

TEST(FastPasses, WorldsOfEveryKindRunAsTheReference) {
  for (const WorldKind& kind : kWorldKinds) {
    for (const int threads : ThreadCounts()) {
      Twin twin(7, threads);
      kind.build(twin.expected.world);
      kind.build(twin.actual.world);
      RunTwin(twin, 7, kind.steps, std::string(kind.name) + ", " + std::to_string(threads) + " threads, step ");
    }
  }
}

// Explosives all through the sequence of a large world: one in `every`
// particles, some due now, some lit to go off in the coming steps, some fixed;
// `runs` runs of three neighbours in the sequence due together, and the last
// two places.
void ScatterBombs(World& world, std::uint64_t seed, int every, int runs) {
  RandomSource random(seed);
  const int count = world.particles.Count();
  const std::int32_t fuses[] = {0, 0, 1, 6, 14, 15, 16, 16};
  for (int k = 0; k < count / every; ++k) {
    Particle& p = *world.particles.At(random.RandomUpTo(count - 1));
    p.explosive = 1;
    p.fuse = fuses[random.RandomUpTo(7)];
    p.fixed = random.RandomUpTo(9) == 0 ? 1 : 0;
  }
  for (int run = 0; run < runs; ++run) {
    const int first = random.RandomUpTo(count - 4);
    for (int position = first; position < first + 3; ++position) {
      world.particles.At(position)->explosive = 1;
      world.particles.At(position)->fuse = 16;
    }
  }
  for (const int position : {count - 2, count - 1}) {
    Particle& p = *world.particles.At(position);
    p.fixed = 0;
    p.explosive = 1;
    p.fuse = 16;
  }
}

// Steps with many detonations in worlds large enough that the step splits
// among the threads: in the tools' order, where the entry a shifted particle
// skips is mostly a neighbour of it; shuffled, where it mostly is not; dense
// with explosives, so that blasts light others before and after them in the
// walk; with only a few due at a time; and held at the limit, so that
// detonations make fewer debris.
TEST(FastPasses, ManyDetonationsRunAsTheReference) {
  struct Case {
    const char* name;
    int every;  // one explosive in so many particles
    int runs;
    bool shuffled;
    int room;  // particles the world may still add; 0: no limit
  };
  const Case cases[] = {
      {"tool order", 40, 3, false, 0},
      {"shuffled", 40, 3, true, 0},
      {"dense with explosives", 3, 3, false, 0},
      {"dense with explosives, shuffled", 3, 3, true, 0},
      {"a few due at a time", 300, 0, false, 0},
      {"at the limit", 20, 3, false, 9},
  };
  for (const Case& c : cases) {
    const auto build = [&](World& world) {
      testing::BuildWorldOf(world, 2500);
      ScatterBombs(world, 61, c.every, c.runs);
      if (c.shuffled) {
        testing::ShuffleSequence(world, 62);
      }
      if (c.room > 0) {
        world.maxParticles = world.particles.Count() + c.room;
      }
    };
    for (const int threads : ThreadCounts()) {
      Twin twin(8, threads);
      build(twin.expected.world);
      build(twin.actual.world);
      RunTwin(twin, 8, 17, std::string(c.name) + ", " + std::to_string(threads) + " threads, step ");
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
