/*
 * Checks the drawing functions on small images by reading back which pixels hold one ink colour
 * and comparing that set with an expected one. The expected sets come from hand-written tables,
 * from a second drawing of the same shape by another route (reversed, shortened, cut into row
 * bands), or from an exact integer test of each pixel. The line tests build on each other:
 * LinesInEveryOctant supplies the lines, LinePixels draws them, and Backwards swaps their ends.
 * Several cases put coordinates at the int limits, where sums and differences of coordinates leave
 * 32 bits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "platform/Colour.h"
#include "platform/Image.h"

namespace brakovel {
namespace {

using PixelSet = std::set<std::pair<int, int>>;
// __extension__ keeps the compiler from warning about the non-standard 128-bit type in pedantic
// builds.
__extension__ using Int128 = __int128;

// Must not be black: a new image is black, and InkedPixels would then count its untouched pixels.
constexpr Colour kInk = PackColour(10, 20, 30);

PixelSet InkedPixels(const Image& image) {
  PixelSet pixels;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      if (image.ColourAt(x, y) == kInk) {
        pixels.insert({x, y});
      }
    }
  }
  return pixels;
}

TEST(PackColour, SumsChannelsWithoutMasking) {
  EXPECT_EQ(PackColour(255, 255, 255), 0xFFFFFF);
  // Red has weight 1, green 256 and blue 65536.
  EXPECT_EQ(PackColour(200, 100, 100), 200 + 100 * 256 + 100 * 65536);
  // A channel of 256 spills into the next one.
  EXPECT_EQ(PackColour(256, 0, 0), PackColour(0, 1, 0));
  EXPECT_EQ(PackColour(0, 256, 0), PackColour(0, 0, 1));
  // Negative channels are summed as they are, so the result can be negative too.
  EXPECT_EQ(PackColour(-1, 0, 0), -1);
}

TEST(Image, NewImageIsBlack) {
  const Image image = NewImage(3, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(image.ColourAt(x, y), PackColour(0, 0, 0));
    }
  }
}

TEST(FillBox, FillsExactlyItsPixelsAndClips) {
  Image image(6, 6);
  // The arguments are corner, width and height: columns 1 to 3, rows 2 and 3.
  FillBox(image, 1, 2, 3, 2, kInk);
  EXPECT_EQ(InkedPixels(image), (PixelSet{{1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}));

  Image clipped(4, 4);
  // The box covers -2 to 0 on both axes, so only (0, 0) is left after clipping.
  FillBox(clipped, -2, -2, 3, 3, kInk);
  EXPECT_EQ(InkedPixels(clipped), (PixelSet{{0, 0}}));
  // Corner plus size is about twice INT_MAX here. The one pixel counted below is the one left from
  // the previous box.
  FillBox(clipped, INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX, kInk);  // no overflow
  EXPECT_EQ(InkedPixels(clipped).size(), 1U);
}

// Radius one is placed unlike the larger discs: it starts at the given point (2, 3), while the box
// x - r ... x + r - 1 would start at (1, 2).
TEST(FillCircle, RadiusOneIsTheTwoByTwoSquareAtItsCorner) {
  Image image(6, 6);
  FillCircle(image, 2, 3, 1, kInk);
  EXPECT_EQ(InkedPixels(image), (PixelSet{{2, 3}, {3, 3}, {2, 4}, {3, 4}}));
}

TEST(FillCircle, DiscStaysInsideItsBoxAndTouchesEveryEdge) {
  for (const int radius : {2, 5, 7, 30}) {
    Image image(100, 100);
    FillCircle(image, 50, 40, radius, kInk);
    const PixelSet pixels = InkedPixels(image);
    int minX = INT_MAX;
    int maxX = INT_MIN;
    int minY = INT_MAX;
    int maxY = INT_MIN;
    for (const auto& [x, y] : pixels) {
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
    // The box is 2 * radius wide and the centre is a pixel corner, between columns 49 and 50.
    // Radius 2 thus spans columns 48 to 51.
    EXPECT_EQ(minX, 50 - radius) << radius;
    EXPECT_EQ(maxX, 50 + radius - 1) << radius;
    EXPECT_EQ(minY, 40 - radius) << radius;
    EXPECT_EQ(maxY, 40 + radius - 1) << radius;
    // Symmetric about the corner point: (x, y) inked iff its mirror is.
    for (const auto& [x, y] : pixels) {
      // Mirroring about the corner at 50 maps column x to 99 - x, so 48 pairs with 51 and 49 with
      // 50.
      EXPECT_EQ(pixels.count({2 * 50 - 1 - x, y}), 1U) << radius;
      EXPECT_EQ(pixels.count({x, 2 * 40 - 1 - y}), 1U) << radius;
    }
  }
}

TEST(FillCircle, RadiusTwoIsTheFourByFourWithoutCorners) {
  Image image(8, 8);
  FillCircle(image, 4, 4, 2, kInk);
  PixelSet expected;
  for (int y = 2; y <= 5; ++y) {
    for (int x = 2; x <= 5; ++x) {
      // In doubled units a corner pixel's centre is 3 across and 3 down from the middle: 9 + 9 =
      // 18 exceeds 4 * 2 * 2 = 16. Its neighbour gives 9 + 1 = 10 and stays.
      const bool corner = (x == 2 || x == 5) && (y == 2 || y == 5);
      if (!corner) {
        expected.insert({x, y});
      }
    }
  }
  EXPECT_EQ(InkedPixels(image), expected);
}

TEST(FillCircle, ClipsAtEveryEdgeAndIgnoresFarCentres) {
  struct Case {
    int x;
    int y;
    std::size_t expected;
  };
  // A radius-5 disc has 80 pixels; centred on an edge, half of them are inside.
  const Case cases[] = {{0, 10, 40},      {20, 10, 40},     {10, 0, 40},      {10, 20, 40}, {INT_MIN, 10, 0},
                        {INT_MAX, 10, 0}, {10, INT_MAX, 0}, {10, INT_MIN, 0}, {10, 10, 80}};
  // Centre 0 covers columns -5 to 4 and keeps 0 to 4; centre 20 covers 15 to 24 and keeps 15 to
  // 19. For a centre at INT_MIN or INT_MAX the disc's box itself leaves the int range, and nothing
  // may be drawn.
  for (const Case& c : cases) {
    Image image(20, 20);
    FillCircle(image, c.x, c.y, 5, kInk);
    EXPECT_EQ(InkedPixels(image).size(), c.expected) << c.x << "," << c.y;
  }
}

TEST(DrawLineBy, LeavesOutItsEndPoint) {
  struct Case {
    int x, y, dx, dy;
    PixelSet expected;
  };
  // A step of (3, 3) from (1, 1) ends at (4, 4), which stays blank. A step of (0, 0) starts on its
  // own end point and so draws nothing.
  const std::vector<Case> cases = {
      {2, 2, 1, 0, {{2, 2}}},
      {2, 2, 0, 0, {}},
      {1, 1, 3, 3, {{1, 1}, {2, 2}, {3, 3}}},
      {1, 1, 0, 3, {{1, 1}, {1, 2}, {1, 3}}},
      {4, 1, -3, 0, {{4, 1}, {3, 1}, {2, 1}}},
  };
  for (const Case& c : cases) {
    Image image(8, 8);
    DrawLineBy(image, c.x, c.y, c.dx, c.dy, kInk);
    EXPECT_EQ(InkedPixels(image), c.expected) << c.x << "," << c.y << " by " << c.dx << "," << c.dy;
  }
}

TEST(DrawLine, DrawsBothEndsAndAConnectedPath) {
  const std::pair<std::pair<int, int>, std::pair<int, int>> lines[] = {
      {{0, 0}, {7, 3}}, {{7, 3}, {0, 0}}, {{3, 0}, {3, 7}}, {{1, 6}, {6, 1}}, {{2, 2}, {2, 2}}};
  for (const auto& [from, to] : lines) {
    Image image(8, 8);
    DrawLine(image, from.first, from.second, to.first, to.second, kInk);
    const PixelSet pixels = InkedPixels(image);
    EXPECT_EQ(pixels.count(from), 1U);
    EXPECT_EQ(pixels.count(to), 1U);
    // One pixel for each step along the longer axis, plus the first: (0, 0) to (7, 3) has 8. A
    // line that is a single point has 1.
    const std::size_t span =
        static_cast<std::size_t>(std::max(std::abs(to.first - from.first), std::abs(to.second - from.second)) + 1);
    EXPECT_EQ(pixels.size(), span);
  }
}

// A line to a point far outside is clipped to exactly the pixels the
// unclipped line has inside the image.
TEST(DrawLine, FarEndPointGivesTheSamePixelsInsideAsAShortLine) {
  Image far(50, 50);
  DrawLine(far, 10, 10, 10 + 3'000'000, 10 + 1'000'000, kInk);
  Image near(50, 50);
  // Same slope of 1/3, and its end (310, 110) is also outside, so both lines leave the image at
  // the same place.
  DrawLine(near, 10, 10, 10 + 300, 10 + 100, kInk);
  EXPECT_EQ(InkedPixels(far), InkedPixels(near));
  EXPECT_FALSE(InkedPixels(far).empty());

  // Both differences are 2^32 - 1, too large for int. The line is the diagonal, one pixel in each
  // of the 50 columns.
  Image extreme(50, 50);
  DrawLine(extreme, INT_MIN, INT_MIN, INT_MAX, INT_MAX, kInk);  // through the whole image
  EXPECT_EQ(InkedPixels(extreme).size(), 50U);
  Image outside(50, 50);
  // It crosses the image's columns, but its rows run only from -5 to -1.
  DrawLine(outside, -100, -5, 200, -1, kInk);
  EXPECT_TRUE(InkedPixels(outside).empty());
}

struct Line {
  int x1, y1, x2, y2;
};

PixelSet LinePixels(int width, int height, const Line& line) {
  Image image(width, height);
  DrawLine(image, line.x1, line.y1, line.x2, line.y2, kInk);
  return InkedPixels(image);
}

Line Backwards(const Line& line) { return {line.x2, line.y2, line.x1, line.y1}; }

// Lines from the middle of the image in every octant, many through exact
// halfway points (a run twice the rise), drawn from either end.
std::vector<Line> LinesInEveryOctant() {
  // Pairs of long and short side. With signs and swapped axes the ends stay between 10 and 50 on
  // both axes, so a 64 by 64 image never clips them.
  const std::pair<int, int> runs[] = {{4, 1}, {20, 1}, {6, 3}, {10, 4}, {7, 3}, {9, 2}, {5, 5}, {8, 0}};
  std::vector<Line> lines;
  for (const auto& [along, across] : runs) {
    for (const int sx : {1, -1}) {
      for (const int sy : {1, -1}) {
        lines.push_back({30, 30, 30 + sx * along, 30 + sy * across});  // flat
        lines.push_back({30, 30, 30 + sx * across, 30 + sy * along});  // steep
      }
    }
  }
  return lines;
}

// Drawn band by band, a line gives the pixels it gives at once, each in its
// own band: the far ends and the octants too.
TEST(DrawLineInRows, BandsTogetherGiveTheWholeLineAndNothingOutsideTheirRows) {
  std::vector<Line> lines = LinesInEveryOctant();
  lines.push_back({10, 10, 10 + 3'000'000, 10 + 1'000'000});
  // Along this line x + y is -1, so it passes just beside the corner (0, 0): the bands must stay
  // as blank as the whole image.
  lines.push_back({INT_MIN, INT_MAX, INT_MAX, INT_MIN});
  lines.push_back({-5, 40, 70, 40});
  for (const Line& line : lines) {
    SCOPED_TRACE(::testing::Message() << line.x1 << "," << line.y1 << " to " << line.x2 << "," << line.y2);
    const PixelSet whole = LinePixels(64, 64, line);
    PixelSet banded;
    // The bottom row is exclusive. The bands join without gaps from above the image to below it;
    // {33, 33} is empty, so a single pixel drawn for it fails one of the two row checks.
    for (const auto& [top, bottom] : {std::pair{-10, 7}, {7, 8}, {8, 33}, {33, 33}, {33, 90}}) {
      Image band(64, 64);
      DrawLineInRows(band, top, bottom, line.x1, line.y1, line.x2, line.y2, kInk);
      for (const auto& pixel : InkedPixels(band)) {
        EXPECT_GE(pixel.second, top);
        EXPECT_LT(pixel.second, bottom);
        banded.insert(pixel);
      }
    }
    // Each band is drawn on its own image, so a clip that shifted the line's rounding at a band's
    // top row would show up here as a moved pixel.
    EXPECT_EQ(banded, whole);
  }
}

TEST(DrawLine, SamePixelsFromEitherEndInEveryOctant) {
  for (const Line& line : LinesInEveryOctant()) {
    SCOPED_TRACE(::testing::Message() << line.x1 << "," << line.y1 << " to " << line.x2 << "," << line.y2);
    const PixelSet pixels = LinePixels(64, 64, line);
    EXPECT_EQ(LinePixels(64, 64, Backwards(line)), pixels);
    EXPECT_EQ(pixels.count({line.x1, line.y1}), 1U);
    EXPECT_EQ(pixels.count({line.x2, line.y2}), 1U);
    // The lines are inside the image, so the pixel count and the distances below can be checked
    // without allowing for clipping.
    const int dx = line.x2 - line.x1;
    const int dy = line.y2 - line.y1;
    const bool flat = std::abs(dx) >= std::abs(dy);
    const int major = std::max(std::abs(dx), std::abs(dy));
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(major + 1)) << "one pixel per step";
    for (const auto& [x, y] : pixels) {
      // Twice the pixel's distance from the exact line along the minor axis,
      // in units of 1 / major; a tie lies towards the right (flat) or bottom (steep) end.
      const int along = flat ? x - line.x1 : y - line.y1;
      const int across = flat ? y - line.y1 : x - line.x1;
      const int run = flat ? dx : dy;
      const int rise = flat ? dy : dx;
      // The factor for the run's sign makes a positive error mean below the exact line (flat) or
      // right of it (steep), whichever way the line was given. For (30, 30) to (34, 31), pixel
      // (32, 31) has along 2 and across 1: 2 * (4 - 2) = 4, equal to major, so it is a tie.
      const int error = 2 * (across * run - along * rise) * (run < 0 ? -1 : 1);
      EXPECT_LE(std::abs(error), major) << x << "," << y << " is not the nearest pixel";
      if (std::abs(error) == major) {
        // When rise and run have the same sign, the right end of a flat line is its lower one, so
        // a tie must go down, to a positive error. With opposite signs it must go up.
        EXPECT_EQ(error > 0, rise * run > 0) << x << "," << y << " takes the wrong side of a tie";
      }
    }
  }
}

TEST(DrawLine, HalfwayPointsGoTowardsTheRightOrBottomEnd) {
  struct Case {
    Line line;
    PixelSet expected;
  };
  // In the first line column 2 is at height 0.5 and takes row 1, towards the right end; in the
  // second it is at 3.5 and takes row 3. The last has ties at 0.5, 1.5 and 2.5, which give 1, 2
  // and 3, where rounding halves to even would give 0, 2 and 2.
  const std::vector<Case> cases = {
      {{0, 0, 4, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
      {{0, 4, 4, 3}, {{0, 4}, {1, 4}, {2, 3}, {3, 3}, {4, 3}}},
      {{0, 0, 1, 4}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}},
      {{4, 0, 3, 4}, {{4, 0}, {4, 1}, {3, 2}, {3, 3}, {3, 4}}},
      {{0, 0, 6, 3}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}}},
  };
  for (const Case& c : cases) {
    // The expected set is the same for both directions, so the tie rule must depend on where the
    // ends lie and not on which one comes first.
    for (const Line& line : {c.line, Backwards(c.line)}) {
      EXPECT_EQ(LinePixels(8, 8, line), c.expected) << line.x1 << "," << line.y1 << " to " << line.x2 << "," << line.y2;
    }
  }
  // A link from (0, 0) to (20, 1) crosses its halfway column at (10, 1), drawn either way.
  for (const Line& line : {Line{0, 0, 20, 1}, Line{20, 1, 0, 0}}) {
    const PixelSet pixels = LinePixels(24, 4, line);
    EXPECT_EQ(pixels.count({10, 1}), 1U);
    EXPECT_EQ(pixels.count({10, 0}), 0U);
  }
}

TEST(DrawLineBy, IsTheLineToItsEndWithoutThatEnd) {
  for (const Line& line : LinesInEveryOctant()) {
    // Both directions are needed, as each leaves out a different end; the pixels between must
    // still match DrawLine's.
    for (const Line& directed : {line, Backwards(line)}) {
      Image image(64, 64);
      DrawLineBy(image, directed.x1, directed.y1, directed.x2 - directed.x1, directed.y2 - directed.y1, kInk);
      PixelSet expected = LinePixels(64, 64, directed);
      expected.erase({directed.x2, directed.y2});
      EXPECT_EQ(InkedPixels(image), expected)
          << directed.x1 << "," << directed.y1 << " to " << directed.x2 << "," << directed.y2;
    }
  }
}

// Ends far outside, as the renderer passes them: the part inside is the same
// from either end and the same as that of a short line on the same course.
TEST(DrawLine, ClippedLinesAreTheSameFromEitherEnd) {
  struct Case {
    Line far;
    Line near;
  };
  // Each near line has the slope of its far line, and its ends are shared with it or lie outside
  // the 50 by 50 image. The last pair is identical because run 2^32 - 1 and rise 2^32 - 2 have no
  // common factor, so no shorter line has that course. At column 0 its exact height is 1 - 2^31 /
  // (2^32 - 1), a hair below one half, where lost precision could change the row.
  const Case cases[] = {
      // Slope 1/2 through (10, 10): a tie at every other column.
      {{10 - 2'000'000, 10 - 1'000'000, 10 + 2'000'000, 10 + 1'000'000}, {-30, -10, 50, 30}},
      {{25, 25, 25 + 3'000'000, 25 + 1'500'000}, {25, 25, 75, 50}},
      {{25, 25, 25 - 3'000'000, 25 + 1'500'000}, {25, 25, -25, 50}},
      // Steep, slope -1/2 through (20, 10).
      {{20 + 1'000'000, 10 - 2'000'000, 20 - 1'000'000, 10 + 2'000'000}, {40, -30, 0, 50}},
      {{20, 49, 20 - 1'500'000, 49 - 3'000'000}, {20, 49, -5, -1}},
      {{INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.far.x1 << "," << c.far.y1 << " to " << c.far.x2 << "," << c.far.y2);
    const PixelSet pixels = LinePixels(50, 50, c.far);
    // Without this, a clip that dropped the whole line would pass the comparisons below.
    EXPECT_FALSE(pixels.empty());
    EXPECT_EQ(LinePixels(50, 50, Backwards(c.far)), pixels);
    EXPECT_EQ(LinePixels(50, 50, c.near), pixels);
    EXPECT_EQ(LinePixels(50, 50, Backwards(c.near)), pixels);
  }
}

// The disc of any radius, exactly: the pixels whose centres lie within the
// radius of the corner point x, y, which keeps it inside x - r ... x + r - 1.
bool InDisc(std::int64_t px, std::int64_t py, std::int64_t x, std::int64_t y, std::int64_t radius) {
  // Doubled, so that a pixel's centre at px + 0.5 is a whole number away from the corner point:
  // twice (px + 0.5 - x) is 2 * (px - x) + 1.
  const Int128 across = 2 * (px - x) + 1;
  const Int128 down = 2 * (py - y) + 1;
  // The radius is doubled as well, hence the 4. For INT_MAX the right side is nearly 2^64, more
  // than a signed 64-bit integer holds.
  return across * across + down * down <= Int128{4} * radius * radius;
}

TEST(FillCircle, RadiiNearTheIntLimitGiveTheExactDiscInsideItsBox) {
  constexpr int kSize = 40;
  // 4 * radius * radius fits signed 64 bits for 2^30, and 1518500250 is the first radius for which
  // it no longer does.
  for (const std::int64_t radius : {std::int64_t{INT_MAX}, std::int64_t{INT_MAX} - 1, std::int64_t{1'600'000'000},
                                    std::int64_t{1'518'500'250}, std::int64_t{1} << 30}) {
    // A centre this far right of and below pixel (20, 20) is about one radius away from it, so the
    // disc's edge cuts the image diagonally.
    const std::int64_t diagonal = static_cast<std::int64_t>(static_cast<double>(radius) / std::sqrt(2.0));
    struct Case {
      const char* name;
      std::int64_t x;
      std::int64_t y;
      int leftEdge;   // first inked column of row 20, -1 when the row is full or blank
      int rightEdge;  // last inked column of row 20, -1 when the row is full or blank
    };
    // The centre has to fit an int. For INT_MAX it is held there and the disc's left column is 0;
    // for INT_MAX - 1 it is 1; the smaller radii give 5.
    const std::int64_t leftX = std::min<std::int64_t>(radius + 5, INT_MAX);
    // A centre at 9 - radius puts the last column, x + r - 1, at 8. For "beyond the left" it is
    // -12, or -2 when the centre is held at INT_MIN for radius INT_MAX, and so outside in either
    // case.
    const Case cases[] = {
        {"image inside the disc", 20, 20, -1, -1},
        {"left edge", leftX, 20, static_cast<int>(leftX - radius), -1},
        {"right edge", 9 - radius, 20, -1, 8},
        {"top edge", 20, leftX, -1, -1},
        {"bottom edge", 20, 9 - radius, -1, -1},
        {"edge at 45 degrees", diagonal + 20, diagonal + 20, -1, -1},
        {"beyond the left", std::max<std::int64_t>(-11 - radius, INT_MIN), 20, -1, -1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "radius " << radius << ", " << c.name);
      Image image(kSize, kSize);
      FillCircle(image, static_cast<int>(c.x), static_cast<int>(c.y), static_cast<int>(radius), kInk);
      PixelSet expected;
      for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
          if (InDisc(px, py, c.x, c.y, radius)) {
            expected.insert({px, py});
          }
        }
      }
      EXPECT_EQ(InkedPixels(image), expected);
      // Checked apart from the set, so that the box's edge is confirmed without relying on InDisc.
      // Row 20 touches the centre point's height, where the disc is widest.
      if (c.leftEdge >= 0) {
        EXPECT_EQ(image.ColourAt(c.leftEdge, 20), kInk) << "the box's left column";
        // Column 0 has no neighbour to the left inside the image.
        if (c.leftEdge > 0) {
          EXPECT_NE(image.ColourAt(c.leftEdge - 1, 20), kInk) << "left of the box";
        }
      }
      if (c.rightEdge >= 0) {
        EXPECT_EQ(image.ColourAt(c.rightEdge, 20), kInk) << "the box's right column";
        EXPECT_NE(image.ColourAt(c.rightEdge + 1, 20), kInk) << "right of the box";
      }
    }
  }
}

}  // namespace
}  // namespace brakovel
