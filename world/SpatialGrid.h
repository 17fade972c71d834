#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "world/Parallel.h"

namespace brakovel {

// Buckets points by square cells of 32 pixels, so that every point closer
// than 30 pixels on both axes to a position lies in the 3 x 3 cells around it.
// The cell size is a power of two, so cell numbers are exact for any float.
// Beyond 2^30 pixels neighbouring floats lie at least 128 apart, so there a
// coordinate is its own cell, and a point with a NaN or infinite coordinate
// passes no box test at all and is left out. The cells are a dense array over
// the points' box when that is small, and a sorted sparse list otherwise, so
// far-away points never size the grid. Cells are numbered column by column,
// as the tools place particles, so that a position's candidates come nearly
// in Snapshot order and take few steps to sort.
class SpatialGrid {
 public:
  // Buckets the points 0 ... count - 1; point k has its x at
  // `*(xs + k * stride)` and its y at `*(ys + k * stride)`, stride in bytes.
  void Build(int count, const float* xs, const float* ys, std::size_t stride, Workers& workers);

  // Points that lie together in the grid: their numbers and coordinates.
  // Each array may be read up to kRunPadding elements past `count`.
  struct Run {
    const std::int32_t* points;
    const float* xs;
    const float* ys;
    std::int32_t count;
  };
  static constexpr int kRunPadding = 3;

  // Calls visit(k) for every point k in the cells within one cell of (x, y),
  // in no particular order.
  template <class Visit>
  void ForEachNear(float x, float y, Visit&& visit) const {
    ForEachNearRun(x, y, [&](const Run& run) {
      for (std::int32_t at = 0; at < run.count; ++at) {
        visit(run.points[at]);
      }
    });
  }

  // The same points as runs: visitRun(run) for each stretch of them.
  template <class VisitRun>
  void ForEachNearRun(float x, float y, VisitRun&& visitRun) const;

  std::size_t MemoryBytes() const;

 private:
  struct AxisRange {
    std::int32_t low;
    std::int32_t high;
  };
  // The cell of a coordinate below 2^30 in magnitude: the floor of value / 32,
  // exact in double; truncated and stepped down below zero, far cheaper than
  // floor without a rounding instruction.
  static std::int32_t NearCell(float value) {
    const double scaled = static_cast<double>(value) * (1.0 / 32.0);
    const auto truncated = static_cast<std::int32_t>(scaled);
    return truncated - (scaled < static_cast<double>(truncated) ? 1 : 0);
  }
  // The cell of one coordinate; false for NaN and infinity.
  static bool CellOf(float value, std::int32_t& cell, bool& far) {
    constexpr float kFar = 1073741824.0F;           // 2^30
    constexpr std::int32_t kFarCellBase = 1 << 26;  // beyond every cell number below 2^30 / 32
    if (!std::isfinite(value)) {
      return false;
    }
    far = !(std::fabs(value) < kFar);
    if (!far) {
      cell = NearCell(value);
      return true;
    }
    // Every float from 2^30 on is a cell of its own, numbered in order.
    const auto steps =
        static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(std::fabs(value)) - std::bit_cast<std::uint32_t>(kFar));
    cell = value > 0.0F ? kFarCellBase + steps : -kFarCellBase - steps - 1;
    return true;
  }
  static bool Range(float value, AxisRange& range) {
    std::int32_t cell = 0;
    bool far = false;
    if (!CellOf(value, cell, far)) {
      return false;
    }
    range = far ? AxisRange{cell, cell} : AxisRange{cell - 1, cell + 1};
    return true;
  }
  static std::uint64_t SparseKey(std::int32_t cellX, std::int32_t cellY);

