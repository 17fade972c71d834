#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/Scenes.h"
#include "world/Simulation.h"
#include "world/Validate.h"

namespace brakovel {
namespace {

using testing::WorldFixture;

// A floor, a linked box falling next to a burning explosive cluster, and a
// loose liquid, run as the main loop runs them with gravity on. The hash was
// taken once; every compiler and optimisation level must reproduce it. The
// world's invariants are checked after every operation.
TEST(Determinism, AFixedSceneWithAnExplosionHashesTheSameEverywhere) {
  WorldFixture fixture(2024);
  World& world = fixture.world;
  ResetWorld(world);
  testing::AddLinkedGrid(world, 6, 5, 160, 420, 5);
  testing::AddExplosiveCluster(world, 4, 110, 520);
  testing::AddLooseLiquid(world, 60, 330, 380, 10, fixture.random);
  const ParticleId createdBefore = world.nextId;
  ASSERT_EQ(ValidateWorld(world), "");

  for (int step = 1; step <= 500; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    fixture.ticks.ticks += 3;
    StepPhysics(world, 1);
    ASSERT_EQ(ValidateWorld(world), "") << "after the physics step";
    if (step % 6 == 0) {
      ExpireParticles(world);
      ASSERT_EQ(ValidateWorld(world), "") << "after expiry";
      UpdateLinkStrain(world);
      ASSERT_EQ(ValidateWorld(world), "") << "after the strain pass";
    }
  }

  EXPECT_GT(world.nextId, createdBefore + 50);  // the cluster went off
  const std::uint64_t hash = testing::HashParticles(world.particles);
  EXPECT_EQ(hash, 0x6f01a58b01620069ULL) << std::hex << hash;
}

}  // namespace
}  // namespace brakovel
