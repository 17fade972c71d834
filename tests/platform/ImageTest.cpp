#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <utility>
#include <vector>

#include "platform/Colour.h"
#include "platform/Image.h"

namespace brakovel {
namespace {

using PixelSet = std::set<std::pair<int, int>>;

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
  EXPECT_EQ(PackColour(200, 100, 100), 200 + 100 * 256 + 100 * 65536);
  // A channel of 256 spills into the next one.
  EXPECT_EQ(PackColour(256, 0, 0), PackColour(0, 1, 0));
  EXPECT_EQ(PackColour(0, 256, 0), PackColour(0, 0, 1));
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
  FillBox(image, 1, 2, 3, 2, kInk);
  EXPECT_EQ(InkedPixels(image), (PixelSet{{1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}));

  Image clipped(4, 4);
  FillBox(clipped, -2, -2, 3, 3, kInk);
  EXPECT_EQ(InkedPixels(clipped), (PixelSet{{0, 0}}));
  FillBox(clipped, INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX, kInk);  // no overflow
  EXPECT_EQ(InkedPixels(clipped).size(), 1U);
}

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
    EXPECT_EQ(minX, 50 - radius) << radius;
    EXPECT_EQ(maxX, 50 + radius - 1) << radius;
    EXPECT_EQ(minY, 40 - radius) << radius;
    EXPECT_EQ(maxY, 40 + radius - 1) << radius;
    // Symmetric about the corner point: (x, y) inked iff its mirror is.
    for (const auto& [x, y] : pixels) {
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
  const Case cases[] = {{0, 10, 40},         {20, 10, 40},      {10, 0, 40},       {10, 20, 40},
                        {INT_MIN, 10, 0},    {INT_MAX, 10, 0},  {10, INT_MAX, 0},  {10, INT_MIN, 0},
                        {10, 10, 80}};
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
    const std::size_t span = static_cast<std::size_t>(
        std::max(std::abs(to.first - from.first), std::abs(to.second - from.second)) + 1);
    EXPECT_EQ(pixels.size(), span);
  }
}

// A line to a point far outside is clipped to exactly the pixels the
// unclipped line has inside the image.
TEST(DrawLine, FarEndPointGivesTheSamePixelsInsideAsAShortLine) {
  Image far(50, 50);
  DrawLine(far, 10, 10, 10 + 3'000'000, 10 + 1'000'000, kInk);
  Image near(50, 50);
  DrawLine(near, 10, 10, 10 + 300, 10 + 100, kInk);
  EXPECT_EQ(InkedPixels(far), InkedPixels(near));
  EXPECT_FALSE(InkedPixels(far).empty());

  Image extreme(50, 50);
  DrawLine(extreme, INT_MIN, INT_MIN, INT_MAX, INT_MAX, kInk);  // through the whole image
  EXPECT_EQ(InkedPixels(extreme).size(), 50U);
  Image outside(50, 50);
  DrawLine(outside, -100, -5, 200, -1, kInk);
  EXPECT_TRUE(InkedPixels(outside).empty());
}

}  // namespace
}  // namespace brakovel
