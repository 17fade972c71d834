#pragma once

#include <cstdint>

#include "world/World.h"

namespace brakovel {

// StepPhysics on a spatial grid, with the forces of `threads` particles at a
// time; every byte as the all-pairs step leaves it.
void StepPhysicsOnGrid(World& world, std::int32_t gravityOn, int threads);

}  // namespace brakovel
