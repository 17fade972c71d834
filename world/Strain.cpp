#include <cmath>

#include "platform/Colour.h"
#include "platform/Numbers.h"
#include "world/Simulation.h"

namespace brakovel {

namespace {

Colour StrainColour(float restLength, float distance, std::int32_t tolerance) {
  constexpr int kRest = 50;
  if (tolerance == 0) {
    // No factor without a tolerance; any deviation breaks the link anyway.
    return PackColour(kRest, kRest, kRest);
  }
  const float factor = SingleQuotient(200.0, tolerance);
  const double deviation = static_cast<double>(distance) - restLength;
  if (restLength < distance) {
    return PackColour(RoundToInt(deviation * factor + kRest), kRest, kRest);
  }
  return PackColour(kRest, RoundToInt(-deviation * factor + kRest), kRest);
}

}  // namespace

void UpdateLinkStrain(World& world) {
  // No Snapshot is taken: this pass reads live positions through the id index,
  // and every later reader of the Snapshot takes its own first.
  ParticleSequence& particles = world.particles;
  particles.Rewind();
  while (particles.Advance()) {
    Particle& p = *particles.Current();
    for (int slot = 0; slot < kLinkSlots; ++slot) {
      const ParticleId partner = p.linkId[slot];
      if (partner == 0) {
        continue;
      }
      const Particle* q = particles.FindById(partner);
      if (q == nullptr) {
        continue;  // dangling: its partner is gone
      }
      const float dx = SingleDifference(p.x, q->x);
      const float dy = SingleDifference(p.y, q->y);
      const float d = SingleDistance(dx, dy);
      const float restLength = p.restLength[slot];
      p.linkColour[slot] = StrainColour(restLength, d, p.tolerance);
      // A NaN deviation fails the comparison and breaks the link.
      if (!(static_cast<double>(p.tolerance) >= std::fabs(static_cast<double>(restLength) - d))) {
        DisconnectParticles(world, p.id, partner);
      }
    }
  }
}

}  // namespace brakovel
