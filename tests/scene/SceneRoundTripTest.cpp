#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "scene/SceneFile.h"
#include "scene/WorldState.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/scene/SceneWorlds.h"
#include "tests/support/Scenes.h"
#include "world/Parallel.h"
#include "world/Validate.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

using testing::WorldFixture;

void ExpectSettings(const SceneSettings& loaded, const SceneSettings& saved) {
  EXPECT_EQ(loaded.panX, saved.panX);
  EXPECT_EQ(loaded.panY, saved.panY);
  EXPECT_EQ(loaded.gravityOn, saved.gravityOn);
  EXPECT_EQ(loaded.zoomLevel, saved.zoomLevel);
}

// Saved, loaded into a fresh world at the same tick, the world holds the same
// bits and then steps to the same bits as the original, detonations included.
TEST(SceneRoundTrip, RandomScenesLoadToTheSameBitsAndStepOnIdentically) {
  int detonatingScenes = 0;
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    WorldFixture original(seed);
    original.ticks.ticks = 1000 + static_cast<std::int32_t>(seed) * 37;
    const std::int32_t gravityOn = testing::BuildRandomScene(original, seed);
    // Every zoom level from 1:64 to 4:1 in turn.
    const SceneSettings settings{static_cast<std::int32_t>(seed) * -1234567, 890 + static_cast<std::int32_t>(seed),
                                 gravityOn, static_cast<std::int32_t>(seed % 9) - 6};
    const WorldState saved = CaptureWorld(original.world);

    const std::vector<unsigned char> bytes = EncodeScene(original.world, settings);
    EXPECT_LE(bytes.size(), 64U * saved.particles.size());
    WorldFixture loaded(seed + 100);
    loaded.ticks.ticks = original.ticks.ticks;
    ResetWorld(loaded.world);  // something to replace
    const LoadedScene scene = DecodeScene(bytes, loaded.ticks.ticks);
    ASSERT_TRUE(scene.result.Ok());
    ExpectSettings(scene.settings, settings);
    ApplyScene(loaded.world, scene);
    EXPECT_EQ(ValidateWorld(loaded.world), "");
    testing::ExpectSameWorld(loaded.world, saved);
    // With a fresh Snapshot.
    ASSERT_GT(loaded.world.particles.Count(), 0);
    ASSERT_EQ(loaded.world.snapshot.Count(), loaded.world.particles.Count());
    EXPECT_EQ(loaded.world.snapshot.Entries().back().Id(), saved.particles.back().id);
    EXPECT_EQ(loaded.world.snapshot.Entries().front().x, saved.particles.front().x);

    // The same chance from here on, the same time.
    original.random.Seed(seed * 31);
    loaded.random.Seed(seed * 31);
    const ParticleId before = original.world.nextId;
    testing::RunSteps(original, gravityOn, 90);
    testing::RunSteps(loaded, gravityOn, 90);
    testing::ExpectSameWorld(loaded.world, CaptureWorld(original.world));
    detonatingScenes += original.world.nextId > before ? 1 : 0;
  }
  EXPECT_GE(detonatingScenes, 4);  // the comparison covered explosions
}

// A file of format 1, written before the zoom, holds the same payload without
// the level: it opens with the same world and pan, at 1:1.
TEST(SceneRoundTrip, AFileOfTheFirstFormatOpensAtActualSize) {
  WorldFixture original(5);
  const std::int32_t gravityOn = testing::BuildRandomScene(original, 5);
  const SceneSettings settings{-300, 45, gravityOn, -4};
  std::vector<unsigned char> payload = testing::Unwrap(EncodeScene(original.world, settings));
  payload.resize(payload.size() - 4);
  const LoadedScene scene = DecodeScene(testing::Wrap(payload, true, 1), original.ticks.ticks);
  ASSERT_TRUE(scene.result.Ok());
  EXPECT_EQ(scene.settings.panX, -300);
  EXPECT_EQ(scene.settings.panY, 45);
  EXPECT_EQ(scene.settings.gravityOn, gravityOn);
  EXPECT_EQ(scene.settings.zoomLevel, 0);
  WorldFixture loaded(6);
  ApplyScene(loaded.world, scene);
  testing::ExpectSameWorld(loaded.world, CaptureWorld(original.world));
}

