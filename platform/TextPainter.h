#pragma once

#include <string>

#include "platform/Colour.h"
#include "platform/Image.h"

namespace brakovel {

// Draws text into an image; the one thing the renderer needs of the toolkit.
class TextPainter {
 public:
  virtual ~TextPainter() = default;
  // Text with its top-left at x, y in the default font, on an opaque background.
  virtual void DrawTextAt(Image& image, int x, int y, const std::string& text, Colour textColour,
                          Colour backgroundColour) = 0;
};

}  // namespace brakovel
