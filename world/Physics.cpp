#include "world/Simulation.h"

namespace brakovel {

void StepPhysics(World& /*world*/, std::int32_t /*gravityOn*/) {}

}  // namespace brakovel
