#pragma once

#include <cstdint>
#include <optional>

#include "platform/Colour.h"
#include "platform/Image.h"

namespace brakovel {

// The disc of FillCircle lies inside x - r ... x + r - 1; skipping the call
// when that box misses the image keeps far-away particles cheap.
bool DiscTouches(const Image& image, std::int32_t x, std::int32_t y, int radius);

// Both ends of the line beyond the same edge of the image, even after
// rounding and with `spare` pixels more: DrawViewLine draws nothing of it,
// nor does a line as wide as DrawWideViewLine draws it with spare = width - 1.
bool LineMissesImage(const Image& image, double x1, double y1, double x2, double y2, double spare = 0.0);

// The rounded ends of the line between two view positions given in double
// precision. Where an end lies beyond the integer range less `spare`,
// saturating it would bend the line, so the segment is first cut to that
// range along its own direction; the visible part stays true. None when
// nothing of the line, widened by `spare` pixels, can touch the image.
struct LineEnds {
  std::int32_t x1;
  std::int32_t y1;
  std::int32_t x2;
  std::int32_t y2;
};
std::optional<LineEnds> ViewLineEnds(const Image& image, double x1, double y1, double x2, double y2, int spare);

// Draws the line between two view positions, each end rounded as the
// renderer rounds it.
void DrawViewLine(Image& image, double x1, double y1, double x2, double y2, Colour colour);
// The same line `width` pixels wide: each of its pixels as a width x width
// square, its top-left corner width / 2 up and left of the pixel.
void DrawWideViewLine(Image& image, double x1, double y1, double x2, double y2, int width, Colour colour);

}  // namespace brakovel
