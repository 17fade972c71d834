#include "render/RenderWorld.h"

namespace brakovel {

void RenderWorld(World& /*world*/, Image& /*worldImage*/, Toolkit& /*toolkit*/, float /*fps*/, int /*panX*/,
                 int /*panY*/) {}

}  // namespace brakovel
