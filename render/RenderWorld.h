#pragma once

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

}  // namespace brakovel
