/*
 * Checks the conversions between view pixels and world points at every zoom level, and how the pan
 * changes when the user drags or zooms. A view position follows from world * Up, plus the pan,
 * divided by Down; ToWorld goes the other way and yields whole world points. The tests combine a
 * row of pointer positions with a row of pans and compare round trips, first at actual size, then
 * across the levels, and at last at the pan limit.
 */
#include "platform/ViewScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>

#include "platform/Numbers.h"
#include "platform/PanLimit.h"

namespace brakovel {
namespace {

// View positions of the pointer over the whole client area, the control
// column included, and pans near home and far out.
constexpr std::int32_t kViews[] = {-110, -37, -1, 0, 1, 2, 3, 150, 299, 300, 301, 598, 599};
constexpr std::int32_t kPans[] = {0, 1, -1, 7, -13, 64, 1000, -99'999, 123'456'789, -123'456'789};

TEST(ViewScale, LevelsFromOneToSixtyFourToFourToOne) {
  const struct {
    std::int32_t level;
    std::int32_t held;
    int up;
    int down;
  } cases[] = {{-9, -6, 1, 64}, {-6, -6, 1, 64}, {-5, -5, 1, 32}, {-1, -1, 1, 2}, {0, 0, 1, 1},
               {1, 1, 2, 1},    {2, 2, 4, 1},    {3, 2, 4, 1},    {40, 2, 4, 1}};
  for (const auto& c : cases) {
    // Levels are powers of two, held between -6 and 2: -5 gives 1:32, 2 gives 4:1, and 40 is
    // treated as 2.
    const ViewScale scale(c.level);
    EXPECT_EQ(scale.Level(), c.held) << c.level;
    EXPECT_EQ(scale.Up(), c.up) << c.level;
    EXPECT_EQ(scale.Down(), c.down) << c.level;
  }
  EXPECT_TRUE(ViewScale().Actual());
}

TEST(ViewScale, AtActualSizeViewIsWorldPlusPan) {
  const ViewScale scale;
  for (const std::int32_t pan : kPans) {
    for (const std::int32_t view : kViews) {
      EXPECT_EQ(scale.ToWorld(view, pan), view - pan);
      EXPECT_EQ(scale.PanMovedBy(pan, view), pan + view);
    }
    for (const float world : {0.0F, 10.5F, -3.25F, 1e7F, 123.456F}) {
      // The sum has to be formed in double: 1e7 + 123456789 needs more digits than a float holds.
      EXPECT_EQ(scale.ToView(world, pan), static_cast<double>(world) + pan);
    }
  }
}

TEST(ViewScale, PointerToWorldAndBackAtEveryLevel) {
  for (std::int32_t level = kZoomLevelOut; level <= kZoomLevelIn; ++level) {
    const ViewScale scale(level);
    for (const std::int32_t pan : kPans) {
      for (const std::int32_t view : kViews) {
        const std::int32_t world = scale.ToWorld(view, pan);
        const double back = scale.ToView(world, pan);
        // Zoomed out, a pixel step is a whole number of world units, so ToWorld loses nothing to
        // rounding.
        if (level <= 0) {
          // The point a pixel names is drawn exactly there.
          EXPECT_EQ(back, view) << level << " " << pan << " " << view;
        } else {
          // Zoomed in: the point drawn nearest the pixel's centre.
          EXPECT_LE(std::abs(back - (view + 0.5)), scale.Up() / 2.0) << level << " " << pan << " " << view;
          // The drawn position, taken as a pixel, must name the same world point again.
          EXPECT_EQ(scale.ToWorld(RoundToInt(back), pan), world) << level << " " << pan << " " << view;
        }
      }
    }
  }
}

TEST(ViewScale, ZoomedInEveryWorldPointOwnsAsManyPixelsAsTheScale) {
  for (const std::int32_t level : {1, 2}) {
    const ViewScale scale(level);
    for (const std::int32_t pan : {0, 1, 2, 3, -5}) {
      std::map<std::int32_t, int> pixelsOf;
      for (std::int32_t view = -40; view < 40; ++view) {
        ++pixelsOf[scale.ToWorld(view, pan)];
      }
      // The map is sorted by world point, so its first and last entries are the ones the range may
      // show only in part.
      pixelsOf.erase(pixelsOf.begin());  // cut by the range's ends
      pixelsOf.erase(std::prev(pixelsOf.end()));
      for (const auto& [world, pixels] : pixelsOf) {
        EXPECT_EQ(pixels, scale.Up()) << "level " << level << ", pan " << pan << ", world " << world;
      }
    }
  }
}

TEST(ViewScale, ZoomAboutAPixelKeepsTheWorldPointItNames) {
  for (std::int32_t level = kZoomLevelOut; level <= kZoomLevelIn; ++level) {
    const ViewScale from(level);
    for (const std::int32_t step : {-1, 1}) {
      // At either end of the range the constructor holds the level, so to equals from and the zoom
      // must leave the point under the pointer alone.
      const ViewScale to(level + step);
      for (const std::int32_t pan : kPans) {
        for (const std::int32_t view : kViews) {
          const std::int32_t after = PanAfterZoom(from, to, view, pan);
          EXPECT_EQ(to.ToWorld(view, after), from.ToWorld(view, pan))
              << "level " << level << " to " << to.Level() << ", pan " << pan << ", view " << view;
        }
      }
    }
  }
}

TEST(ViewScale, ZoomingBackAboutTheSamePixelRestoresThePan) {
  // From 1:1 and zoomed out both ways are exact; a pan zoomed in keeps
  // pixels finer than the world's, which zooming out must round.
  for (std::int32_t level = kZoomLevelOut; level <= 0; ++level) {
    const ViewScale from(level);
    for (const std::int32_t step : {-1, 1}) {
      const ViewScale to(level + step);
      // Happens for a step of -1 at kZoomLevelOut: the level is held, and there is no zoom to
      // undo.
      if (to == from) {
        continue;
      }
      for (const std::int32_t pan : kPans) {
        for (const std::int32_t view : kViews) {
          const std::int32_t there = PanAfterZoom(from, to, view, pan);
          EXPECT_EQ(PanAfterZoom(to, from, view, there), pan) << level << " " << step << " " << pan << " " << view;
        }
      }
    }
  }
}

TEST(ViewScale, PanningMovesTheDrawnWorldByThePointersMotion) {
  for (std::int32_t level = kZoomLevelOut; level <= kZoomLevelIn; ++level) {
    const ViewScale scale(level);
    for (const std::int32_t pan : kPans) {
      for (const std::int32_t delta : {1, -1, 5, -17, 300}) {
        // The pan changes by delta * Down when zoomed out: 5 pixels at 1:64 add 320. At 1:1 and
        // closer it changes by delta itself.
        const std::int32_t moved = scale.PanMovedBy(pan, delta);
        for (const double world : {0.0, 20.0, -7.0, 1234.0}) {
          EXPECT_EQ(scale.ToView(world, moved), scale.ToView(world, pan) + delta)
              << level << " " << pan << " " << delta;
        }
      }
    }
  }
}

TEST(ViewScale, PansStopAtTheLimitAndTheWorldPointStaysInRange) {
  for (std::int32_t level = kZoomLevelOut; level <= kZoomLevelIn; ++level) {
    const ViewScale scale(level);
    // One below the limit, a move of 600 pixels would overshoot at every level and must stop at
    // the limit, not wrap.
    EXPECT_EQ(scale.PanMovedBy(kPanLimit - 1, 600), kPanLimit) << level;
    EXPECT_EQ(scale.PanMovedBy(-kPanLimit + 1, -600), -kPanLimit) << level;
    // Showing world point -2^31 at pixel 0 would take a pan of 2^31 at 1:1, beyond int32, so the
    // result is held at the limit. The line below does the same for the other sign.
    EXPECT_EQ(scale.PanShowing(-(std::int64_t{1} << 31), 0), kPanLimit) << level;
    EXPECT_EQ(scale.PanShowing(std::int64_t{1} << 31, 599), -kPanLimit) << level;
    for (const std::int32_t pan : {-kPanLimit, kPanLimit}) {
      for (const std::int32_t view : {-111, 0, 599}) {
        const std::int64_t world = scale.ToWorld(view, pan);
        // Computed in 64 bits, since the scaled view position is added to a pan at its limit.
        // Integer division cuts towards zero while ToWorld may round otherwise, hence the
        // tolerance of 1.
        const std::int64_t exact = (std::int64_t{view} * scale.Down() - pan) / scale.Up();
        EXPECT_LE(std::abs(world - exact), 1) << level << " " << pan << " " << view;
      }
    }
  }
}

}  // namespace
}  // namespace brakovel
