#include "app/EditHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/UndoHistory.h"
#include "scene/WorldState.h"
#include "tests/support/Scenes.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

// Plays a script on a world with a box that falls under gravity: 'e' an edit
// (a new box), 'S' "Start", 'T' "Stop", 'p' a running step, '1' a single
// step, 'x' another action ending a series, 'u' undo, 'r' redo. Keeps the
// world as it was before each character.
struct Played {
  testing::WorldFixture fixture;
  UndoHistory steps;
  EditHistory history{steps};
  std::vector<WorldState> before;

  explicit Played(const std::string& script) {
    World& world = fixture.world;
    ResetWorld(world);
    testing::AddLinkedGrid(world, 3, 3, 100, 100);
    for (std::size_t at = 0; at < script.size(); ++at) {
      before.push_back(CaptureWorld(world));
      switch (script[at]) {
        case 'e':
          history.BeginEdit(world);
          testing::AddLinkedGrid(world, 2, 2, 200.0F + 50.0F * static_cast<float>(at), 100);
          EXPECT_TRUE(history.EndEdit(world));
          break;
        case 'S':
          history.StartRun(world);
          break;
        case 'T':
          history.StopRun(world);
          break;
        case 'p':
          StepPhysics(world, 1);
          break;
        case '1':
          history.SingleStep(world);
          StepPhysics(world, 1);
          break;
        case 'x':
          history.EndSeries(world);
          break;
        case 'u':
          history.Undo(world);
          break;
        case 'r':
          history.Redo(world);
          break;
        default:
          ADD_FAILURE() << script[at];
      }
    }
  }
};

TEST(EditHistoryTest, ARunAndASeriesOfSingleStepsAreOneStepEach) {
  const struct {
    const char* name;
    const char* script;
    // Undo after undo restores the world from before these characters, bit for bit.
    std::vector<std::size_t> undone;
  } cases[] = {
      {"a run", "SppppT", {0}},
      {"edits around a run", "eSpppTe", {6, 1, 0}},
      {"single steps", "e111x", {1, 0}},
      {"single steps ended by an edit", "11e11x", {3, 2, 0}},
      {"single steps ended by Start", "111Spp", {0}},
      {"an edit splits a run", "SpepT", {3, 2, 0}},
      {"undo while running drops the run so far and goes on", "eSppupT", {5}},
      {"redo while running likewise", "eSppurpT", {6, 0}},
      {"undo while running with nothing to undo", "SppupT", {0}},
      {"undo right after single steps closes them first", "e11u", {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Played played(c.script);
    World& world = played.fixture.world;
    for (const std::size_t at : c.undone) {
      ASSERT_TRUE(played.history.Undo(world));
      EXPECT_TRUE(SameWorld(world, played.before[at])) << "before character " << at;
    }
    EXPECT_FALSE(played.history.Undo(world)) << "no more steps";
  }
}

TEST(EditHistoryTest, RedoAfterARunRestoresTheWorldAsAtStop) {
  Played played("eSppppT");
  World& world = played.fixture.world;
  const WorldState stopped = CaptureWorld(world);
  const std::uint64_t stoppedHash = testing::HashParticles(world.particles);
  ASSERT_TRUE(played.history.Undo(world));
  EXPECT_TRUE(SameWorld(world, played.before[1])) << "as at Start";
  ASSERT_TRUE(played.history.Redo(world));
  EXPECT_TRUE(SameWorld(world, stopped));
  EXPECT_EQ(testing::HashParticles(world.particles), stoppedHash);
}

TEST(EditHistoryTest, ARunThatChangesNothingIsNoStepAndKeepsTheRedoSteps) {
  testing::WorldFixture fixture;
  World& world = fixture.world;
  ResetWorld(world);  // the fixed floor row alone never moves
  UndoHistory steps;
  EditHistory history(steps);
  history.BeginEdit(world);
  testing::AddLinkedGrid(world, 2, 2, 100, 100);
  history.EndEdit(world);
  ASSERT_TRUE(history.Undo(world));
  history.StartRun(world);
  StepPhysics(world, 1);
  history.StopRun(world);
  EXPECT_EQ(steps.UndoSteps(), 0U);
  EXPECT_EQ(steps.RedoSteps(), 1U);
}

}  // namespace
}  // namespace brakovel