// Through the file system: SaveScene then ReadScene gives the world, the pan
// and the gravity flag.
TEST(SceneRoundTrip, SaveThenLoadThroughAFile) {
  testing::TemporaryFolder folder;
  const std::string path = folder.Path("kiste.brakovel");
  WorldFixture original(3);
  original.ticks.ticks = 5000;
  testing::BuildRandomScene(original, 3);
  const SceneSettings settings{-(1 << 30), 1 << 30, 1};
  ASSERT_TRUE(SaveScene(path, original.world, settings).Ok());
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"kiste.brakovel"});

  WorldFixture loaded(4);
  loaded.ticks.ticks = original.ticks.ticks;
  const LoadedScene scene = ReadScene(path, loaded.ticks.ticks);
  ASSERT_TRUE(scene.result.Ok());
  EXPECT_EQ(scene.settings.panX, settings.panX);
  EXPECT_EQ(scene.settings.panY, settings.panY);
  EXPECT_EQ(scene.settings.gravityOn, 1);
  ApplyScene(loaded.world, scene);
  testing::ExpectSameWorld(loaded.world, CaptureWorld(original.world));
}

// Expiry is stored as the time left: loaded later or earlier in a run, each
// particle is due after the same time as it was in the saved world.
TEST(SceneRoundTrip, ExpiryTimesCountFromTheMomentOfLoading) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* name;
    std::int32_t expiresAt;
    std::int32_t savedAt;
    std::int32_t loadedAt;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"never stays never", 0, 500, 10, 0},
      {"a value wrapped negative never expires and stays", -5, 500, 10, -5},
      {"due later, loaded earlier in a run", 1500, 500, 10, 1010},
      {"due later, loaded later in a run", 1500, 500, 90000, 91000},
      {"same moment", 1500, 500, 500, 1500},
      {"overdue goes at the next expiry pass, never wraps to never", 400, 500, 10, 1},
      {"beyond the int32 range saturates", kMax, 5, 1000, kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorldFixture original;
    original.ticks.ticks = c.savedAt;
    const ParticleId id = AddParticle(original.world, {.x = 10, .y = 10, .weight = 1});
    original.world.particles.FindById(id)->expiresAt = c.expiresAt;
    const LoadedScene scene = DecodeScene(EncodeScene(original.world, {}), c.loadedAt);
    ASSERT_TRUE(scene.result.Ok());
    EXPECT_EQ(scene.state.particles.at(0).expiresAt, c.expected);
  }
}

// A scene loaded in a new run, whose clock stands elsewhere, loses exactly
// the particles the saved one would have lost, at the same steps.
TEST(SceneRoundTrip, ALoadedSceneExpiresAsTheSavedOneWould) {
  WorldFixture original(11);
  original.ticks.ticks = 40000;
  const std::int32_t gravityOn = testing::BuildRandomScene(original, 11, 30);
  WorldFixture loaded(12);
  loaded.ticks.ticks = 3;
  const LoadedScene scene = DecodeScene(EncodeScene(original.world, {}), loaded.ticks.ticks);
  ASSERT_TRUE(scene.result.Ok());
  ApplyScene(loaded.world, scene);
  original.random.Seed(5);
  loaded.random.Seed(5);
  const int countBefore = original.world.particles.Count();
  for (int round = 0; round < 40; ++round) {
    testing::RunSteps(original, gravityOn, 6, 50);
    testing::RunSteps(loaded, gravityOn, 6, 50);
    WorldState expected = CaptureWorld(original.world);
    // Expiry times differ by the clocks' offset, everything else not at all.
    for (Particle& p : expected.particles) {
      if (p.expiresAt > 0) {
        p.expiresAt -= original.ticks.ticks - loaded.ticks.ticks;
      }
    }
    testing::ExpectSameWorld(loaded.world, expected);
  }
  EXPECT_LT(original.world.particles.Count(), countBefore + 20);  // debris and short-lived ones went
}

