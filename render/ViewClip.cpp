#include "render/ViewClip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Numbers.h"

namespace brakovel {
namespace {

// Coordinates that RoundToInt converts without saturating.
constexpr double kIntLimit = static_cast<double>(std::numeric_limits<std::int32_t>::max());

}  // namespace

bool LineMissesImage(const Image& image, double x1, double y1, double x2, double y2, double spare) {
  const double left = -1.0 - spare;
  const double right = image.Width() + spare;
  const double bottom = image.Height() + spare;
  return (x1 < left && x2 < left) || (y1 < left && y2 < left) || (x1 > right && x2 > right) ||
         (y1 > bottom && y2 > bottom);
}

bool DiscTouches(const Image& image, std::int32_t x, std::int32_t y, int radius) {
  const std::int64_t left = std::int64_t{x} - radius;
  const std::int64_t top = std::int64_t{y} - radius;
  return left + 2 * std::int64_t{radius} > 0 && top + 2 * std::int64_t{radius} > 0 && left < image.Width() &&
         top < image.Height();
}

std::optional<LineEnds> ViewLineEnds(const Image& image, double x1, double y1, double x2, double y2, int spare) {
  if (LineMissesImage(image, x1, y1, x2, y2, spare)) {
    return std::nullopt;
  }
  const double limit = kIntLimit - spare;
  const auto withinRange = [limit](double value) { return value >= -limit && value <= limit; };
  const bool inRange = withinRange(x1) && withinRange(y1) && withinRange(x2) && withinRange(y2);
  if (!inRange && std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2)) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    double enter = 0.0;
    double leave = 1.0;
    // Each pair: the signed run towards one bound and the room left to it.
    const double bounds[4][2] = {{-dx, x1 + limit}, {dx, limit - x1}, {-dy, y1 + limit}, {dy, limit - y1}};
    for (const auto& bound : bounds) {
      const double run = bound[0];
      const double room = bound[1];
      if (run == 0.0) {
        if (room < 0.0) {
          return std::nullopt;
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
      return std::nullopt;  // wholly beyond the integer range, so nowhere near the image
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
  // A non-finite end saturates; held within the spare so that widening it
  // cannot overflow.
  const std::int32_t low = std::numeric_limits<std::int32_t>::min() + spare;
  const std::int32_t high = std::numeric_limits<std::int32_t>::max() - spare;
  const auto rounded = [low, high](double value) { return std::clamp(RoundToInt(value), low, high); };
  return LineEnds{rounded(x1), rounded(y1), rounded(x2), rounded(y2)};
}

void DrawViewLine(Image& image, double x1, double y1, double x2, double y2, Colour colour) {
  if (const std::optional<LineEnds> ends = ViewLineEnds(image, x1, y1, x2, y2, 0)) {
    DrawLine(image, ends->x1, ends->y1, ends->x2, ends->y2, colour);
  }
}

void DrawWideViewLine(Image& image, double x1, double y1, double x2, double y2, int width, Colour colour) {
  const std::optional<LineEnds> ends = ViewLineEnds(image, x1, y1, x2, y2, width);
  if (!ends) {
    return;
  }
  // The union of the line moved to every place of the square is the line
  // with each pixel widened to the square.
  for (int dy = -width / 2; dy < width - width / 2; ++dy) {
    for (int dx = -width / 2; dx < width - width / 2; ++dx) {
      DrawLine(image, ends->x1 + dx, ends->y1 + dy, ends->x2 + dx, ends->y2 + dy, colour);
    }
  }
}

}  // namespace brakovel
