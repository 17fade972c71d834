/*
 * Checks the picture at zoom levels other than 1:1. Random scenes are compared pixel by pixel with
 * a reference renderer, over several levels, places and thread counts. Smaller hand-built scenes
 * then pin down dot shapes, fuse mark sizes, link widths, painting order and the frame rate text,
 * mostly by measuring the box that a colour fills. Before RenderWorld is called, the snapshot and
 * its index are taken from the current particles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/Colour.h"
#include "platform/Image.h"
#include "platform/ViewScale.h"
#include "render/RenderWorld.h"
#include "tests/support/HeadlessToolkit.h"
#include "tests/support/RandomScenes.h"
#include "tests/support/Reference.h"
#include "tests/support/Scenes.h"
#include "tests/support/ZoomedReference.h"
#include "world/Parallel.h"

namespace brakovel {
namespace {

constexpr Colour kBlack = PackColour(0, 0, 0);
constexpr Colour kRed = PackColour(255, 0, 0);
constexpr Colour kBlue = PackColour(0, 0, 255);
constexpr Colour kLinkGreen = PackColour(20, 220, 40);
// A level n above 0 draws a world unit n doublings wide, so 2 means 4 pixels, and a level below 0
// packs units into a pixel, so -3 means 8 units. Level 0, the 1:1 view, is left out.
constexpr std::int32_t kLevels[] = {-6, -5, -4, -3, -2, -1, 1, 2};

// Walks the size of the first image, so the second must be at least as large.
int CountDiffering(const Image& want, const Image& got) {
  int differing = 0;
  for (int y = 0; y < want.Height(); ++y) {
    for (int x = 0; x < want.Width(); ++x) {
      differing += want.ColourAt(x, y) != got.ColourAt(x, y) ? 1 : 0;
    }
  }
  return differing;
}

// Random scenes, run on and strained so that links break and dangle, drawn at
// every level around several world points on one, two and every thread.
TEST(ZoomRender, RandomScenesDrawAsTheRulesReadAtEveryLevel) {
  const struct {
    std::int64_t x;
    std::int64_t y;
  } centres[] = {{300, 300}, {0, 0}, {600, 420}, {150, 590}, {3'000'000, 300}, {-40, -1'000'000'000}};
  const int threads[] = {1, 2, UsableThreads()};
  int run = 0;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    testing::WorldFixture scene(seed);
    testing::BuildRandomScene(scene.world, seed, {});
    for (int step = 0; step < 8; ++step) {
      testing::ReferenceStepPhysics(scene.world, 1);
    }
    // No step follows, so the 8 levels and 6 centres make 48 renders of the same particles.
    testing::ReferenceUpdateLinkStrain(scene.world);
    testing::HeadlessToolkit toolkit;
    Image want = NewImage(600, 600);
    Image got = NewImage(600, 600);
    for (const std::int32_t level : kLevels) {
      const ViewScale scale(level);
      for (const auto& centre : centres) {
        // 300 is the middle of the 600 pixel image. The pan for a given centre depends on the
        // level, so it is worked out anew for each.
        const int panX = scale.PanShowing(centre.x, 300);
        const int panY = scale.PanShowing(centre.y, 300);
        // With six centres to a level, the counter is a multiple of 3 whenever a level begins, so
        // a centre keeps its thread setting throughout: one for the first and fourth, two for the
        // second and fifth, the usable number for the others. Adding or removing a centre changes
        // this pairing.
        scene.world.workers.SetThreads(threads[run++ % 3]);
        testing::ReferenceRenderZoomed(scene.world, want, toolkit, 60.0F, panX, panY, level);
        TakeSnapshot(scene.world, &scene.world.snapshotIndex);
        RenderWorld(scene.world, got, toolkit, 60.0F, panX, panY, scale);
        ASSERT_EQ(CountDiffering(want, got), 0) << "seed " << seed << ", level " << level << ", pan " << panX << ", "
                                                 << panY << ", " << scene.world.workers.Threads() << " threads";
      }
    }
  }
}

class ZoomedPictureTest : public ::testing::Test {
 protected:
  // A free particle at the end; it stays valid while in the sequence.
  Particle& Add(float x, float y, Colour colour) {
    return *scene.world.particles.FindById(AddParticle(scene.world, {.x = x, .y = y, .colour = colour}));
  }

  void Render(std::int32_t level, int panX = 0, int panY = 0) {
    TakeSnapshot(scene.world, &scene.world.snapshotIndex);
    RenderWorld(scene.world, image, toolkit, 30.0F, panX, panY, ViewScale(level));
  }

  // Starts inside out, so the first matching pixel sets all four sides. The starting 600 must not
  // be less than the image's size. When nothing matches, pixels stays 0 and right lies left of
  // left.
  struct Box {
    int left = 600;
    int top = 600;
    int right = -1;
    int bottom = -1;
    int pixels = 0;
  };
  Box BoxOf(Colour colour) const {
    Box box;
    for (int y = 0; y < image.Height(); ++y) {
      for (int x = 0; x < image.Width(); ++x) {
        if (image.ColourAt(x, y) == colour) {
          box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y),
                 box.pixels + 1};
        }
      }
    }
    return box;
  }

  testing::WorldFixture scene;
  testing::HeadlessToolkit toolkit;
  Image image = NewImage(600, 600);
};

TEST_F(ZoomedPictureTest, ADotIsAPixelFarOutACrossAtOneToTwoAndADiscZoomedIn) {
  const struct {
    std::int32_t level;
    int left;
    int top;
    int right;
    int bottom;
    int pixels;
  } cases[] = {
      {-6, 5, 3, 5, 3, 1},          {-3, 40, 25, 40, 25, 1},        {-2, 80, 50, 80, 50, 1},
      {-1, 159, 99, 161, 101, 5},   {1, 636, 396, 643, 403, 52},    {2, 1272, 792, 1287, 807, 208},
  };
  Add(320.0F, 200.0F, kBlue);
  for (const auto& c : cases) {
    // Zoomed in the pan (view pixels) brings the dot near the middle.
    const int pan = c.level > 0 ? -(1 << c.level) * 200 + 100 : 0;
    Render(c.level, pan, pan);
    const Box box = BoxOf(kBlue);
    const int shift = c.level > 0 ? pan : 0;
    EXPECT_EQ(box.left, c.left + shift) << c.level;
    EXPECT_EQ(box.top, c.top + shift) << c.level;
    EXPECT_EQ(box.right, c.right + shift) << c.level;
    EXPECT_EQ(box.bottom, c.bottom + shift) << c.level;
    EXPECT_EQ(box.pixels, c.pixels) << c.level;
  }
}

// The radius is 30 scaled by the level and rounded down, but at least 2: at -3 it is 30 / 8 = 3,
// while at -4 30 / 16 = 1 is raised to 2.
TEST_F(ZoomedPictureTest, AFuseMarkShrinksWithTheViewButStaysADiscOfRadiusTwo) {
  const struct {
    std::int32_t level;
    int radius;
  } cases[] = {{-6, 2}, {-5, 2}, {-4, 2}, {-3, 3}, {-2, 7}, {-1, 15}, {1, 60}, {2, 120}};
  Add(0.0F, 0.0F, kBlue).fuse = 3;
  for (const auto& c : cases) {
    // The pan counts view pixels when zoomed in but world units when zoomed out. To bring world 0
    // to pixel 300 it is 300 at level 1, but 300 * 8 = 2400 at level -3.
    Render(c.level, c.level > 0 ? 300 : 300 << -c.level, 300 << std::max(0, -c.level));
    const Box box = BoxOf(kRed);
    EXPECT_EQ(box.left, 300 - c.radius) << c.level;
    EXPECT_EQ(box.right, 300 + c.radius - 1) << c.level;
    EXPECT_EQ(box.bottom - box.top + 1, 2 * c.radius) << c.level;
  }
}

TEST_F(ZoomedPictureTest, ZoomedOutDotsLieOverLinksAndFuseMarksOverBoth) {
  // Three particles on a row, 64 world units apart: at 1:8 the dots stand
  // 8 pixels apart with their links between them.
  Particle& first = Add(80.0F, 80.0F, kBlue);
  Particle& middle = Add(144.0F, 80.0F, kBlue);
  Particle& last = Add(208.0F, 80.0F, kBlue);
  // Links from the later particles, drawn over the earlier ones' dots at 1:1.
  middle.linkId[0] = first.id;
  middle.linkColour[0] = kLinkGreen;
  last.linkId[0] = middle.id;
  last.linkColour[0] = kLinkGreen;
  first.fuse = 1;  // the earliest: its mark still lies over the later dots
  // The dots land on row 10 in columns 10, 18 and 26. The fuse mark has radius 3 here and covers
  // columns 7 ... 12, which is why column 12 is red and column 13 shows the link again.
  Render(-3);
  EXPECT_EQ(image.ColourAt(18, 10), kBlue) << "the middle dot over both its links";
  EXPECT_EQ(image.ColourAt(22, 10), kLinkGreen);
  EXPECT_EQ(image.ColourAt(26, 10), kBlue);
  EXPECT_EQ(image.ColourAt(10, 10), kRed) << "the fuse mark over the first dot";
  EXPECT_EQ(image.ColourAt(12, 10), kRed) << "and over the link next to it";
  EXPECT_EQ(image.ColourAt(13, 10), kLinkGreen);
}

TEST_F(ZoomedPictureTest, ZoomedInLinksAreAsWideAsTheScale) {
  Particle& left = Add(10.0F, 20.0F, kBlue);
  Particle& right = Add(60.0F, 20.0F, kBlue);
  right.linkId[0] = left.id;
  right.linkColour[0] = kLinkGreen;
  for (const std::int32_t level : {1, 2}) {
    const int m = 1 << level;
    Render(level);
    // The rows the link covers halfway between the dots, around the row 20 m.
    int rows = 0;
    for (int y = 0; y < 200; ++y) {
      rows += image.ColourAt(35 * m, y) == kLinkGreen ? 1 : 0;
    }
    // At level 2 the four rows are 78 ... 81 around row 80, and at level 1 the two rows are 39 and
    // 40.
    EXPECT_EQ(rows, m) << level;
    EXPECT_EQ(image.ColourAt(35 * m, 20 * m - m / 2), kLinkGreen) << level;
    EXPECT_EQ(image.ColourAt(35 * m, 20 * m + m / 2 - 1), kLinkGreen) << level;
  }
}

TEST_F(ZoomedPictureTest, TheFrameRateTextStaysInItsCornerUnscaled) {
  for (const std::int32_t level : kLevels) {
    // Dropping the earlier calls lets the size check below count this level's render alone.
    toolkit.ClearTextCalls();
    // The pan is not zero, so text that moved with the view would miss the corner.
    Render(level, 77, -5);
    ASSERT_EQ(toolkit.TextCalls().size(), 1U) << level;
    const auto& call = toolkit.TextCalls().front();
    EXPECT_EQ(call.text, "FPS: 30.0");
    EXPECT_EQ(call.x, 0);
    EXPECT_EQ(call.y, 0);
    EXPECT_EQ(call.backgroundColour, kBlack);
  }
}

}  // namespace
}  // namespace brakovel
