#pragma once

#include <cstdint>

namespace brakovel {

// The view's pan stops here: a billion pixels from home, yet far enough from
// the int32 limits that world = view - pan cannot overflow. The pointer code
// clamps to it and a scene file may hold no more.
inline constexpr std::int32_t kPanLimit = 1 << 30;

}  // namespace brakovel
