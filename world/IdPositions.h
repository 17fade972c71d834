#pragma once

#include <cstdint>
#include <vector>

#include "world/Containers.h"
#include "world/FlatMap.h"
#include "world/Parallel.h"

namespace brakovel {

// Snapshot position by particle id, for the live particles only. Ids of dead
// particles are not found, so a link to one is never drawn or coloured. Its
// size follows the live count, never the largest id: a dense table over the
// live ids' span when that span is at most a few times the count (the usual
// case, since ids are handed out in order), an open-addressing hash otherwise.
class IdPositions {
 public:
  void Build(const std::vector<SnapshotEntry>& entries, Workers& workers);
  // Finds nothing; keeps its room for the next Build.
  void Clear() {
    dense_ = true;
    base_ = 0;
    table_.clear();
  }
  // The position of the entry with this id, or -1.
  std::int32_t Find(ParticleId id) const {
    if (dense_) {
      const std::uint64_t offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(id) - base_);
      return offset < table_.size() ? table_[static_cast<std::size_t>(offset)] : -1;
    }
    return FindHashed(id);
  }
  std::size_t MemoryBytes() const { return table_.capacity() * sizeof(std::int32_t) + hashed_.MemoryBytes(); }

 private:
  std::int32_t FindHashed(ParticleId id) const { return id != 0 ? hashed_.Find(id) : -1; }

  bool dense_ = true;
  std::int64_t base_ = 0;
  std::vector<std::int32_t> table_;
  // Sized for the live count at half load, so it never grows while filled.
  FlatMap<ParticleId, std::int32_t, -1> hashed_{1024, 50};
};

}  // namespace brakovel
