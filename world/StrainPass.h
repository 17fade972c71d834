#pragma once

#include <vector>

#include "world/IdPositions.h"
#include "world/World.h"

namespace brakovel {

// UpdateLinkStrain over a Snapshot just taken, `nodes` the particles in
// sequence order.
void UpdateLinkStrainFast(World& world, std::vector<Particle*>& nodes, IdPositions& positions, int threads);
// ExpireParticles, `nodes` the particles in sequence order.
void ExpireParticlesFast(World& world, std::vector<Particle*>& nodes, int threads);

}  // namespace brakovel
