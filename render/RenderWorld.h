#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Image.h"
#include "platform/TextPainter.h"
#include "platform/ViewScale.h"
#include "world/World.h"

namespace brakovel {

// Redraws the world view: background, frame-rate text, particles, fuse marks
// and links, through the view's pan and zoom. Draws from the Snapshot and its
// id index as MaintainWorld leaves them, which must be current.
void RenderWorld(World& world, Image& worldImage, TextPainter& painter, float fps, int panX, int panY,
                 ViewScale scale);

// What the last render drew from, and the particles and links of an unchanged
// world alone over a clear background (no pixel drawn is clear), so that an
// idle program draws only the background and the text again, under them.
struct ViewLayer {
  struct Source {
    std::uint64_t revision = 0;
    std::uint64_t version = 0;
    int panX = 0;
    int panY = 0;
    std::int32_t zoom = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Source&) const = default;
  };
  Source lastRender;
  Source drawn;  // what `particles` holds; width 0: nothing yet
  Image particles;
  // The picture last put together from the layer in the world image: its
  // source and frame-rate text. The image holds it until something else draws
  // on it, which must then reset this, so that a render of an unchanged
  // picture need not put it together again.
  struct Composed {
    Source source;
    std::string fpsText;
    bool operator==(const Composed&) const = default;
  };
  std::optional<Composed> composed;
};

// The same picture as RenderWorld: drawn afresh when the world or the view
// changed since the last render, or zoomed out; from the layer otherwise.
void RenderWorld(World& world, Image& worldImage, TextPainter& painter, float fps, int panX, int panY,
                 ViewScale scale, ViewLayer& layer);

}  // namespace brakovel
