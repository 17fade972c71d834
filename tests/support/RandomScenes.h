#pragma once

#include <cstdint>
#include <string>

#include "platform/Random.h"
#include "world/World.h"

namespace brakovel::testing {

// What a random scene may hold; each is mixed in with some chance.
struct SceneMix {
  int particles = 300;     // about this many, besides the floor
  bool farAway = true;     // particles millions of pixels away, some of them close to each other
  bool nonFinite = true;   // NaN and infinite positions
  bool explosives = true;  // burning clusters, several due in the same step
  bool links = true;       // linked grids, one-sided and dangling links
  // Stacks of up to a few hundred particles at one spot, loose or linked, so
  // that no pass grows faster than its particles unnoticed. Kept this small
  // because the step itself is still quadratic on them.
  bool denseStacks = true;
};

// Fills an empty world from `seed`: linked grids, loose and cohesive liquids,
// fixed particles, coincident and fractional positions, random velocities,
// one-sided and dangling links, and what `mix` adds. The same seed always
// gives the same world, bit for bit.
void BuildRandomScene(World& world, std::uint64_t seed, const SceneMix& mix);

// An empty string when both worlds hold the same bytes in every particle, in
// the same order, with the same next id and random state, and the same
// Snapshot while the actual one may be read (one a step left current: a
// fresh one);
// otherwise where they first differ.
std::string DifferenceBetween(World& expected, World& actual);

}  // namespace brakovel::testing
