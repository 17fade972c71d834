#pragma once

#include <cstdint>

#include "platform/Random.h"
#include "platform/Services.h"
#include "world/World.h"

namespace brakovel::testing {

// A tick count the test sets by hand.
class ManualTicks : public TickSource {
 public:
  std::int32_t TickCount() override { return ticks; }
  std::int32_t ticks = 1;
};

// A World with its own controlled tick count and seeded random source.
struct WorldFixture {
  explicit WorldFixture(std::uint64_t seed = 7) : random(seed) {}
  ManualTicks ticks;
  RandomSource random;
  World world{ticks, random};
};

// The standard scenes, shared by tests and benchmarks so both measure the
// same worlds. Each appends after the sequence's current particle.

// columns x rows solid particles 20 apart, column by column from (left, top),
// each linked to its up to eight grid neighbours as placement links them.
void AddLinkedGrid(World& world, int columns, int rows, float left, float top, std::int32_t tolerance = 5);

// Unlinked, non-cohesive particles on a jittered 15-pixel lattice: a loose
// liquid that presses on itself.
void AddLooseLiquid(World& world, int count, float left, float top, int perRow, RandomSource& random);

// Explosive particles 10 apart in a square; the first one is lit.
void AddExplosiveCluster(World& world, int side, float left, float top);

// `count` solid particles at one spot, each linked (when `linked`) to as
// many of those before it as its slots take, nearest first, as placement
// links: a stack no stroke places but a scene file may hold.
void AddDenseStack(World& world, int count, float x, float y, bool linked);

// A floor row plus linked grids until the world holds at least `count`
// particles; grids beyond the first lie outside the 600 x 600 view.
void BuildWorldOf(World& world, int count);

// The same particles in a random sequence order, as a structure after
// explosions and repairs leaves them: positions, links and ids stay. With a
// `reach`, each particle trades places only with one at most that many
// places away, as a liquid that has flowed mixes.
void ShuffleSequence(World& world, std::uint64_t seed, int reach = 0);

// A few particles millions of pixels away, two of them close to each other,
// and one beyond 2^30.
void AddStragglers(World& world);

// Linked slabs `columns` wide with a loose liquid poured at random between
// them, until the world holds at least `count` particles.
void BuildSlabsAndLiquid(World& world, int count, std::uint64_t seed);

// Every field of every particle, in sequence order, hashed (FNV-1a); the
// same values give the same hash whatever the record's layout.
std::uint64_t HashParticles(ParticleSequence& particles);

}  // namespace brakovel::testing
