/*
 * Integer arithmetic behind the drawing tools: which grid steps can show in the view, and which
 * points a box or disc covers. Ranges are inclusive, and an empty one has first above last.
 */
#include "editing/StrokeGeometry.h"

#include <algorithm>

namespace brakovel {
namespace {

// Plain division truncates towards zero; this rounds down, so -7 by 20 gives -1. b must be
// positive.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

}  // namespace

StepRange VisibleSteps(std::int64_t start, std::int64_t step, StepRange range, ViewScale scale, std::int32_t pan,
                       int size, int radius) {
  // The view positions 1 - radius ... size - 1 + radius as world points:
  // exact at 1:1 and zoomed in; zoomed out half a pixel wider on each side,
  // whichever way its view position rounds.
  const std::int64_t spare = scale.Down() / 2;
  const std::int64_t low = CeilDiv((1 - std::int64_t{radius}) * scale.Down() - spare - pan, scale.Up());
  const std::int64_t high = FloorDiv((std::int64_t{size} - 1 + radius) * scale.Down() + spare - pan, scale.Up());
  StepRange visible{};
  if (step > 0) {
    visible = {CeilDiv(low - start, step), FloorDiv(high - start, step)};
  } else {
    // A negative step swaps the bounds and is negated to keep the divisor positive.
    visible = {CeilDiv(start - high, -step), FloorDiv(start - low, -step)};
  }
  return {std::max(visible.first, range.first), std::min(visible.last, range.last)};
}

BoxAxis BoxAxisOf(std::int64_t corner, std::int64_t pointer) {
  const std::int64_t extent = corner > pointer ? corner - pointer : pointer - corner;
  // Corner 100 and pointer 35 give step -20 and count 3: 100, 80, 60, 40.
  return {corner, pointer < corner ? -kGridStep : kGridStep, extent / kGridStep};
}

// (towardsX, towardsY) is an offset from the centre; (60, 80) gives radius 5 in grid steps.
DiscGrid::DiscGrid(std::int64_t centreX, std::int64_t centreY, std::int64_t towardsX, std::int64_t towardsY)
    : radius_(SingleQuotient(SingleDistance(static_cast<float>(towardsX), static_cast<float>(towardsY)), kGridStep)),
      bound_(RoundToInt(radius_)),
      centreX_(centreX),
      centreY_(centreY) {}

bool DiscGrid::Inside(std::int64_t i, std::int64_t j) const {
  return SingleDistance(static_cast<float>(i), static_cast<float>(j)) < radius_;
}

std::int64_t DiscGrid::Reach(std::int64_t i) const {
  // Radius 0 holds no point, not even the centre; -1 makes Columns and Rows the empty range 1 ...
  // -1.
  if (bound_ < 0 || !Inside(i, 0)) {
    return -1;
  }
  std::int64_t low = 0;
  std::int64_t high = bound_;
  while (low < high) {
    // Rounding up keeps the loop moving: with high = low + 1, rounding down would retry low
    // forever.
    const std::int64_t middle = low + (high - low + 1) / 2;
    if (Inside(i, middle)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

}  // namespace brakovel
