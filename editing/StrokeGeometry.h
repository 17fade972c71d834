#pragma once

#include <cstdint>

#include "platform/Numbers.h"
#include "platform/ViewScale.h"

namespace brakovel {

// The drawing tools place on a grid of this many pixels.
inline constexpr int kGridStep = 20;

// Inclusive range of grid steps; empty when first > last.
struct StepRange {
  std::int64_t first;
  std::int64_t last;
};

// The steps k of `range` whose disc of `radius` view pixels, drawn where the
// view shows the world point start + k * step, can touch an image of `size`
// pixels: a disc at c covers c - radius ... c + radius - 1. Zoomed out a few
// steps beyond those may be included; their discs are clipped away.
StepRange VisibleSteps(std::int64_t start, std::int64_t step, StepRange range, ViewScale scale, std::int32_t pan,
                       int size, int radius);

// The line's points from (startX, startY) towards the end, 20 apart to within
// the rounding of the step, accumulated by repeated addition. `visit` gets
// each point unrounded and returns false to stop. Far out a step can fall below
// half the spacing of floats in both axes; from there on every point would be
// the same one again (a stack of up to a million particles on one spot from a
// line drawn at the pan's limit), so the walk ends with that point.
template <typename Visit>
void WalkLine(float startX, float startY, std::int64_t endX, std::int64_t endY, Visit&& visit) {
  const double towardsX = static_cast<double>(endX) - startX;
  const double towardsY = static_cast<double>(endY) - startY;
  const std::int32_t length = RoundToInt(SingleDistance(ToSingle(towardsX), ToSingle(towardsY)));
  const std::int32_t count = length / kGridStep;
  float stepX = 0.0F;
  float stepY = 0.0F;
  if (length > 0) {
    stepX = ToSingle(towardsX / length * kGridStep);
    stepY = ToSingle(towardsY / length * kGridStep);
  }
  float x = startX;
  float y = startY;
  for (std::int64_t point = 0; point <= count; ++point) {
    if (!visit(x, y)) {
      return;
    }
    const float nextX = SingleSum(x, stepX);
    const float nextY = SingleSum(y, stepY);
    if (nextX == x && nextY == y) {
      return;
    }
    x = nextX;
    y = nextY;
  }
}

// One axis of the box: points corner + k * step for k = 0 ... count, from the
// corner towards the pointer.
struct BoxAxis {
  std::int64_t corner;
  std::int64_t step;
  std::int64_t count;
};

BoxAxis BoxAxisOf(std::int64_t corner, std::int64_t pointer);

// The disc tool's grid points (i, j), |i|, |j| <= n, with a single-precision
// distance strictly below r. That distance never falls as |i| or |j| grows,
// so the points of a column form one run, found by bisection.
class DiscGrid {
 public:
  DiscGrid(std::int64_t centreX, std::int64_t centreY, std::int64_t towardsX, std::int64_t towardsY);

  std::int64_t CentreX() const { return centreX_; }
  std::int64_t CentreY() const { return centreY_; }
  // The columns i that hold points: by symmetry as many as column 0 has rows.
  StepRange Columns() const { return {-Reach(0), Reach(0)}; }
  // The rows j of column i that hold points.
  StepRange Rows(std::int64_t i) const { return {-Reach(i), Reach(i)}; }

 private:
  bool Inside(std::int64_t i, std::int64_t j) const;
  // Largest k in 0 ... n with (i, k) inside; -1 when there is none.
  std::int64_t Reach(std::int64_t i) const;

  float radius_;
  std::int64_t bound_;
  std::int64_t centreX_;
  std::int64_t centreY_;
};

}  // namespace brakovel
