#pragma once

#include <cstdint>
#include <vector>

#include "platform/Colour.h"

namespace brakovel {

// An off-screen picture of 32-bit pixels, 0xFFRRGGBB, rows top to bottom.
// A new image is black. The primitives below draw into it, clipped to it.
class Image {
 public:
  Image() = default;
  Image(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // The packed colour at a pixel; only valid for pixels inside the image.
  Colour ColourAt(int x, int y) const;
  std::uint32_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_); }
  const std::uint32_t* Row(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
  }
  std::uint32_t* Data() { return pixels_.data(); }
  const std::uint32_t* Data() const { return pixels_.data(); }

  // Fills the pixels x0 <= x < x1 of row y; the caller has clipped the span.
  void FillSpan(int y, int x0, int x1, std::uint32_t pixel);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

// The pixel value a packed colour is stored as: its low three bytes only.
constexpr std::uint32_t PixelOf(Colour colour) {
  return 0xFF000000U | (static_cast<std::uint32_t>(RedOf(colour)) << 16U) |
         (static_cast<std::uint32_t>(GreenOf(colour)) << 8U) | static_cast<std::uint32_t>(BlueOf(colour));
}

Image NewImage(int width, int height);

// Exactly the width x height pixels whose top-left is x, y.
void FillBox(Image& image, int x, int y, int width, int height, Colour colour);
// Radius 1: the 2 x 2 square whose top-left is x, y. Otherwise a disc centred
// on the corner x, y inside x - r ... x + r - 1 and y - r ... y + r - 1.
void FillCircle(Image& image, int x, int y, int radius, Colour colour);
// One-pixel line with both end points drawn, the same pixels whichever end it
// starts from: in each column (flat lines) or row (steep ones) the pixel nearest the line.
// Halfway rule: a tie goes to the pixel nearer the right end (flat lines) or the bottom end (steep ones).
void DrawLine(Image& image, int x1, int y1, int x2, int y2, Colour colour);
// The pixels of DrawLine in rows top ... bottom - 1 only, so that bands of
// rows can be drawn on threads of their own.
void DrawLineInRows(Image& image, int top, int bottom, int x1, int y1, int x2, int y2, Colour colour);
// The pixels DrawLine gives from x, y to x + dx, y + dy, leaving out that end point.
void DrawLineBy(Image& image, int x, int y, int dx, int dy, Colour colour);

}  // namespace brakovel
