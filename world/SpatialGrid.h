#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "world/Containers.h"
#include "world/Parallel.h"

namespace brakovel {

// Buckets points by cells, so that every point closer than 30 pixels on both
// axes to a position lies in the cells around it. The cell sizes are powers
// of two, so cell numbers are exact for any float. Beyond 2^30 pixels
// neighbouring floats lie at least 128 apart, so there a coordinate is its own
// cell, and a point with a NaN or infinite coordinate passes no box test at
// all and is left out. The cells are a dense array over the box where nearly
// all points lie, and a sorted sparse list for the points outside it, so that
// stragglers far away never size the array. Cells are numbered column by
// column, as the tools place particles. Points at bitwise the same place lie
// side by side in a cell as they were placed, and such stretches are marked,
// so that a stack at one spot is tested once per stretch rather than once
// per member.
class SpatialGrid {
 public:
  // Buckets the points 0 ... count - 1 (fewer than 2^30). With
  // `inLastOrder` the caller tells that they are the last build's points,
  // each under its number: where the last build placed every one of them,
  // they are then taken in the order it placed them, which follows space
  // whatever their numbers' order.
  void Build(const SnapshotEntry* points, int count, Workers& workers, bool inLastOrder = false);

  // A point's key: its number times two, plus one when it is cohesive, so
  // that keys sort as the numbers do.
  static int PointOf(std::int32_t key) { return key >> 1; }
  static bool CohesiveKey(std::int32_t key) { return (key & 1) != 0; }

  // A point as the grid holds it, all in one record, so that the few points
  // of a run share one or two cache lines wherever the run lies. The key and
  // id come first, as in the step's near entries, which put offsets in place
  // of the coordinates.
  struct alignas(16) Point {
    std::int32_t key;
    ParticleId id;
    float x;
    float y;
  };
  // Points that lie together in the grid. They may be read up to
  // kRunPadding records past `count`.
  struct Run {
    const Point* points;
    std::int32_t count;
  };
  static constexpr int kRunPadding = 3;

  // The stretches of identical points in a run, kept apart from it so that
  // the runs of other worlds carry nothing more. stretches[j] > 0: no
  // stretch begins before j + stretches[j]; stretches[j] = 0: one begins at
  // j, of stretches[j + 1] points (at least kShortestStretch), all in the
  // run. A run never begins inside a stretch. Null when no run holds one.
  const std::int32_t* StretchesOf(const Run& run) const {
    return stretches_.empty() ? nullptr : stretches_.data() + (run.points - points_.data());
  }
  static constexpr int kShortestStretch = 4;

  // Calls visit(k) for every point k in the cells around (x, y), in no
  // particular order.
  template <class Visit>
  void ForEachNear(float x, float y, Visit&& visit) const {
    ForEachNearRun(x, y, [&](const Run& run) {
      for (std::int32_t at = 0; at < run.count; ++at) {
        visit(PointOf(run.points[at].key));
      }
    });
  }

  // The same points as runs: visitRun(run) for each stretch of them.
  template <class VisitRun>
  void ForEachNearRun(float x, float y, VisitRun&& visitRun) const {
    ForEachArrayRun(x, y, visitRun);
    ForEachListedRun(x, y, visitRun);
  }
  // The runs of ForEachNearRun in the array's cells, one per column, and
  // those in the sparse list's, which only points near the array's edge or
  // outside it have.
  template <class VisitRun>
  void ForEachArrayRun(float x, float y, VisitRun&& visitRun) const;
  template <class VisitRun>
  void ForEachListedRun(float x, float y, VisitRun&& visitRun) const;

  // Every point the grid holds, cell by cell: neighbours in space lie near
  // each other here whatever the order they were given in.
  Run Placed() const { return RunOf(0, static_cast<std::int32_t>(points_.size()) - kRunPadding); }
  // The numbers of the points Placed holds, in its order, into `numbers`.
  void PlacedNumbers(std::int32_t* numbers, Workers& workers) const;

  std::size_t MemoryBytes() const;

