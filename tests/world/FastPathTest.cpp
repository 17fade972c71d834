#include <gtest/gtest.h>

#include <thread>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/RandomScenes.h"
#include "tests/support/Reference.h"
#include "tests/support/Scenes.h"
#include "world/GridPhysics.h"
#include "world/IdPositions.h"
#include "world/StrainPass.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

using testing::WorldFixture;

std::vector<int> ThreadCounts() {
  std::vector<int> counts{1, 2};
  const int hardware = static_cast<int>(std::thread::hardware_concurrency());
  if (hardware > 2) {
    counts.push_back(hardware);
  }
  return counts;
}

std::vector<Particle*> Nodes(World& world) {
  std::vector<Particle*> nodes;
  for (Particle* p = world.particles.First(); p != nullptr; p = ParticleSequence::Next(p)) {
    nodes.push_back(p);
  }
  return nodes;
}

struct Twin {
  explicit Twin(std::uint64_t seed) : expected(seed), actual(seed) {}
  WorldFixture expected;
  WorldFixture actual;
};

// Steps two copies of a random scene, one with the reference and one with the
// fast step, and compares them after every step.
void RunScene(std::uint64_t seed, const testing::SceneMix& mix, int steps, int threads) {
  Twin twin(seed);
  testing::BuildRandomScene(twin.expected.world, seed, mix);
  testing::BuildRandomScene(twin.actual.world, seed, mix);
  ASSERT_EQ(testing::DifferenceBetween(twin.expected.world, twin.actual.world), "");
  for (int step = 0; step < steps; ++step) {
    const std::int32_t gravity = (seed + static_cast<std::uint64_t>(step / 7)) % 2 == 0 ? 1 : 0;
    testing::ReferenceStepPhysics(twin.expected.world, gravity);
    StepPhysicsOnGrid(twin.actual.world, gravity, threads);
    std::string difference = testing::DifferenceBetween(twin.expected.world, twin.actual.world);
    ASSERT_EQ(difference, "") << "seed " << seed << ", step " << step << ", " << threads << " threads";
    if (step % 3 == 2) {
      twin.expected.ticks.ticks += 400;
      twin.actual.ticks.ticks += 400;
      testing::ReferenceExpireParticles(twin.expected.world);
      std::vector<Particle*> nodes = Nodes(twin.actual.world);
      ExpireParticlesFast(twin.actual.world, nodes, threads);
      difference = testing::DifferenceBetween(twin.expected.world, twin.actual.world);
      ASSERT_EQ(difference, "") << "expiry: seed " << seed << ", step " << step << ", " << threads << " threads";
      testing::ReferenceUpdateLinkStrain(twin.expected.world);
      TakeSnapshot(twin.actual.world);
      nodes = Nodes(twin.actual.world);
      IdPositions positions;
      UpdateLinkStrainFast(twin.actual.world, nodes, positions, threads);
      difference = testing::DifferenceBetween(twin.expected.world, twin.actual.world);
      ASSERT_EQ(difference, "") << "strain: seed " << seed << ", step " << step << ", " << threads << " threads";
    }
  }
}

TEST(FastPhysics, RandomScenesStepAsTheReferenceAtEveryThreadCount) {
  for (const int threads : ThreadCounts()) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
      RunScene(seed, {}, 40, threads);
    }
  }
}

TEST(FastPhysics, LargeScenesStepAsTheReference) {
  testing::SceneMix mix;
  mix.particles = 4000;
  for (const int threads : ThreadCounts()) {
    RunScene(101, mix, 6, threads);
  }
}

}  // namespace
}  // namespace brakovel
