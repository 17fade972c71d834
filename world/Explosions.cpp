#include <cstdint>

#include "platform/Colour.h"
#include "platform/Numbers.h"
#include "world/Simulation.h"

namespace brakovel {

namespace {

constexpr int kScatteredDebris = 5;
constexpr int kScatterSpan = 16;  // offsets -8 ... +8
constexpr int kLifetimeBase = 1000;
constexpr int kLifetimeSpread = 1000;
constexpr Colour kDebrisColour = PackColour(200, 100, 100);

}  // namespace

// Partners keep the detonated id in their slots; the debris take its place.
void ReplaceWithDebris(World& world, std::int32_t position, float cx, float cy) {
  world.particles.EraseAt(position);
  // Each debris goes in after the one before; none is made in a full world.
  std::int32_t at = position;
  const auto scatter = [&](const ParticleDef& def) {
    if (InsertParticle(world, at, def) != 0) {
      ++at;
    }
  };
  scatter({.x = cx,
           .y = cy,
           .weight = 50,
           .colour = kDebrisColour,
           .lifetime = kLifetimeBase + world.random.RandomUpTo(kLifetimeSpread),
           .tolerance = 5});
  for (int k = 0; k < kScatteredDebris; ++k) {
    const int lifetime = kLifetimeBase + world.random.RandomUpTo(kLifetimeSpread);
    const int offsetY = world.random.RandomUpTo(kScatterSpan) - kScatterSpan / 2;
    const int offsetX = world.random.RandomUpTo(kScatterSpan) - kScatterSpan / 2;
    const float x = SingleSum(cx, offsetX);
    const float y = SingleSum(cy, offsetY);
    // A full world creates no debris; the draws are made all the same.
    scatter({.x = x, .y = y, .weight = 100, .colour = kDebrisColour, .lifetime = lifetime, .tolerance = 5});
  }
}

}  // namespace brakovel
