#pragma once

#include <cstdint>
#include <vector>

#include "editing/Materials.h"
#include "world/FlatMap.h"
#include "world/World.h"

namespace brakovel {

// Puts a particle of the material into the world at (x, y), linking solid
// ones to every particle in reach; nothing without a material.
void PlaceParticle(World& world, const MaterialEntry* material, int x, int y);

// Places the particles of one stroke as that many PlaceParticle calls would,
// in time proportional to the world once plus the stroke, not to their product.
// Nothing else may change the world while a batch is in use.
class PlacementBatch {
 public:
  // `material` is the selected row, null when none is; nothing can change the
  // selection within a pass, so it is read once.
  PlacementBatch(World& world, const MaterialEntry* material) : world_(world), material_(material) {}

  // False once nothing more can be placed: no material selected, or the world full.
  bool CanPlace() const { return material_ != nullptr && !full_; }
  // One particle at (x, y), linked as PlaceParticle links it. False when none was placed.
  bool Place(std::int64_t x, std::int64_t y);

 private:
  // A particle that new ones may link to, with its place in sequence order.
  struct Candidate {
    Particle* particle;
    ParticleId id;
    std::int32_t x;  // rounded position
    std::int32_t y;
    std::int64_t order;
    std::int32_t next;  // next candidate of the same cell, -1 at the end
  };

  void IndexWorld();
  void IndexTile(std::uint64_t tile);
  void Add(const Candidate& candidate);

  World& world_;
  const MaterialEntry* material_;
  bool full_ = false;
  bool indexed_ = false;
  std::int64_t nextOrder_ = 0;
  std::vector<Particle*> existing_;    // the world before the stroke, in order
  std::vector<std::uint64_t> tileOf_;  // per particle of existing_
  std::vector<std::uint64_t> indexedTiles_;
  std::vector<Candidate> candidates_;
  // The first candidate of each cell, -1 for none; at most half full.
  FlatMap<std::uint64_t, std::int32_t, -1> cells_{64, 50};
  std::vector<Candidate> neighbours_;
};

}  // namespace brakovel
