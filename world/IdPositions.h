#pragma once

#include <cstdint>
#include <vector>

#include "world/Containers.h"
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
  std::size_t MemoryBytes() const {
    return table_.capacity() * sizeof(std::int32_t) + slots_.capacity() * sizeof(Slot);
  }

 private:
  struct Slot {
    ParticleId id;  // 0: empty
    std::int32_t position;
  };
  std::int32_t FindHashed(ParticleId id) const;
  static std::size_t Hash(ParticleId id, std::size_t mask) {
    return static_cast<std::size_t>(
               (static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) * 0x9E3779B97F4A7C15ULL) >> 32U) &
           mask;
  }

  bool dense_ = true;
  std::int64_t base_ = 0;
  std::vector<std::int32_t> table_;
  std::vector<Slot> slots_;
};

}  // namespace brakovel
