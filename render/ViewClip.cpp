#include "render/ViewClip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Numbers.h"

namespace brakovel {
namespace {

// Coordinates that RoundToInt converts without saturating.
constexpr double kIntLimit = static_cast<double>(std::numeric_limits<std::int32_t>::max());

bool WithinIntRange(double value) { return value >= -kIntLimit && value <= kIntLimit; }

}  // namespace

bool LineMissesImage(const Image& image, double x1, double y1, double x2, double y2) {
  const double right = image.Width();
  const double bottom = image.Height();
  return (x1 < -1.0 && x2 < -1.0) || (y1 < -1.0 && y2 < -1.0) || (x1 > right && x2 > right) ||
         (y1 > bottom && y2 > bottom);
}

bool DiscTouches(const Image& image, std::int32_t x, std::int32_t y, int radius) {
  const std::int64_t left = std::int64_t{x} - radius;
  const std::int64_t top = std::int64_t{y} - radius;
  return left + 2 * std::int64_t{radius} > 0 && top + 2 * std::int64_t{radius} > 0 && left < image.Width() &&
         top < image.Height();
}

void DrawViewLine(Image& image, double x1, double y1, double x2, double y2, Colour colour) {
  if (LineMissesImage(image, x1, y1, x2, y2)) {
    return;
  }
  const bool inRange = WithinIntRange(x1) && WithinIntRange(y1) && WithinIntRange(x2) && WithinIntRange(y2);
  if (!inRange && std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2)) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    double enter = 0.0;
    double leave = 1.0;
    // Each pair: the signed run towards one bound and the room left to it.
    const double bounds[4][2] = {
        {-dx, x1 + kIntLimit}, {dx, kIntLimit - x1}, {-dy, y1 + kIntLimit}, {dy, kIntLimit - y1}};
    for (const auto& bound : bounds) {
      const double run = bound[0];
      const double room = bound[1];
      if (run == 0.0) {
        if (room < 0.0) {
          return;
        }
        continue;
      }
      const double t = room / run;
      if (run < 0.0) {
        enter = std::max(enter, t);
      } else {
        leave = std::min(leave, t);
      }
    }
    if (enter > leave) {
      return;  // wholly beyond the integer range, so nowhere near the image
    }
    if (leave < 1.0) {
      x2 = x1 + leave * dx;
      y2 = y1 + leave * dy;
    }
    if (enter > 0.0) {
      x1 += enter * dx;
      y1 += enter * dy;
    }
  }
  DrawLine(image, RoundToInt(x1), RoundToInt(y1), RoundToInt(x2), RoundToInt(y2), colour);
}

}  // namespace brakovel
