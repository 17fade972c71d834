#include <cmath>
#include <cstddef>
#include <vector>

#include "platform/Numbers.h"
#include "world/Simulation.h"

namespace brakovel {

namespace {

constexpr float kNeighbourBox = 30.0F;
constexpr float kSpringRange = 30.0F;
constexpr float kSpringStiffness = 0.4F;
constexpr float kRepulsionRange = 20.0F;
constexpr float kCohesiveNeutral = 16.0F;
constexpr float kRepulsionStrength = 0.2F;
constexpr float kDamping = 0.99F;
constexpr float kGravityFactor = 0.001F;
constexpr std::int32_t kFuseLimit = 15;

// The slot of `holder` that links to `partner`, or -1.
int SlotHolding(const Particle& holder, ParticleId partner) {
  for (int slot = 0; slot < kLinkSlots; ++slot) {
    if (holder.linkId[slot] == partner) {
      return slot;
    }
  }
  return -1;
}

}  // namespace

void StepPhysics(World& world, std::int32_t gravityOn) {
  TakeSnapshot(world);
  const std::vector<SnapshotEntry>& entries = world.snapshot.Entries();
  const int entryCount = static_cast<int>(entries.size());
  ParticleSequence& particles = world.particles;
  particles.Rewind();
  while (particles.Advance()) {
    Particle& p = *particles.Current();
    if (p.fixed != 0) {
      continue;
    }
    const float px = p.x;
    const float py = p.y;
    float vx = p.vx;
    float vy = p.vy;
    // After a detonation this lies five places per detonation beyond P's own
    // entry, so the entry it names is skipped and P's own drops out by d = 0.
    const int ownIndex = particles.CurrentIndex();
    for (int index = 0; index < entryCount; ++index) {
      if (index == ownIndex) {
        continue;
      }
      const SnapshotEntry& s = entries[static_cast<std::size_t>(index)];
      const float dx = SingleDifference(px, s.x);
      const float dy = SingleDifference(py, s.y);
      if (!(std::fabs(dx) < kNeighbourBox && std::fabs(dy) < kNeighbourBox)) {
        continue;
      }
      const float d = SingleDistance(dx, dy);
      if (!(d > 0.0F)) {
        continue;
      }
      bool linked = false;
      if (d < kSpringRange) {
        const int slot = SlotHolding(p, s.id);
        if (slot >= 0) {
          const float force = SingleProduct(static_cast<double>(p.restLength[slot]) - d, kSpringStiffness);
          vx = SingleSum(vx, static_cast<double>(dx) / d * force);
          vy = SingleSum(vy, static_cast<double>(dy) / d * force);
          linked = true;
        }
      }
      if (d < kRepulsionRange && !linked) {
        const float neutral = p.cohesive == 1 && s.cohesive == 1 ? kCohesiveNeutral : kRepulsionRange;
        const float force = SingleProduct(static_cast<double>(neutral) - d, kRepulsionStrength);
        vx = SingleSum(vx, static_cast<double>(dx) / d * force);
        vy = SingleSum(vy, static_cast<double>(dy) / d * force);
      }
    }
    // The move uses this step's forces but not yet its damping and gravity.
    p.x = SingleSum(p.x, vx);
    p.y = SingleSum(p.y, vy);
    vx = SingleProduct(vx, kDamping);
    vy = SingleProduct(vy, kDamping);
    vy = SingleSum(vy, static_cast<double>(p.weight) * static_cast<double>(gravityOn) * kGravityFactor);
    p.vx = vx;
    p.vy = vy;
    if (p.fuse > kFuseLimit) {
      DetonateParticle(world, particles.CurrentIndex());
    } else if (p.fuse > 0) {
      ++p.fuse;
    }
  }
}

}  // namespace brakovel
