#pragma once

#include <cstdint>

namespace brakovel {

// View = world + pan.
struct ViewPan {
  std::int32_t panX = 0;
  std::int32_t panY = 0;
};

// The pan stops here: a billion pixels from home, yet far enough from the
// int32 limits that world = view - pan cannot overflow.
inline constexpr std::int32_t kPanLimit = 1 << 30;

}  // namespace brakovel
