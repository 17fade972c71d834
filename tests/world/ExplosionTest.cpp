#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/Colour.h"
#include "platform/Random.h"
#include "tests/support/Scenes.h"
#include "tests/support/WorldEdits.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

using testing::AddParticle;
using testing::ConnectParticles;
using testing::DetonateParticle;
using testing::WorldFixture;

class ExplosionTest : public ::testing::Test, protected WorldFixture {
 protected:
  // Explosive and cohesive like "Sprengstoff"; 16 apart such particles exert no force.
  ParticleId AddExplosive(float x, float y, std::int32_t fuse = 0) {
    const ParticleId id = AddParticle(world, x, y, 20, 0, PackColour(255, 0, 0), 1, 1, 0, 0, 0);
    world.particles.FindById(id)->fuse = fuse;
    return id;
  }
  ParticleId AddInert(float x, float y, std::int32_t fixed = 0) {
    return AddParticle(world, x, y, 20, fixed, 0, 0, 0, 0, 5, 0);
  }
  std::vector<ParticleId> Ids() const {
    std::vector<ParticleId> ids;
    for (const Particle& p : world.particles) {
      ids.push_back(p.id);
    }
    return ids;
  }
  const Particle& At(int position) { return *world.particles.At(position); }
};

TEST_F(ExplosionTest, ABurningParticleBecomesSixDebrisInItsPlace) {
  ticks.ticks = 5000;
  const ParticleId before = AddInert(500, 100);
  AddExplosive(200, 300, 16);
  const ParticleId after = AddInert(500, 200);
  const ParticleId firstDebris = world.nextId;

  DetonateParticle(world, 1);

  ASSERT_EQ(world.particles.Count(), 8);
  EXPECT_EQ(Ids(), (std::vector<ParticleId>{before, firstDebris, firstDebris + 1, firstDebris + 2, firstDebris + 3,
                                            firstDebris + 4, firstDebris + 5, after}));

  // The same seed replays the draws: lifetime of the centre, then per debris lifetime, y, x.
  RandomSource replay(7);
  for (int k = 0; k < 6; ++k) {
    const Particle& debris = At(1 + k);
    const bool centre = k == 0;
    const std::int32_t lifetime = 1000 + replay.RandomUpTo(1000);
    const float y = centre ? 300.0F : 300.0F + static_cast<float>(replay.RandomUpTo(16) - 8);
    const float x = centre ? 200.0F : 200.0F + static_cast<float>(replay.RandomUpTo(16) - 8);
    EXPECT_EQ(debris.expiresAt, 5000 + lifetime) << k;
    EXPECT_EQ(debris.x, x) << k;
    EXPECT_EQ(debris.y, y) << k;
    EXPECT_GE(debris.expiresAt, 6000);
    EXPECT_LE(debris.expiresAt, 7000);
    EXPECT_LE(std::abs(debris.x - 200.0F), 8.0F);
    EXPECT_LE(std::abs(debris.y - 300.0F), 8.0F);
    EXPECT_EQ(debris.weight, centre ? 50 : 100) << k;
    EXPECT_EQ(debris.colour, PackColour(200, 100, 100));
    EXPECT_EQ(debris.fixed, 0);
    EXPECT_EQ(debris.cohesive, 0);
    EXPECT_EQ(debris.explosive, 0);
    EXPECT_EQ(debris.tolerance, 5);
    EXPECT_EQ(debris.vanishWhenFree, 0);
    EXPECT_EQ(debris.fuse, 0);
    EXPECT_EQ(debris.vx, 0.0F);
    EXPECT_EQ(debris.vy, 0.0F);
    for (const ParticleId partner : debris.linkId) {
      EXPECT_EQ(partner, 0);
    }
  }
  EXPECT_EQ(world.random.RandomUpTo(1'000'000), replay.RandomUpTo(1'000'000));  // sixteen draws, no more
}

