/*
 * Fills a world with linked grids and loose liquid, then shifts every particle by small
 * pseudo-random amounts from a fixed seed.
 */
#include "tests/scene/SceneWorlds.h"

#include "platform/Random.h"
#include "tests/support/Scenes.h"
#include "world/Simulation.h"

namespace brakovel::testing {

void BuildMovedWorldOf(World& world, int count) {
  BuildWorldOf(world, count - count / 6);
  RandomSource chance(4);
  // Tops up from the actual count: for 10000, BuildWorldOf is asked for 8334.
  AddLooseLiquid(world, count - world.particles.Count(), 100, -400, 40, chance);
  for (Particle& p : world.particles) {
    p.x += static_cast<float>(chance.RandomUpTo(1000)) * 0.00123F;
    p.y -= static_cast<float>(chance.RandomUpTo(1000)) * 0.00071F;
    p.vx = static_cast<float>(chance.RandomUpTo(2000) - 1000) * 0.000377F;
    p.vy = static_cast<float>(chance.RandomUpTo(2000) - 1000) * 0.000219F;
  }
  // Has to follow the shifts, since strain depends on the final positions.
  UpdateLinkStrain(world);
}

}  // namespace brakovel::testing
