#pragma once

#include <cstdint>

#include "platform/PanLimit.h"

namespace brakovel {

// View = world + pan.
struct ViewPan {
  std::int32_t panX = 0;
  std::int32_t panY = 0;
};

}  // namespace brakovel
