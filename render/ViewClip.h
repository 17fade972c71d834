#pragma once

#include <cstdint>

#include "platform/Colour.h"
#include "platform/Image.h"

namespace brakovel {

// The disc of FillCircle lies inside x - r ... x + r - 1; skipping the call
// when that box misses the image keeps far-away particles cheap.
bool DiscTouches(const Image& image, std::int32_t x, std::int32_t y, int radius);

// Both ends of the line beyond the same edge of the image, even after
// rounding: DrawViewLine draws nothing of it.
bool LineMissesImage(const Image& image, double x1, double y1, double x2, double y2);

// Draws the line between two view positions given in double precision, each
// end rounded as the renderer rounds it. Where an end lies beyond the integer
// range, saturating it would bend the line, so the segment is first cut to
// that range along its own direction; the visible part stays true.
void DrawViewLine(Image& image, double x1, double y1, double x2, double y2, Colour colour);

}  // namespace brakovel
