#include "world/Simulation.h"

namespace brakovel {

void UpdateLinkStrain(World& /*world*/) {}

}  // namespace brakovel
