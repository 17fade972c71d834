#include "scene/WorldState.h"

#include <cstring>

namespace brakovel {

namespace {

// The particles in sequence order.
template <typename Visit>
void WalkParticles(World& world, Visit visit) {
  for (Particle* p = world.particles.First(); p != nullptr; p = ParticleSequence::Next(p)) {
    visit(*p);
  }
}

}  // namespace

WorldState CaptureWorld(World& world) {
  WorldState state;
  state.nextId = world.nextId;
  state.steps = world.steps;
  // Exactly the size needed, so the memory an undo step holds is what it counts.
  state.particles.reserve(static_cast<std::size_t>(world.particles.Count()));
  WalkParticles(world, [&](const Particle& particle) { state.particles.push_back(particle); });
  return state;
}

std::vector<const Particle*> ParticlesInOrder(World& world) {
  std::vector<const Particle*> particles;
  particles.reserve(static_cast<std::size_t>(world.particles.Count()));
  WalkParticles(world, [&](const Particle& particle) { particles.push_back(&particle); });
  return particles;
}

void RestoreWorld(World& world, const WorldState& state) {
  ParticleSequence& particles = world.particles;
  particles.Clear();
  for (const Particle& saved : state.particles) {
    Particle& particle = particles.Append();
    particle = saved;
    particles.IndexId(particle);
  }
  world.nextId = state.nextId;
  world.steps = state.steps;
  TakeSnapshot(world);
}

bool SameWorld(World& world, const WorldState& state) {
  if (world.nextId != state.nextId || static_cast<std::size_t>(world.particles.Count()) != state.particles.size()) {
    return false;
  }
  std::size_t index = 0;
  bool same = true;
  // Bits, not values: -0 against +0 or a changed NaN is a change too.
  WalkParticles(world, [&](const Particle& particle) {
    same = same && std::memcmp(&particle, &state.particles[index], sizeof(Particle)) == 0;
    ++index;
  });
  return same;
}

std::size_t BytesHeld(const WorldState& state) {
  return sizeof(WorldState) + state.particles.capacity() * sizeof(Particle);
}

}  // namespace brakovel
