/*
 * Checks that the editing tools and the right-drag pan keep their rules when the view is zoomed.
 * Pointer positions are in view pixels, while grid steps and reaches are in world units, and
 * ViewScale converts between the two. A zoomed drag is therefore compared with a drag between the
 * same world points at 1:1, and previews are looked up where the view shows the points placed. All
 * tests go through the pointer passes of EditingFixture, with its editor's scale set before the
 * first pass.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/Numbers.h"
#include "platform/ViewScale.h"
#include "tests/support/EditingFixture.h"
#include "tests/support/WorldEdits.h"

namespace brakovel::testing {
namespace {

constexpr Colour kYellow = PackColour(255, 255, 0);
// Level n scales by 2 to the power n: -6 shows 64 world units per pixel, 2 shows four pixels per
// unit. 0, the actual size, is left out because it is what the others are compared with.
constexpr std::int32_t kLevels[] = {-6, -5, -4, -3, -2, -1, 1, 2};

struct Drag {
  Point from;  // view coordinates
  Point to;
};

// Drags at each level whose world ends lie a few grid steps apart.
std::vector<Drag> DragsAt(std::int32_t level) {
  // Zoomed out, a pixel covers many world units, so drags are short: at -6 down is 64 and across
  // is 130 / 64 = 2 pixels, which is 128 units.
  if (level < 0) {
    const int down = 1 << -level;
    const int across = std::max(1, 130 / down);
    return {{{300, 300}, {300 + across, 300 + across / 2}},
            {{401, 155}, {401 - across, 155 + across}},
            {{17, 580}, {17, 580 - across}}};
  }
  // Zoomed in, lengths grow with the scale to keep the world distance: the first drag is 65 by 25
  // units at either level.
  const int up = 1 << level;
  return {{{300, 300}, {300 + 130 * up / 2, 300 + 50 * up / 2}},
          {{451, 103}, {451 - 90 * up, 103 + 45 * up}},
          {{5, 590}, {5 + 15 * up, 590 - 70 * up}}};
}

// A drag zoomed in or out places the particles that a drag between the same
// world points places at 1:1: the tools' rules hold in world units.
TEST(ZoomTools, ADragPlacesWhatTheSameWorldDragPlacesAtActualSize) {
  const int tools[] = {kPoint, kLine, kBox, kCircle};
  const struct {
    std::int32_t x;
    std::int32_t y;
  } pans[] = {{0, 0}, {-37, 1205}, {20000, -333}};
  for (const std::int32_t level : kLevels) {
    const ViewScale scale(level);
    for (const int tool : tools) {
      for (const auto& pan : pans) {
        for (const Drag& drag : DragsAt(level)) {
          SCOPED_TRACE(::testing::Message() << "level " << level << ", tool " << tool << ", pan " << pan.x << ", "
                                            << pan.y << ", from " << drag.from.first << ", " << drag.from.second);
          EditingFixture zoomed;
          zoomed.editor.scale = scale;
          zoomed.pan = {pan.x, pan.y};
          zoomed.Select(kFlexible, tool);
          // Both fixtures start from the same nextId, so this one value serves for the two
          // PlacedSince calls below.
          const ParticleId first = zoomed.world.nextId;
          zoomed.Drag(drag.from, drag.to);

          // The same world points at 1:1, with a pan that brings them into the view.
          const Point worldFrom{scale.ToWorld(drag.from.first, pan.x), scale.ToWorld(drag.from.second, pan.y)};
          const Point worldTo{scale.ToWorld(drag.to.first, pan.x), scale.ToWorld(drag.to.second, pan.y)};
          EditingFixture actual;
          // Puts the smaller world coordinate of each axis at view position 100. At 1:1 a view
          // position is simply the world position plus pan.
          actual.pan = {100 - std::min(worldFrom.first, worldTo.first), 100 - std::min(worldFrom.second, worldTo.second)};
          actual.Select(kFlexible, tool);
          actual.Drag({worldFrom.first + actual.pan.panX, worldFrom.second + actual.pan.panY},
                      {worldTo.first + actual.pan.panX, worldTo.second + actual.pan.panY});

          const std::vector<Point> placed = zoomed.PlacedSince(first);
          // Without this, two strokes that both placed nothing would count as equal.
          EXPECT_FALSE(placed.empty());
          EXPECT_EQ(placed, actual.PlacedSince(first));
        }
      }
    }
  }
}

// While the button is held, every point the release would place shows a
// preview disc where the view shows that point.
TEST(ZoomTools, PreviewsMarkWhereTheViewShowsThePointsToBePlaced) {
  for (const std::int32_t level : kLevels) {
    const ViewScale scale(level);
    for (const int tool : {kLine, kBox, kCircle}) {
      for (const Drag& drag : DragsAt(level)) {
        SCOPED_TRACE(::testing::Message() << "level " << level << ", tool " << tool << ", from " << drag.from.first
                                          << ", " << drag.from.second);
        EditingFixture f;
        f.editor.scale = scale;
        f.pan = {-11, 7};
        f.Select(kFlexible, tool);
        f.Pass(true, drag.from);
        f.Pass(true, drag.to);
        // The preview must be copied before the release pass, which supplies the points to look
        // for.
        const Image preview = f.worldImage;
        const ParticleId first = f.world.nextId;
        f.Pass(false, drag.to);
        int seen = 0;
        for (const Point& at : f.PlacedSince(first)) {
          const int x = RoundToInt(scale.ToView(at.first, f.pan.panX));
          const int y = RoundToInt(scale.ToView(at.second, f.pan.panY));
          // Points of a stroke may lie outside the image and cannot be checked there; seen makes
          // sure that at least one was.
          if (preview.Contains(x, y)) {
            EXPECT_EQ(preview.ColourAt(x, y), kYellow) << "no preview at " << x << ", " << y;
            ++seen;
          }
        }
        EXPECT_GT(seen, 0);
      }
    }
  }
}

TEST(ZoomTools, PreviewDiscsTakeTheViewsScaleButNeverVanish) {
  const struct {
    std::int32_t level;
    int width;  // of a lone disc, in view pixels
  } cases[] = {{-6, 2}, {-3, 2}, {-2, 2}, {-1, 4}, {1, 20}, {2, 40}};
  // A disc is 10 pixels wide at 1:1, so level 2 gives 40. At -3 the scaled width would be little
  // more than 1, and it is held at 2.
  for (const auto& c : cases) {
    EditingFixture f;
    f.editor.scale = ViewScale(c.level);
    f.Select(kFlexible, kBox);
    // A box drag without any length has a single grid point, so exactly one disc is drawn.
    f.Pass(true, {300, 300});
    f.Pass(true, {300, 300});
    int width = 0;
    for (int x = 0; x < f.worldImage.Width(); ++x) {
      // Discs have an even width and no middle row, so a column counts if either of the two rows
      // next to the centre is yellow.
      width += f.worldImage.ColourAt(x, 300) == kYellow || f.worldImage.ColourAt(x, 299) == kYellow ? 1 : 0;
    }
    EXPECT_EQ(width, c.width) << c.level;
  }
}

// Grab and ignite find their particle by world distance, whatever the zoom.
TEST(ZoomTools, GrabAndIgniteReachTheSameWorldDistanceAtEveryLevel) {
  for (const std::int32_t level : kLevels) {
    const ViewScale scale(level);
    const std::int32_t panX = 40;
    const std::int32_t panY = -25;
    // The pointer's world point, and particles just inside and outside the reaches.
    const Point pointer{scale.ToWorld(250, panX), scale.ToWorld(260, panY)};
    EditingFixture f;
    f.editor.scale = scale;
    f.pan = {panX, panY};
    // 19 is just inside the grab reach of 20 and well inside the ignite reach of 30; the other
    // particle, at 31, is outside both.
    const ParticleId near = AddParticle(f.world, {.x = static_cast<float>(pointer.first + 19),
                                                  .y = static_cast<float>(pointer.second), .explosive = 1});
    const ParticleId far = AddParticle(f.world, {.x = static_cast<float>(pointer.first),
                                                 .y = static_cast<float>(pointer.second + 31), .explosive = 1});
    f.Select(kFlexible, kGrab);
    f.Pass(true, {250, 260});
    EXPECT_EQ(f.tool.grabbedId, near) << level;
    // The two up passes end the first press, so that the next down pass counts as a new one for
    // the ignite tool.
    f.Pass(false, {250, 260});
    f.Pass(false, {250, 260});
    f.Select(kFlexible, kIgnite);
    f.Pass(true, {250, 260});
    EXPECT_EQ(f.world.particles.FindById(near)->fuse, 1) << level;
    EXPECT_EQ(f.world.particles.FindById(far)->fuse, 0) << level;
  }
}

// A right drag moves the drawn world with the pointer at every level.
TEST(ZoomTools, ARightDragMovesTheWorldByThePointersMotion) {
  for (const std::int32_t level : kLevels) {
    const ViewScale scale(level);
    EditingFixture f;
    f.editor.scale = scale;
    f.pan = {123, -45};
    const double before = scale.ToView(500.0, f.pan.panX);
    const double beforeY = scale.ToView(500.0, f.pan.panY);
    // The first pass only sets where the motion starts. The later ones add up to 37 and -19
    // pixels.
    f.Pass(false, {200, 200}, true);
    f.Pass(false, {210, 200}, true);
    f.Pass(false, {237, 181}, true);
    f.Pass(false, {237, 181}, false);
    // At level 2, 37 pixels are 9.25 world units, so a pan rounded to whole units would fail here.
    EXPECT_EQ(scale.ToView(500.0, f.pan.panX), before + 37) << level;
    EXPECT_EQ(scale.ToView(500.0, f.pan.panY), beforeY - 19) << level;
  }
}

}  // namespace
}  // namespace brakovel::testing
