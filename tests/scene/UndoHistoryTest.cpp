#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "scene/UndoHistory.h"
#include "scene/WorldState.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/Scenes.h"
#include "tests/support/WorldEdits.h"
#include "world/Simulation.h"
#include "world/Validate.h"

namespace brakovel {
namespace {

using testing::AddParticle;
using testing::WorldFixture;

class UndoHistoryTest : public ::testing::Test, protected WorldFixture {
 protected:
  UndoHistoryTest() {
    ticks.ticks = 100;
    testing::BuildRandomScene(*this, 17, 20);
  }
  // One user action between Record and Commit.
  template <typename Action>
  void Act(UndoHistory& history, Action action) {
    history.Record(world);
    action();
    history.Commit(world);
  }
  void PlaceBox() { testing::AddLinkedGrid(world, 3, 3, 200, 100); }
  void Ignite() {
    for (Particle& p : world.particles) {
      if (p.explosive == 1) {
        p.fuse = 1;
      }
    }
  }
};

// Undo brings back every particle in its order with all its fields and the id
// counter, and the Snapshot is fresh.
// Redo brings back the state the undo was made from.
TEST_F(UndoHistoryTest, UndoAndRedoRestoreWholeWorlds) {
  UndoHistory history;
  std::vector<WorldState> states{CaptureWorld(world)};
  Act(history, [&] { PlaceBox(); });
  states.push_back(CaptureWorld(world));
  Act(history, [&] { Ignite(); });
  states.push_back(CaptureWorld(world));
  testing::RunSteps(*this, 1, 30);  // running: the detonations change the world, not the history
  const WorldState ran = CaptureWorld(world);
  Act(history, [&] { ResetWorld(world); });
  ASSERT_EQ(history.UndoSteps(), 3U);

  ASSERT_TRUE(history.Undo(world));
  testing::ExpectSameWorld(world, ran);
  ASSERT_TRUE(history.Undo(world));
  testing::ExpectSameWorld(world, states[1]);
  EXPECT_EQ(ValidateWorld(world), "");
  ASSERT_EQ(world.snapshot.Count(), world.particles.Count());
  EXPECT_EQ(world.snapshot.Entries().back().Id(), states[1].particles.back().id);
  ASSERT_TRUE(history.Undo(world));
  testing::ExpectSameWorld(world, states[0]);
  EXPECT_FALSE(history.Undo(world));
  testing::ExpectSameWorld(world, states[0]);
  EXPECT_EQ(history.RedoSteps(), 3U);

  ASSERT_TRUE(history.Redo(world));
  testing::ExpectSameWorld(world, states[1]);
  ASSERT_TRUE(history.Redo(world));
  testing::ExpectSameWorld(world, ran);
  EXPECT_EQ(ValidateWorld(world), "");
  ASSERT_TRUE(history.Redo(world));
  EXPECT_EQ(world.particles.Count(), 59);  // the cleared world
  EXPECT_FALSE(history.Redo(world));
}

// The simulation goes on from a restored state exactly as it would have
// from the original one.
TEST_F(UndoHistoryTest, ARestoredWorldStepsOnAsTheOriginal) {
  UndoHistory history;
  Ignite();
  const WorldState before = CaptureWorld(world);
  Act(history, [&] { ResetWorld(world); });
  random.Seed(3);
  WorldFixture reference(3);
  reference.ticks.ticks = ticks.ticks;
  RestoreWorld(reference.world, before);
  ASSERT_TRUE(history.Undo(world));
  testing::RunSteps(*this, 1, 60);
  testing::RunSteps(reference, 1, 60);
  testing::ExpectSameWorld(world, CaptureWorld(reference.world));
}

TEST_F(UndoHistoryTest, ANewActionDropsTheRedoStepsAndOneThatChangesNothingKeepsThem) {
  UndoHistory history;
  Act(history, [&] { PlaceBox(); });
  Act(history, [&] { PlaceBox(); });
  ASSERT_TRUE(history.Undo(world));
  Act(history, [] {});  // a click that hit nothing
  EXPECT_EQ(history.UndoSteps(), 1U);
  EXPECT_EQ(history.RedoSteps(), 1U);
  Act(history, [&] { Ignite(); });
  EXPECT_EQ(history.UndoSteps(), 2U);
  EXPECT_EQ(history.RedoSteps(), 0U);
  EXPECT_FALSE(history.Redo(world));
}

TEST_F(UndoHistoryTest, AtMost64StepsTheOldestDroppedFirst) {
  UndoHistory history;
  std::vector<ParticleId> counters;
  for (int action = 0; action < 70; ++action) {
    counters.push_back(world.nextId);
    Act(history, [&] { AddParticle(world, 10.0F * static_cast<float>(action), 50, 1, 0, 0, 0, 0, 0, 0, 0); });
  }
  EXPECT_EQ(history.UndoSteps(), 64U);
  while (history.Undo(world)) {
  }
  EXPECT_EQ(world.nextId, counters[6]);  // the six oldest are gone
  // Undone steps wait as redo steps and count towards the same bound.
  EXPECT_EQ(history.RedoSteps(), 64U);
}

// The bound counts the packed steps; each is counted once it is packed,
// which FinishPacking waits for.
TEST_F(UndoHistoryTest, MemoryIsBoundedTheOldestDroppedFirst) {
  const auto addOne = [&](int action) {
    AddParticle(world, 10.0F * static_cast<float>(action), 50, 1, 0, 0, 0, 0, 0, 0, 0);
  };
  std::size_t perState = 0;
  {
    UndoHistory probe;
    Act(probe, [&] { addOne(-1); });
    probe.FinishPacking();
    perState = probe.BytesHeld();
    ASSERT_TRUE(probe.Undo(world));
  }
  const std::size_t budget = 5 * perState + perState / 2;
  UndoHistory history(64, budget);
  std::vector<ParticleId> counters;
  for (int action = 0; action < 12; ++action) {
    counters.push_back(world.nextId);
    Act(history, [&] { addOne(action); });
    history.FinishPacking();
    EXPECT_LE(history.BytesHeld(), budget);
  }
  const std::size_t kept = history.UndoSteps();
  EXPECT_GE(kept, 4U);
  EXPECT_LE(kept, 5U);
  while (history.Undo(world)) {
    history.FinishPacking();
    EXPECT_LE(history.BytesHeld(), budget);
  }
  EXPECT_EQ(world.nextId, counters[12 - kept]);
}

// A world too large for the whole budget is not kept at all, and the
// history stays usable.
TEST_F(UndoHistoryTest, AStepLargerThanTheBudgetIsNotKept) {
  UndoHistory history(64, 1024);
  Act(history, [&] { PlaceBox(); });
  history.FinishPacking();
  EXPECT_EQ(history.UndoSteps(), 0U);
  EXPECT_EQ(history.BytesHeld(), 0U);
  EXPECT_FALSE(history.Undo(world));
  Act(history, [&] { PlaceBox(); });
  EXPECT_FALSE(history.Undo(world)) << "counted once packed, before the undo";
}

// Worlds of several packing chunks, restored on one thread and on four:
// every bit of every state comes back, however often it was packed.
TEST_F(UndoHistoryTest, LargeWorldsComeBackWholeAtEveryThreadCount) {
  testing::BuildWorldOf(world, 40'000);
  testing::RunSteps(*this, 1, 3);
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    world.workers.SetThreads(threads);
    UndoHistory history;
    const WorldState before = CaptureWorld(world);
    Act(history, [&] { ResetWorld(world); });
    const WorldState cleared = CaptureWorld(world);
    Act(history, [&] { PlaceBox(); });
    const WorldState placed = CaptureWorld(world);
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(history.Undo(world));
      testing::ExpectSameWorld(world, cleared);
      ASSERT_TRUE(history.Undo(world));
      testing::ExpectSameWorld(world, before);
      EXPECT_EQ(ValidateWorld(world), "");
      ASSERT_TRUE(history.Redo(world));
      testing::ExpectSameWorld(world, cleared);
      ASSERT_TRUE(history.Redo(world));
      testing::ExpectSameWorld(world, placed);
    }
  }
}

}  // namespace
}  // namespace brakovel
