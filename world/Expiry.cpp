#include <cstddef>
#include <vector>

#include "platform/Numbers.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

// Particles that sink this far below the floor are gone.
constexpr std::int32_t kBelowWorld = 700;
// A particle that came free vanishes within this many ticks.
constexpr std::int32_t kFreeLifetimeSpread = 1000;

}  // namespace

std::int32_t ExpireParticles(World& world) {
  const int count = world.particles.Count();
  const ParticleOrder nodes = world.particles.Ordered();
  // Only particles that have or get an expiry time, or lie below the world,
  // are touched by the walk; everything else it merely passes.
  struct Touched {
    std::int32_t position;
    Particle* particle;  // stays put while the order array shifts
  };
  const ChunkLists<Touched> touched = CollectChunks<Touched>(
      world.workers, count, kExpiryGrain, [&](int, int begin, int end, std::vector<Touched>& found) {
        for (int i = begin; i < end; ++i) {
          Particle* const p = nodes[i];
          if (p->expiresAt != 0 || RoundToInt(p->y) > kBelowWorld || (VanishesWhenFree(*p) && !HoldsLink(*p))) {
            found.push_back({i, p});
          }
        }
      });
  ParticleSequence& particles = world.particles;
  int removed = 0;
  std::int32_t earliest = 0;
  touched.ForEach([&](const Touched& touch) {
    Particle& p = *touch.particle;
    if (!HoldsLink(p) && VanishesWhenFree(p) && p.expiresAt == 0) {
      const std::int32_t now = world.ticks.TickCount();
      const std::int32_t delay = world.random.RandomUpTo(kFreeLifetimeSpread);
      p.expiresAt = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) + static_cast<std::uint32_t>(delay));
    }
    const bool expired = p.expiresAt > 0 && p.expiresAt < world.ticks.TickCount();
    if (expired || RoundToInt(p.y) > kBelowWorld) {
      particles.EraseAt(touch.position - removed);
      ++removed;
    } else if (p.expiresAt > 0 && (earliest == 0 || p.expiresAt < earliest)) {
      earliest = p.expiresAt;
    }
  });
  return earliest;
}

void MaintainWorld(World& world) {
  World::Maintained& last = world.maintained;
  const bool due = last.earliestExpiry > 0 && last.earliestExpiry < world.ticks.TickCount();
  if (last.quiet && last.revision == world.revision && last.version == world.particles.Version() && !due) {
    return;
  }
  // Quiet when it removed nothing, drew no expiry time and broke no link:
  // a free particle's expiry is drawn in the expiry after the strain that
  // freed it.
  const std::uint64_t version = world.particles.Version();
  const RandomSource random = world.random;
  const std::int32_t earliest = ExpireParticles(world);
  const bool broke = UpdateLinkStrain(world);
  // Neither pass moves a particle, and the strain's Snapshot is taken after
  // the expiry's removals.
  world.snapshot.StillCurrent(world.revision, world.revision + 1);
  ++world.revision;
  last = {world.revision, world.particles.Version(), earliest,
          !broke && version == world.particles.Version() && random == world.random};
}

}  // namespace brakovel
