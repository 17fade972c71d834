#include "render/RenderWorld.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/Assert.h"
#include "platform/Colour.h"
#include "platform/Format.h"
#include "render/ParticleDrawing.h"
#include "render/ZoomedOut.h"

namespace brakovel {
namespace {

constexpr Colour kBlack = PackColour(0, 0, 0);
constexpr Colour kWhite = PackColour(255, 255, 255);
// Every drawn pixel is opaque (PixelOf), so a clear one was never drawn.
constexpr std::uint32_t kClear = 0;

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

void RenderWorld(World& world, Image& worldImage, TextPainter& painter, float fps, int panX, int panY,
                 ViewScale scale, ViewLayer& layer) {
  const ViewLayer::Source source{world.revision, world.particles.Version(), panX, panY, scale.Level(),
                                 worldImage.Width(), worldImage.Height()};
  // While the world changes, as it does running, every render draws as
  // before; the layer is drawn once the world has come to rest. Zoomed out,
  // the drawing sums what falls on a pixel, so it is not drawn on a layer.
  if (!(source == layer.lastRender) || scale.Out()) {
    layer.lastRender = source;
    layer.composed.reset();
    RenderWorld(world, worldImage, painter, fps, panX, panY, scale);
    return;
  }
  BRAKOVEL_ASSERT(world.snapshot.TakenFrom() == world.particles.Version());
  ViewLayer::Composed composed{source, "FPS: " + FormatFixed(fps, 1)};
  if (layer.composed == composed) {
    return;
  }
  const auto pixels = static_cast<std::size_t>(worldImage.Width()) * static_cast<std::size_t>(worldImage.Height());
  if (!(source == layer.drawn)) {
    if (layer.particles.Width() != worldImage.Width() || layer.particles.Height() != worldImage.Height()) {
      layer.particles = NewImage(worldImage.Width(), worldImage.Height());
    }
    std::fill(layer.particles.Data(), layer.particles.Data() + pixels, kClear);
    DrawParticles(world.particles.Ordered(), world.particles.Count(), world.snapshot.Entries(), world.snapshotIndex,
                  layer.particles, panX, panY, scale, world.workers);
    layer.drawn = source;
  }
  FillBox(worldImage, 0, 0, worldImage.Width(), worldImage.Height(), kBlack);
  painter.DrawTextAt(worldImage, 0, 0, composed.fpsText, kWhite, kBlack);
  const std::uint32_t* const drawn = layer.particles.Data();
  std::uint32_t* const out = worldImage.Data();
  for (std::size_t at = 0; at < pixels; ++at) {
    out[at] = drawn[at] != kClear ? drawn[at] : out[at];
  }
  layer.composed = std::move(composed);
}

}  // namespace brakovel
