#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/World.h"

namespace brakovel {

// A whole world as the sequence holds it: every particle in order with all
// its fields, the id counter and the steps taken. Undo steps and scene files
// both carry one (a scene's steps are 0: they count from its opening).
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
// rebuilds the Snapshot.
void RestoreWorld(World& world, const WorldState& state);
// True when the world holds exactly the state: same order, same bits, same id
// counter. The steps taken do not count: steps that changed nothing change no world.
bool SameWorld(World& world, const WorldState& state);
// Memory the state holds.
std::size_t BytesHeld(const WorldState& state);

}  // namespace brakovel
