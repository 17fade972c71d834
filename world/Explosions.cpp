#include "world/Simulation.h"

namespace brakovel {

void DetonateParticle(World& /*world*/, std::int32_t /*position*/) {}
void ExpireParticles(World& /*world*/) {}

}  // namespace brakovel
