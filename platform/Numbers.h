#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace brakovel {

// The one float-to-integer conversion: nearest integer, halves to even,
// saturating at the int32 range; NaN gives 0.
inline std::int32_t RoundToInt(double value) {
  if (value > -2147483648.5 && value < 2147483647.5) {  // false for NaN
    // Adding and taking away 1.5 * 2^52 leaves the nearest integer, halves to
    // even, for every |value| below 2^51: exact, and far cheaper than nearbyint.
    constexpr double kShift = 6755399441055744.0;
    return static_cast<std::int32_t>((value + kShift) - kShift);
  }
  if (std::isnan(value)) {
    return 0;
  }
  return value < 0.0 ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
}

// The float rules: every formula runs in double and is rounded to float once,
// where its result is stored. Floats and int32 values convert to double
// exactly, so with such operands the only roundings are the double operation
// and the narrowing.

// A double result rounded to the nearest float, ties to even: the one narrowing.
inline float ToSingle(double value) { return static_cast<float>(value); }

// For two floats this equals the float sum: double's 53 bits exceed 2 * 24 + 2,
// so rounding first to double and then to float cannot round twice wrongly.
inline float SingleSum(double a, double b) { return ToSingle(a + b); }

// The float difference, exact in the same way as SingleSum.
inline float SingleDifference(double a, double b) { return ToSingle(a - b); }

// For two floats the 48-bit product is exact in double, so only the narrowing rounds.
inline float SingleProduct(double a, double b) { return ToSingle(a * b); }

// For two floats this equals the float quotient, as for SingleSum (53 >= 2 * 24 + 2).
inline float SingleQuotient(double a, double b) { return ToSingle(a / b); }

// Single-precision distance: each square rounded to float, the root of their
// double sum rounded to float.
inline float SingleDistance(float dx, float dy) {
  const float squareX = dx * dx;
  const float squareY = dy * dy;
  return ToSingle(std::sqrt(static_cast<double>(squareX) + static_cast<double>(squareY)));
}

}  // namespace brakovel
