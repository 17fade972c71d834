#include "editing/Materials.h"

namespace brakovel {

void PlaceParticle(World& /*world*/, const MaterialCatalogue& /*materials*/, Toolkit& /*toolkit*/,
                   ControlHandle /*materialList*/, int /*x*/, int /*y*/) {}

}  // namespace brakovel