TEST_F(ExplosionTest, DetonatingTheFirstParticleMakesTheDebrisTheFirstSix) {
  AddExplosive(200, 300, 16);
  const ParticleId follower = AddInert(500, 200);
  const ParticleId firstDebris = world.nextId;
  DetonateParticle(world, 0);
  EXPECT_EQ(Ids(), (std::vector<ParticleId>{firstDebris, firstDebris + 1, firstDebris + 2, firstDebris + 3,
                                            firstDebris + 4, firstDebris + 5, follower}));
  EXPECT_EQ(At(0).x, 200.0F);
  EXPECT_EQ(At(0).y, 300.0F);
}

TEST_F(ExplosionTest, ANegativePositionChangesNothing) {
  AddExplosive(200, 300, 16);
  const std::uint64_t hash = testing::HashParticles(world.particles);
  DetonateParticle(world, -1);
  EXPECT_EQ(testing::HashParticles(world.particles), hash);
  EXPECT_EQ(world.nextId, 2);
}

TEST_F(ExplosionTest, LightsExplosiveNeighboursCloserThanThirtyOnly) {
  struct Neighbour {
    float dx;
    float dy;
    std::int32_t explosive;
    std::int32_t fuse;
    std::int32_t expectedFuse;
  };
  const Neighbour neighbours[] = {
      {29.9F, 0, 1, 0, 1},       // inside
      {0, -29.9F, 1, 0, 1},      // inside, above
      {30.0F, 0, 1, 0, 0},       // at the range: not lit
      {18.0F, -24.0F, 1, 0, 0},  // 30 on the diagonal: not lit
      {21.2F, 21.2F, 1, 0, 1},   // 29.98 on the diagonal
      {21.3F, 21.3F, 1, 0, 0},   // 30.12 on the diagonal, inside the box
      {10, 0, 1, 9, 1},          // already burning: lit afresh
      {-10, 0, 1, 15, 1},        // about to detonate: lit afresh
      {10, 10, 0, 0, 0},         // not explosive
      {5, 5, 0, 7, 7},           // not explosive keeps whatever it holds
  };
  const float cx = 300.0F;
  const float cy = 300.0F;
  std::vector<ParticleId> ids;
  for (const Neighbour& n : neighbours) {
    ids.push_back(AddParticle(world, cx + n.dx, cy + n.dy, 20, 0, 0, 1, n.explosive, 0, 0, 0));
    world.particles.FindById(ids.back())->fuse = n.fuse;
    world.particles.FindById(ids.back())->vx = 0.5F;
  }
  // The bomb stands among its neighbours in the sequence.
  const ParticleId bomb =
      InsertParticle(world, 4, {.x = cx, .y = cy, .colour = PackColour(255, 0, 0), .cohesive = 1, .explosive = 1});
  world.particles.FindById(bomb)->fuse = 16;
  DetonateParticle(world, 4);
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const Particle& q = *world.particles.FindById(ids[k]);
    EXPECT_EQ(q.fuse, neighbours[k].expectedFuse) << neighbours[k].dx << " " << neighbours[k].dy;
    EXPECT_EQ(q.vx, 0.5F);  // no push
    EXPECT_EQ(q.x, cx + neighbours[k].dx);
  }
}

TEST_F(ExplosionTest, PartnersKeepADanglingSlotThatStillCountsForExpiry) {
  ticks.ticks = 100;
  const ParticleId bomb = AddExplosive(200, 300, 16);
  const ParticleId partner = AddParticle(world, 500, 300, 20, 0, 0, 0, 0, 0, 5, 1);  // vanishes when free
  const ParticleId loner = AddParticle(world, 500, 100, 20, 0, 0, 0, 0, 0, 5, 1);
  TakeSnapshot(world);
  ConnectParticles(world, partner, bomb);
  Particle& linked = *world.particles.FindById(partner);
  linked.linkColour[0] = 12345;

  DetonateParticle(world, 0);
  ExpireParticles(world);

  EXPECT_EQ(world.particles.FindById(bomb), nullptr);
  EXPECT_EQ(linked.linkId[0], bomb);
  EXPECT_EQ(linked.expiresAt, 0);  // still linked through the dangling slot
  UpdateLinkStrain(world);
  EXPECT_EQ(linked.linkId[0], bomb);  // neither coloured nor freed
  EXPECT_EQ(linked.linkColour[0], 12345);
  EXPECT_GE(world.particles.FindById(loner)->expiresAt, 100);  // the unlinked one got a time
}

