#include "platform/Image.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace brakovel {
namespace {

__extension__ using Int128 = __int128;

// Pixels of the line between (x1, y1) and (x2, y2), leaving out the end
// (x2, y2) unless includeEnd. It is always stepped from the end with the
// smaller major coordinate, so both directions give the same pixels: step k
// along the major axis lies at k * minor / major on the minor axis, halves
// rounded up, that is towards the far end.
// Only the steps whose major coordinate lies inside the image are visited, so
// a line to a far-away point costs no more than one across the image. Only
// rows top ... bottom - 1 are drawn.
void RasteriseLine(Image& image, int top, int bottom, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                   std::int64_t y2, bool includeEnd, Colour colour) {
  const std::int64_t adx = x2 < x1 ? x1 - x2 : x2 - x1;
  const std::int64_t ady = y2 < y1 ? y1 - y2 : y2 - y1;
  const std::int64_t major = std::max(adx, ady);
  if (!includeEnd && major == 0) {
    return;
  }
  const std::int64_t minX = std::min(x1, x2);
  const std::int64_t maxX = std::max(x1, x2);
  const std::int64_t minY = std::min(y1, y2);
  const std::int64_t maxY = std::max(y1, y2);
  if (maxX < 0 || maxY < top || minX >= image.Width() || minY >= bottom) {
    return;
  }
  if (major == 0) {
    image.Row(static_cast<int>(y1))[x1] = PixelOf(colour);
    return;
  }
  const bool xMajor = adx >= ady;
  // Step from the end with the smaller major coordinate; the end left out
  // moves to step 0 when the ends swap.
  const bool swap = xMajor ? x2 < x1 : y2 < y1;
  if (swap) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const std::int64_t majorStart = xMajor ? x1 : y1;
  const std::int64_t minorStart = xMajor ? y1 : x1;
  const std::int64_t minorSign = (xMajor ? y2 - y1 : x2 - x1) < 0 ? -1 : 1;
  const std::int64_t minor = xMajor ? ady : adx;
  const std::int64_t majorLow = xMajor ? 0 : top;
  const std::int64_t majorLimit = xMajor ? image.Width() : bottom;
  const std::int64_t minorLow = xMajor ? top : 0;
  const std::int64_t minorLimit = xMajor ? bottom : image.Width();

  // Steps k whose major coordinate majorStart + k lies in majorLow ... majorLimit - 1.
  const std::int64_t first = std::max<std::int64_t>(!includeEnd && swap ? 1 : 0, majorLow - majorStart);
  const std::int64_t last = std::min(!includeEnd && !swap ? major - 1 : major, majorLimit - 1 - majorStart);
  if (first > last) {
    return;
  }
  // The offset of step k is (2 k minor + major) / (2 major), rounded down:
  // kept as a quotient and a remainder that each step advances by 2 minor.
  const std::int64_t denominator = 2 * major;
  std::int64_t offset = 0;
  std::int64_t remainder = major;
  if (first > 0) {
    // Far ends: the first product can pass 64 bits; quotient and remainder cannot.
    const Int128 numerator = Int128{2} * first * minor + major;
    offset = static_cast<std::int64_t>(numerator / denominator);
    remainder = static_cast<std::int64_t>(numerator % denominator);
  }
  const std::uint32_t pixel = PixelOf(colour);
  for (std::int64_t k = first; k <= last; ++k) {
    const std::int64_t minorCoord = minorStart + minorSign * offset;
    if (minorCoord >= minorLow && minorCoord < minorLimit) {
      const std::int64_t majorCoord = majorStart + k;
      const int px = static_cast<int>(xMajor ? majorCoord : minorCoord);
      const int py = static_cast<int>(xMajor ? minorCoord : majorCoord);
      image.Row(py)[px] = pixel;
    }
    // minor <= major, so the offset grows by at most one per step.
    remainder += 2 * minor;
    if (remainder >= denominator) {
      remainder -= denominator;
      ++offset;
    }
  }
}

}  // namespace

Image::Image(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), PixelOf(0)) {}

