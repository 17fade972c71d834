#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/Colour.h"
#include "platform/Image.h"
#include "render/RenderWorld.h"
#include "tests/support/HeadlessToolkit.h"
#include "tests/support/RandomScenes.h"
#include "tests/support/Reference.h"
#include "tests/support/Scenes.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

// What happens between two render passes of a stopped program.
enum class Between { Nothing, Preview, FpsChanges, Pan, Ignite, Step, TimePasses, Place };

// Render passes of a stopped program, one table row per pass: the passes as
// first written (expiry, strain and the render of everything) against the
// world's, which skip what cannot have changed. Every pass must leave the
// same world and the same picture.
TEST(IdleRender, EveryStoppedPassShowsThePictureAsFirstWritten) {
  const Between passes[] = {
      Between::Nothing, Between::Nothing,    Between::Preview, Between::Nothing,    Between::FpsChanges,
      Between::Nothing, Between::Pan,        Between::Nothing, Between::Nothing,    Between::Ignite,
      Between::Nothing, Between::TimePasses, Between::Nothing, Between::TimePasses, Between::Step,
      Between::Nothing, Between::Nothing,    Between::Place,   Between::Nothing,    Between::TimePasses,
      Between::Nothing, Between::Preview,    Between::Nothing,
  };
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    testing::WorldFixture expected(seed);
    testing::WorldFixture actual(seed);
    testing::SceneMix mix;
    mix.particles = 600;
    for (testing::WorldFixture* fixture : {&expected, &actual}) {
      testing::BuildRandomScene(fixture->world, seed, mix);
      // Debris that expire one after another while the program stands still.
      for (int k = 0; k < 5; ++k) {
        AddParticle(fixture->world, {.x = 100.0F + 30.0F * static_cast<float>(k), .y = 300.0F,
                                     .lifetime = 150 * (k + 1)});
      }
    }
    testing::ReferenceIndexTable table;
    testing::HeadlessToolkit toolkit;
    Image want = NewImage(600, 600);
    Image got = NewImage(600, 600);
    ViewLayer layer;
    float fps = 0.0F;
    int panX = 0;
    for (std::size_t pass = 0; pass < std::size(passes); ++pass) {
      switch (passes[pass]) {
        case Between::Preview:
          FillCircle(got, 300, 300, 40, PackColour(9, 9, 9));
          break;
        case Between::FpsChanges:
          fps += 98.0F;
          break;
        case Between::Pan:
          panX += 37;
          break;
        case Between::Ignite:
          for (testing::WorldFixture* fixture : {&expected, &actual}) {
            fixture->world.particles.At(fixture->world.particles.Count() / 2)->fuse = 1;
          }
          ++actual.world.revision;
          break;
        case Between::Step:
          testing::ReferenceStepPhysics(expected.world, 1);
          StepPhysics(actual.world, 1);
          break;
        case Between::TimePasses:
          expected.ticks.ticks += 250;
          actual.ticks.ticks += 250;
          break;
        case Between::Place:
          for (testing::WorldFixture* fixture : {&expected, &actual}) {
            AddParticle(fixture->world, {.x = 320.0F, .y = 40.0F, .colour = PackColour(0, 200, 0)});
          }
          break;
        case Between::Nothing:
          break;
      }
      testing::ReferenceExpireParticles(expected.world);
      testing::ReferenceUpdateLinkStrain(expected.world);
      testing::ReferenceRenderWorld(expected.world, table, want, toolkit, fps, panX, 0);
      MaintainWorld(actual.world);
      RenderWorld(actual.world, got, toolkit, fps, panX, 0, ViewScale(), layer);
      ASSERT_EQ(testing::DifferenceBetween(expected.world, actual.world), "") << "seed " << seed << ", pass " << pass;
      int differing = 0;
      for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 600; ++x) {
          differing += want.ColourAt(x, y) != got.ColourAt(x, y) ? 1 : 0;
        }
      }
      ASSERT_EQ(differing, 0) << "seed " << seed << ", pass " << pass;
    }
  }
}

// Zoomed in the layer serves as at 1:1; zoomed out every pass draws afresh.
// Either way each pass shows what a render drawn afresh shows.
TEST(IdleRender, EveryZoomLevelShowsThePictureDrawnAfresh) {
  testing::WorldFixture fixture(3);
  testing::BuildRandomScene(fixture.world, 3, {});
  MaintainWorld(fixture.world);
  testing::HeadlessToolkit toolkit;
  Image want = NewImage(600, 600);
  Image got = NewImage(600, 600);
  ViewLayer layer;
  for (const std::int32_t level : {2, 1, 1, 1, -1, -1, -3, 0, 0, 0, 2, 2}) {
    FillCircle(got, 100, 100, 50, PackColour(9, 9, 9));  // a preview drawn since
    layer.composed.reset();
    RenderWorld(fixture.world, want, toolkit, 60.0F, -40, 25, ViewScale(level));
    RenderWorld(fixture.world, got, toolkit, 60.0F, -40, 25, ViewScale(level), layer);
    int differing = 0;
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 600; ++x) {
        differing += want.ColourAt(x, y) != got.ColourAt(x, y) ? 1 : 0;
      }
    }
    ASSERT_EQ(differing, 0) << "level " << level;
  }
}

}  // namespace
}  // namespace brakovel
