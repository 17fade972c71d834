#include <cmath>
#include <cstdint>

#include "platform/Assert.h"
#include "platform/Colour.h"
#include "platform/Numbers.h"
#include "world/Simulation.h"

namespace brakovel {

namespace {

constexpr float kBlastRange = 30.0F;
constexpr int kScatteredDebris = 5;
constexpr int kScatterSpan = 16;  // offsets -8 ... +8
constexpr int kLifetimeBase = 1000;
constexpr int kLifetimeSpread = 1000;
constexpr Colour kDebrisColour = PackColour(200, 100, 100);

}  // namespace

void DetonateParticle(World& world, std::int32_t position) {
  ParticleSequence& particles = world.particles;
  if (position < 0 || !particles.SelectIndex(position)) {
    return;
  }
  BRAKOVEL_ASSERT(particles.Current() != nullptr && particles.CurrentIndex() == position);
  const float cx = particles.Current()->x;
  const float cy = particles.Current()->y;

  particles.Rewind();
  while (particles.Advance()) {
    if (particles.CurrentIndex() == position) {
      continue;
    }
    Particle& q = *particles.Current();
    const float dx = SingleDifference(cx, q.x);
    const float dy = SingleDifference(cy, q.y);
    // A burning neighbour is lit afresh: its countdown starts over.
    if (std::fabs(dx) < kBlastRange && std::fabs(dy) < kBlastRange && SingleDistance(dx, dy) < kBlastRange &&
        q.explosive == 1) {
      q.fuse = 1;
    }
  }

  ReplaceWithDebris(world, position, cx, cy);
}

// Partners keep the detonated id in their slots; the debris take its place.
void ReplaceWithDebris(World& world, std::int32_t position, float cx, float cy) {
  world.particles.SelectIndex(position);
  world.particles.DeleteCurrent();
  AddParticle(world, {.x = cx,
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
    AddParticle(world, {.x = x, .y = y, .weight = 100, .colour = kDebrisColour, .lifetime = lifetime, .tolerance = 5});
  }
}

}  // namespace brakovel
