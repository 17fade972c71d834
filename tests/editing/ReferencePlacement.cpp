#include "tests/editing/ReferencePlacement.h"

#include <cmath>
#include <cstdlib>

#include "platform/Numbers.h"
#include "tests/support/StrokeOracles.h"

namespace brakovel::testing {
namespace {

// Makes the first particle with this id current; false (cursor on the last) when there is none.
bool WalkToId(ParticleSequence& particles, ParticleId id) {
  particles.Rewind();
  while (particles.Advance()) {
    if (particles.Current()->id == id) {
      return true;
    }
  }
  return false;
}

void ConnectSideByWalks(World& world, ParticleId side, ParticleId partner) {
  if (!WalkToId(world.particles, side)) {
    return;
  }
  Particle& holder = *world.particles.Current();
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
  world.snapshot.Rewind();
  while (world.snapshot.Advance()) {
    const SnapshotEntry& entry = *world.snapshot.Current();
    if (entry.id == partner) {
      const double dx = static_cast<double>(RoundToInt(holder.x)) - RoundToInt(entry.x);
      const double dy = static_cast<double>(RoundToInt(holder.y)) - RoundToInt(entry.y);
      holder.restLength[slot] = ToSingle(std::sqrt(dx * dx + dy * dy));
      return;
    }
  }
}

void ConnectByWalks(World& world, ParticleId a, ParticleId b) {
  Particle* const particleCursor = world.particles.Current();
  const int snapshotCursor = world.snapshot.CurrentIndex();
  ConnectSideByWalks(world, a, b);
  ConnectSideByWalks(world, b, a);
  world.particles.MakeCurrent(particleCursor);
  if (!world.snapshot.SelectIndex(snapshotCursor)) {
    world.snapshot.Rewind();
  }
}

}  // namespace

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
  TakeSnapshot(world);
  WalkToId(world.particles, id);
  const Particle& placed = *world.particles.Current();
  const int placedX = RoundToInt(placed.x);
  const int placedY = RoundToInt(placed.y);
  const int ownPosition = world.particles.CurrentIndex();
  world.snapshot.Rewind();
  while (world.snapshot.Advance()) {
    if (world.snapshot.CurrentIndex() == ownPosition) {
      continue;
    }
    const SnapshotEntry& other = *world.snapshot.Current();
    const int dx = placedX - RoundToInt(other.x);
    const int dy = placedY - RoundToInt(other.y);
    if (std::abs(dx) < 25 && std::abs(dy) < 25 && std::sqrt(static_cast<double>(dx * dx + dy * dy)) < 29.0) {
      ConnectByWalks(world, id, other.id);
    }
  }
}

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
