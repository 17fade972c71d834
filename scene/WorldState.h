#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "world/World.h"

namespace brakovel {

// A whole world as the sequence holds it: every particle in order with all
// its fields, the id counter and the steps taken, as a scene file carries it
// (a scene's steps are 0: they count from its opening).
struct WorldState {
  std::vector<Particle> particles;
  ParticleId nextId = 1;
  std::int64_t steps = 0;
};

// Reads every particle in sequence order.
WorldState CaptureWorld(World& world);
// The particles in sequence order, read the same way, without copying them;
// valid until the world next changes.
std::vector<const Particle*> ParticlesInOrder(World& world);
// Replaces the world's particles and id counter with the state's, and
// rebuilds the id index and the Snapshot.
void RestoreWorld(World& world, const WorldState& state);
// True when the world holds exactly the state: same order, same bits, same id
// counter. The steps taken do not count: steps that changed nothing change no world.
bool SameWorld(World& world, const WorldState& state);

// The same for particles held elsewhere, on the world's threads: copies the
// world's in sequence order to particles[0 ... Count() - 1]...
void CopyParticles(World& world, Particle* particles);
// ...compares them with the world's...
bool SameWorld(World& world, const Particle* particles, int count, ParticleId nextId);
// ...and replaces the world's with `count` particles that `fill` writes, each
// through its pointer in sequence order.
void RefillWorld(World& world, int count, ParticleId nextId, const std::function<void(const ParticleOrder&)>& fill);

}  // namespace brakovel
