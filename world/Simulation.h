#pragma once

#include <cmath>
#include <cstdint>

#include "platform/Numbers.h"
#include "world/World.h"

namespace brakovel {

// One physics step: springs, repulsion, damping, gravity when gravityOn is 1,
// and the fuses, with detonations inside the walk. It runs every running pass.
void StepPhysics(World& world, std::int32_t gravityOn);
// What runs before each render: expiry, then strain. It leaves the Snapshot
// and its id index current for the renderer. When neither the world nor the
// time of its next expiry has come since a run that changed nothing, it does
// nothing: it would find nothing to do.
void MaintainWorld(World& world);
// Removes particles whose lifetime has passed and those below the world.
// Returns the earliest expiry time still to come among the rest (0: none).
std::int32_t ExpireParticles(World& world);
// Colours every link side by its strain and breaks those past their
// tolerance; true when some link broke.
bool UpdateLinkStrain(World& world);

// The end of a detonation: removes the particle at `position` and scatters
// six debris around (cx, cy) in its place, drawing their random numbers.
void ReplaceWithDebris(World& world, std::int32_t position, float cx, float cy);

// A particle at (x, y) is within the blast of a detonation at (cx, cy).
inline constexpr float kBlastRange = 30.0F;
inline bool InBlast(float cx, float cy, float x, float y) {
  const float dx = SingleDifference(cx, x);
  const float dy = SingleDifference(cy, y);
  return std::fabs(dx) < kBlastRange && std::fabs(dy) < kBlastRange && SingleDistance(dx, dy) < kBlastRange;
}

}  // namespace brakovel
