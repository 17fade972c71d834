#include "world/SpatialGrid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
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

bool SpatialGrid::CellsOf(const SnapshotEntry& point, Cells& cells) {
  bool farX = false;
  bool farY = false;
  if (!CellOf(point.x, kColumns, cells.x, farX) || !CellOf(point.y, kRows, cells.y, farY)) {
    return false;
  }
  cells.far = farX || farY;
  return true;
}

void SpatialGrid::Build(const SnapshotEntry* entries, int count, Workers& workers, bool inLastOrder) {
  // Taken from the points before the fill writes over them.
  std::unique_ptr<std::int32_t[]> order;
  if (inLastOrder && static_cast<int>(points_.size()) - kRunPadding == count) {
    // Padded for the look-ahead.
    order = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(count) + kOrderAhead);
    PlacedNumbers(order.get(), workers);
  }
  const Points points{entries, count, order.get()};
  // Up to kGridGrain points in one chunk, whose cells then hold their points
  // in order, as the step takes them fastest. Beyond, the threads share the
  // cells and fill them out of order anyway, so the chunks are made small
  // enough that the build spreads over every thread rather than holding
  // them up.
  grain_ = count > kGridGrain ? std::clamp(count / workers.Threads(), kGridMinGrain, kGridGrain) : kGridGrain;
  bool plain = true;
  const Bounds all = FindBounds(points, plain, workers);
  // An array of at most eight cells per point, 2,048 square pixels: a world
  // spread about 45 pixels apart still has one.
  const std::int64_t cellBudget = 8 * std::int64_t{count} + 8192;
  const bool whole = all.far == 0 && all.Area() <= cellBudget;
  const Bounds core = whole ? all : FindCore(points, all, cellBudget);
  BuildSparse(points, BuildDense(points, core, plain && whole, workers));
  MarkStretches(workers);
}

void SpatialGrid::PlacedNumbers(std::int32_t* numbers, Workers& workers) const {
  const Run placed = Placed();
  ParallelChunks(workers, placed.count, kGridGrain, [&](int, int begin, int end) {
    for (int j = begin; j < end; ++j) {
      numbers[j] = PointOf(placed.points[j].key);
    }
  });
}

SpatialGrid::Bounds SpatialGrid::FindBounds(const Points& points, bool& plain, Workers& workers) const {
  // The cells' bounds from the near coordinates' bounds, as a cell grows
  // with its coordinate, in one pass.
  struct Extent {
    float minX = std::numeric_limits<float>::infinity();
    float minY = std::numeric_limits<float>::infinity();
    float maxX = -std::numeric_limits<float>::infinity();
    float maxY = -std::numeric_limits<float>::infinity();
    int far = 0;
    int odd = 0;  // far or not finite
  };
  const int count = points.count;
  const int chunks = ChunkCount(count, grain_);
  std::vector<Extent> extents(static_cast<std::size_t>(chunks));
  ParallelChunks(workers, count, grain_, [&](int chunk, int begin, int end) {
    Extent extent;
    for (int k = begin; k < end; ++k) {
      const float x = points.entries[k].x;
      const float y = points.entries[k].y;
      if (IsNear(x) && IsNear(y)) [[likely]] {
        extent.minX = x < extent.minX ? x : extent.minX;
        extent.maxX = x > extent.maxX ? x : extent.maxX;
        extent.minY = y < extent.minY ? y : extent.minY;
        extent.maxY = y > extent.maxY ? y : extent.maxY;
      } else {
        ++extent.odd;
        extent.far += std::isfinite(x) && std::isfinite(y) ? 1 : 0;
      }
    }
    extents[static_cast<std::size_t>(chunk)] = extent;
  });
  Bounds all;
  plain = true;
  for (const Extent& extent : extents) {
    plain = plain && extent.odd == 0;
    all.far += extent.far;
    if (extent.minX > extent.maxX) {
      continue;  // no near point
    }
    all.minX = std::min(all.minX, NearCell(extent.minX, kColumns));
    all.maxX = std::max(all.maxX, NearCell(extent.maxX, kColumns));
    all.minY = std::min(all.minY, NearCell(extent.minY, kRows));
    all.maxY = std::max(all.maxY, NearCell(extent.maxY, kRows));
  }
  return all;
}

