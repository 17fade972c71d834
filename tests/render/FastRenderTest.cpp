/*
 * Draws one random scene with both the reference renderer and RenderWorld, and stops at the first
 * round where the worlds or any pixel differ. Two worlds built from the same seed are advanced by
 * the same reference passes, so a difference in the picture comes from the drawing. For
 * RenderWorld the thread count is set and the snapshot with its index is taken before each call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Colour.h"
#include "platform/Image.h"
#include "render/RenderWorld.h"
#include "tests/support/HeadlessToolkit.h"
#include "tests/support/RandomScenes.h"
#include "tests/support/Reference.h"
#include "tests/support/Scenes.h"
#include "world/Parallel.h"

namespace brakovel {
namespace {

// Random scenes run on with the reference passes, strained on some rounds so
// that links break and dangle, and drawn at many pans by both renderers.
TEST(FastRender, RandomScenesDrawAsTheReference) {
  const int usable = UsableThreads();
  // Indexed by round, so the table needs an entry for each of the six rounds.
  const struct {
    int x;
    int y;
  } pans[] = {{0, 0}, {-150, 40}, {300, -200}, {-3'000'000, 0}, {7, 7'000'000}, {-1'000'000'000, 999'999'999}};
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    testing::WorldFixture expected(seed);
    testing::WorldFixture actual(seed);
    testing::BuildRandomScene(expected.world, seed, {});
    testing::BuildRandomScene(actual.world, seed, {});
    testing::ReferenceIndexTable table;
    testing::HeadlessToolkit toolkit;
    Image want = NewImage(600, 600);
    Image got = NewImage(600, 600);
    for (int round = 0; round < 6; ++round) {
      for (World* world : {&expected.world, &actual.world}) {
        for (int step = 0; step < 4; ++step) {
          testing::ReferenceStepPhysics(*world, 1);
        }
        // Unstrained at first, so long links stay and cross the image from far away.
        if (round >= 3) {
          testing::ReferenceUpdateLinkStrain(*world);
        }
      }
      const auto& pan = pans[static_cast<std::size_t>(round)];
      // Rounds 0 and 3 draw on one thread, 1 and 4 on two, 2 and 5 on the usable number, so each
      // setting meets an unstrained and a strained world.
      const int threads = round % 3 == 0 ? 1 : (round % 3 == 1 ? 2 : usable);
      testing::ReferenceRenderWorld(expected.world, table, want, toolkit, 60.0F, pan.x, pan.y);
      actual.world.workers.SetThreads(threads);
      TakeSnapshot(actual.world, &actual.world.snapshotIndex);
      RenderWorld(actual.world, got, toolkit, 60.0F, pan.x, pan.y, ViewScale());
      // Checked before the pixels, so that a drifted world is not taken for a drawing mistake.
      ASSERT_EQ(testing::DifferenceBetween(expected.world, actual.world), "") << seed << " " << round;
      int differing = 0;
      for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 600; ++x) {
          differing += want.ColourAt(x, y) != got.ColourAt(x, y) ? 1 : 0;
        }
      }
      ASSERT_EQ(differing, 0) << "seed " << seed << ", round " << round << ", " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace brakovel
