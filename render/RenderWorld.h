#pragma once

#include "platform/Image.h"
#include "platform/Toolkit.h"
#include "world/World.h"

namespace brakovel {

// Redraws the world view: background, frame-rate text, particles, fuse marks
// and links, shifted by the view pan. Refreshes the Snapshot and its index table.
void RenderWorld(World& world, Image& worldImage, Toolkit& toolkit, float fps, int panX, int panY);

}  // namespace brakovel
