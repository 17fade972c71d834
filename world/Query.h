#pragma once

#include "world/World.h"

namespace brakovel {

// Questions the tools ask of the world. None of them moves the sequence's cursor.

// The particle nearest to (x, y) with a single-precision distance below
// `reach`; of equally near ones the first in sequence order. Null when none is.
Particle* NearestParticle(World& world, int x, int y, float reach);

// The first explosive particle in sequence order whose rounded position lies
// at a distance below `reach` from (x, y); null when none does.
Particle* FirstExplosiveWithin(World& world, int x, int y, float reach);

}  // namespace brakovel
