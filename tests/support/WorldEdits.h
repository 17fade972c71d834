#pragma once

#include <cstdint>

#include "world/World.h"

namespace brakovel::testing {

// A cursor over the sequence, as the reference passes walk it: the walk
// stands on one particle or on none (before the first), and a particle added
// during the walk goes in after the one it stands on.
class SequenceWalk {
 public:
  explicit SequenceWalk(ParticleSequence& particles) : particles_(particles) {}

  void Rewind() { index_ = -1; }
  bool Advance();
  // Outside the sequence the walk stands on none.
  bool SelectIndex(int position);
  int CurrentIndex() const { return index_; }
  Particle* Current() const { return index_ >= 0 ? particles_.At(index_) : nullptr; }
  // The walk goes back to the particle before.
  void DeleteCurrent();
  // Adds a particle after the current one and stands on it; in a full world
  // nothing is added and the walk stays.
  ParticleId AddAfterCurrent(World& world, const ParticleDef& def);

 private:
  ParticleSequence& particles_;
  int index_ = -1;
};

// Appends a particle with every attribute given in order.
ParticleId AddParticle(World& world, float x, float y, std::int32_t weight, std::int32_t fixed, Colour colour,
                       std::int32_t cohesive, std::int32_t explosive, std::int32_t lifetime, std::int32_t tolerance,
                       std::int32_t vanishWhenFree);
// Links a to b and b to a where each side has room; unknown ids do nothing.
void ConnectParticles(World& world, ParticleId a, ParticleId b);
// Frees the first slot of a holding b and of b holding a.
void DisconnectParticles(World& world, ParticleId a, ParticleId b);
// Lights explosive neighbours, removes the particle at `position` of the
// sequence and scatters six debris in its place, as the step does.
// Positions outside the sequence do nothing.
void DetonateParticle(World& world, std::int32_t position);

}  // namespace brakovel::testing
