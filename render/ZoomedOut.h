#pragma once

#include <vector>

#include "platform/Image.h"
#include "platform/ViewScale.h"
#include "world/IdPositions.h"
#include "world/World.h"

namespace brakovel {

// The picture zoomed out (`scale` below 1:1), in three layers over what the
// image holds: every link, then every dot, then every fuse mark, each layer
// in sequence order. Dots lie over the links so that a dense structure shows
// its particles' colours; fuse marks lie over both so that a burning particle
// shows however many cover it. A link is the line between its two ends' dots;
// a dot is one pixel, with its four neighbours at 1:2; a fuse mark a disc of
// radius 30 scaled down, at least 2.
void DrawZoomedOut(const ParticleOrder& nodes, int count, const std::vector<SnapshotEntry>& entries,
                   const IdPositions& positions, Image& image, int panX, int panY, ViewScale scale, Workers& workers);

}  // namespace brakovel
