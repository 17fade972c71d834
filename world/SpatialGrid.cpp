#include "world/SpatialGrid.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "world/Parallel.h"

namespace brakovel {
namespace {

float At(const float* base, std::size_t stride, int k) {
  float value = 0.0F;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(base) + stride * static_cast<std::size_t>(k),
              sizeof value);
  return value;
}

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

float SpatialGrid::X(const Points& points, int k) { return At(points.xs, points.stride, k); }
float SpatialGrid::Y(const Points& points, int k) { return At(points.ys, points.stride, k); }

bool SpatialGrid::CellsOf(const Points& points, int k, Cells& cells) {
  bool farX = false;
  bool farY = false;
  if (!CellOf(X(points, k), cells.x, farX) || !CellOf(Y(points, k), cells.y, farY)) {
    return false;
  }
  cells.far = farX || farY;
  return true;
}

void SpatialGrid::Build(int count, const float* xs, const float* ys, std::size_t stride, Workers& workers) {
  const Points points{count, xs, ys, stride};
  bool plain = true;
  const Bounds all = FindBounds(points, plain, workers);
  const std::int64_t width = all.maxX >= all.minX ? std::int64_t{all.maxX} - all.minX + 1 : 0;
  const std::int64_t height = all.maxY >= all.minY ? std::int64_t{all.maxY} - all.minY + 1 : 0;
  dense_ = all.far == 0 && width * height <= 4 * std::int64_t{count} + 4096;
  if (dense_) {
    BuildDense(points, all, height, plain, workers);
  } else {
    BuildSparse(points);
  }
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
      const float x = X(points, k);
      const float y = Y(points, k);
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
      CellOf(extent.minX, bounds.minX, far);
      CellOf(extent.maxX, bounds.maxX, far);
      CellOf(extent.minY, bounds.minY, far);
      CellOf(extent.maxY, bounds.maxY, far);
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

void SpatialGrid::BuildDense(const Points& points, const Bounds& all, std::int64_t height, bool plain,
                             Workers& workers) {
  const int count = points.count;
  minX_ = all.minX;
  minY_ = all.minY;
  maxX_ = all.maxX;
  maxY_ = all.maxY;
  height_ = height;
  const auto cellCount = static_cast<std::size_t>((std::int64_t{maxX_} - minX_ + 1) * height);
  // Copied, so that the loops below keep them in registers.
  const std::int64_t minX = minX_;
  const std::int64_t minY = minY_;
  const std::int64_t columnHeight = height_;
  const auto cellIndex = [=](const Cells& cells) {
    return static_cast<std::size_t>((cells.x - minX) * columnHeight + (cells.y - minY));
  };
  start_.assign(cellCount + 1, 0);
  cellOf_.resize(static_cast<std::size_t>(count));
  // Counted and filled with atomic steps when the threads share the cells,
  // with plain ones when a single chunk runs on the caller's thread alone.
  const bool shared = workers.Threads() > 1 && ChunkCount(count, kGridGrain) > 1;
  const auto bump = [shared](std::int32_t& counter) {
    return shared ? std::atomic_ref<std::int32_t>(counter).fetch_add(1, std::memory_order_relaxed) : counter++;
  };
  constexpr std::int32_t kNoCell = -1;
  std::int32_t* const cellOfs = cellOf_.data();
  std::int32_t* const starts = start_.data();
  ParallelChunks(workers, count, kGridGrain, [&](int, int begin, int end) {
    InTwoStreams(begin, end, [&](int k) {
      Cells cells;
      std::int32_t& cellOf = cellOfs[k];
      if (plain) {
        cells.x = NearCell(X(points, k));
        cells.y = NearCell(Y(points, k));
        cellOf = static_cast<std::int32_t>(cellIndex(cells));
      } else {
        cellOf = CellsOf(points, k, cells) ? static_cast<std::int32_t>(cellIndex(cells)) : kNoCell;
        if (cellOf == kNoCell) {
          return;
        }
      }
      bump(starts[static_cast<std::size_t>(cellOf) + 1]);
    });
  });
  for (std::size_t cell = 0; cell < cellCount; ++cell) {
    start_[cell + 1] += start_[cell];
  }
  const auto filled = static_cast<std::size_t>(start_[cellCount]);
  items_.resize(filled + kRunPadding);
  itemXs_.resize(filled + kRunPadding);
  itemYs_.resize(filled + kRunPadding);
  // The fill cursors start where the cells start.
  fill_.assign(start_.begin(), start_.end() - 1);
  std::int32_t* const fills = fill_.data();
  std::int32_t* const items = items_.data();
  float* const itemXs = itemXs_.data();
  float* const itemYs = itemYs_.data();
  ParallelChunks(workers, count, kGridGrain, [&](int, int begin, int end) {
    InTwoStreams(begin, end, [&](int k) {
      const std::int32_t cell = cellOfs[k];
      if (cell != kNoCell) {
        const auto at = static_cast<std::size_t>(bump(fills[cell]));
        items[at] = k;
        itemXs[at] = X(points, k);
        itemYs[at] = Y(points, k);
      }
    });
  });
}

void SpatialGrid::BuildSparse(const Points& points) {
  std::vector<std::pair<std::uint64_t, std::int32_t>> keyed;
  keyed.reserve(static_cast<std::size_t>(points.count));
  Cells cells;
  for (int k = 0; k < points.count; ++k) {
    if (CellsOf(points, k, cells)) {
      keyed.emplace_back(SparseKey(cells.x, cells.y), k);
    }
  }
  std::sort(keyed.begin(), keyed.end());
  sparseKeys_.clear();
  start_.clear();
  items_.clear();
  itemXs_.clear();
  itemYs_.clear();
  for (const auto& [key, k] : keyed) {
    if (sparseKeys_.empty() || sparseKeys_.back() != key) {
      sparseKeys_.push_back(key);
      start_.push_back(static_cast<std::int32_t>(items_.size()));
    }
    items_.push_back(k);
    itemXs_.push_back(X(points, k));
    itemYs_.push_back(Y(points, k));
  }
  start_.push_back(static_cast<std::int32_t>(items_.size()));
  items_.resize(items_.size() + kRunPadding);
  itemXs_.resize(itemXs_.size() + kRunPadding);
  itemYs_.resize(itemYs_.size() + kRunPadding);
}

std::size_t SpatialGrid::MemoryBytes() const {
  return (cellOf_.capacity() + fill_.capacity() + start_.capacity() + items_.capacity()) * sizeof(std::int32_t) +
         (itemXs_.capacity() + itemYs_.capacity()) * sizeof(float) + sparseKeys_.capacity() * sizeof(std::uint64_t);
}

}  // namespace brakovel
