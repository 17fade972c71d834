/*
 * Steps, expires, strain-checks and draws a world with plain scans whose results can be compared
 * byte for byte. The step, strain and render passes first copy the particles into the world's
 * Snapshot, then walk the live sequence and look up neighbours or partners in that copy.
 * Detonation and expiry edit the sequence through the same walk that drives the loop, so it keeps
 * its place. The points where doubles are narrowed to float and the order of random draws are part
 * of the result.
 */
#include "tests/support/Reference.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/Colour.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "render/ViewClip.h"
#include "tests/support/WorldEdits.h"

namespace brakovel::testing {
namespace {

float Narrow(double value) { return static_cast<float>(value); }

// One entry per particle of a full walk.
void ReferenceTakeSnapshot(World& world, ReferenceIndexTable* table) {
  SnapshotEntry* entries = world.snapshot.Refill(world.particles.Count());
  SequenceWalk walk(world.particles);
  while (walk.Advance()) {
    const Particle& particle = *walk.Current();
    entries[walk.CurrentIndex()] = SnapshotEntry::Of(particle);
    if (table != nullptr) {
      (*table)[particle.id] = walk.CurrentIndex();
    }
  }
}

// Detonates the particle at `position`; `walk` ends on the last debris.
void ReferenceDetonate(World& world, SequenceWalk& walk, std::int32_t position) {
  if (position < 0 || !walk.SelectIndex(position)) {
    return;
  }
  const Particle* detonated = walk.Current();
  const float cx = detonated->x;
  const float cy = detonated->y;
  walk.Rewind();
  while (walk.Advance()) {
    if (walk.CurrentIndex() == position) {
      continue;
    }
    Particle& q = *walk.Current();
    const float dx = Narrow(static_cast<double>(cx) - q.x);
    const float dy = Narrow(static_cast<double>(cy) - q.y);
    if (std::fabs(dx) < 30.0F && std::fabs(dy) < 30.0F && SingleDistance(dx, dy) < 30.0F && q.explosive == 1) {
      // During a step, a neighbour lit here that comes later in the sequence and is not fixed
      // still burns one count and ends at 2; an earlier one stays at 1.
      q.fuse = 1;
    }
  }
  walk.SelectIndex(position);
  // The walk falls back to the particle before, so the first debris takes the freed position and
  // the others follow in order.
  walk.DeleteCurrent();
  const Colour debris = PackColour(200, 100, 100);
  walk.AddAfterCurrent(world, {cx, cy, 50, 0, debris, 0, 0, 1000 + world.random.RandomUpTo(1000), 5, 0});
  for (int k = 0; k < 5; ++k) {
    // Each draw has its own statement: lifetime, then y, then x. Another order would scatter
    // different debris from the same random state.
    const int lifetime = 1000 + world.random.RandomUpTo(1000);
    const int offsetY = world.random.RandomUpTo(16) - 8;
    const int offsetX = world.random.RandomUpTo(16) - 8;
    walk.AddAfterCurrent(world, {Narrow(static_cast<double>(cx) + offsetX), Narrow(static_cast<double>(cy) + offsetY),
                                 100, 0, debris, 0, 0, lifetime, 5, 0});
  }
}

// The channel is scaled to reach 250 at the tolerance. With rest length 20 and tolerance 5 the
// factor is 40: distance 23 gives red 3 * 40 + 50 = 170, distance 18 gives green 2 * 40 + 50 =
// 130. Zero tolerance would divide by zero, so it gets plain grey.
Colour ReferenceStrainColour(float restLength, float distance, std::int32_t tolerance) {
  if (tolerance == 0) {
    return PackColour(50, 50, 50);
  }
  const float factor = static_cast<float>(200.0 / tolerance);
  const double deviation = static_cast<double>(distance) - restLength;
  if (restLength < distance) {
    return PackColour(RoundToInt(deviation * factor + 50), 50, 50);
  }
  return PackColour(50, RoundToInt(-deviation * factor + 50), 50);
}

}  // namespace

// Forces come from positions held at the start of the step, so a particle already moved does not
// change the pull on later ones. Debris are not in the Snapshot and the walk ends on the last of
// them, so they neither push nor move until the next step.
void ReferenceStepPhysics(World& world, std::int32_t gravityOn) {
  ReferenceTakeSnapshot(world, nullptr);
  const std::vector<SnapshotEntry>& entries = world.snapshot.Entries();
  const int entryCount = static_cast<int>(entries.size());
  SequenceWalk particles(world.particles);
  while (particles.Advance()) {
    Particle& p = *particles.Current();
    if (p.fixed != 0) {
      continue;
    }
    const float px = p.x;
    const float py = p.y;
    float vx = p.vx;
    float vy = p.vy;
    const int ownIndex = particles.CurrentIndex();
    for (int index = 0; index < entryCount; ++index) {
      if (index == ownIndex) {
        continue;
      }
      const SnapshotEntry& s = entries[static_cast<std::size_t>(index)];
      const float dx = Narrow(static_cast<double>(px) - s.x);
      const float dy = Narrow(static_cast<double>(py) - s.y);
      // Negated so that a NaN difference, as between two equal infinite coordinates, also counts
      // as out of reach.
      if (!(std::fabs(dx) < 30.0F && std::fabs(dy) < 30.0F)) {
        continue;
      }
      const float d = SingleDistance(dx, dy);
      // Coincident particles exert no force, since dx / d would be 0 / 0.
      if (!(d > 0.0F)) {
        continue;
      }
      bool linked = false;
      if (d < 30.0F) {
        const int slot = SlotHolding(p, s.Id());
        if (slot >= 0) {
          // A stretched link pulls and a squeezed one pushes: with rest length 20 and d = 25 the
          // force is about -5 * 0.4 = -2. From 30 pixels on a link exerts nothing.
          const float force = Narrow((static_cast<double>(p.restLength[slot]) - d) * 0.4F);
          vx = Narrow(vx + (static_cast<double>(dx) / d) * force);
          vy = Narrow(vy + (static_cast<double>(dy) / d) * force);
          linked = true;
        }
      }
      if (d < 20.0F && !linked) {
        // Two cohesive particles settle at 16 pixels, other pairs push out to 20. At d = 18 the
        // first are drawn together with about -0.4, the others parted with 0.4.
        const float neutral = p.cohesive == 1 && s.Cohesive() ? 16.0F : 20.0F;
        const float force = Narrow((static_cast<double>(neutral) - d) * 0.2F);
        vx = Narrow(vx + (static_cast<double>(dx) / d) * force);
        vy = Narrow(vy + (static_cast<double>(dy) / d) * force);
      }
    }
    p.x = Narrow(static_cast<double>(p.x) + vx);
    p.y = Narrow(static_cast<double>(p.y) + vy);
    vx = Narrow(static_cast<double>(vx) * 0.99F);
    vy = Narrow(static_cast<double>(vy) * 0.99F);
    vy = Narrow(vy + static_cast<double>(p.weight) * static_cast<double>(gravityOn) * 0.001F);
    p.vx = vx;
    p.vy = vy;
    // A fuse lit at 1 gains one per step and detonates on the visit that finds it at 16. The call
    // removes the particle, so `p` must not be used afterwards.
    if (p.fuse > 15) {
      ReferenceDetonate(world, particles, particles.CurrentIndex());
    } else if (p.fuse > 0) {
      ++p.fuse;
    }
  }
}

void ReferenceExpireParticles(World& world) {
  SequenceWalk particles(world.particles);
  while (particles.Advance()) {
    Particle& p = *particles.Current();
    bool linked = false;
    for (const ParticleId partner : p.linkId) {
      linked = linked || partner > 0;
    }
    if (!linked && p.vanishWhenFree == 1 && p.expiresAt == 0) {
      // The end is drawn once, because a nonzero expiresAt keeps later passes out of this branch.
      // The unsigned sum wraps where a signed one would overflow.
      const std::int32_t now = world.ticks.TickCount();
      const std::int32_t delay = world.random.RandomUpTo(1000);
      p.expiresAt = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) + static_cast<std::uint32_t>(delay));
    }
    if (p.expiresAt > 0 && p.expiresAt < world.ticks.TickCount()) {
      // Only one delete may happen per visit: the walk now stands on the particle before, and a
      // second delete would remove that one.
      particles.DeleteCurrent();
    } else if (RoundToInt(p.y) > 700) {
      particles.DeleteCurrent();
    }
  }
}

