#pragma once

#include <vector>

#include "platform/Image.h"
#include "platform/ViewScale.h"
#include "world/IdPositions.h"
#include "world/World.h"

namespace brakovel {

// Draws every particle's dot, fuse mark and links in sequence order, as the
// renderer's walk draws them, over a Snapshot just taken; `nodes` are the
// particles in sequence order. At 1:1 or zoomed in (`scale`), all enlarged by
// the scale. A first pass on all threads finds the particles that can paint
// a pixel; only those are drawn, in order.
void DrawParticles(const ParticleOrder& nodes, int count, const std::vector<SnapshotEntry>& entries,
                   const IdPositions& positions, Image& image, int panX, int panY, ViewScale scale,
                   Workers& workers);

}  // namespace brakovel