// A world of 10^4 moved particles, grids and liquid alike, stays within 64
// bytes per particle.
TEST(SceneRoundTrip, FilesStayWithin64BytesPerParticle) {
  WorldFixture fixture(21);
  testing::BuildMovedWorldOf(fixture.world, 10000);
  const std::vector<unsigned char> bytes = EncodeScene(fixture.world, {});
  const auto count = static_cast<std::size_t>(fixture.world.particles.Count());
  EXPECT_LE(bytes.size(), 64 * count) << static_cast<double>(bytes.size()) / static_cast<double>(count);
  const LoadedScene scene = DecodeScene(bytes, fixture.ticks.ticks);
  ASSERT_TRUE(scene.result.Ok());
  EXPECT_EQ(scene.state.particles.size(), count);
}

// The program checks a file on the world's threads and then decodes it
// straight into the world: at every thread count the world holds the saved
// bits, in scenes of many chunks and of several groups of columns (10^5), and
// in random scenes with debris, dangling links and expiry times. A world of
// a million that was there before is replaced in its nodes.
TEST(SceneRoundTrip, ACheckedSceneAppliedHoldsTheSavedBitsAtEveryThreadCount) {
  struct World {
    std::string name;
    std::function<std::int32_t(WorldFixture&)> build;
  };
  const World worlds[] = {
      {"moved 10^5", [](WorldFixture& f) { testing::BuildMovedWorldOf(f.world, 100'000); return 1; }},
      {"random 3", [](WorldFixture& f) { return testing::BuildRandomScene(f, 3); }},
      {"random 5", [](WorldFixture& f) { return testing::BuildRandomScene(f, 5); }},
      {"empty", [](WorldFixture&) { return 0; }},
  };
  for (const World& w : worlds) {
    SCOPED_TRACE(w.name);
    WorldFixture original(2);
    original.ticks.ticks = 4321;
    const std::int32_t gravityOn = w.build(original);
    const SceneSettings settings{-70, 80, gravityOn, -3};
    const WorldState saved = CaptureWorld(original.world);
    const std::vector<unsigned char> bytes = EncodeScene(original.world, settings);
    for (const int threads : {1, 3, UsableThreads()}) {
      SCOPED_TRACE(threads);
      WorldFixture loaded(9);
      loaded.world.workers.SetThreads(threads);
      testing::BuildWorldOf(loaded.world, 1500);  // something to replace
      loaded.world.steps = 12;
      loaded.ticks.ticks = original.ticks.ticks;
      const CheckedScene scene = CheckScene(bytes, loaded.ticks.ticks, loaded.world.workers);
      ASSERT_TRUE(scene.result.Ok());
      ExpectSettings(scene.settings, settings);
      ApplyScene(loaded.world, scene);
      EXPECT_EQ(ValidateWorld(loaded.world), "");
      testing::ExpectSameWorld(loaded.world, saved);
      EXPECT_EQ(loaded.world.steps, 0);
      EXPECT_EQ(loaded.world.snapshot.Count(), loaded.world.particles.Count());
    }
  }
}

TEST(SceneRoundTrip, AnEmptyWorldRoundTrips) {
  WorldFixture original;
  original.world.nextId = 777;
  const LoadedScene scene = DecodeScene(EncodeScene(original.world, {}), 1);
  ASSERT_TRUE(scene.result.Ok());
  WorldFixture loaded;
  ResetWorld(loaded.world);
  ApplyScene(loaded.world, scene);
  EXPECT_EQ(loaded.world.particles.Count(), 0);
  EXPECT_EQ(loaded.world.nextId, 777);
}

}  // namespace
}  // namespace brakovel
