#include <cstdint>

#include "platform/Numbers.h"
#include "world/Simulation.h"

namespace brakovel {

void ExpireParticles(World& world) {
  ParticleSequence& particles = world.particles;
  particles.Rewind();
  while (particles.Advance()) {
    Particle& p = *particles.Current();
    bool linked = false;
    for (const ParticleId partner : p.linkId) {
      linked = linked || partner > 0;  // a dangling slot still counts
    }
    if (!linked && p.vanishWhenFree == 1 && p.expiresAt == 0) {
      const std::int32_t now = world.ticks.TickCount();
      const std::int32_t delay = world.random.RandomUpTo(1000);
      // Wrapping 32-bit sum, as AddParticle sets lifetimes.
      p.expiresAt = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) + static_cast<std::uint32_t>(delay));
    }
    // Its lifetime has passed, or it has fallen below the world (fixed ones too).
    const bool expired = p.expiresAt > 0 && p.expiresAt < world.ticks.TickCount();
    if (expired || RoundToInt(p.y) > 700) {
      particles.DeleteCurrent();
    }
  }
}

}  // namespace brakovel