 private:
  struct AxisRange {
    std::int32_t low;
    std::int32_t high;
  };
  // Cells are 16 pixels square: a column of cells then holds one column of
  // a grid placed 20 apart, so the candidates of a particle in such a grid
  // come in Snapshot order, column by column; five columns and five rows of
  // cells hold every point within 30, and five cells of such a column hold
  // four of its points, one group of four for the filter.
  struct Axis {
    double scale;        // one over the cell size
    std::int32_t reach;  // cells on either side that the box can reach
  };
  static constexpr Axis kColumns{1.0 / 16.0, 2};
  static constexpr Axis kRows{1.0 / 16.0, 2};
  // The cell of a coordinate below 2^30 in magnitude: the floor of value
  // over the cell size, exact in double; truncated and stepped down below
  // zero, far cheaper than floor without a rounding instruction.
  static std::int32_t NearCell(float value, const Axis& axis) {
    const double scaled = static_cast<double>(value) * axis.scale;
    const auto truncated = static_cast<std::int32_t>(scaled);
    return truncated - (scaled < static_cast<double>(truncated) ? 1 : 0);
  }
  static constexpr float kFar = 1073741824.0F;  // 2^30
  // Below 2^30 in magnitude, so that NearCell gives its cell; false for NaN.
  static bool IsNear(float value) { return std::fabs(value) < kFar; }
  // The cell of one coordinate; false for NaN and infinity.
  static bool CellOf(float value, const Axis& axis, std::int32_t& cell, bool& far) {
    constexpr std::int32_t kFarCellBase = 1 << 27;  // beyond every cell number below 2^30 / 16
    if (!std::isfinite(value)) {
      return false;
    }
    far = !IsNear(value);
    if (!far) {
      cell = NearCell(value, axis);
      return true;
    }
    // Every float from 2^30 on is a cell of its own, numbered in order.
    const auto steps =
        static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(std::fabs(value)) - std::bit_cast<std::uint32_t>(kFar));
    cell = value > 0.0F ? kFarCellBase + steps : -kFarCellBase - steps - 1;
    return true;
  }
  static bool Range(float value, const Axis& axis, AxisRange& range) {
    std::int32_t cell = 0;
    bool far = false;
    if (!CellOf(value, axis, cell, far)) {
      return false;
    }
    range = far ? AxisRange{cell, cell} : AxisRange{cell - axis.reach, cell + axis.reach};
    return true;
  }
  static std::uint64_t SparseKey(std::int32_t cellX, std::int32_t cellY);

  // The points being bucketed, as Build was given them, and unless null the
  // order to take them in: each number once.
  struct Points {
    const SnapshotEntry* entries;
    int count;
    const std::int32_t* order;
  };
  // A point's cells, worked out afresh in each pass rather than kept, which
  // costs less than the memory it would take.
  struct Cells {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool far = false;
  };
  // False when the point passes no box test.
  static bool CellsOf(const SnapshotEntry& point, Cells& cells);
  // A box of cells, and how many points lie far or outside it.
  struct Bounds {
    std::int32_t minX = std::numeric_limits<std::int32_t>::max();
    std::int32_t minY = std::numeric_limits<std::int32_t>::max();
    std::int32_t maxX = std::numeric_limits<std::int32_t>::min();
    std::int32_t maxY = std::numeric_limits<std::int32_t>::min();
    int far = 0;
    std::int64_t Area() const {
      return maxX >= minX && maxY >= minY ? (std::int64_t{maxX} - minX + 1) * (std::int64_t{maxY} - minY + 1) : 0;
    }
  };
  // The cells the points nearer than 2^30 span, and how many finite others
  // there are. `plain` tells whether every point is near, so that its cells
  // are NearCell's.
  Bounds FindBounds(const Points& points, bool& plain, Workers& workers) const;
  // The box where nearly all points lie, from a sample of them; empty when
  // there is no such box small enough for the array.
  static Bounds FindCore(const Points& points, const Bounds& all, std::int64_t cellBudget);
  // Fills the array over `core`; the points outside it are returned. With
  // `plain`, every point lies in it.
  ChunkLists<std::int32_t> BuildDense(const Points& points, const Bounds& core, bool plain, Workers& workers);
  template <bool kPlain>
  struct ArrayCell;
  // Counts the points into the array's cells and places them; the points
  // outside it are returned.
  template <class FindCell>
  ChunkLists<std::int32_t> FillArray(const Points& points, const FindCell& findCell, Workers& workers);
  // Lists the given points by cell, after the array's.
  void BuildSparse(const Points& points, const ChunkLists<std::int32_t>& outside);
  // Marks the stretches of identical points (see StretchesOf) in the placed points.
  void MarkStretches(Workers& workers);

