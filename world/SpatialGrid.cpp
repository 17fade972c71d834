#include "world/SpatialGrid.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "world/Parallel.h"

namespace brakovel {
namespace {

constexpr std::int32_t kNoCell = std::numeric_limits<std::int32_t>::min();

float At(const float* base, std::size_t stride, int k) {
  float value = 0.0F;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(base) + stride * static_cast<std::size_t>(k), sizeof value);
  return value;
}

}  // namespace

std::uint64_t SpatialGrid::SparseKey(std::int32_t cellX, std::int32_t cellY) {
  // Rows first, then columns, both in order, so a row's cells follow each other.
  const std::uint32_t row = static_cast<std::uint32_t>(cellY) ^ 0x80000000U;
  const std::uint32_t column = static_cast<std::uint32_t>(cellX) ^ 0x80000000U;
  return (std::uint64_t{row} << 32U) | column;
}

void SpatialGrid::Build(int count, const float* xs, const float* ys, std::size_t stride, Workers& workers) {
  const auto size = static_cast<std::size_t>(count);
  cellX_.resize(size);
  cellY_.resize(size);
  struct Bounds {
    std::int32_t minX = std::numeric_limits<std::int32_t>::max();
    std::int32_t minY = std::numeric_limits<std::int32_t>::max();
    std::int32_t maxX = std::numeric_limits<std::int32_t>::min();
    std::int32_t maxY = std::numeric_limits<std::int32_t>::min();
    int far = 0;
  };
  constexpr int kGrain = 8192;
  std::vector<Bounds> perChunk(static_cast<std::size_t>(ChunkCount(count, kGrain)));
  ParallelChunks(workers, count, kGrain, [&](int chunk, int begin, int end) {
    Bounds bounds;
    for (int k = begin; k < end; ++k) {
      std::int32_t cellX = 0;
      std::int32_t cellY = 0;
      bool farX = false;
      bool farY = false;
      if (!SpatialGrid::CellOf(At(xs, stride, k), cellX, farX) || !SpatialGrid::CellOf(At(ys, stride, k), cellY, farY)) {
        cellX_[static_cast<std::size_t>(k)] = kNoCell;
        continue;
      }
      cellX_[static_cast<std::size_t>(k)] = cellX;
      cellY_[static_cast<std::size_t>(k)] = cellY;
      if (farX || farY) {
        ++bounds.far;
        continue;
      }
      bounds.minX = std::min(bounds.minX, cellX);
      bounds.maxX = std::max(bounds.maxX, cellX);
      bounds.minY = std::min(bounds.minY, cellY);
      bounds.maxY = std::max(bounds.maxY, cellY);
    }
    perChunk[static_cast<std::size_t>(chunk)] = bounds;
  });
  Bounds all;
  for (const Bounds& bounds : perChunk) {
    all.minX = std::min(all.minX, bounds.minX);
    all.maxX = std::max(all.maxX, bounds.maxX);
    all.minY = std::min(all.minY, bounds.minY);
    all.maxY = std::max(all.maxY, bounds.maxY);
    all.far += bounds.far;
  }
  const std::int32_t minX = all.minX;
  const std::int32_t minY = all.minY;

  const std::int64_t width = all.maxX >= minX ? std::int64_t{all.maxX} - minX + 1 : 0;
  const std::int64_t height = all.maxY >= minY ? std::int64_t{all.maxY} - minY + 1 : 0;
  dense_ = all.far == 0 && width * height <= 4 * std::int64_t{count} + 4096;
  items_.clear();
  if (dense_) {
    minX_ = minX;
    minY_ = minY;
    maxX_ = all.maxX;
    maxY_ = all.maxY;
    width_ = width;
    const auto cells = static_cast<std::size_t>(width * height);
    start_.assign(cells + 1, 0);
    std::vector<std::int32_t>& cellOf = cellX_;
    ParallelChunks(workers, count, kGrain, [&](int, int begin, int end) {
      for (int k = begin; k < end; ++k) {
        const auto at = static_cast<std::size_t>(k);
        if (cellOf[at] == kNoCell) {
          continue;
        }
        const std::int64_t cell = (std::int64_t{cellY_[at]} - minY) * width + (std::int64_t{cellOf[at]} - minX);
        cellOf[at] = static_cast<std::int32_t>(cell);
        std::atomic_ref<std::int32_t>(start_[static_cast<std::size_t>(cell) + 1]).fetch_add(1, std::memory_order_relaxed);
      }
    });
    for (std::size_t cell = 0; cell < cells; ++cell) {
      start_[cell + 1] += start_[cell];
    }
    items_.resize(static_cast<std::size_t>(start_[cells]));
    // The fill cursors start where the cells start.
    std::vector<std::int32_t>& fill = cellY_;
    fill.assign(start_.begin(), start_.end() - 1);
    ParallelChunks(workers, count, kGrain, [&](int, int begin, int end) {
      for (int k = begin; k < end; ++k) {
        const std::int32_t cell = cellOf[static_cast<std::size_t>(k)];
        if (cell == kNoCell) {
          continue;
        }
        const std::int32_t place =
            std::atomic_ref<std::int32_t>(fill[static_cast<std::size_t>(cell)]).fetch_add(1, std::memory_order_relaxed);
        items_[static_cast<std::size_t>(place)] = k;
      }
    });
    return;
  }

  std::vector<std::pair<std::uint64_t, std::int32_t>> keyed;
  keyed.reserve(size);
  for (int k = 0; k < count; ++k) {
    const auto at = static_cast<std::size_t>(k);
    if (cellX_[at] != kNoCell) {
      keyed.emplace_back(SparseKey(cellX_[at], cellY_[at]), k);
    }
  }
  std::sort(keyed.begin(), keyed.end());
  sparseKeys_.clear();
  start_.clear();
  items_.reserve(keyed.size());
  for (const auto& [key, k] : keyed) {
    if (sparseKeys_.empty() || sparseKeys_.back() != key) {
      sparseKeys_.push_back(key);
      start_.push_back(static_cast<std::int32_t>(items_.size()));
    }
    items_.push_back(k);
  }
  start_.push_back(static_cast<std::int32_t>(items_.size()));
}

std::size_t SpatialGrid::MemoryBytes() const {
  return (cellX_.capacity() + cellY_.capacity() + start_.capacity() + items_.capacity()) * sizeof(std::int32_t) +
         sparseKeys_.capacity() * sizeof(std::uint64_t);
}

}  // namespace brakovel
