#include "world/SpatialGrid.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "world/Parallel.h"

namespace brakovel {
namespace {


// Calls visit(k) for k from begin to end - 1, alternating between the two
// halves: neighbouring points often share a cell, and a count stepped twice
// in a row waits for its own store.
template <class Visit>
void InTwoStreams(int begin, int end, Visit&& visit) {
  const int half = (end - begin) / 2;
  for (int k = begin; k < begin + half; ++k) {
    visit(k);
    visit(k + half);
  }
  if ((end - begin) % 2 != 0) {
    visit(end - 1);
  }
}

}  // namespace

std::uint64_t SpatialGrid::SparseKey(std::int32_t cellX, std::int32_t cellY) {
  // Columns first, then rows, both in order, so a column's cells follow each other.
  const std::uint32_t column = static_cast<std::uint32_t>(cellX) ^ 0x80000000U;
  const std::uint32_t row = static_cast<std::uint32_t>(cellY) ^ 0x80000000U;
  return (std::uint64_t{column} << 32U) | row;
}

bool SpatialGrid::CellsOf(const Points& points, int k, Cells& cells) {
  bool farX = false;
  bool farY = false;
  const SnapshotEntry& point = points.entries[k];
  if (!CellOf(point.x, kColumns, cells.x, farX) || !CellOf(point.y, kRows, cells.y, farY)) {
    return false;
  }
  cells.far = farX || farY;
  return true;
}

void SpatialGrid::Build(const SnapshotEntry* entries, int count, Workers& workers) {
  const Points points{entries, count};
  bool plain = true;
  const Bounds all = FindBounds(points, plain, workers);
  // An array of at most a few cells per point.
  const std::int64_t cellBudget = 4 * std::int64_t{count} + 4096;
  const bool whole = all.far == 0 && all.Area() <= cellBudget;
  const Bounds core = whole ? all : FindCore(points, all, cellBudget);
  BuildSparse(points, BuildDense(points, core, plain && whole, workers));
  MarkStretches(workers);
}

SpatialGrid::Bounds SpatialGrid::FindBounds(const Points& points, bool& plain, Workers& workers) {
  // The cells' bounds from the coordinates' bounds, as a cell grows with its
  // coordinate; worked out cell by cell only when some point is far or not
  // finite.
  struct Extent {
    float minX = std::numeric_limits<float>::infinity();
    float minY = std::numeric_limits<float>::infinity();
    float maxX = -std::numeric_limits<float>::infinity();
    float maxY = -std::numeric_limits<float>::infinity();
    bool plain = true;
  };
  const int count = points.count;
  const int chunks = ChunkCount(count, kGridGrain);
  std::vector<Extent> extents(static_cast<std::size_t>(chunks));
  ParallelChunks(workers, count, kGridGrain, [&](int chunk, int begin, int end) {
    constexpr float kFar = 1073741824.0F;  // 2^30, as CellOf
    Extent extent;
    for (int k = begin; k < end; ++k) {
      const float x = points.entries[k].x;
      const float y = points.entries[k].y;
      extent.minX = x < extent.minX ? x : extent.minX;
      extent.maxX = x > extent.maxX ? x : extent.maxX;
      extent.minY = y < extent.minY ? y : extent.minY;
      extent.maxY = y > extent.maxY ? y : extent.maxY;
      // False for NaN too.
      extent.plain = extent.plain && std::fabs(x) < kFar && std::fabs(y) < kFar;
    }
    extents[static_cast<std::size_t>(chunk)] = extent;
  });
  Bounds all;
  plain = std::all_of(extents.begin(), extents.end(), [](const Extent& extent) { return extent.plain; });
  if (plain) {
    for (const Extent& extent : extents) {
      bool far = false;
      Bounds bounds;
      CellOf(extent.minX, kColumns, bounds.minX, far);
      CellOf(extent.maxX, kColumns, bounds.maxX, far);
      CellOf(extent.minY, kRows, bounds.minY, far);
      CellOf(extent.maxY, kRows, bounds.maxY, far);
      all.minX = std::min(all.minX, bounds.minX);
      all.maxX = std::max(all.maxX, bounds.maxX);
      all.minY = std::min(all.minY, bounds.minY);
      all.maxY = std::max(all.maxY, bounds.maxY);
    }
    return all;
  }
  std::vector<Bounds> perChunk(static_cast<std::size_t>(chunks));
  ParallelChunks(workers, count, kGridGrain, [&](int chunk, int begin, int end) {
    Bounds bounds;
    Cells cells;
    for (int k = begin; k < end; ++k) {
      if (!CellsOf(points, k, cells)) {
        continue;
      }
      if (cells.far) {
        ++bounds.far;
        continue;
      }
      bounds.minX = std::min(bounds.minX, cells.x);
      bounds.maxX = std::max(bounds.maxX, cells.x);
      bounds.minY = std::min(bounds.minY, cells.y);
      bounds.maxY = std::max(bounds.maxY, cells.y);
    }
    perChunk[static_cast<std::size_t>(chunk)] = bounds;
  });
  for (const Bounds& bounds : perChunk) {
    all.minX = std::min(all.minX, bounds.minX);
    all.maxX = std::max(all.maxX, bounds.maxX);
    all.minY = std::min(all.minY, bounds.minY);
    all.maxY = std::max(all.maxY, bounds.maxY);
    all.far += bounds.far;
  }
  return all;
}

SpatialGrid::Bounds SpatialGrid::FindCore(const Points& points, const Bounds& all, std::int64_t cellBudget) {
  // Cells of up to 1024 points spread over the sequence.
  constexpr int kSamples = 1024;
  const int step = std::max(1, points.count / kSamples);
  std::vector<std::int32_t> xs;
  std::vector<std::int32_t> ys;
  Cells cells;
  for (int k = 0; k < points.count; k += step) {
    if (CellsOf(points, k, cells) && !cells.far) {
      xs.push_back(cells.x);
      ys.push_back(cells.y);
    }
  }
  Bounds core;
  if (xs.empty()) {
    return core;
  }
  // The middle 98 % of the sample, widened by half its span on each side,
  // within the bounds of all points.
  const auto widened = [](std::vector<std::int32_t>& cellsAlong, std::int32_t low, std::int32_t high) {
    const auto cut = static_cast<std::ptrdiff_t>(cellsAlong.size() / 100);
    const auto firstAt = cellsAlong.begin() + cut;
    const auto lastAt = cellsAlong.end() - 1 - cut;
    std::nth_element(cellsAlong.begin(), firstAt, cellsAlong.end());
    const std::int64_t first = *firstAt;
    std::nth_element(firstAt, lastAt, cellsAlong.end());
    const std::int64_t last = *lastAt;
    const std::int64_t margin = (last - first) / 2 + 4;
    return AxisRange{static_cast<std::int32_t>(std::max<std::int64_t>(first - margin, low)),
                     static_cast<std::int32_t>(std::min<std::int64_t>(last + margin, high))};
  };
  const AxisRange x = widened(xs, all.minX, all.maxX);
  const AxisRange y = widened(ys, all.minY, all.maxY);
  core.minX = x.low;
  core.maxX = x.high;
  core.minY = y.low;
  core.maxY = y.high;
  return core.Area() <= cellBudget ? core : Bounds{};
}

std::vector<std::int32_t> SpatialGrid::BuildDense(const Points& points, const Bounds& core, bool plain,
                                                  Workers& workers) {
  const int count = points.count;
  minX_ = core.minX;
  minY_ = core.minY;
  maxX_ = core.maxX;
  maxY_ = core.maxY;
  if (core.Area() == 0) {
    minX_ = minY_ = 0;
    maxX_ = maxY_ = -1;
  }
  height_ = maxY_ >= minY_ ? std::int64_t{maxY_} - minY_ + 1 : 0;
  const auto cellCount = static_cast<std::size_t>(height_ > 0 ? (std::int64_t{maxX_} - minX_ + 1) * height_ : 0);
  // Copied, so that the loops below keep them in registers.
  const std::int64_t minX = minX_;
  const std::int64_t minY = minY_;
  const std::int64_t maxX = maxX_;
  const std::int64_t maxY = maxY_;
  const std::int64_t columnHeight = height_;
  const auto cellIndex = [=](const Cells& cells) {
    return static_cast<std::size_t>((cells.x - minX) * columnHeight + (cells.y - minY));
  };
  start_.assign(cellCount + 1, 0);
  cellOf_.resize(static_cast<std::size_t>(count));
  // Counted and filled with atomic steps when the threads share the cells,
  // with plain ones when a single chunk runs on the caller's thread alone.
  // Shared, a counter is stepped once per run of points in one cell, so that
  // the threads do not pass a stack's cell between them point by point.
  const bool shared = workers.Threads() > 1 && ChunkCount(count, kGridGrain) > 1;
  const auto bump = [](std::int32_t& counter, std::int32_t by) {
    return std::atomic_ref<std::int32_t>(counter).fetch_add(by, std::memory_order_relaxed);
  };
  constexpr std::int32_t kNoCell = -1;
  constexpr std::int32_t kOutside = -2;
  std::int32_t* const cellOfs = cellOf_.data();
  std::int32_t* const starts = start_.data();
  const auto findCell = [&](int k) {
    Cells cells;
    if (plain) {
      cells.x = NearCell(points.entries[k].x, kColumns);
      cells.y = NearCell(points.entries[k].y, kRows);
    } else if (!CellsOf(points, k, cells)) {
      return kNoCell;
    } else if (cells.far || cells.x < minX || cells.x > maxX || cells.y < minY || cells.y > maxY) {
      return kOutside;
    }
    return static_cast<std::int32_t>(cellIndex(cells));
  };
  // The end of the run of points from k on in k's cell.
  const auto runEnd = [cellOfs](int k, int end) {
    int last = k + 1;
    while (last < end && cellOfs[last] == cellOfs[k]) {
      ++last;
    }
    return last;
  };
  ParallelChunks(workers, count, kGridGrain, [&](int, int begin, int end) {
    if (!shared) {
      InTwoStreams(begin, end, [&](int k) {
        const std::int32_t cell = findCell(k);
        cellOfs[k] = cell;
        if (cell >= 0) {
          ++starts[static_cast<std::size_t>(cell) + 1];
        }
      });
      return;
    }
    for (int k = begin; k < end; ++k) {
      cellOfs[k] = findCell(k);
    }
    for (int k = begin; k < end;) {
      const int last = runEnd(k, end);
      if (cellOfs[k] >= 0) {
        bump(starts[static_cast<std::size_t>(cellOfs[k]) + 1], last - k);
      }
      k = last;
    }
  });
  for (std::size_t cell = 0; cell < cellCount; ++cell) {
    start_[cell + 1] += start_[cell];
  }
  const auto filled = static_cast<std::size_t>(start_[cellCount]);
  Resize(filled, static_cast<std::size_t>(count) + kRunPadding);
  // The fill cursors start where the cells start.
  fill_.assign(start_.begin(), start_.end() - 1);
  std::int32_t* const fills = fill_.data();
  ParallelChunks(workers, count, kGridGrain, [&](int, int begin, int end) {
    if (!shared) {
      InTwoStreams(begin, end, [&](int k) {
        const std::int32_t cell = cellOfs[k];
        if (cell >= 0) {
          Place(static_cast<std::size_t>(fills[cell]++), points.entries[k], k);
        }
      });
      return;
    }
    for (int k = begin; k < end;) {
      const int last = runEnd(k, end);
      if (cellOfs[k] >= 0) {
        auto at = static_cast<std::size_t>(bump(fills[cellOfs[k]], last - k));
        for (int member = k; member < last; ++member) {
          Place(at++, points.entries[member], member);
        }
      }
      k = last;
    }
  });
  std::vector<std::int32_t> outside;
  if (!plain) {
    for (int k = 0; k < count; ++k) {
      if (cellOfs[k] == kOutside) {
        outside.push_back(k);
      }
    }
  }
  return outside;
}

void SpatialGrid::BuildSparse(const Points& points, const std::vector<std::int32_t>& outside) {
  std::vector<std::pair<std::uint64_t, std::int32_t>> keyed;
  keyed.reserve(outside.size());
  Cells cells;
  for (const std::int32_t k : outside) {
    CellsOf(points, k, cells);
    keyed.emplace_back(SparseKey(cells.x, cells.y), k);
  }
  std::sort(keyed.begin(), keyed.end());
  sparseKeys_.clear();
  sparseStart_.clear();
  std::size_t at = keys_.size();
  Resize(at + keyed.size() + kRunPadding, at + keyed.size() + kRunPadding);
  for (const auto& [key, k] : keyed) {
    if (sparseKeys_.empty() || sparseKeys_.back() != key) {
      sparseKeys_.push_back(key);
      sparseStart_.push_back(static_cast<std::int32_t>(at));
    }
    Place(at++, points.entries[k], k);
  }
  sparseStart_.push_back(static_cast<std::int32_t>(at));
}

void SpatialGrid::MarkStretches(Workers& workers) {
  // Every point placed holds a place in cellOf_; chunks end stretches, so
  // that each chunk marks its own.
  const int placed = static_cast<int>(keys_.size()) - kRunPadding;
  std::int32_t* const stretches = cellOf_.data();
  const float* const xs = xs_.data();
  const float* const ys = ys_.data();
  const auto bits = [](float value) { return std::bit_cast<std::uint32_t>(value); };
  ParallelChunks(workers, placed, kGridGrain, [&](int, int begin, int end) {
    // Most chunks hold no identical points side by side, which a loop the
    // compiler vectorises tells; then no stretch begins before the chunk's end.
    unsigned identical = 0;
    for (int j = begin; j + 1 < end; ++j) {
      identical |=
          static_cast<unsigned>(bits(xs[j]) == bits(xs[j + 1])) & static_cast<unsigned>(bits(ys[j]) == bits(ys[j + 1]));
    }
    if (identical == 0) {
      for (int j = begin; j < end; ++j) {
        stretches[j] = end - j;
      }
      return;
    }
    // Backwards: `same` identical points from j + 1 on, the nearest stretch
    // (or the chunk's end) after j, and the bits of the point after j.
    int same = 1;
    int next = end;
    std::uint32_t afterX = bits(xs[end - 1]);
    std::uint32_t afterY = bits(ys[end - 1]);
    const auto endStretch = [&](int first) {
      if (same >= kShortestStretch) {
        stretches[first] = 0;
        stretches[first + 1] = same;
        next = first;
      }
    };
    stretches[end - 1] = 1;
    for (int j = end - 2; j >= begin; --j) {
      const std::uint32_t x = bits(xs[j]);
      const std::uint32_t y = bits(ys[j]);
      if (x == afterX && y == afterY) {
        ++same;
      } else {
        endStretch(j + 1);
        same = 1;
        afterX = x;
        afterY = y;
      }
      stretches[j] = next - j;
    }
    endStretch(begin);
  });
}

std::size_t SpatialGrid::MemoryBytes() const {
  return (cellOf_.capacity() + fill_.capacity() + start_.capacity() + sparseStart_.capacity() + keys_.capacity() +
          ids_.capacity()) *
             sizeof(std::int32_t) +
         (xs_.capacity() + ys_.capacity()) * sizeof(float) + sparseKeys_.capacity() * sizeof(std::uint64_t);
}

}  // namespace brakovel
