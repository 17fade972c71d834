/*
 * Compares a world with the expected floor row and stops at the first mismatch, reporting the
 * values found so that a failing test explains itself.
 */
#include "tests/support/Checks.h"

#include <algorithm>
#include <iterator>

namespace brakovel::testing {

::testing::AssertionResult IsFloorRow(const World& world, ParticleId firstId) {
  constexpr int kFloorCount = 59;
  // Checked first, so that each position read below exists.
  if (world.particles.Count() != kFloorCount) {
    return ::testing::AssertionFailure() << world.particles.Count() << " particles, not " << kFloorCount;
  }
  for (int position = 0; position < kFloorCount; ++position) {
    const Particle* p = world.particles.At(position);
    const ParticleId id = firstId + position;
    // Position 0 gives 10 and position 58 gives 590; whole numbers this small are exact in a
    // float, so comparing with != is sound.
    const float x = 10.0F * static_cast<float>(id - firstId + 1);
    const bool unlinked =
        std::all_of(std::begin(p->linkId), std::end(p->linkId), [](ParticleId slot) { return slot == 0; });
    if (p->id != id || p->x != x || p->y != 590.0F || p->fixed != 1 || p->weight != 10 || p->tolerance != 5 ||
        p->expiresAt != 0 || !unlinked) {
      return ::testing::AssertionFailure()
             << "floor particle " << id - firstId << ": id " << p->id << " at (" << p->x << ", " << p->y << "), fixed "
             << p->fixed << ", weight " << p->weight << ", tolerance " << p->tolerance << ", expires at "
             << p->expiresAt << (unlinked ? "" : ", linked");
    }
  }
  // Catches ids used up by particles that are no longer there: with `firstId` 1 the counter must
  // be 60.
  if (world.nextId != firstId + kFloorCount) {
    return ::testing::AssertionFailure() << "nextId " << world.nextId << ", not " << firstId + kFloorCount;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace brakovel::testing