// The partner is found by a search of the Snapshot from its first entry.
void ReferenceUpdateLinkStrain(World& world) {
  ReferenceTakeSnapshot(world, nullptr);
  std::unordered_map<ParticleId, int> positions;
  const std::vector<SnapshotEntry>& entries = world.snapshot.Entries();
  for (int k = static_cast<int>(entries.size()) - 1; k >= 0; --k) {
    positions[entries[static_cast<std::size_t>(k)].Id()] = k;  // the first entry with the id wins
  }
  SequenceWalk particles(world.particles);
  while (particles.Advance()) {
    Particle& p = *particles.Current();
    for (int slot = 0; slot < kLinkSlots; ++slot) {
      const ParticleId partner = p.linkId[slot];
      const auto found = positions.find(partner);
      if (found == positions.end()) {
        continue;
      }
      const SnapshotEntry& q = entries[static_cast<std::size_t>(found->second)];
      const float dx = Narrow(static_cast<double>(p.x) - q.x);
      const float dy = Narrow(static_cast<double>(p.y) - q.y);
      const float d = SingleDistance(dx, dy);
      p.linkColour[slot] = ReferenceStrainColour(p.restLength[slot], d, p.tolerance);
      // Negated so that a NaN distance breaks the link too. With rest length 20 and tolerance 5, a
      // distance of 25 holds and 25.5 breaks. A slot is freed on both sides at once, so a partner
      // visited later no longer colours it.
      if (!(static_cast<double>(p.tolerance) >= std::fabs(static_cast<double>(p.restLength[slot]) - d))) {
        DisconnectParticles(world, p.id, partner);
      }
    }
  }
}

