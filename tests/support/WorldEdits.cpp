/*
 * Edits a world's particle sequence by walk position, by id or by sequence position. SequenceWalk
 * keeps a bare index and corrects it after each of its own inserts and deletes, so a loop can
 * change the sequence while it runs. Edits made around the walk do not adjust that index.
 */
#include "tests/support/WorldEdits.h"

#include "world/Simulation.h"

namespace brakovel::testing {

bool SequenceWalk::Advance() {
  // The count is read afresh on each call. At the end the walk stays on the last particle.
  if (index_ + 1 >= particles_.Count()) {
    return false;
  }
  ++index_;
  return true;
}

bool SequenceWalk::SelectIndex(int position) {
  if (position < 0 || position >= particles_.Count()) {
    index_ = -1;
    return false;
  }
  index_ = position;
  return true;
}

void SequenceWalk::DeleteCurrent() {
  if (index_ < 0) {
    return;
  }
  particles_.EraseAt(index_);
  // Stepping back lets the next Advance reach the particle that moved into the gap: after deleting
  // index 3, it finds the former index 4 there.
  --index_;
}

ParticleId SequenceWalk::AddAfterCurrent(World& world, const ParticleDef& def) {
  // A walk standing on none inserts at the front.
  const ParticleId id = InsertParticle(world, index_ + 1, def);
  if (id != 0) {
    ++index_;
  }
  return id;
}

ParticleId AddParticle(World& world, float x, float y, std::int32_t weight, std::int32_t fixed, Colour colour,
                       std::int32_t cohesive, std::int32_t explosive, std::int32_t lifetime, std::int32_t tolerance,
                       std::int32_t vanishWhenFree) {
  return brakovel::AddParticle(
      world, ParticleDef{x, y, weight, fixed, colour, cohesive, explosive, lifetime, tolerance, vanishWhenFree});
}

void ConnectParticles(World& world, ParticleId a, ParticleId b) {
  Particle* first = world.particles.FindById(a);
  Particle* second = world.particles.FindById(b);
  if (first != nullptr && second != nullptr) {
    brakovel::ConnectParticles(*first, *second);
  }
}

namespace {

void DisconnectSide(Particle* holder, ParticleId partner) {
  if (holder == nullptr) {
    return;
  }
  for (ParticleId& slot : holder->linkId) {
    if (slot == partner) {
      // Only the id is cleared; the slot's rest length and colour stay. A second slot with the
      // same partner is kept.
      slot = 0;
      return;
    }
  }
}

}  // namespace

void DisconnectParticles(World& world, ParticleId a, ParticleId b) {
  // Each side is handled alone, so a link to a particle that is gone can still be freed.
  DisconnectSide(world.particles.FindById(a), b);
  DisconnectSide(world.particles.FindById(b), a);
}

void DetonateParticle(World& world, std::int32_t position) {
  ParticleSequence& particles = world.particles;
  if (position < 0 || position >= particles.Count()) {
    return;
  }
  const float cx = particles.At(position)->x;
  const float cy = particles.At(position)->y;
  for (int k = 0; k < particles.Count(); ++k) {
    Particle& q = *particles.At(k);
    // A burning neighbour is lit afresh: its countdown starts over.
    if (k != position && IsExplosive(q) && InBlast(cx, cy, q.x, q.y)) {
      q.fuse = 1;
    }
  }
  ReplaceWithDebris(world, position, cx, cy);
}

}  // namespace brakovel::testing
