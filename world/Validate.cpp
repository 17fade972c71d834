/*
 * Checks a world by reading it, and reports through a string that stays empty as long as nothing
 * is wrong. The sequence is checked first, then the particles' ids and links, then the Snapshot,
 * and the first message found ends the run. The Snapshot check also runs on its own, when
 * TakeSnapshot asserts that a Snapshot it is about to reuse still matches the particles.
 */
#include "world/Validate.h"

#include <cstddef>
#include <cstring>

namespace brakovel {
namespace {

std::string ValidateParticles(const World& world) {
  for (const Particle& p : world.particles) {
    const std::string name = "particle " + std::to_string(p.id);
    // InsertParticle hands out nextId and then raises it, from 1 on, so a live id is below nextId;
    // 0 marks a free link slot.
    if (p.id <= 0 || p.id >= world.nextId) {
      return name + " has an id outside 1 ... " + std::to_string(world.nextId - 1);
    }
    // A link to a particle that is gone passes: UpdateLinkStrain skips a partner it cannot find.
    for (int slot = 0; slot < kLinkSlots; ++slot) {
      if (p.linkId[slot] == p.id) {
        return name + " links to itself in slot " + std::to_string(slot);
      }
      if (p.linkId[slot] < 0) {
        return name + " holds the negative id " + std::to_string(p.linkId[slot]) + " in slot " + std::to_string(slot);
      }
    }
  }
  return {};
}

}  // namespace

std::string ValidateSnapshot(const World& world) {
  const Snapshot& snapshot = world.snapshot;
  // Positions move after a Snapshot is taken; which particles it lists, and
  // in which order, holds until the sequence gains or loses one.
  if (snapshot.TakenFrom() != world.particles.Version()) {
    return {};
  }
  // Equal counts also keep At(position) within the sequence in the walk below.
  if (snapshot.Count() != world.particles.Count()) {
    return "the current Snapshot has " + std::to_string(snapshot.Count()) + " entries for " +
           std::to_string(world.particles.Count()) + " particles";
  }
  // Needs the revision to match too: after a change in place, places and fuses may rightly differ.
  const bool kept = snapshot.CurrentAt(world.particles.Version(), world.revision);
  bool due = false;
  for (int position = 0; position < snapshot.Count(); ++position) {
    const Particle* p = world.particles.At(position);
    const SnapshotEntry& entry = snapshot.Entries()[static_cast<std::size_t>(position)];
    if (entry.Id() != p->id) {
      return "the current Snapshot's entry " + std::to_string(position) + " is for particle " +
             std::to_string(entry.Id()) + ", the sequence holds " + std::to_string(p->id) + " there";
    }
    if (entry.Cohesive() != IsCohesive(p->cohesive)) {
      return "the current Snapshot's entry " + std::to_string(position) + " has another cohesion than particle " +
             std::to_string(p->id);
    }
    // One a step left current holds where the particle is, bit for bit.
    if (kept) {
      const SnapshotEntry fresh = SnapshotEntry::Of(*p);
      // Comparing bytes lets a NaN match itself and tells 0.0 from -0.0, which == would not.
      if (std::memcmp(&fresh, &entry, sizeof fresh) != 0) {
        return "the Snapshot kept current holds another place for particle " + std::to_string(p->id);
      }
      due = due || DueToDetonate(*p);
    }
  }
  // TakeSnapshot returns the stored flag without looking at the particles again, so a stale one
  // would misreport a detonation.
  if (kept && due != snapshot.Due()) {
    return "the Snapshot kept current tells another due than the particles";
  }
  return {};
}

std::string ValidateWorld(const World& world) {
  // Goes first because the later checks walk the sequence and rely on its links, count and order.
  std::string broken = world.particles.Validate();
  if (!broken.empty()) {
    return "sequence: " + broken;
  }
  broken = ValidateParticles(world);
  if (!broken.empty()) {
    return broken;
  }
  return ValidateSnapshot(world);
}

}  // namespace brakovel