  // Points an order's entries are fetched ahead in the fill.
  static constexpr int kOrderAhead = 16;
  // Points per chunk of the build's passes.
  static constexpr int kGridMinGrain = 1024;
  int grain_ = kGridGrain;
  // The array's box (empty: no array).
  std::int32_t minX_ = 0;
  std::int32_t minY_ = 0;
  std::int32_t maxX_ = -1;
  std::int32_t maxY_ = -1;
  std::int64_t height_ = 0;
  // By place in the grid (StretchesOf); empty, its memory given back, in a
  // world without stretches.
  std::vector<std::int32_t> stretches_;
  // Per cell of the array, where its points begin, and one more: while
  // filling, start_[cell + 1] is the cell's next place, so that once filled
  // it is where the cell ends.
  std::vector<std::int32_t> start_;
  std::vector<std::uint64_t> sparseKeys_;
  std::vector<std::int32_t> sparseStart_;  // per listed cell, one more
  // The points grouped by cell, the array's first, so that a run is read in
  // order; with kRunPadding more.
  std::vector<Point> points_;

  Run RunOf(std::int32_t begin, std::int32_t end) const {
    return {points_.data() + begin, end - begin};
  }
  // Room for `room` points first, so that the sparse list's points and the
  // padding, appended later, never make the array grow twice its size.
  void Resize(std::size_t size, std::size_t room) {
    points_.reserve(room);
    points_.resize(size);
  }
  void Place(std::size_t at, const SnapshotEntry& point, int k) {
    points_[at] = {2 * k + (point.Cohesive() ? 1 : 0), point.Id(), point.x, point.y};
  }

  bool InArray(const AxisRange& x, const AxisRange& y) const {
    return x.low >= minX_ && x.high <= maxX_ && y.low >= minY_ && y.high <= maxY_;
  }
};

template <class VisitRun>
void SpatialGrid::ForEachArrayRun(float x, float y, VisitRun&& visitRun) const {
  AxisRange rangeX{};
  AxisRange rangeY{};
  if (!Range(x, kColumns, rangeX) || !Range(y, kRows, rangeY)) {
    return;
  }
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
  const Point* const points = points_.data();
  const std::int64_t height = height_;
  std::int64_t columnBase = (std::int64_t{lowX} - minX_) * height - minY_;
  for (std::int32_t column = lowX; column <= highX; ++column, columnBase += height) {
    const std::int32_t begin = starts[columnBase + lowY];
    const std::int32_t end = starts[columnBase + highY + 1];
    visitRun(Run{points + begin, end - begin});
  }
}

template <class VisitRun>
void SpatialGrid::ForEachListedRun(float x, float y, VisitRun&& visitRun) const {
  AxisRange rangeX{};
  AxisRange rangeY{};
  if (sparseKeys_.empty() || !Range(x, kColumns, rangeX) || !Range(y, kRows, rangeY) || InArray(rangeX, rangeY)) {
    return;
  }
  for (std::int64_t column = rangeX.low; column <= rangeX.high; ++column) {
    const std::uint64_t first = SparseKey(static_cast<std::int32_t>(column), rangeY.low);
    const std::uint64_t last = SparseKey(static_cast<std::int32_t>(column), rangeY.high);
    for (auto cell = std::lower_bound(sparseKeys_.begin(), sparseKeys_.end(), first);
         cell != sparseKeys_.end() && *cell <= last; ++cell) {
      const auto index = static_cast<std::size_t>(cell - sparseKeys_.begin());
      visitRun(RunOf(sparseStart_[index], sparseStart_[index + 1]));
    }
  }
}

}  // namespace brakovel