void ReferenceRenderWorld(World& world, ReferenceIndexTable& table, Image& worldImage, Toolkit& toolkit, float fps,
                          int panX, int panY) {
  ReferenceTakeSnapshot(world, &table);
  const std::vector<SnapshotEntry>& entries = world.snapshot.Entries();
  FillBox(worldImage, 0, 0, 600, 600, PackColour(0, 0, 0));
  toolkit.DrawTextAt(worldImage, 0, 0, "FPS: " + FormatFixed(fps, 1), PackColour(255, 255, 255), PackColour(0, 0, 0));
  SequenceWalk particles(world.particles);
  while (particles.Advance()) {
    const Particle& particle = *particles.Current();
    const double viewX = static_cast<double>(particle.x) + panX;
    const double viewY = static_cast<double>(particle.y) + panY;
    const std::int32_t dotX = RoundToInt(viewX);
    const std::int32_t dotY = RoundToInt(viewY);
    if (DiscTouches(worldImage, dotX, dotY, 2)) {
      FillCircle(worldImage, dotX, dotY, 2, particle.fixed != 0 ? PackColour(100, 100, 100) : particle.colour);
    }
    if (particle.fuse != 0 && DiscTouches(worldImage, dotX, dotY, 30)) {
      FillCircle(worldImage, dotX, dotY, 30, PackColour(255, 0, 0));
    }
    for (int slot = 0; slot < kLinkSlots; ++slot) {
      const ParticleId partner = particle.linkId[slot];
      if (partner == 0) {
        continue;
      }
      // An id missing from the table falls back to position 0. The id check below rejects a wrong
      // entry, whether reached that way or through a stale position.
      const auto stored = table.find(partner);
      const int position = stored != table.end() ? stored->second : 0;
      if (position < 0 || position >= static_cast<int>(entries.size()) ||
          entries[static_cast<std::size_t>(position)].Id() != partner) {
        continue;
      }
      const SnapshotEntry& entry = entries[static_cast<std::size_t>(position)];
      const auto partnerX = Narrow(static_cast<double>(entry.x) + panX);
      const auto partnerY = Narrow(static_cast<double>(entry.y) + panY);
      DrawViewLine(worldImage, viewX, viewY, partnerX, partnerY, particle.linkColour[slot]);
    }
  }
}

}  // namespace brakovel::testing
