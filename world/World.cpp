#include "world/World.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "platform/Assert.h"
#include "platform/Memory.h"
#include "platform/Numbers.h"
#include "world/Validate.h"

namespace brakovel {

ParticleId AddParticle(World& world, const ParticleDef& def) {
  return InsertParticle(world, world.particles.Count(), def);
}

ParticleId InsertParticle(World& world, int position, const ParticleDef& def) {
  if (world.particles.Count() >= world.maxParticles || world.nextId == std::numeric_limits<ParticleId>::max()) {
    return 0;
  }
  Particle& particle = world.particles.InsertAt(position);
  particle.id = world.nextId++;
  particle.x = def.x;
  particle.y = def.y;
  particle.weight = def.weight;
  particle.fixed = def.fixed;
  particle.colour = def.colour;
  particle.cohesive = def.cohesive;
  particle.explosive = def.explosive;
  particle.tolerance = def.tolerance;
  particle.vanishWhenFree = def.vanishWhenFree;
  if (def.lifetime > 0) {
    // Wrapping 32-bit sum, as the tick count is held.
    particle.expiresAt = static_cast<std::int32_t>(static_cast<std::uint32_t>(world.ticks.TickCount()) +
                                                   static_cast<std::uint32_t>(def.lifetime));
  }
  world.particles.IndexId(particle);
  return particle.id;
}

void ResetWorld(World& world) {
  world.particles.Clear();
  world.steps = 0;
  // The passes' caches are rebuilt before each use; a cleared world gives back
  // what a large one made them hold. (The Snapshot keeps its entries until the
  // next is taken.)
  world.snapshotIndex = IdPositions();
  world.grid = SpatialGrid();
  world.startVelocity = std::vector<float>();
  ReturnFreedMemory();
  for (int x = 10; x <= 590; x += 10) {
    AddParticle(world, {.x = static_cast<float>(x), .y = 590.0F, .weight = 10, .fixed = 1, .tolerance = 5});
  }
}

namespace {

// One side of a link: `holder` takes `partner` into its first free slot.
void ConnectSide(Particle& holder, const Particle& partner) {
  BRAKOVEL_ASSERT(holder.id != partner.id);
  int freeSlot = -1;
  for (int slot = 0; slot < kLinkSlots; ++slot) {
    if (holder.linkId[slot] == partner.id) {
      return;
    }
    if (freeSlot < 0 && holder.linkId[slot] == 0) {
      freeSlot = slot;
    }
  }
  if (freeSlot < 0) {
    return;
  }
  holder.linkId[freeSlot] = partner.id;
  const double dx = static_cast<double>(RoundToInt(holder.x)) - RoundToInt(partner.x);
  const double dy = static_cast<double>(RoundToInt(holder.y)) - RoundToInt(partner.y);
  holder.restLength[freeSlot] = ToSingle(std::sqrt(dx * dx + dy * dy));
}

}  // namespace

void ConnectParticles(Particle& first, Particle& second) {
  if (&first == &second) {
    return;
  }
  ConnectSide(first, second);
  ConnectSide(second, first);
}

namespace {

// The Snapshot rebuilt; true when some particle is due to detonate.
bool FillSnapshot(World& world) {
  const int count = world.particles.Count();
  const ParticleOrder order = world.particles.Ordered();
  bool shrank = false;
  SnapshotEntry* entries = world.snapshot.Refill(count, &shrank);
  if (shrank) {
    ReturnFreedMemory();
  }
  std::atomic<bool> anyDue{false};
  ParallelChunks(world.workers, count, kSnapshotGrain, [&](int, int begin, int end) {
    // The fuse lies beside the fields copied. The highest, fixed particles'
    // too, is cheaper to find than whether a free one is due, which only a
    // chunk with a fuse past the limit is looked at again for.
    std::int32_t hottest = 0;
    for (int k = begin; k < end; ++k) {
      const Particle& particle = *order[k];
      entries[k] = SnapshotEntry::Of(particle);
      hottest = std::max(hottest, particle.fuse);
    }
    if (hottest <= kFuseLimit) {
      return;
    }
    for (int k = begin; k < end; ++k) {
      if (DueToDetonate(*order[k])) {
        anyDue.store(true, std::memory_order_relaxed);
        return;
      }
    }
  });
  world.snapshot.MarkTakenFrom(world.particles.Version());
  return anyDue.load(std::memory_order_relaxed);
}

}  // namespace

bool TakeSnapshot(World& world, IdPositions* index) {
  bool due = false;
  if (world.snapshot.CurrentAt(world.particles.Version(), world.revision)) {
    BRAKOVEL_ASSERT(ValidateSnapshot(world).empty());
    due = world.snapshot.Due();
  } else {
    due = FillSnapshot(world);
  }
  if (index != nullptr) {
    index->Build(world.snapshot.Entries(), world.workers);
  }
  return due;
}

}  // namespace brakovel
