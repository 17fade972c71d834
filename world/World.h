#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Colour.h"
#include "platform/Random.h"
#include "platform/Services.h"
#include "world/Containers.h"
#include "world/IdPositions.h"
#include "world/Parallel.h"
#include "world/SpatialGrid.h"

namespace brakovel {

struct World {
  World(TickSource& tickSource, RandomSource& randomSource) : ticks(tickSource), random(randomSource) {}

  ParticleSequence particles;
  Snapshot snapshot;
  ParticleId nextId = 1;
  // Physics steps taken since the world was last cleared or replaced.
  std::int64_t steps = 0;
  // Snapshot position by id, of the live particles only; refreshed with the
  // Snapshot by the passes that look partners up.
  IdPositions snapshotIndex;
  TickSource& ticks;
  RandomSource& random;
  // The threads the passes share; every count gives the same bits.
  Workers workers;
  // Live particles the world holds at most; placements and debris beyond it
  // are not created, so no stroke can exhaust memory.
  std::int32_t maxParticles = kMaxParticles;
  // The physics step's cells, kept so that their memory is reused, and its
  // particles' start velocities (vx, vy per Snapshot position), which only a
  // detonation reads: held through the steps in which particles detonate,
  // given back by the first without.
  SpatialGrid grid;
  std::vector<float> startVelocity;
  // How a step without a detonation takes the particles: in sequence order,
  // or cell by cell where that pays (see StepPhysics), or always cell by
  // cell, also with the records moved into the grid's order every step.
  // Every way gives the same bits, so tests try each.
  enum class StepOrder { kChosen, kCellByCell, kArranged };
  StepOrder stepOrder = StepOrder::kChosen;
  // The sequence's Version at the last step, if it went cell by cell.
  std::optional<std::uint64_t> cellByCellAt;
  // Grows whenever particles may have changed in place (the sequence's
  // Version counts insertions and removals): every step, every tool's edit
  // of a particle, every maintenance that ran. What is drawn or maintained
  // from an unchanged world need not be worked out again, and the Snapshot a
  // step leaves current need not be taken again: whatever changes a particle
  // in place bumps it.
  std::uint64_t revision = 0;
  // The last maintenance after which running it again would change nothing
  // until the earliest expiry to come (0: none), or the world changes.
  struct Maintained {
    std::uint64_t revision = 0;
    std::uint64_t version = 0;
    std::int32_t earliestExpiry = 0;
    bool quiet = false;
  };
  Maintained maintained;
};

// What a new particle is made of, written with designated initialisers; a
// field left out takes its value below: a free particle of the placed weight.
struct ParticleDef {
  float x = 0.0F;
  float y = 0.0F;
  std::int32_t weight = 20;  // what every placed particle weighs
  std::int32_t fixed = 0;
  Colour colour = 0;
  std::int32_t cohesive = 0;
  std::int32_t explosive = 0;
  std::int32_t lifetime = 0;  // ticks until it expires; 0: it does not
  std::int32_t tolerance = 0;
  std::int32_t vanishWhenFree = 0;

  bool operator==(const ParticleDef&) const = default;
};

// Appends a particle. Returns its id, or 0 when the world is full (or the ids
// are used up) and nothing was added.
ParticleId AddParticle(World& world, const ParticleDef& def);
// The same, the particle going in before the one at `position` of the sequence.
ParticleId InsertParticle(World& world, int position, const ParticleDef& def);
// Clears every particle and lays the fixed floor row.
void ResetWorld(World& world);
// Links two live particles, each side where it has room.
void ConnectParticles(Particle& first, Particle& second);
// Rebuilds the Snapshot from the sequence, unless a step left it current
// (see Snapshot::MarkCurrent). With `index`, also finds each live particle's
// Snapshot position by id. True when some particle is due to detonate
// (DueToDetonate).
bool TakeSnapshot(World& world, IdPositions* index = nullptr);

}  // namespace brakovel
