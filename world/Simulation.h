#pragma once

#include <cstdint>

#include "world/World.h"

namespace brakovel {

// One physics step: springs, repulsion, damping, gravity when gravityOn is 1,
// and the fuses, with detonations inside the walk.
void StepPhysics(World& world, std::int32_t gravityOn);
// Lights explosive neighbours, removes the particle at `position` of the
// sequence and scatters six debris in its place. Negative positions do nothing.
void DetonateParticle(World& world, std::int32_t position);
// The end of a detonation: removes the particle at `position` and scatters
// six debris around (cx, cy) in its place, drawing their random numbers.
void ReplaceWithDebris(World& world, std::int32_t position, float cx, float cy);
// Removes particles whose lifetime has passed and those below the world.
void ExpireParticles(World& world);
// Colours every link side by its strain and breaks those past their tolerance.
void UpdateLinkStrain(World& world);

}  // namespace brakovel
