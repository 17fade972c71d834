#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
  // `order`: how the world's step takes the particles (cell by cell at any
  // size, also with the records moved every step).
  Twin(std::uint64_t seed, int threads, World::StepOrder order = World::StepOrder::kChosen)
      : expected(seed), actual(seed) {
    actual.world.workers.SetThreads(threads);
    actual.world.stepOrder = order;
  }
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
    // Large enough that the step goes cell by cell and moves the records.
    {"a linked grid of 9,025, shuffled", 3,
     [](World& world) {
       testing::AddLinkedGrid(world, 95, 95, 0.0F, 0.0F);
       testing::ShuffleSequence(world, 40);
     }},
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
    // Particles 10 apart: each list holds about a dozen entries, and the
    // shuffle puts them out of order, so that they are ranked in four groups.
    {"a dense liquid, shuffled", 6,
     [](World& world) {
       RandomSource random(49);
       for (int k = 0; k < 1600; ++k) {
         AddParticle(world, {.x = 10.0F * static_cast<float>(k % 40) + 0.1F * static_cast<float>(random.RandomUpTo(30)),
                             .y = 10.0F * static_cast<float>(k / 40) + 0.1F * static_cast<float>(random.RandomUpTo(30))});
       }
       testing::ShuffleSequence(world, 49);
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
    // The grid tests identical points once per stretch of them; each world
    // below holds stretches the grid must mark and the walk must take whole,
    // split or leave alone.
    {"stacks alone, small and large, two of them in one cell", 4,
     [](World& world) {
       ResetWorld(world);
       for (int size = 1; size <= 9; ++size) {
         testing::AddDenseStack(world, size, 100.0F + 40.0F * static_cast<float>(size), 300.0F, false);
       }
       testing::AddDenseStack(world, 700, 300.0F, 300.0F, false);
       testing::AddDenseStack(world, 70, 302.0F, 300.0F, false);
     }},
    {"stacks interleaved in their cells", 6,
     [](World& world) {
       ResetWorld(world);
       // Runs of 1 to 9 at each spot in turn; the spots share a cell.
       const float spots[][2] = {{0.0F, 0.0F}, {-0.0F, 0.0F}, {0.0F, -0.0F}, {3.0F, 1.0F}, {3.0F, 1.0F + 1e-5F}};
       RandomSource random(47);
       for (int placed = 0; placed < 1500;) {
         const auto* spot = spots[random.RandomUpTo(4)];
         for (int run = 1 + random.RandomUpTo(8); run > 0; --run, ++placed) {
           AddParticle(world, {.x = spot[0], .y = spot[1]});
         }
       }
       AddParticle(world, {.x = 0.0F, .y = -8.0F});
     }},
    // Stacks at +0.0 followed by one member at -0.0, which compare equal but
    // are other bits: the particles beside them start at -0.0 with a velocity
    // of -0.0, which only an offset of +0.0 turns to +0.0.
    {"stacks at +0.0 and -0.0 side by side", 3,
     [](World& world) {
       ResetWorld(world);
       testing::AddDenseStack(world, 100, 0.0F, 50.0F, false);
       testing::AddDenseStack(world, 1, -0.0F, 50.0F, false);
       Particle& onZeroX = *world.particles.FindById(AddParticle(world, {.x = -0.0F, .y = 60.0F}));
       onZeroX.vx = -0.0F;
       testing::AddDenseStack(world, 100, 100.0F, 0.0F, false);
       testing::AddDenseStack(world, 1, 100.0F, -0.0F, false);
       Particle& onZeroY = *world.particles.FindById(AddParticle(world, {.x = 90.0F, .y = -0.0F}));
       onZeroY.vy = -0.0F;
     }},
    {"stacks beside a linked grid, split between the grid's chunks, and linked to it", 3,
     [](World& world) {
       ResetWorld(world);
       // The grid's points fill the places before the stack's, which reach past 8192.
       testing::AddLinkedGrid(world, 90, 90, 0.0F, 0.0F);
       const int first = world.particles.Count();
       testing::AddDenseStack(world, 600, 1790.0F, 900.0F, false);
       testing::AddDenseStack(world, 40, 1790.0F, 910.0F, true);
       Particle& beside = *world.particles.At(first - 46);  // 22 pixels from the stack
       for (int member = first; member < first + 600; member += 97) {
         ConnectParticles(beside, *world.particles.At(member));
       }
       AddParticle(world, {.x = 1790.0F, .y = 900.0F, .fixed = 1});
     }},
    {"stacks far away and beside non-finite ones, stepped after a detonation shifts the sequence", 6,
     [](World& world) {
       ResetWorld(world);
       // Due in the first step, and first, so that the particles after it
       // skip an entry further on: one of those beside the stack skips its
       // first member.
       const ParticleId bomb = AddParticle(world, {.x = 200.0F, .y = 300.0F, .cohesive = 1, .explosive = 1});
       world.particles.FindById(bomb)->fuse = 16;
       for (int k = 0; k < 40; ++k) {
         AddParticle(world, {.x = 290.0F + 0.5F * static_cast<float>(k), .y = 315.0F});
       }
       testing::AddDenseStack(world, 300, 300.0F, 300.0F, true);
       testing::AddDenseStack(world, 50, 2147483648.0F, 5.0F, false);
       AddParticle(world, {.x = 2147483648.0F, .y = 15.0F});
       AddParticle(world, {.x = 2147483904.0F, .y = 5.0F});
       for (const float odd : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()}) {
         testing::AddDenseStack(world, 20, odd, 300.0F, false);
         testing::AddDenseStack(world, 20, 300.0F, odd, false);
       }
       testing::AddDenseStack(world, 30, 320.0F, 300.0F, false);
       // The later half of the sequence, so that the stack's cell holds its
       // members in their order, the first of them first.
       RandomSource random(48);
       testing::AddLooseLiquid(world, 700, 1000.0F, 1000.0F, 20, random);
     }},
    {"stragglers and non-finite positions beside a large world", 6,
     [](World& world) {
       testing::BuildWorldOf(world, 5000);
       testing::AddStragglers(world);
       AddParticle(world, {.x = std::numeric_limits<float>::quiet_NaN(), .y = 5.0F});
       AddParticle(world, {.x = 5.0F, .y = -std::numeric_limits<float>::infinity()});
       testing::ShuffleSequence(world, 44);
     }},
    // More points than one chunk of the grid's passes, so that threads share
    // its cells: runs of far, non-finite and identical points in each chunk.
    {"far, non-finite and stacked points in both chunks of a large world", 3,
     [](World& world) {
       testing::BuildWorldOf(world, 9000);
       for (int k = 0; k < 6; ++k) {
         InsertParticle(world, 4000 + k, {.x = 2147483648.0F, .y = 5.0F + 7.0F * static_cast<float>(k)});
         InsertParticle(world, 100, {.x = std::numeric_limits<float>::quiet_NaN(), .y = 5.0F});
       }
       testing::AddStragglers(world);
       testing::AddDenseStack(world, 20, std::numeric_limits<float>::infinity(), 300.0F, false);
       testing::AddDenseStack(world, 300, 300.0F, 300.0F, false);
       testing::AddDenseStack(world, 20, 2147483648.0F, 5.0F, false);
     }},
    // The grid's array covers where nearly all points lie: a thin stream
    // runs from the world out past its edge into the sparse list, so that
    // the particles on either side of the edge meet across it.
    {"a stream running out of a large world past the grid's array", 6,
     [](World& world) {
       testing::BuildWorldOf(world, 4000);
       RandomSource random(49);
       testing::AddLooseLiquid(world, 60, 3170.0F, 280.0F, 60, random);
       testing::AddLooseLiquid(world, 8, 1.0e5F, 1.0e4F, 4, random);
       testing::AddStragglers(world);
       testing::ShuffleSequence(world, 49, 300);
     }},
    // Each particle's slots turned by none, one or two groups of four, so
    // that the first groups may hold no link while later ones do; shuffled a
    // few places, so that a list's keys may fall anywhere along it, after
    // entries already summed.
    {"a linked grid with its links in every group of slots, shuffled a few places", 6,
     [](World& world) {
       testing::AddLinkedGrid(world, 40, 40, 0.0F, 0.0F);
       for (int k = 0; k < world.particles.Count(); ++k) {
         Particle& p = *world.particles.At(k);
         const int turn = 4 * (k % 3);
         std::rotate(p.linkId, p.linkId + kLinkSlots - turn, p.linkId + kLinkSlots);
         std::rotate(p.restLength, p.restLength + kLinkSlots - turn, p.restLength + kLinkSlots);
         std::rotate(p.linkColour, p.linkColour + kLinkSlots - turn, p.linkColour + kLinkSlots);
       }
       testing::ShuffleSequence(world, 50, 3);
     }},
    // Partners linked at offsets on either side of 30 on one axis: all within
    // the reach the grid's filter lets through, those from 30 on beyond the
    // neighbour box, where nothing acts; at places where floats lie close
    // and far apart.
    {"linked partners just inside and just beyond the neighbour box", 3,
     [](World& world) {
       ResetWorld(world);
       const float offsets[] = {29.99F, std::nextafter(30.0F, 0.0F), 30.0F, std::nextafter(30.0F, 31.0F), 30.01F};
       const float bases[] = {0.0F, -1000.0F, 1048576.0F};
       for (const float base : bases) {
         for (int k = 0; k < 5; ++k) {
           const float cx = base + 200.0F * static_cast<float>(k);
           const ParticleId centre = AddParticle(world, {.x = cx, .y = base});
           const float o = offsets[k];
           const float partners[][2] = {{o, 0.25F}, {-o, 0.0F}, {0.5F, o}, {0.0F, -o}};
           for (const auto& [dx, dy] : partners) {
             const ParticleId partner = AddParticle(world, {.x = cx + dx, .y = base + dy});
             ConnectParticles(*world.particles.FindById(centre), *world.particles.FindById(partner));
           }
         }
       }
       // Rest lengths far from the offsets, so that a spring that acted would pull hard.
       for (Particle& p : world.particles) {
         std::fill(p.restLength, p.restLength + kLinkSlots, 45.0F);
       }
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

// A scattered world's step moves the records into the grid's order, one
// after another as the step's grid holds them; a world whose order follows
// space keeps its records where they lie, and so does a scattered one that is
// already arranged.
TEST(FastPasses, ScatteredWorldsAreArrangedInTheGridsOrder) {
  // True when the particle numbers follow the last step's grid.
  const auto arranged = [](const World& world) {
    const SpatialGrid::Run placed = world.grid.Placed();
    for (int k = 0; k < placed.count; ++k) {
      if (world.particles.NumberAt(SpatialGrid::PointOf(placed.points[k].key)) != static_cast<std::size_t>(k)) {
        return false;
      }
    }
    return true;
  };
  // True when the particle numbers follow the sequence.
  const auto inSequence = [](const World& world) {
    for (int k = 0; k < world.particles.Count(); ++k) {
      if (world.particles.NumberAt(k) != static_cast<std::size_t>(k)) {
        return false;
      }
    }
    return true;
  };
  WorldFixture tidy;
  testing::AddLinkedGrid(tidy.world, 95, 95, 0.0F, 0.0F);
  StepPhysics(tidy.world, 1);
  EXPECT_TRUE(inSequence(tidy.world));

  WorldFixture shuffled;
  testing::AddLinkedGrid(shuffled.world, 95, 95, 0.0F, 0.0F);
  testing::ShuffleSequence(shuffled.world, 40);
  ASSERT_TRUE(inSequence(shuffled.world));
  StepPhysics(shuffled.world, 1);
  EXPECT_TRUE(arranged(shuffled.world));
  EXPECT_EQ(shuffled.world.particles.Validate(), "");
  // Gravity moves every free particle by a little: the records stay.
  const Particle* const first = shuffled.world.particles.At(0);
  StepPhysics(shuffled.world, 1);
  EXPECT_EQ(shuffled.world.particles.At(0), first);

  // Nor does a liquid's jiggling, in which particles keep crossing into
  // the next column of cells.
  WorldFixture liquid;
  RandomSource random(41);
  testing::AddLooseLiquid(liquid.world, 10'000, 0.0F, 0.0F, 100, random);
  testing::ShuffleSequence(liquid.world, 41);
  StepPhysics(liquid.world, 0);
  EXPECT_TRUE(arranged(liquid.world));
  const Particle* const firstDrop = liquid.world.particles.At(0);
  for (int step = 0; step < 16; ++step) {
    StepPhysics(liquid.world, 0);
  }
  EXPECT_EQ(liquid.world.particles.At(0), firstDrop);
  EXPECT_FALSE(arranged(liquid.world));

  // Below the size where it pays, the step keeps to the sequence.
  WorldFixture small;
  testing::AddLinkedGrid(small.world, 60, 60, 0.0F, 0.0F);
  testing::ShuffleSequence(small.world, 40);
  StepPhysics(small.world, 1);
  EXPECT_TRUE(inSequence(small.world));
}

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

// The step cell by cell, as scattered worlds take it, with the records where
// they lie and moved into the grid's order: on random scenes (with non-finite
// positions, which lie in no cell, so that the step keeps to the sequence;
// with far-away ones in the grid's sparse list; dense), and on the worlds of
// every kind. After each pass the sequence's order array and id index must
// still name every particle (ValidateWorld).
TEST(FastPasses, StepsCellByCellRunAsTheReference) {
  testing::SceneMix far;
  far.nonFinite = false;
  testing::SceneMix dense = far;
  dense.particles = 3000;
  dense.farAway = false;
  const testing::SceneMix mixes[] = {{}, far, dense};
  const struct {
    World::StepOrder order;
    const char* name;
  } orders[] = {{World::StepOrder::kCellByCell, "cell by cell, "}, {World::StepOrder::kArranged, "arranged, "}};
  for (const auto& [order, name] : orders) {
    for (const int threads : ThreadCounts()) {
      for (std::uint64_t seed = 61; seed <= 66; ++seed) {
        Twin twin(seed, threads, order);
        const testing::SceneMix& mix = mixes[seed % 3];
        testing::BuildRandomScene(twin.expected.world, seed, mix);
        testing::BuildRandomScene(twin.actual.world, seed, mix);
        RunTwin(twin, seed, 20, name + Where(seed, threads));
      }
      for (const WorldKind& kind : kWorldKinds) {
        Twin twin(7, threads, order);
        kind.build(twin.expected.world);
        kind.build(twin.actual.world);
        RunTwin(twin, 7, kind.steps,
                std::string(kind.name) + ", " + name + std::to_string(threads) + " threads, step ");
      }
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

// The step keeps start velocities only through steps in which something
// detonates and gives them back in the first without. Two bombs far apart in
// a structure large enough to split among the threads, lit as built or by an
// edit between steps (a fuse set as the lighting tool sets it, or set due at
// once); `due` names the steps that begin with a particle due, which the
// case's timing must give, so that detonations come after quiet steps.
TEST(FastPasses, DetonationsAfterQuietStepsRunAsTheReference) {
  struct Case {
    const char* name;
    std::int32_t firstFuse;
    std::int32_t secondFuse;
    bool secondFixed;
    int editBefore;  // the step before which the second bomb's fuse is set; -1: none
    std::int32_t editedFuse;
    const char* due;  // per step: D when some particle is due as it begins
  };
  const Case cases[] = {
      {"lit as built, first due after quiet steps", 10, 0, false, -1, 0, "......D............."},
      {"one due at once, the other after quiet steps", 16, 12, false, -1, 0, "D...D..............."},
      {"set due by an edit after one detonated", 16, 0, false, 5, 16, "D....D.............."},
      {"lit by an edit after quiet steps", 0, 0, false, 2, 1, ".................D.."},
      {"a fixed bomb past its limit is not due", 0, 16, true, -1, 0, "...................."},
  };
  for (const Case& c : cases) {
    const auto build = [&](World& world) {
      testing::BuildWorldOf(world, 3000);
      Particle& first = *world.particles.At(400);
      first.explosive = 1;
      first.fuse = c.firstFuse;
      Particle& second = *world.particles.At(2300);
      second.explosive = 1;
      second.fuse = c.secondFuse;
      second.fixed = c.secondFixed ? 1 : 0;
    };
    for (const int threads : ThreadCounts()) {
      Twin twin(9, threads);
      build(twin.expected.world);
      build(twin.actual.world);
      const ParticleId second = twin.actual.world.particles.At(2300)->id;
      const std::string where = std::string(c.name) + ", " + std::to_string(threads) + " threads, step ";
      std::string due;
      for (int step = 0; c.due[step] != '\0'; ++step) {
        if (step == c.editBefore) {
          // As a tool edits a particle in place: the world's revision tells.
          for (World* world : {&twin.expected.world, &twin.actual.world}) {
            world->particles.FindById(second)->fuse = c.editedFuse;
            ++world->revision;
          }
        }
        const World& world = twin.actual.world;
        bool anyDue = false;
        for (const Particle& p : world.particles) {
          anyDue = anyDue || DueToDetonate(p);
        }
        due += anyDue ? 'D' : '.';
        testing::ReferenceStepPhysics(twin.expected.world, 0);
        StepPhysics(twin.actual.world, 0);
        ASSERT_EQ(Compare(twin), "") << where << step;
        EXPECT_EQ(world.startVelocity.capacity() != 0, anyDue) << where << step;
      }
      EXPECT_EQ(due, c.due) << where;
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