// 16 apart, explosive particles exert no force on each other, so the scene
// holds still until the first detonation.
TEST_F(ExplosionTest, ANeighbourLaterInTheWalkDetonatesOneStepSooner) {
  const ParticleId earlier = AddExplosive(84, 300);
  const ParticleId lit = AddExplosive(100, 300, 1);
  const ParticleId later = AddExplosive(116, 300);
  std::vector<int> gone(3, 0);
  const ParticleId watched[3] = {earlier, lit, later};
  for (int step = 1; step <= 40; ++step) {
    StepPhysics(world, 0);
    if (step == 15) {
      EXPECT_EQ(world.particles.FindById(lit)->fuse, 16);
    }
    if (step == 16) {
      EXPECT_EQ(world.particles.FindById(earlier)->fuse, 1);  // lit after its turn
      EXPECT_EQ(world.particles.FindById(later)->fuse, 2);    // lit and counted in the same step
      EXPECT_EQ(world.particles.Count(), 8);
      EXPECT_EQ(world.particles.FindById(later)->x, 116.0F);  // the debris did not act yet
    }
    for (int k = 0; k < 3; ++k) {
      if (gone[static_cast<std::size_t>(k)] == 0 && world.particles.FindById(watched[k]) == nullptr) {
        gone[static_cast<std::size_t>(k)] = step;
      }
    }
  }
  EXPECT_EQ(gone, (std::vector<int>{32, 16, 31}));
}

// After a detonation the walk's positions run five ahead of the Snapshot's,
// so P skips the entry five places beyond its own: that neighbour gives no
// force in this step. Without the detonation it pushes P by 2.
TEST_F(ExplosionTest, TheOwnEntryTestShiftsFivePlacesPerDetonation) {
  struct ShiftCase {
    std::int32_t fuse;
    float expectedPx;
  };
  const ShiftCase cases[] = {{16, 100.0F}, {3, 98.0F}};
  for (const ShiftCase& c : cases) {
    world.particles.Clear();
    AddExplosive(500, 500, c.fuse);
    const ParticleId p = AddInert(100, 100);
    for (int k = 0; k < 4; ++k) {
      AddInert(300.0F + 40.0F * static_cast<float>(k), 300.0F, 1);
    }
    const ParticleId pusher = AddInert(110, 100);  // five places after P
    StepPhysics(world, 0);
    EXPECT_EQ(world.particles.FindById(p)->x, c.expectedPx) << c.fuse;
    EXPECT_EQ(world.particles.FindById(pusher)->x, 112.0F) << c.fuse;  // still feels P
  }
}

TEST_F(ExplosionTest, LaterParticlesFeelTheDetonatedOneAtItsSnapshotPosition) {
  AddExplosive(100, 100, 16);
  const ParticleId follower = AddInert(110, 100);
  StepPhysics(world, 0);
  // Pushed by the vanished particle (F = 2), not by the debris at 90 ... 106.
  EXPECT_EQ(world.particles.FindById(follower)->x, 112.0F);
  EXPECT_EQ(world.particles.Count(), 7);
  EXPECT_EQ(At(0).x, 98.0F);  // it moved in this step before it went off
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(At(k).vx, 0.0F) << k;  // the debris are first stepped next time
    EXPECT_EQ(At(k).vy, 0.0F) << k;
  }
}

