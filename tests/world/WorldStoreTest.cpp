/*
 * Exercises the particle store from creation to reset: ids, slots, insertion order, the Snapshot
 * with its id index, and the memory held. Most tests add particles, take a Snapshot, link by id
 * and read the result back through FindById. An id of 0 means "none" throughout, both in a free
 * slot and as the answer when a particle could not be added. Ids are not reused by a reset, so
 * several tests set nextId directly to reach the int32 limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/Checks.h"
#include "tests/support/Scenes.h"
#include "tests/support/WorldEdits.h"
#include "world/Simulation.h"
#include "world/Validate.h"
#include "world/World.h"

namespace brakovel {
namespace {

using testing::AddParticle;
using testing::ConnectParticles;
using testing::DisconnectParticles;
using testing::WorldFixture;

// A movable particle of weight 20 and tolerance 5 that has no lifetime and no flag set. Returns 0
// if the world is full or the ids are used up.
ParticleId AddFree(World& world, float x, float y) { return AddParticle(world, x, y, 20, 0, 0, 0, 0, 0, 5, 0); }

// Returns a copy of all slots in slot order, free ones as 0, so a test can compare positions as
// well as partners. The id must belong to a live particle.
std::vector<ParticleId> LinksOf(World& world, ParticleId id) {
  const Particle* p = world.particles.FindById(id);
  return std::vector<ParticleId>(p->linkId, p->linkId + kLinkSlots);
}

class WorldStoreTest : public ::testing::Test, protected WorldFixture {};

TEST_F(WorldStoreTest, ResetLaysTheFixedFloorRow) {
  ResetWorld(world);
  EXPECT_TRUE(testing::IsFloorRow(world, 1));
  EXPECT_EQ(world.particles.At(world.particles.Count() - 1)->x, 590.0F);
}

TEST_F(WorldStoreTest, ResetAfterKParticlesGivesIdsKPlusOneOnAndNoLinks) {
  ResetWorld(world);
  const ParticleId a = AddFree(world, 100, 100);
  const ParticleId b = AddFree(world, 110, 100);
  TakeSnapshot(world);
  ConnectParticles(world, a, b);
  // The 59 of the floor and the two above make nextId 62 and k 61, so the new floor must get the
  // ids 62 to 120.
  const int k = world.nextId - 1;  // 61 ever created
  ResetWorld(world);
  ASSERT_EQ(world.particles.Count(), 59);
  EXPECT_EQ(world.particles.At(0)->id, k + 1);
  EXPECT_EQ(world.particles.At(58)->id, k + 59);
  EXPECT_EQ(world.particles.FindById(a), nullptr);
  for (const Particle& p : world.particles) {
    EXPECT_EQ(LinksOf(world, p.id), std::vector<ParticleId>(kLinkSlots, 0));
  }
}

TEST_F(WorldStoreTest, LifetimeSetsExpiryFromTheTickCount) {
  struct Case {
    std::int32_t lifetime;
    std::int32_t ticks;
    std::int32_t expected;
  };
  // A lifetime of 0 or less gives expiry 0 whatever the clock reads. Otherwise the sum wraps
  // round: the largest int32 plus 1 is the smallest, and the remaining 999 are added to that.
  const Case cases[] = {{0, 5000, 0},
                        {-5, 5000, 0},
                        {1000, 5000, 6000},
                        {1000, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min() + 999}};
  for (const Case& c : cases) {
    ticks.ticks = c.ticks;
    const ParticleId id = AddParticle(world, 1, 1, 20, 0, 0, 0, 0, c.lifetime, 5, 0);
    EXPECT_EQ(world.particles.FindById(id)->expiresAt, c.expected) << c.lifetime;
  }
}

TEST_F(WorldStoreTest, NewParticleStartsAtRestAndUnlinked) {
  const ParticleId id = AddParticle(world, 3.5F, 4.25F, 7, 1, 99, 1, 1, 0, 2, 1);
  const Particle& p = *world.particles.FindById(id);
  EXPECT_EQ(p.id, id);
  EXPECT_EQ(p.x, 3.5F);
  EXPECT_EQ(p.y, 4.25F);
  EXPECT_EQ(p.weight, 7);
  EXPECT_EQ(p.fixed, 1);
  EXPECT_EQ(p.colour, 99);
  EXPECT_EQ(p.cohesive, 1);
  EXPECT_EQ(p.explosive, 1);
  EXPECT_EQ(p.tolerance, 2);
  EXPECT_EQ(p.vanishWhenFree, 1);
  EXPECT_EQ(p.vx, 0.0F);
  EXPECT_EQ(p.fuse, 0);
}

TEST_F(WorldStoreTest, RestLengthComesFromRoundedPositions) {
  struct Case {
    float ax;
    float bx;
    float expected;
  };
  // Halves round to the even neighbour: 10.5 becomes 10 and 13.5 becomes 14, which gives 4 where
  // the raw distance is 3. 11.5 becomes 12, which gives 2. Two particles in one place get a rest
  // length of 0.
  const Case cases[] = {{10.5F, 13.5F, 4.0F}, {11.5F, 13.5F, 2.0F}, {100.0F, 124.0F, 24.0F}, {5.0F, 5.0F, 0.0F}};
  for (const Case& c : cases) {
    const ParticleId a = AddFree(world, c.ax, 50.0F);
    const ParticleId b = AddFree(world, c.bx, 50.0F);
    TakeSnapshot(world);
    ConnectParticles(world, a, b);
    EXPECT_EQ(world.particles.FindById(a)->restLength[0], c.expected) << c.ax << " " << c.bx;
    EXPECT_EQ(world.particles.FindById(b)->restLength[0], c.expected) << c.ax << " " << c.bx;
  }
  // A diagonal shows that both axes count: 20 and 20 give the root of 800, narrowed to float.
  const ParticleId a = AddFree(world, 0, 0);
  const ParticleId b = AddFree(world, 20, 20);
  TakeSnapshot(world);
  ConnectParticles(world, a, b);
  EXPECT_EQ(world.particles.FindById(a)->restLength[0], static_cast<float>(std::sqrt(800.0)));
}

TEST_F(WorldStoreTest, ConnectTwiceChangesNothingAndSelfOrUnknownLinksNothing) {
  const ParticleId a = AddFree(world, 0, 0);
  const ParticleId b = AddFree(world, 10, 0);
  TakeSnapshot(world);
  ConnectParticles(world, a, b);
  // Repeating the link, from either end, must not take a second slot on either side.
  ConnectParticles(world, a, b);
  ConnectParticles(world, b, a);
  ConnectParticles(world, a, a);
  ConnectParticles(world, a, 999);
  std::vector<ParticleId> expectedA(kLinkSlots, 0);
  expectedA[0] = b;
  std::vector<ParticleId> expectedB(kLinkSlots, 0);
  expectedB[0] = a;
  EXPECT_EQ(LinksOf(world, a), expectedA);
  EXPECT_EQ(LinksOf(world, b), expectedB);
}

TEST_F(WorldStoreTest, AFullSideGivesAOneSidedLink) {
  const ParticleId full = AddFree(world, 0, 0);
  std::vector<ParticleId> partners;
  // The partners are linked in the order of this list, so it doubles as the expected slot contents
  // of the full particle.
  for (int k = 0; k < kLinkSlots; ++k) {
    partners.push_back(AddFree(world, 1, 0));
  }
  const ParticleId late = AddFree(world, 2, 0);
  TakeSnapshot(world);
  for (const ParticleId partner : partners) {
    ConnectParticles(world, full, partner);
  }
  // No slot is free on the full side, so it keeps its partners, while the late one still records
  // the link and its rest length of 2.
  ConnectParticles(world, full, late);
  EXPECT_EQ(LinksOf(world, full), partners);
  EXPECT_EQ(LinksOf(world, late)[0], full);
  EXPECT_EQ(world.particles.FindById(late)->restLength[0], 2.0F);
}

TEST_F(WorldStoreTest, DisconnectClearsWhatExistsAndFreesTheSlotForReuse) {
  const ParticleId a = AddFree(world, 0, 0);
  const ParticleId b = AddFree(world, 10, 0);
  const ParticleId c = AddFree(world, 20, 0);
  const ParticleId d = AddFree(world, 30, 0);
  TakeSnapshot(world);
  ConnectParticles(world, a, b);
  ConnectParticles(world, a, c);

  DisconnectParticles(world, a, d);  // no link: nothing changes
  EXPECT_EQ(LinksOf(world, a)[0], b);
  EXPECT_EQ(LinksOf(world, a)[1], c);

  // Clears the slot on both sides but leaves a gap at slot 0; c stays in slot 1 instead of moving
  // up.
  DisconnectParticles(world, a, b);
  EXPECT_EQ(LinksOf(world, a)[0], 0);
  EXPECT_EQ(LinksOf(world, b)[0], 0);
  EXPECT_EQ(world.particles.FindById(a)->restLength[0], 10.0F);  // kept until the slot is taken again

  ConnectParticles(world, a, d);  // the freed slot is the first free one
  EXPECT_EQ(LinksOf(world, a)[0], d);
  EXPECT_EQ(world.particles.FindById(a)->restLength[0], 30.0F);

  // One-sided: only c's side exists after a's side is cleared by hand.
  world.particles.FindById(a)->linkId[1] = 0;
  // Each side is searched by itself, so a missing slot on a's side must not keep c's from being
  // cleared.
  DisconnectParticles(world, a, c);
  EXPECT_EQ(LinksOf(world, c)[0], 0);
}

TEST_F(WorldStoreTest, PartnersOfARemovedParticleKeepItsId) {
  const ParticleId a = AddFree(world, 0, 0);
  const ParticleId b = AddFree(world, 10, 0);
  TakeSnapshot(world);
  ConnectParticles(world, a, b);
  world.particles.EraseAt(0);
  EXPECT_EQ(world.particles.FindById(a), nullptr);
  // Removal does not search the partners' slots, so code that follows a link must expect FindById
  // to return null for its id.
  EXPECT_EQ(LinksOf(world, b)[0], a);
}

// The entry holds the id and the cohesion as the passes read it (exactly 1)
// in one word: neither spills into the other, with the first ids and with
// those just below the int32 limit.
TEST_F(WorldStoreTest, SnapshotMirrorsTheSequence) {
  // The second start leaves room for exactly the five particles below, whose ids run from the
  // limit minus 5 to the limit minus 1, the highest that is handed out.
  for (const ParticleId firstId : {1, std::numeric_limits<ParticleId>::max() - 5}) {
    world.particles.Clear();
    world.nextId = firstId;
    AddParticle(world, 1.5F, 2.5F, 20, 0, 0, 1, 0, 0, 5, 0);
    AddParticle(world, 3.0F, 4.0F, 20, 0, 0, 0, 0, 0, 5, 0);
    // The insertions leave the x order 5, 1.5, 9, 3, -0, so the ids do not rise along the sequence
    // and an entry has to follow position, not id.
    InsertParticle(world, 1, {.x = 9.0F, .y = 9.0F, .cohesive = 1, .tolerance = 5});
    InsertParticle(world, 3, {.x = -0.0F, .y = 7.0F, .cohesive = 2, .tolerance = 5});
    InsertParticle(world, 0, {.x = 5.0F, .y = 6.0F, .cohesive = -1, .tolerance = 5});
    TakeSnapshot(world);
    ASSERT_EQ(world.snapshot.Count(), 5);
    const auto& entries = world.snapshot.Entries();
    for (int k = 0; k < world.particles.Count(); ++k) {
      const Particle* p = world.particles.At(k);
      const SnapshotEntry& entry = entries[static_cast<std::size_t>(k)];
      EXPECT_EQ(entry.Id(), p->id) << k;
      // Compared as bits because -0.0 == 0.0 holds, which would hide a lost sign.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(entry.x), std::bit_cast<std::uint32_t>(p->x)) << k;
      EXPECT_EQ(entry.y, p->y) << k;
      // Only 1 counts as cohesive; the 2 and the -1 inserted above must come out as false.
      EXPECT_EQ(entry.Cohesive(), p->cohesive == 1) << k << ", cohesive " << p->cohesive;
    }
    EXPECT_EQ(entries[2].x, 9.0F);
    EXPECT_EQ(ValidateWorld(world), "");
  }
}

// A particle goes where it is told, whatever ran before it: appended after a
// pass or a removal, or before the particle at a given position.
TEST_F(WorldStoreTest, InsertionGoesToTheNamedPosition) {
  const struct {
    const char* name;
    void (*before)(World&);
    int position;            // -1: appended
    std::vector<int> order;  // the x of every particle after it, /10
  } cases[] = {
      {"appended after a pass", [](World& w) { StepPhysics(w, 0); }, -1, {1, 2, 3, 9}},
      {"appended after a removal", [](World& w) { w.particles.EraseAt(0); }, -1, {2, 3, 9}},
      {"at the front", [](World&) {}, 0, {9, 1, 2, 3}},
      {"in the middle", [](World&) {}, 2, {1, 2, 9, 3}},
      {"at the end", [](World&) {}, 3, {1, 2, 3, 9}},
  };
  for (const auto& c : cases) {
    world.particles.Clear();
    for (const int x : {10, 20, 30}) {
      AddFree(world, static_cast<float>(x), 50.0F);
    }
    c.before(world);
    const ParticleDef def{.x = 90.0F, .y = 50.0F};
    // The qualified name picks the function that takes a ParticleDef, not the test helper of the
    // same name with its list of arguments.
    const ParticleId id = c.position < 0 ? brakovel::AddParticle(world, def) : InsertParticle(world, c.position, def);
    std::vector<int> order;
    for (const Particle& p : world.particles) {
      // Rounded to tens, so that a small shift from the physics pass in the first case does not
      // alter the order read here.
      order.push_back(static_cast<int>(std::lround(p.x / 10.0F)));
    }
    EXPECT_EQ(order, c.order) << c.name;
    EXPECT_EQ(world.particles.FindById(id)->x, 90.0F) << c.name;
    EXPECT_EQ(ValidateWorld(world), "") << c.name;
  }
}

// The renderer's table once held an entry for every id ever made: 763 MB with
// ids near 10^8, a failed 8 GiB allocation near the int32 limit. It now holds
// the live particles only, densely over their ids' span or hashed.
TEST(SnapshotIndex, HoldsTheLiveParticlesWhateverTheirIds) {
  // Each list is in sequence order, not sorted: 99,999,999 stands second in its list and must be
  // found at position 1. The ids near 10^8 span only nine values, while the last list spans almost
  // the whole int32 range.
  const struct {
    const char* name;
    std::vector<ParticleId> ids;
  } cases[] = {
      {"the first ids", {1, 2, 3, 59, 60}},
      {"past the first million", {999'999, 1'000'000, 1'000'001, 2'500'000}},
      {"near 10^8", {100'000'000, 99'999'999, 100'000'007}},
      {"spread up to the int32 limit", {1, 1'000'000, 2'147'483'000, 2'147'483'646}},
  };
  for (const auto& c : cases) {
    std::vector<SnapshotEntry> entries;
    for (const ParticleId id : c.ids) {
      entries.push_back(SnapshotEntry::Of(id, 0.0F, 0.0F, false));
    }
    IdPositions index;
    Workers workers(2);
    index.Build(entries, workers);
    for (std::size_t k = 0; k < c.ids.size(); ++k) {
      EXPECT_EQ(index.Find(c.ids[k]), static_cast<int>(k)) << c.name;
    }
    // Covers ids that are no particle's at all, as well as ones below, between and above the live
    // ids. Each must give -1 and not a neighbour's position.
    for (const ParticleId absent : {0, -5, 4, 1'000'002, 2'147'483'647}) {
      if (std::find(c.ids.begin(), c.ids.end(), absent) == c.ids.end()) {
        EXPECT_EQ(index.Find(absent), -1) << c.name << " " << absent;
      }
    }
    // The bound is the same for every list, so memory that grows with the size of the ids fails
    // here.
    EXPECT_LE(index.MemoryBytes(), 64 * 1024U) << c.name;
  }
}

// Rebuilt for a small world, the index lets go of what a large one needed,
// whichever of its two forms each used.
TEST(SnapshotIndex, ShrinksWithTheWorld) {
  // Makes ids 1, 1 + step, 1 + 2 x step and so on. With step 1000 the last of 100,000 is
  // 99,999,001, still well within int32.
  const auto entries = [](int count, ParticleId step) {
    std::vector<SnapshotEntry> made;
    for (int k = 0; k < count; ++k) {
      made.push_back(SnapshotEntry::Of(1 + k * step, 0.0F, 0.0F, false));
    }
    return made;
  };
  Workers workers(2);
  for (const ParticleId step : {1, 1000}) {  // dense, then hashed
    IdPositions index;
    index.Build(entries(100'000, step), workers);
    // Without a large index to begin with, the check on shrinking below would prove nothing.
    ASSERT_GT(index.MemoryBytes(), 256 * 1024U);
    index.Build(entries(59, 1), workers);
    EXPECT_LE(index.MemoryBytes(), 64 * 1024U) << "step " << step;
    // The ids start at 1 and positions at 0, so id 59 is found at 58 and no entry of the large
    // world is left in the way.
    EXPECT_EQ(index.Find(59), 58);
  }
}

// A world whose ids have run up to the int32 limit renders and strains
// without a table sized by them.
TEST_F(WorldStoreTest, IdsNearTheLimitNeedNoTableOfTheirSize) {
  world.nextId = std::numeric_limits<ParticleId>::max() - 100;
  const ParticleId a = AddFree(world, 10, 10);
  const ParticleId b = AddFree(world, 30, 10);
  TakeSnapshot(world);
  ConnectParticles(world, a, b);
  // The first Snapshot was taken for linking; this one also fills the index, which the lookups
  // below need.
  TakeSnapshot(world, &world.snapshotIndex);
  EXPECT_EQ(world.snapshotIndex.Find(a), 0);
  EXPECT_EQ(world.snapshotIndex.Find(b), 1);
  EXPECT_LE(world.snapshotIndex.MemoryBytes(), 64 * 1024U);
}

// "Leeren" gives a large world's storage back: the sequence keeps one chunk
// of nodes and small arrays, the passes' caches go, and the next Snapshot
// shrinks to the floor row. The store works on as before.
TEST_F(WorldStoreTest, ResetGivesALargeWorldsStorageBack) {
  testing::BuildWorldOf(world, 100'000);
  // The pass fills the grid, whose release is checked after the reset.
  StepPhysics(world, 0);
  TakeSnapshot(world, &world.snapshotIndex);
  const std::size_t full = world.particles.MemoryBytes();
  // These make sure there is storage to give back, since the checks after the reset would also
  // hold for caches that were never filled.
  ASSERT_GT(world.grid.MemoryBytes(), 0U);
  ASSERT_GT(world.snapshotIndex.MemoryBytes(), 0U);
  ASSERT_GE(world.snapshot.Entries().capacity(), 100'000U);

  ResetWorld(world);
  EXPECT_LT(world.particles.MemoryBytes(), full / 16);
  EXPECT_EQ(world.grid.MemoryBytes(), 0U);
  EXPECT_EQ(world.snapshotIndex.MemoryBytes(), 0U);
  EXPECT_EQ(world.startVelocity.capacity(), 0U);
  // Between a reset and the next TakeSnapshot, the Snapshot's entries do not describe the
  // particles in the sequence.
  EXPECT_GE(world.snapshot.Count(), 100'000) << "the Snapshot keeps its entries until the next is taken";
  TakeSnapshot(world);
  EXPECT_LT(world.snapshot.Entries().capacity(), 10'000U);
  // The reset has just created the 59 floor particles, so the first of them has the id nextId -
  // 59.
  EXPECT_TRUE(testing::IsFloorRow(world, world.nextId - 59));
  EXPECT_EQ(ValidateWorld(world), "");

  // Building again shows that what was released is set up anew when needed.
  testing::BuildWorldOf(world, 20'000);
  StepPhysics(world, 0);
  EXPECT_EQ(ValidateWorld(world), "");
  EXPECT_GE(world.particles.Count(), 20'000);
}

TEST_F(WorldStoreTest, AFullWorldAddsNothingAndKeepsTheIdCounter) {
  for (int k = 0; k < kMaxParticles; ++k) {
    ASSERT_NE(AddFree(world, 0, 0), 0);
  }
  const ParticleId next = world.nextId;
  // A refused particle must not use up an id, so the counter is compared as well as the count.
  EXPECT_EQ(AddFree(world, 1, 1), 0);
  EXPECT_EQ(world.particles.Count(), kMaxParticles);
  EXPECT_EQ(world.nextId, next);
  ResetWorld(world);
  EXPECT_EQ(world.particles.Count(), 59);
}

TEST_F(WorldStoreTest, IdsStopBeforeTheCounterOverflows) {
  // One id is left. Handing it out puts the counter at the int32 maximum, where adding stops
  // because one more increment would overflow.
  world.nextId = std::numeric_limits<ParticleId>::max() - 1;
  EXPECT_EQ(AddFree(world, 0, 0), std::numeric_limits<ParticleId>::max() - 1);
  EXPECT_EQ(AddFree(world, 0, 0), 0);
  EXPECT_EQ(world.particles.Count(), 1);
}

// A scene file may hold any int in a flag. "fixed" reads as set for every
// value but 0, the other flags only for exactly 1; a 2 must stay read so.
TEST_F(WorldStoreTest, AFlagOfTwoIsReadAsEachFlagAlwaysReadIt) {
  const ParticleId fixedTwo = brakovel::AddParticle(world, {.x = 100, .y = 100, .fixed = 2});
  // With this speed a movable particle would leave x = 100 in the step below.
  world.particles.FindById(fixedTwo)->vx = 1.0F;
  // 18 apart: cohesive ones would be drawn together, these are pushed apart.
  const ParticleId left = brakovel::AddParticle(world, {.x = 300, .y = 100, .cohesive = 2});
  brakovel::AddParticle(world, {.x = 318, .y = 100, .cohesive = 2});
  const ParticleId vanishing = brakovel::AddParticle(world, {.x = 500, .y = 100, .vanishWhenFree = 2});
  const ParticleId explosiveTwo = brakovel::AddParticle(world, {.x = 200, .y = 400, .explosive = 2});
  // Added last, so that it can be detonated by the last position; its neighbour, 10 away, is the
  // one whose fuse is checked.
  brakovel::AddParticle(world, {.x = 210, .y = 400, .explosive = 1});

  StepPhysics(world, 0);
  EXPECT_EQ(world.particles.FindById(fixedTwo)->x, 100.0F) << "fixed 2 is fixed";
  // Moving left of 300 means away from the neighbour at 318, so the pair was pushed apart.
  EXPECT_LT(world.particles.FindById(left)->x, 300.0F) << "cohesive 2 is not cohesive";
  ExpireParticles(world);
  // The particle has no links, so a flag that counted as set would have given it an expiry.
  EXPECT_EQ(world.particles.FindById(vanishing)->expiresAt, 0) << "vanishWhenFree 2 does not vanish";
  testing::DetonateParticle(world, world.particles.Count() - 1);
  EXPECT_EQ(world.particles.FindById(explosiveTwo)->fuse, 0) << "explosive 2 is not lit";
}

}  // namespace
}  // namespace brakovel
