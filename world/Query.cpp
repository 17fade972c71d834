/*
 * Both searches walk world.particles from the front and return a pointer to the particle itself,
 * one scanning to the end, the other stopping at its first match.
 */
#include "world/Query.h"

#include <cstdint>

#include "platform/Numbers.h"

namespace brakovel {

Particle* NearestParticle(World& world, int x, int y, float reach) {
  Particle* nearest = nullptr;
  float best = reach;
  for (Particle& particle : world.particles) {
    const float distance = SingleDistance(SingleDifference(particle.x, x), SingleDifference(particle.y, y));
    // Strict, so a tie keeps the earlier particle and a NaN distance never wins.
    if (distance < best) {
      best = distance;
      nearest = &particle;
    }
  }
  return nearest;
}

Particle* FirstExplosiveWithin(World& world, int x, int y, float reach) {
  for (Particle& particle : world.particles) {
    if (!IsExplosive(particle)) {
      continue;
    }
    // Widened before subtracting: 2,000,000,000 - (-2,000,000,000) would overflow 32 bits.
    const std::int64_t dx = std::int64_t{RoundToInt(particle.x)} - x;
    const std::int64_t dy = std::int64_t{RoundToInt(particle.y)} - y;
    if (SingleDistance(static_cast<float>(dx), static_cast<float>(dy)) < reach) {
      return &particle;
    }
  }
  return nullptr;
}

}  // namespace brakovel