TEST_F(ExplosionTest, AFullWorldCreatesOnlyTheDebrisThatFit) {
  AddExplosive(200, 300, 16);
  for (int k = 1; k < kMaxParticles - 3; ++k) {
    AddInert(5000, 5000, 1);
  }
  const ParticleId firstDebris = world.nextId;
  RandomSource replay(7);
  DetonateParticle(world, 0);
  EXPECT_EQ(world.particles.Count(), kMaxParticles);
  EXPECT_EQ(world.nextId, firstDebris + 4);  // the centre and three scattered debris
  EXPECT_EQ(Ids()[0], firstDebris);
  EXPECT_EQ(At(4).id, 2);  // the old second particle follows the debris
  for (int k = 0; k < 16; ++k) {
    replay.RandomUpTo(k == 0 || k % 3 == 1 ? 1000 : 16);
  }
  EXPECT_EQ(world.random.RandomUpTo(1'000'000), replay.RandomUpTo(1'000'000));  // every draw made
}

class ExpiryTest : public ExplosionTest {};

TEST_F(ExpiryTest, ParticlesBelowSevenHundredGoFixedOnesToo) {
  struct Fall {
    float y;
    std::int32_t fixed;
    bool stays;
  };
  const Fall cases[] = {{700.5F, 0, true},  {700.51F, 0, false}, {699.0F, 1, true},   {701.0F, 1, false},
                        {800.0F, 0, false}, {-5000.0F, 0, true}, {1.0e9F, 1, false}};
  std::vector<ParticleId> ids;
  for (const Fall& c : cases) {
    ids.push_back(AddInert(100, c.y, c.fixed));
  }
  ExpireParticles(world);
  for (std::size_t k = 0; k < ids.size(); ++k) {
    EXPECT_EQ(world.particles.FindById(ids[k]) != nullptr, cases[k].stays) << cases[k].y;
  }
}

TEST_F(ExpiryTest, DebrisGoesAtTheFirstPassAfterItsLifetime) {
  ticks.ticks = 1000;
  AddExplosive(200, 300, 16);
  DetonateParticle(world, 0);
  std::vector<std::pair<ParticleId, std::int32_t>> debris;
  for (const Particle& p : world.particles) {
    debris.emplace_back(p.id, p.expiresAt);
  }
  ASSERT_EQ(debris.size(), 6U);
  for (ticks.ticks = 1000; ticks.ticks <= 3001; ++ticks.ticks) {
    ExpireParticles(world);
    for (const auto& [id, expiresAt] : debris) {
      ASSERT_EQ(world.particles.FindById(id) != nullptr, ticks.ticks <= expiresAt) << id << " at " << ticks.ticks;
    }
  }
  EXPECT_EQ(world.particles.Count(), 0);
}

TEST_F(ExpiryTest, FreeParticlesThatVanishGetATimeOnce) {
  ticks.ticks = 2000;
  const ParticleId free = AddParticle(world, 100, 100, 20, 0, 0, 0, 0, 0, 5, 1);
  const ParticleId timed = AddParticle(world, 120, 100, 20, 0, 0, 0, 0, 500, 5, 1);
  const ParticleId plain = AddInert(140, 100);
  RandomSource replay(7);
  ExpireParticles(world);
  EXPECT_EQ(world.particles.FindById(free)->expiresAt, 2000 + replay.RandomUpTo(1000));
  EXPECT_EQ(world.particles.FindById(timed)->expiresAt, 2500);  // kept its own time
  EXPECT_EQ(world.particles.FindById(plain)->expiresAt, 0);
  const std::int32_t due = world.particles.FindById(free)->expiresAt;
  ticks.ticks = due;
  ExpireParticles(world);
  EXPECT_EQ(world.particles.FindById(free)->expiresAt, due);  // not drawn again
  ticks.ticks = due + 1;
  ExpireParticles(world);
  EXPECT_EQ(world.particles.FindById(free), nullptr);
  EXPECT_NE(world.particles.FindById(plain), nullptr);
}

}  // namespace
}  // namespace brakovel