Colour Image::ColourAt(int x, int y) const {
  const std::uint32_t pixel = Row(y)[x];
  return PackColour(static_cast<int>((pixel >> 16U) & 0xFFU), static_cast<int>((pixel >> 8U) & 0xFFU),
                    static_cast<int>(pixel & 0xFFU));
}

void Image::FillSpan(int y, int x0, int x1, std::uint32_t pixel) {
  std::uint32_t* row = Row(y);
  std::fill(row + x0, row + x1, pixel);
}

Image NewImage(int width, int height) { return Image(width, height); }

void FillBox(Image& image, int x, int y, int width, int height, Colour colour) {
  const std::int64_t x0 = std::max<std::int64_t>(x, 0);
  const std::int64_t y0 = std::max<std::int64_t>(y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{x} + width, image.Width());
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{y} + height, image.Height());
  const std::uint32_t pixel = PixelOf(colour);
  for (std::int64_t row = y0; row < y1; ++row) {
    if (x0 < x1) {
      image.FillSpan(static_cast<int>(row), static_cast<int>(x0), static_cast<int>(x1), pixel);
    }
  }
}

void FillCircle(Image& image, int x, int y, int radius, Colour colour) {
  if (radius <= 0) {
    return;
  }
  if (radius == 1) {
    FillBox(image, x, y, 2, 2, colour);
    return;
  }
  // Pixel (px, py) belongs to the disc when its centre lies within the radius
  // of the corner point (x, y): (2(px - x) + 1)^2 + (2(py - y) + 1)^2 <= 4 r^2.
  // Every term is below 2^64 for any int radius (|2(py - y) + 1| <= 2r - 1 on
  // the rows visited), so unsigned 64-bit arithmetic holds them exactly.
  const std::int64_t r = radius;
  const std::int64_t top = std::max<std::int64_t>(std::int64_t{y} - r, 0);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + r - 1, image.Height() - 1);
  const auto square = [](std::uint64_t value) { return value * value; };
  const std::uint64_t diameterSquared = square(static_cast<std::uint64_t>(2 * r));
  const double diameter = 2.0 * static_cast<double>(r);
  const auto oddSquare = [&](std::int64_t k) { return square(static_cast<std::uint64_t>(2 * k + 1)); };
  const std::uint32_t pixel = PixelOf(colour);
  for (std::int64_t py = top; py <= bottom; ++py) {
    const std::int64_t vertical = 2 * (py - y) + 1;
    const std::uint64_t room =
        diameterSquared - square(static_cast<std::uint64_t>(vertical < 0 ? -vertical : vertical));
    // The reach k is the largest with (2k + 1)^2 <= room (room is at least 4r - 1);
    // it stays below r, so the span x - k - 1 ... x + k lies inside the disc's box.
    // It is estimated in doubles, which convert faster than unsigned integers,
    // and the two loops correct the estimate's rounding.
    const double estimate =
        std::sqrt(diameter * diameter - static_cast<double>(vertical) * static_cast<double>(vertical));
    auto reach = static_cast<std::int64_t>((estimate - 1.0) / 2.0);
    while (reach > 0 && oddSquare(reach) > room) {
      --reach;
    }
    while (oddSquare(reach + 1) <= room) {
      ++reach;
    }
    const std::int64_t left = std::max<std::int64_t>(std::int64_t{x} - reach - 1, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + reach + 1, image.Width());
    if (left < right) {
      image.FillSpan(static_cast<int>(py), static_cast<int>(left), static_cast<int>(right), pixel);
    }
  }
}

void DrawLine(Image& image, int x1, int y1, int x2, int y2, Colour colour) {
  RasteriseLine(image, 0, image.Height(), x1, y1, x2, y2, true, colour);
}

void DrawLineInRows(Image& image, int top, int bottom, int x1, int y1, int x2, int y2, Colour colour) {
  RasteriseLine(image, std::max(top, 0), std::min(bottom, image.Height()), x1, y1, x2, y2, true, colour);
}

void DrawLineBy(Image& image, int x, int y, int dx, int dy, Colour colour) {
  RasteriseLine(image, 0, image.Height(), x, y, std::int64_t{x} + dx, std::int64_t{y} + dy, false, colour);
}

}  // namespace brakovel
