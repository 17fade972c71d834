#pragma once

#include <cstdint>

#include "platform/PanLimit.h"

namespace brakovel {

// At 1:1 view = world + pan; platform/ViewScale.h gives the rule at every zoom level.
struct ViewPan {
  std::int32_t panX = 0;
  std::int32_t panY = 0;
};

}  // namespace brakovel
