#include "editing/Placement.h"

#include <algorithm>
#include <bit>

#include "platform/Assert.h"
#include "platform/Numbers.h"
#include "world/Parallel.h"

namespace brakovel {
namespace {

// Neighbours on rounded positions: |dx| <= 24, |dy| <= 24 and dx^2 + dy^2 <= 840,
// which is |dx| < 25, |dy| < 25 and a distance below 29 for integer offsets.
constexpr std::int64_t kReach = 24;
constexpr std::int64_t kReachSquared = 840;
// Cells of 32 pixels: a neighbour lies at most one cell away on each axis.
constexpr int kCellShift = 5;
// Tiles of 8 x 8 cells, indexed whole when a placement first comes near.
constexpr int kTileCellShift = 3;
constexpr int kTileShift = kCellShift + kTileCellShift;

std::uint64_t CellKey(std::int64_t cellX, std::int64_t cellY) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cellX)) << 32U) | static_cast<std::uint32_t>(cellY);
}

}  // namespace

// No Snapshot is rebuilt per placement: every reader of the Snapshot takes a
// new one before reading it, so such a rebuild could never be observed.
bool PlacementBatch::Place(std::int64_t x, std::int64_t y) {
  if (!CanPlace()) {
    return false;
  }
  const bool links = material_->autoLink == 1;
  if (links && !indexed_) {
    IndexWorld();
  }
  ParticleDef def = material_->particle;
  def.x = static_cast<float>(x);
  def.y = static_cast<float>(y);
  const ParticleId id = AddParticle(world_, def);
  if (id == 0) {
    full_ = true;
    return false;
  }
  if (!links) {
    return true;
  }
  Particle& placed = *world_.particles.FindById(id);
  const std::int32_t placedX = RoundToInt(placed.x);
  const std::int32_t placedY = RoundToInt(placed.y);
  const std::int64_t cellX = std::int64_t{placedX} >> kCellShift;
  const std::int64_t cellY = std::int64_t{placedY} >> kCellShift;
  for (std::int64_t tileX = (cellX - 1) >> kTileCellShift; tileX <= (cellX + 1) >> kTileCellShift; ++tileX) {
    for (std::int64_t tileY = (cellY - 1) >> kTileCellShift; tileY <= (cellY + 1) >> kTileCellShift; ++tileY) {
      IndexTile(CellKey(tileX, tileY));
    }
  }
  neighbours_.clear();
  for (std::int64_t aroundX = cellX - 1; aroundX <= cellX + 1; ++aroundX) {
    for (std::int64_t aroundY = cellY - 1; aroundY <= cellY + 1; ++aroundY) {
      for (std::int32_t at = cells_.Find(CellKey(aroundX, aroundY)); at >= 0;
           at = candidates_[static_cast<std::size_t>(at)].next) {
        const Candidate& candidate = candidates_[static_cast<std::size_t>(at)];
        const std::int64_t dx = std::int64_t{placedX} - candidate.x;
        const std::int64_t dy = std::int64_t{placedY} - candidate.y;
        if (dx >= -kReach && dx <= kReach && dy >= -kReach && dy <= kReach && dx * dx + dy * dy <= kReachSquared) {
          neighbours_.push_back(candidate);
        }
      }
    }
  }
  // Sequence order decides which neighbours get the new particle's 12 slots.
  std::sort(neighbours_.begin(), neighbours_.end(),
            [](const Candidate& a, const Candidate& b) { return a.order < b.order; });
  for (const Candidate& neighbour : neighbours_) {
    ConnectParticles(placed, *neighbour.particle);
  }
  Add({&placed, id, placedX, placedY, nextOrder_++, -1});
  return true;
}

// One pass over the world, on all threads: which
// tile each particle stands on, and its place in sequence order. The tiles
// are indexed only when a placement comes near them, so a stroke costs the
// particles around it plus one cheap pass over the rest.
void PlacementBatch::IndexWorld() {
  indexed_ = true;
  const int count = world_.particles.Count();
  const ParticleOrder order = world_.particles.Ordered();
  existing_.resize(static_cast<std::size_t>(count));
  tileOf_.resize(existing_.size());
  ParallelChunks(world_.workers, count, kPlacementGrain, [&](int, int begin, int end) {
    for (int k = begin; k < end; ++k) {
      Particle* const element = order[k];
      existing_[static_cast<std::size_t>(k)] = element;
      const Particle& particle = *element;
      tileOf_[static_cast<std::size_t>(k)] = CellKey(std::int64_t{RoundToInt(particle.x)} >> kTileShift,
                                                     std::int64_t{RoundToInt(particle.y)} >> kTileShift);
    }
  });
  // New particles are appended, behind every particle there is.
  nextOrder_ = count;
  candidates_.reserve(1024);
  cells_.Reset(1024);
}

void PlacementBatch::IndexTile(std::uint64_t tile) {
  if (std::find(indexedTiles_.begin(), indexedTiles_.end(), tile) != indexedTiles_.end()) {
    return;
  }
  indexedTiles_.push_back(tile);
  const int count = static_cast<int>(existing_.size());
  const ChunkLists<std::int32_t> found = CollectChunks<std::int32_t>(
      world_.workers, count, kPlacementGrain, [&](int, int begin, int end, std::vector<std::int32_t>& inTile) {
        for (int k = begin; k < end; ++k) {
          if (tileOf_[static_cast<std::size_t>(k)] == tile) {
            inTile.push_back(k);
          }
        }
      });
  found.ForEach([&](std::int64_t k) {
    Particle& particle = *existing_[static_cast<std::size_t>(k)];
    Add({&particle, particle.id, RoundToInt(particle.x), RoundToInt(particle.y), k, -1});
  });
}

void PlacementBatch::Add(const Candidate& candidate) {
  const auto at = static_cast<std::int32_t>(candidates_.size());
  candidates_.push_back(candidate);
  std::int32_t& head =
      cells_.FindOrAdd(CellKey(std::int64_t{candidate.x} >> kCellShift, std::int64_t{candidate.y} >> kCellShift));
  candidates_.back().next = head;
  head = at;
}

void PlaceParticle(World& world, const MaterialEntry* material, int x, int y) {
  PlacementBatch(world, material).Place(x, y);
}

}  // namespace brakovel
