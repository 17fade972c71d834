#pragma once

#include <cstdint>
#include <unordered_map>

#include "platform/Image.h"
#include "platform/Toolkit.h"
#include "world/World.h"

namespace brakovel::testing {

// The world's passes exactly as first written: every particle scans the whole
// Snapshot, every detonation walks the whole sequence, the renderer keeps a
// table entry for every id it ever saw. The fast passes must leave every byte
// as these do.

void ReferenceStepPhysics(World& world, std::int32_t gravityOn);
void ReferenceExpireParticles(World& world);
void ReferenceUpdateLinkStrain(World& world);

// The renderer's id-to-position table as first written: one entry per id ever
// seen, never cleared, so a dead id keeps its last position.
using ReferenceIndexTable = std::unordered_map<ParticleId, int>;
void ReferenceRenderWorld(World& world, ReferenceIndexTable& table, Image& worldImage, Toolkit& toolkit, float fps,
                          int panX, int panY);

}  // namespace brakovel::testing