SpatialGrid::Bounds SpatialGrid::FindCore(const Points& points, const Bounds& all, std::int64_t cellBudget) {
  // Cells of points spread over the sequence: one in 16, from 256 to 1024 of
  // them, as the sample costs a small world more than its array saves.
  const int samples = std::clamp(points.count / 16, 256, 1024);
  const int step = std::max(1, points.count / samples);
  std::vector<std::int32_t> xs;
  std::vector<std::int32_t> ys;
  xs.reserve(static_cast<std::size_t>(points.count / step + 1));
  ys.reserve(xs.capacity());
  for (int k = 0; k < points.count; k += step) {
    const float x = points.entries[k].x;
    const float y = points.entries[k].y;
    if (IsNear(x) && IsNear(y)) {
      xs.push_back(NearCell(x, kColumns));
      ys.push_back(NearCell(y, kRows));
    }
  }
  Bounds core;
  if (xs.empty()) {
    return core;
  }
  // The middle 98 % of the sample, widened by an eighth of its span on each
  // side, which holds the 1 % beyond it in a world of even spread, within
  // the bounds of all points. Points outside go to the sparse list.
  const auto widened = [](std::vector<std::int32_t>& cellsAlong, std::int32_t low, std::int32_t high) {
    const auto cut = static_cast<std::ptrdiff_t>(cellsAlong.size() / 100);
    const auto firstAt = cellsAlong.begin() + cut;
    const auto lastAt = cellsAlong.end() - 1 - cut;
    std::nth_element(cellsAlong.begin(), firstAt, cellsAlong.end());
    const std::int64_t first = *firstAt;
    std::nth_element(firstAt, lastAt, cellsAlong.end());
    const std::int64_t last = *lastAt;
    const std::int64_t margin = (last - first) / 8 + 4;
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

// A point's cell in the array, or why it has none; with kPlain, every point
// lies in the array. Held by value, so that the loops keep it in registers.
template <bool kPlain>
struct SpatialGrid::ArrayCell {
  static constexpr std::int32_t kNoCell = -1;
  static constexpr std::int32_t kOutside = -2;
  const SnapshotEntry* entries;
  std::int64_t minX;
  std::int64_t minY;
  std::uint64_t width;
  std::uint64_t height;

  std::int32_t operator()(int k) const {
    const float x = entries[k].x;
    const float y = entries[k].y;
    if constexpr (!kPlain) {
      // The array's box holds near cells alone.
      if (!IsNear(x) || !IsNear(y)) {
        return std::isfinite(x) && std::isfinite(y) ? kOutside : kNoCell;
      }
    }
    const std::int64_t cellX = NearCell(x, kColumns);
    const std::int64_t cellY = NearCell(y, kRows);
    if constexpr (!kPlain) {
      // Below the box, the differences wrap to beyond its extents.
      if (static_cast<std::uint64_t>(cellX - minX) >= width || static_cast<std::uint64_t>(cellY - minY) >= height) {
        return kOutside;
      }
    }
    return static_cast<std::int32_t>((cellX - minX) * static_cast<std::int64_t>(height) + (cellY - minY));
  }
};

template <class FindCell>
ChunkLists<std::int32_t> SpatialGrid::FillArray(const Points& points, const FindCell& findCell, Workers& workers) {
  const int count = points.count;
  const std::size_t cellCount = start_.size() - 2;
  // Counted and filled with atomic steps when the threads share the cells,
  // with plain ones when a single chunk runs on the caller's thread alone.
  // Shared, a counter is stepped once per run of points in one cell, so that
  // the threads do not pass a stack's cell between them point by point.
  const bool shared = workers.Threads() > 1 && ChunkCount(count, grain_) > 1;
  const auto bump = [shared](std::int32_t& counter, std::int32_t by) {
    if (!shared) {
      const std::int32_t was = counter;
      counter += by;
      return was;
    }
    return std::atomic_ref<std::int32_t>(counter).fetch_add(by, std::memory_order_relaxed);
  };
  std::int32_t* const starts = start_.data();
  // On one thread, a small world keeps its points' cells from the count to
  // the fill, so that the fill works out none again: at most kKeptCells of
  // them, for the build alone.
  constexpr int kKeptCells = 4 * kGridGrain;
  const std::int32_t* const order = points.order;
  const bool keepCells = !shared && order == nullptr && count <= kKeptCells;
  const auto kept = keepCells ? std::make_unique_for_overwrite<std::int32_t[]>(static_cast<std::size_t>(count))
                              : std::unique_ptr<std::int32_t[]>();
  std::int32_t* const cells = kept.get();
  // visitRun(cell, first, last) for each run of points numberOf(first) ...
  // numberOf(last - 1) in one cell, from begin to end.
  const auto forEachRun = [findCell](int begin, int end, auto numberOf, auto&& visitRun) {
    std::int32_t cell = findCell(numberOf(begin));
    for (int first = begin; first < end;) {
      int last = first + 1;
      std::int32_t next = FindCell::kNoCell;
      while (last < end && (next = findCell(numberOf(last))) == cell) {
        ++last;
      }
      visitRun(cell, first, last);
      first = last;
      cell = next;
    }
  };
  // The points in their numbers' order, or in `order`, whose entries then lie
  // anywhere and are fetched ahead.
  const auto inRuns = [&](auto&& body) {
    if (order == nullptr) {
      body([](int j) { return j; });
    } else {
      body([order, entries = points.entries](int j) {
        __builtin_prefetch(entries + order[j + kOrderAhead]);
        return order[j];
      });
    }
  };
  const ChunkLists<std::int32_t> outside = CollectChunks<std::int32_t>(
      workers, count, grain_, [&](int, int begin, int end, std::vector<std::int32_t>& outsideChunk) {
        if (!shared && order == nullptr) {
          const auto countAll = [&](auto keep) {
            InTwoStreams(begin, end, [&, findCell](int k) {
              const std::int32_t cell = findCell(k);
              if constexpr (decltype(keep)::value) {
                cells[k] = cell;
              }
              if (cell >= 0) {
                ++starts[static_cast<std::size_t>(cell) + 2];
              } else if (cell == FindCell::kOutside) {
                outsideChunk.push_back(k);
              }
            });
          };
          keepCells ? countAll(std::true_type{}) : countAll(std::false_type{});
          return;
        }
        inRuns([&](auto numberOf) {
          forEachRun(begin, end, numberOf, [&](std::int32_t cell, int first, int last) {
            if (cell >= 0) {
              bump(starts[static_cast<std::size_t>(cell) + 2], last - first);
            } else if (cell == FindCell::kOutside) {
              for (int j = first; j < last; ++j) {
                outsideChunk.push_back(numberOf(j));
              }
            }
          });
        });
      });
  for (std::size_t cell = 2; cell < cellCount + 2; ++cell) {
    start_[cell] += start_[cell - 1];
  }
  const auto filled = static_cast<std::size_t>(start_[cellCount + 1]);
  Resize(filled, static_cast<std::size_t>(count) + kRunPadding);
  ParallelChunks(workers, count, grain_, [&](int, int begin, int end) {
    if (!shared && order == nullptr) {
      const auto placeAll = [&](auto cellOf) {
        InTwoStreams(begin, end, [&, cellOf](int k) {
          const std::int32_t cell = cellOf(k);
          if (cell >= 0) {
            Place(static_cast<std::size_t>(starts[static_cast<std::size_t>(cell) + 1]++), points.entries[k], k);
          }
        });
      };
      keepCells ? placeAll([cells](int k) { return cells[k]; }) : placeAll(findCell);
      return;
    }
    inRuns([&](auto numberOf) {
      forEachRun(begin, end, numberOf, [&](std::int32_t cell, int first, int last) {
        if (cell >= 0) {
          auto at = static_cast<std::size_t>(bump(starts[static_cast<std::size_t>(cell) + 1], last - first));
          for (int j = first; j < last; ++j) {
            const int k = numberOf(j);
            Place(at++, points.entries[k], k);
          }
        }
      });
    });
  });
  return outside;
}

ChunkLists<std::int32_t> SpatialGrid::BuildDense(const Points& points, const Bounds& core, bool plain,
                                                  Workers& workers) {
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
  // A cell's points are counted in start_[cell + 2], so that the sums
  // leave its begin in start_[cell + 1], where the fill steps it to its end.
  start_.assign(cellCount + 2, 0);
  const auto width = static_cast<std::uint64_t>(height_ > 0 ? std::int64_t{maxX_} - minX_ + 1 : 0);
  const auto height = static_cast<std::uint64_t>(height_);
  if (plain) {
    return FillArray(points, ArrayCell<true>{points.entries, minX_, minY_, width, height}, workers);
  }
  return FillArray(points, ArrayCell<false>{points.entries, minX_, minY_, width, height}, workers);
}

void SpatialGrid::BuildSparse(const Points& points, const ChunkLists<std::int32_t>& outside) {
  std::vector<std::pair<std::uint64_t, std::int32_t>> keyed;
  Cells cells;
  outside.ForEach([&](std::int32_t k) {
    CellsOf(points.entries[k], cells);
    keyed.emplace_back(SparseKey(cells.x, cells.y), k);
  });
  std::sort(keyed.begin(), keyed.end());
  sparseKeys_.clear();
  sparseStart_.clear();
  std::size_t at = points_.size();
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
  // Chunks end stretches, so that each chunk marks its own.
  const int placed = static_cast<int>(points_.size()) - kRunPadding;
  const Point* const points = points_.data();
  // Both coordinates' bits at once.
  static_assert(offsetof(Point, y) == offsetof(Point, x) + sizeof(float));
  const auto place = [points](int j) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, reinterpret_cast<const unsigned char*>(points + j) + offsetof(Point, x), sizeof bits);
    return bits;
  };
  const auto same = [&](int j, int other) { return static_cast<unsigned>(place(j) == place(other)); };
  // Most worlds hold no stretch at all, which a loop the compiler vectorises
  // tells chunk by chunk; they then take no memory for the marks.
  std::vector<unsigned char> holdsStretch(static_cast<std::size_t>(ChunkCount(placed, grain_)), 0);
  static_assert(kShortestStretch == 4);
  ParallelChunks(workers, placed, grain_, [&](int chunk, int begin, int end) {
    // Two alike side by side first, which is quicker to rule out.
    unsigned two = 0;
    for (int j = begin; j + 1 < end; ++j) {
      two |= same(j, j + 1);
    }
    unsigned four = 0;
    if (two != 0) {
      for (int j = begin; j + 3 < end; ++j) {
        four |= same(j, j + 1) & same(j, j + 2) & same(j, j + 3);
      }
    }
    holdsStretch[static_cast<std::size_t>(chunk)] = static_cast<unsigned char>(four);
  });
  if (std::find(holdsStretch.begin(), holdsStretch.end(), 1) == holdsStretch.end()) {
    std::vector<std::int32_t>().swap(stretches_);
    return;
  }
  stretches_.resize(static_cast<std::size_t>(placed));
  std::int32_t* const stretches = stretches_.data();
  ParallelChunks(workers, placed, grain_, [&](int chunk, int begin, int end) {
    if (holdsStretch[static_cast<std::size_t>(chunk)] == 0) {
      for (int j = begin; j < end; ++j) {
        stretches[j] = end - j;
      }
      return;
    }
    // Backwards: `identical` points from j + 1 on, the nearest stretch
    // (or the chunk's end) after j, and the bits of the point after j.
    int identical = 1;
    int next = end;
    std::uint64_t after = place(end - 1);
    const auto endStretch = [&](int first) {
      if (identical >= kShortestStretch) {
        stretches[first] = 0;
        stretches[first + 1] = identical;
        next = first;
      }
    };
    stretches[end - 1] = 1;
    for (int j = end - 2; j >= begin; --j) {
      const std::uint64_t here = place(j);
      if (here == after) {
        ++identical;
      } else {
        endStretch(j + 1);
        identical = 1;
        after = here;
      }
      stretches[j] = next - j;
    }
    endStretch(begin);
  });
}

std::size_t SpatialGrid::MemoryBytes() const {
  return (stretches_.capacity() + start_.capacity() + sparseStart_.capacity()) * sizeof(std::int32_t) +
         points_.capacity() * sizeof(Point) + sparseKeys_.capacity() * sizeof(std::uint64_t);
}

}  // namespace brakovel
