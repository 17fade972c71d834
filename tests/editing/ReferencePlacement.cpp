#include "tests/editing/ReferencePlacement.h"

#include <cmath>
#include <cstdlib>

#include "platform/Numbers.h"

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
      holder.restLength[slot] = static_cast<float>(std::sqrt(dx * dx + dy * dy));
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

void ReferencePlaceParticle(World& world, const MaterialCatalogue& materials, Toolkit& toolkit,
                            ControlHandle materialList, int x, int y) {
  const int selected = toolkit.GetControlState(materialList);
  if (selected < 0) {
    return;
  }
  const MaterialEntry& entry = materials.at(static_cast<std::size_t>(selected));
  const ParticleId id = AddParticle(world, static_cast<float>(x), static_cast<float>(y), 20, entry.fixed, entry.colour,
                                    entry.cohesive, entry.explosive, 0, entry.tolerance, entry.vanishWhenFree);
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
  float x = static_cast<float>(startX);
  float y = static_cast<float>(startY);
  const int length = RoundToInt(SingleDistance(static_cast<float>(static_cast<double>(endX) - x),
                                               static_cast<float>(static_cast<double>(endY) - y)));
  const int count = length / 20;
  float stepX = 0.0F;
  float stepY = 0.0F;
  if (length > 0) {
    stepX = static_cast<float>((static_cast<double>(endX) - x) / length * 20.0);
    stepY = static_cast<float>((static_cast<double>(endY) - y) / length * 20.0);
  }
  for (int point = 0; point <= count; ++point) {
    ReferencePlaceParticle(world, materials, toolkit, materialList, RoundToInt(x), RoundToInt(y));
    x = static_cast<float>(static_cast<double>(x) + stepX);
    y = static_cast<float>(static_cast<double>(y) + stepY);
  }
}

void ReferenceStroke::Box(int startX, int startY, int endX, int endY) {
  const int columns = std::abs(startX - endX) / 20;
  const int rows = std::abs(startY - endY) / 20;
  const int stepX = endX > startX ? 20 : -20;
  const int stepY = endY > startY ? 20 : -20;
  for (int i = 0; i <= columns; ++i) {
    for (int j = 0; j <= rows; ++j) {
      ReferencePlaceParticle(world, materials, toolkit, materialList, startX + i * stepX, startY + j * stepY);
    }
  }
}

void ReferenceStroke::Circle(int centreX, int centreY, int endX, int endY) {
  const float distance = SingleDistance(static_cast<float>(endX - centreX), static_cast<float>(endY - centreY));
  const auto radius = static_cast<float>(static_cast<double>(distance) / 20.0);
  const int bound = RoundToInt(radius);
  for (int i = -bound; i <= bound; ++i) {
    for (int j = -bound; j <= bound; ++j) {
      if (SingleDistance(static_cast<float>(i), static_cast<float>(j)) < radius) {
        ReferencePlaceParticle(world, materials, toolkit, materialList, centreX + 20 * i, centreY + 20 * j);
      }
    }
  }
}

}  // namespace brakovel::testing
