/*
 * Rebuilds the id lookup in two passes: one finds the lowest and highest id, the other writes each
 * entry's position into a table or a hash, whichever suits that span. The table is filled by the
 * workers, the hash on the caller's thread.
 */
#include "world/IdPositions.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "world/Parallel.h"

namespace brakovel {

void IdPositions::Build(const std::vector<SnapshotEntry>& entries, Workers& workers) {
  const int count = static_cast<int>(entries.size());
  struct Span {
    ParticleId low = std::numeric_limits<ParticleId>::max();
    ParticleId high = std::numeric_limits<ParticleId>::min();
  };
  // One span per chunk, so that threads share none.
  std::vector<Span> spans(static_cast<std::size_t>(ChunkCount(count, kIdIndexGrain)));
  ParallelChunks(workers, count, kIdIndexGrain, [&](int chunk, int begin, int end) {
    Span span;
    for (int k = begin; k < end; ++k) {
      span.low = std::min(span.low, entries[static_cast<std::size_t>(k)].Id());
      span.high = std::max(span.high, entries[static_cast<std::size_t>(k)].Id());
    }
    spans[static_cast<std::size_t>(chunk)] = span;
  });
  Span all;
  for (const Span& span : spans) {
    all.low = std::min(all.low, span.low);
    all.high = std::max(all.high, span.high);
  }
  const std::int64_t width = count > 0 ? std::int64_t{all.high} - all.low + 1 : 0;
  // Ids 1 and 5000 alone span 5000 cells, above 4 * 2 + 1024 = 1032, so they are hashed; no
  // entries give an empty table.
  dense_ = width <= 4 * std::int64_t{count} + 1024;
  if (dense_) {
    base_ = count > 0 ? all.low : 0;
    hashed_.Release();
    table_.resize(static_cast<std::size_t>(width));
    ShrinkIfSparse(table_);
    const int cells = static_cast<int>(width);
    // The resize keeps old positions, and gaps must read -1.
    ParallelChunks(workers, cells, kIdIndexGrain,
                   [&](int, int begin, int end) { std::fill(table_.begin() + begin, table_.begin() + end, -1); });
    ParallelChunks(workers, count, kIdIndexGrain, [&](int, int begin, int end) {
      for (int k = begin; k < end; ++k) {
        table_[static_cast<std::size_t>(entries[static_cast<std::size_t>(k)].Id() - base_)] = k;
      }
    });
    return;
  }
  table_ = std::vector<std::int32_t>();
  // 3000 entries ask for 6000 slots and get 8192.
  hashed_.Reset(std::bit_ceil(2 * static_cast<std::size_t>(count)));
  for (int k = 0; k < count; ++k) {
    std::int32_t& position = hashed_.FindOrAdd(entries[static_cast<std::size_t>(k)].Id());
    // Negative only in a slot just added, which holds -1.
    if (position < 0) {
      position = k;  // the first entry with an id is the one a search finds
    }
  }
}

}  // namespace brakovel
