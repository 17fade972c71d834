/*
 * Copies a world's particles out, compares them with a kept copy and puts a copy back, in sequence
 * order throughout. The copying and comparing split the index range into chunks on the world's
 * threads, reaching particle i through the pointer table from Ordered(). The WorldState functions
 * pass on to the raw-buffer ones, which UndoHistory calls directly. Restoring rebuilds the
 * sequence at its new size before the particles are written.
 */
#include "scene/WorldState.h"

#include <atomic>
#include <cstring>

namespace brakovel {

namespace {

// The particles in sequence order.
template <typename Visit>
void WalkParticles(World& world, Visit visit) {
  for (Particle& p : world.particles) {
    visit(p);
  }
}

}  // namespace

WorldState CaptureWorld(World& world) {
  WorldState state;
  state.nextId = world.nextId;
  state.steps = world.steps;
  state.particles.resize(static_cast<std::size_t>(world.particles.Count()));
  CopyParticles(world, state.particles.data());
  return state;
}

std::vector<const Particle*> ParticlesInOrder(World& world) {
  std::vector<const Particle*> particles;
  particles.reserve(static_cast<std::size_t>(world.particles.Count()));
  WalkParticles(world, [&](const Particle& particle) { particles.push_back(&particle); });
  return particles;
}

void RestoreWorld(World& world, const WorldState& state) {
  RefillWorld(world, static_cast<int>(state.particles.size()), state.nextId, [&](const ParticleOrder& particles) {
    ParallelChunks(world.workers, static_cast<int>(state.particles.size()), kRefillGrain,
                   [&](int, int begin, int end) {
                     for (int i = begin; i < end; ++i) {
                       *particles[i] = state.particles[static_cast<std::size_t>(i)];
                     }
                   });
  });
  // RefillWorld leaves the step count alone, so whoever calls it sets that too, as
  // UndoHistory::Step does.
  world.steps = state.steps;
}

bool SameWorld(World& world, const WorldState& state) {
  return SameWorld(world, state.particles.data(), static_cast<int>(state.particles.size()), state.nextId);
}

void CopyParticles(World& world, Particle* particles) {
  const ParticleOrder ordered = world.particles.Ordered();
  ParallelChunks(world.workers, world.particles.Count(), kRefillGrain, [&](int, int begin, int end) {
    for (int i = begin; i < end; ++i) {
      particles[i] = *ordered[i];
    }
  });
}

bool SameWorld(World& world, const Particle* particles, int count, ParticleId nextId) {
  // This has to come first: the loop below reads both sides up to `count`, so a shorter world
  // would be read past its end.
  if (world.nextId != nextId || world.particles.Count() != count) {
    return false;
  }
  const ParticleOrder ordered = world.particles.Ordered();
  std::atomic<bool> differs{false};
  // Bits, not values: -0 against +0 or a changed NaN is a change too.
  ParallelChunks(world.workers, count, kRefillGrain, [&](int, int begin, int end) {
    // One difference settles the answer, so the other chunks stop at their next particle.
    for (int i = begin; i < end && !differs.load(std::memory_order_relaxed); ++i) {
      if (std::memcmp(ordered[i], &particles[i], sizeof(Particle)) != 0) {
        differs.store(true, std::memory_order_relaxed);
      }
    }
  });
  return !differs.load();
}

void RefillWorld(World& world, int count, ParticleId nextId, const std::function<void(const ParticleOrder&)>& fill) {
  world.particles.Refill(count, world.workers);
  fill(world.particles.Ordered());
  // The ids arrive with the particles `fill` writes, so the index can only be built after it.
  world.particles.IndexIds(world.workers);
  world.nextId = nextId;
  TakeSnapshot(world);
}

}  // namespace brakovel