  // The points being bucketed, as Build was given them.
  struct Points {
    int count;
    const float* xs;
    const float* ys;
    std::size_t stride;
  };
  static float X(const Points& points, int k);
  static float Y(const Points& points, int k);
  // A point's cells, worked out afresh in each pass rather than kept, which
  // costs less than the memory it would take.
  struct Cells {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool far = false;
  };
  // False when the point passes no box test.
  static bool CellsOf(const Points& points, int k, Cells& cells);
  // The cells the points near enough to size the grid span, and how many
  // others there are.
  struct Bounds {
    std::int32_t minX = std::numeric_limits<std::int32_t>::max();
    std::int32_t minY = std::numeric_limits<std::int32_t>::max();
    std::int32_t maxX = std::numeric_limits<std::int32_t>::min();
    std::int32_t maxY = std::numeric_limits<std::int32_t>::min();
    int far = 0;
  };
  // `plain` tells whether every point is finite and nearer than 2^30, so that
  // its cells are NearCell's.
  static Bounds FindBounds(const Points& points, bool& plain, Workers& workers);
  void BuildDense(const Points& points, const Bounds& all, std::int64_t height, bool plain, Workers& workers);
  void BuildSparse(const Points& points);

  bool dense_ = true;
  std::int32_t minX_ = 0;
  std::int32_t minY_ = 0;
  std::int32_t maxX_ = -1;
  std::int32_t maxY_ = -1;
  std::int64_t height_ = 0;
  std::vector<std::int32_t> cellOf_;  // dense: per point, while building
  std::vector<std::int32_t> fill_;    // dense: per cell, while building
  std::vector<std::int32_t> start_;   // dense: per cell (one more); sparse: per listed cell
  std::vector<std::uint64_t> sparseKeys_;
  // Point numbers grouped by cell, and their coordinates alike, so that a
  // run is read in order; each with kRunPadding more at the end.
  std::vector<std::int32_t> items_;
  std::vector<float> itemXs_;
  std::vector<float> itemYs_;

  Run RunOf(std::int32_t begin, std::int32_t end) const {
    const auto at = static_cast<std::size_t>(begin);
    return {items_.data() + at, itemXs_.data() + at, itemYs_.data() + at, end - begin};
  }
};

template <class VisitRun>
void SpatialGrid::ForEachNearRun(float x, float y, VisitRun&& visitRun) const {
  AxisRange rangeX{};
  AxisRange rangeY{};
  if (!Range(x, rangeX) || !Range(y, rangeY)) {
    return;
  }
  if (dense_) {
    const std::int32_t lowX = std::max(rangeX.low, minX_);
    const std::int32_t highX = std::min(rangeX.high, maxX_);
    const std::int32_t lowY = std::max(rangeY.low, minY_);
    const std::int32_t highY = std::min(rangeY.high, maxY_);
    if (lowY > highY) {
      return;
    }
    // Neighbouring cells of one column are neighbours in the array too. The
    // arrays are taken once: the visits' stores might otherwise be taken to
    // change them.
    const std::int32_t* const starts = start_.data();
    const std::int32_t* const items = items_.data();
    const float* const itemXs = itemXs_.data();
    const float* const itemYs = itemYs_.data();
    const std::int64_t height = height_;
    std::int64_t columnBase = (std::int64_t{lowX} - minX_) * height - minY_;
    for (std::int32_t column = lowX; column <= highX; ++column, columnBase += height) {
      const std::int32_t begin = starts[columnBase + lowY];
      const std::int32_t end = starts[columnBase + highY + 1];
      visitRun(Run{items + begin, itemXs + begin, itemYs + begin, end - begin});
    }
    return;
  }
  for (std::int64_t column = rangeX.low; column <= rangeX.high; ++column) {
    const std::uint64_t first = SparseKey(static_cast<std::int32_t>(column), rangeY.low);
    const std::uint64_t last = SparseKey(static_cast<std::int32_t>(column), rangeY.high);
    for (auto cell = std::lower_bound(sparseKeys_.begin(), sparseKeys_.end(), first);
         cell != sparseKeys_.end() && *cell <= last; ++cell) {
      const auto index = static_cast<std::size_t>(cell - sparseKeys_.begin());
      visitRun(RunOf(start_[index], start_[index + 1]));
    }
  }
}

}  // namespace brakovel
