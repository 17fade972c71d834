#pragma once

#include <cstdint>
#include <vector>

#include "platform/Colour.h"
#include "platform/Random.h"
#include "platform/Services.h"
#include "world/Containers.h"
#include "world/IdPositions.h"
#include "world/Parallel.h"
#include "world/SpatialGrid.h"

namespace brakovel {

struct World {
  World(TickSource& tickSource, RandomSource& randomSource) : ticks(tickSource), random(randomSource) {}

  ParticleSequence particles;
  Snapshot snapshot;
  ParticleId nextId = 1;
  // Snapshot position by id, of the live particles only; refreshed with the
  // Snapshot by the passes that look partners up.
  IdPositions snapshotIndex;
  TickSource& ticks;
  RandomSource& random;
  // The threads the passes share; every count gives the same bits.
  Workers workers;
  // Live particles the world holds at most; placements and debris beyond it
  // are not created, so no stroke can exhaust memory.
  std::int32_t maxParticles = kMaxParticles;
  // The physics step's cells and its particles' start velocities, kept so
  // that their memory is reused.
  SpatialGrid grid;
  std::vector<float> startVelocity;
};

// What a new particle is made of, written with designated initialisers; a
// field left out takes its value below: a free particle of the placed weight.
struct ParticleDef {
  float x = 0.0F;
  float y = 0.0F;
  std::int32_t weight = 20;  // what every placed particle weighs
  std::int32_t fixed = 0;
  Colour colour = 0;
  std::int32_t cohesive = 0;
  std::int32_t explosive = 0;
  std::int32_t lifetime = 0;  // ticks until it expires; 0: it does not
  std::int32_t tolerance = 0;
  std::int32_t vanishWhenFree = 0;

  bool operator==(const ParticleDef&) const = default;
};

// Inserts a particle after the current one and makes it current. Returns its
// id, or 0 when the world is full (or the ids are used up) and nothing was added.
ParticleId AddParticle(World& world, const ParticleDef& def);
// The same with every attribute given in order.
ParticleId AddParticle(World& world, float x, float y, std::int32_t weight, std::int32_t fixed, Colour colour,
                       std::int32_t cohesive, std::int32_t explosive, std::int32_t lifetime, std::int32_t tolerance,
                       std::int32_t vanishWhenFree);
// Clears every particle and lays the fixed floor row.
void ResetWorld(World& world);
// Links a to b and b to a where each side has room; both cursors stay put.
void ConnectParticles(World& world, ParticleId a, ParticleId b);
// The same for two live particles already at hand.
void ConnectParticles(Particle& first, Particle& second);
// Frees the first slot of a holding b and of b holding a; both cursors stay put.
void DisconnectParticles(World& world, ParticleId a, ParticleId b);
// Rebuilds the Snapshot from the sequence; both cursors end on their last
// element. With `index`, also finds each live particle's Snapshot position by id.
void TakeSnapshot(World& world, IdPositions* index = nullptr);

}  // namespace brakovel
