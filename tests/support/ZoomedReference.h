#pragma once

#include "platform/Image.h"
#include "platform/TextPainter.h"
#include "world/World.h"

namespace brakovel::testing {

// The world view at zoom level `level` (not 0: 1:1 is the renderer as first
// written) drawn as its rules read, without the renderer's shortcuts: the
// view positions formed from the level's power of two, every link drawn in
// full from each end, every disc and dot drawn, partners found by id over the
// whole sequence.
//
// Zoomed in by m = 2^level, each particle in sequence order: its dot (radius
// 2m), its fuse mark (radius 30m) and its links, each pixel of a link's line
// widened to an m x m square.
// Zoomed out, in layers: every link's line, then every dot (a pixel, with its
// four neighbours at 1:2), then every fuse mark (radius 30 / 2^-level, at
// least 2); each layer in sequence order.
void ReferenceRenderZoomed(World& world, Image& image, TextPainter& painter, float fps, int panX, int panY,
                           int level);

}  // namespace brakovel::testing
