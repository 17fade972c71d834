#include "render/RenderWorld.h"

#include <string>

#include "platform/Assert.h"
#include "platform/Colour.h"
#include "platform/Format.h"
#include "render/ParticleDrawing.h"
#include "render/ZoomedOut.h"

namespace brakovel {
namespace {

constexpr Colour kBlack = PackColour(0, 0, 0);
constexpr Colour kWhite = PackColour(255, 255, 255);

}  // namespace

void RenderWorld(World& world, Image& worldImage, TextPainter& painter, float fps, int panX, int panY,
                 ViewScale scale) {
  // The index holds the live particles only: a link to a dead one finds no
  // partner and is never drawn, and its size never follows the largest id.
  BRAKOVEL_ASSERT(world.snapshot.TakenFrom() == world.particles.Version());
  FillBox(worldImage, 0, 0, worldImage.Width(), worldImage.Height(), kBlack);
  // The text keeps its size and corner at every zoom level.
  painter.DrawTextAt(worldImage, 0, 0, "FPS: " + FormatFixed(fps, 1), kWhite, kBlack);
  if (scale.Out()) {
    DrawZoomedOut(world.particles.Ordered(), world.particles.Count(), world.snapshot.Entries(), world.snapshotIndex,
                  worldImage, panX, panY, scale, world.workers);
  } else {
    DrawParticles(world.particles.Ordered(), world.particles.Count(), world.snapshot.Entries(), world.snapshotIndex,
                  worldImage, panX, panY, scale, world.workers);
  }
}

}  // namespace brakovel
