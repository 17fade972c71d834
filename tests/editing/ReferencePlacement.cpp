/*
 * Places particles in a plain, slow way that the tests use as the measure for the editor's
 * placement. Each placement appends the particle, takes a snapshot, and checks each other entry
 * for reach in sequence order, linking both sides by walking the sequence from the front.
 * ReferenceStroke does this for the points of a line, a box or a disc, one after another. Slot
 * order and rest lengths follow from that order, so changing it changes what the tests expect.
 */
#include "tests/editing/ReferencePlacement.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/Numbers.h"
#include "tests/support/StrokeOracles.h"
#include "tests/support/WorldEdits.h"

namespace brakovel::testing {
namespace {

// Walks to the first particle with this id; false (on the last) when there is none.
bool WalkToId(SequenceWalk& walk, ParticleId id) {
  walk.Rewind();
  while (walk.Advance()) {
    if (walk.Current()->id == id) {
      return true;
    }
  }
  return false;
}

// Gives one particle a link to the partner in its first free slot. Nothing happens when the holder
// is not found, already has the partner, or has no free slot.
void ConnectSideByWalks(World& world, ParticleId side, ParticleId partner) {
  SequenceWalk walk(world.particles);
  if (!WalkToId(walk, side)) {
    return;
  }
  Particle& holder = *walk.Current();
  for (const ParticleId held : holder.linkId) {
    if (held == partner) {
      return;
    }
  }
  int slot = 0;
  while (slot < kLinkSlots && holder.linkId[slot] != 0) {
    ++slot;
  }
  if (slot == kLinkSlots) {
    return;
  }
  holder.linkId[slot] = partner;
  // The partner's position is read from the snapshot, so one has to be taken before connecting.
  // For a partner that is not in it the slot is set but the rest length stays as it was.
  for (const SnapshotEntry& entry : world.snapshot.Entries()) {
    if (entry.Id() == partner) {
      const double dx = static_cast<double>(RoundToInt(holder.x)) - RoundToInt(entry.x);
      const double dy = static_cast<double>(RoundToInt(holder.y)) - RoundToInt(entry.y);
      holder.restLength[slot] = ToSingle(std::sqrt(dx * dx + dy * dy));
      return;
    }
  }
}

// The sides are independent: when one is full the other still takes its link, which leaves it
// one-sided.
void ConnectByWalks(World& world, ParticleId a, ParticleId b) {
  ConnectSideByWalks(world, a, b);
  ConnectSideByWalks(world, b, a);
}

}  // namespace

// A placed particle goes in at the end: the tools place between passes, and
// every pass walks to the last particle.
void ReferencePlaceParticle(World& world, const MaterialEntry* material, int x, int y) {
  if (material == nullptr) {
    return;
  }
  const MaterialEntry& entry = *material;
  const ParticleDef& made = entry.particle;
  const ParticleId id = AddParticle(world, static_cast<float>(x), static_cast<float>(y), 20, made.fixed, made.colour,
                                    made.cohesive, made.explosive, 0, made.tolerance, made.vanishWhenFree);
  if (entry.autoLink != 1) {
    return;
  }
  // Taken after the particle was added, so that it has an entry too: the neighbour's side needs it
  // for its rest length.
  TakeSnapshot(world);
  SequenceWalk walk(world.particles);
  WalkToId(walk, id);
  const Particle& placed = *walk.Current();
  const int placedX = RoundToInt(placed.x);
  const int placedY = RoundToInt(placed.y);
  // The particle skips itself by position and not by distance, since another particle may lie on
  // the very same point and must be linked.
  const int ownPosition = walk.CurrentIndex();
  const std::vector<SnapshotEntry>& entries = world.snapshot.Entries();
  for (int position = 0; position < static_cast<int>(entries.size()); ++position) {
    if (position == ownPosition) {
      continue;
    }
    const SnapshotEntry& other = entries[static_cast<std::size_t>(position)];
    const int dx = placedX - RoundToInt(other.x);
    const int dy = placedY - RoundToInt(other.y);
    // The axis checks come first and keep the squares small: a far particle fails them before dx *
    // dx could overflow an int.
    if (std::abs(dx) < 25 && std::abs(dy) < 25 && std::sqrt(static_cast<double>(dx * dx + dy * dy)) < 29.0) {
      ConnectByWalks(world, id, other.Id());
    }
  }
}

// Ids and links depend on the order in which the points come, so each is placed and linked before
// the next.
void ReferenceStroke::Line(int startX, int startY, int endX, int endY) {
  ForEachLinePoint(static_cast<float>(startX), static_cast<float>(startY), endX, endY,
                   [this](int x, int y) { ReferencePlaceParticle(world, material, x, y); });
}

void ReferenceStroke::Box(int startX, int startY, int endX, int endY) {
  ForEachBoxPoint(startX, startY, endX, endY, [this](int x, int y) { ReferencePlaceParticle(world, material, x, y); });
}

void ReferenceStroke::Circle(int centreX, int centreY, int endX, int endY) {
  ForEachDiscPoint(centreX, centreY, endX, endY,
                   [this](int x, int y) { ReferencePlaceParticle(world, material, x, y); });
}

}  // namespace brakovel::testing
