#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace brakovel {

// The one float-to-integer conversion: nearest integer, halves to even,
// saturating at the int32 range; NaN gives 0.
inline std::int32_t RoundToInt(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  constexpr double kLowest = static_cast<double>(std::numeric_limits<std::int32_t>::min());
  constexpr double kHighest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  const double rounded = std::nearbyint(value);  // default rounding mode: ties to even
  if (rounded <= kLowest) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (rounded >= kHighest) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(rounded);
}

// Single-precision distance: each square rounded to float, the root of their
// double sum rounded to float.
inline float SingleDistance(float dx, float dy) {
  const float squareX = dx * dx;
  const float squareY = dy * dy;
  return static_cast<float>(std::sqrt(static_cast<double>(squareX) + static_cast<double>(squareY)));
}

}  // namespace brakovel
