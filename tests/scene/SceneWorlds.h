#pragma once

#include "world/World.h"

namespace brakovel::testing {

// A world of `count` particles as a run leaves it, for the size check and the
// benchmarks alike: linked grids (BuildWorldOf) and a sixth of loose liquid,
// every position and velocity moved off its grid, every link coloured by its
// strain. Stepping 10^5 particles until they look like this would take hours.
void BuildMovedWorldOf(World& world, int count);

}  // namespace brakovel::testing
