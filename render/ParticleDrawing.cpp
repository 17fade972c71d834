#include "render/ParticleDrawing.h"

#include <cstdint>

#include "platform/Colour.h"
#include "platform/Numbers.h"
#include "render/ViewClip.h"
#include "world/Parallel.h"

namespace brakovel {
namespace {

constexpr int kDotRadius = 2;
constexpr int kFuseRadius = 30;
constexpr Colour kFixedGrey = PackColour(100, 100, 100);
constexpr Colour kFuseRed = PackColour(255, 0, 0);
// Around the image, the fuse mark's reach at 1:1: a particle standing here
// is drawn without asking its links first.
constexpr double kNearMargin = 64.0;

struct ViewPoint {
  double x;  // formed exactly
  double y;
};

// How the particles are drawn at 1:1, or enlarged by `Up()` zoomed in: the
// dots, fuse marks and links' widths scaled by it.
class Drawing {
 public:
  Drawing(ViewScale scale, int panX, int panY) : scale_(scale), panX_(panX), panY_(panY) {}

  int Up() const { return scale_.Up(); }
  // How far beyond a line's pixels its width reaches.
  int Spare() const { return Up() - 1; }
  int DotRadius() const { return kDotRadius * Up(); }
  int FuseRadius() const { return kFuseRadius * Up(); }
  double NearMargin() const { return kNearMargin * Up(); }

  ViewPoint ViewOf(float x, float y) const { return {scale_.ToView(x, panX_), scale_.ToView(y, panY_)}; }
  // At 1:1 a partner's end is summed in single precision; enlarged, both ends
  // are where their dots are.
  ViewPoint PartnerViewOf(const SnapshotEntry& entry) const {
    if (scale_.Actual()) {
      return {SingleSum(entry.x, panX_), SingleSum(entry.y, panY_)};
    }
    return ViewOf(entry.x, entry.y);
  }
  void Link(Image& image, ViewPoint from, ViewPoint to, Colour colour) const {
    if (scale_.Actual()) {
      DrawViewLine(image, from.x, from.y, to.x, to.y, colour);
    } else {
      DrawWideViewLine(image, from.x, from.y, to.x, to.y, Up(), colour);
    }
  }

 private:
  ViewScale scale_;
  int panX_;
  int panY_;
};

// Which sides of the image, with a link's half width and a pixel to spare, a
// view position lies beyond. Two ends beyond a common side give a line that
// misses the image, whatever the rounding of either end.
std::uint8_t SidesBeyond(double x, double y, const Image& image, int lineSpare) {
  const double spare = 2.0 + lineSpare;
  return static_cast<std::uint8_t>((x < -spare ? 1U : 0U) | (x > image.Width() + spare ? 2U : 0U) |
                                   (y < -spare ? 4U : 0U) | (y > image.Height() + spare ? 8U : 0U));
}

bool Paints(const Particle& particle, std::uint8_t sides, const std::vector<std::uint8_t>& sidesOf,
            const std::vector<SnapshotEntry>& entries, const IdPositions& positions, const Image& image,
            const Drawing& drawing) {
  const ViewPoint view = drawing.ViewOf(particle.x, particle.y);
  const double margin = drawing.NearMargin();
  if (view.x > -margin && view.y > -margin && view.x < image.Width() + margin && view.y < image.Height() + margin) {
    return true;
  }
  const std::int32_t dotX = RoundToInt(view.x);
  const std::int32_t dotY = RoundToInt(view.y);
  if (DiscTouches(image, dotX, dotY, drawing.DotRadius()) ||
      (particle.fuse != 0 && DiscTouches(image, dotX, dotY, drawing.FuseRadius()))) {
    return true;
  }
  for (const ParticleId partner : particle.linkId) {
    const std::int32_t at = partner != 0 ? positions.Find(partner) : -1;
    if (at >= 0 && (sidesOf[static_cast<std::size_t>(at)] & sides) == 0) {
      const ViewPoint end = drawing.PartnerViewOf(entries[static_cast<std::size_t>(at)]);
      if (!LineMissesImage(image, view.x, view.y, end.x, end.y, drawing.Spare())) {
        return true;
      }
    }
  }
  return false;
}

void Draw(const Particle& particle, const std::vector<SnapshotEntry>& entries, const IdPositions& positions,
          Image& image, const Drawing& drawing) {
  const ViewPoint view = drawing.ViewOf(particle.x, particle.y);
  const std::int32_t dotX = RoundToInt(view.x);
  const std::int32_t dotY = RoundToInt(view.y);
  if (DiscTouches(image, dotX, dotY, drawing.DotRadius())) {
    FillCircle(image, dotX, dotY, drawing.DotRadius(), IsFixed(particle) ? kFixedGrey : particle.colour);
  }
  // Filled, so it covers the particle's own dot; its links lie on top.
  if (particle.fuse != 0 && DiscTouches(image, dotX, dotY, drawing.FuseRadius())) {
    FillCircle(image, dotX, dotY, drawing.FuseRadius(), kFuseRed);
  }
  for (int slot = 0; slot < kLinkSlots; ++slot) {
    const ParticleId partner = particle.linkId[slot];
    // Only live partners are found, so a dangling slot is never drawn.
    const std::int32_t at = partner != 0 ? positions.Find(partner) : -1;
    if (at < 0) {
      continue;
    }
    drawing.Link(image, view, drawing.PartnerViewOf(entries[static_cast<std::size_t>(at)]),
                 particle.linkColour[slot]);
  }
}

}  // namespace

void DrawParticles(const ParticleOrder& nodes, int count, const std::vector<SnapshotEntry>& entries,
                   const IdPositions& positions, Image& image, int panX, int panY, ViewScale scale,
                   Workers& workers) {
  const Drawing drawing(scale, panX, panY);
  std::vector<std::uint8_t> sidesOf(static_cast<std::size_t>(count));
  ParallelChunks(workers, count, kDrawGrain, [&](int, int begin, int end) {
    for (int i = begin; i < end; ++i) {
      const SnapshotEntry& entry = entries[static_cast<std::size_t>(i)];
      const ViewPoint view = drawing.ViewOf(entry.x, entry.y);
      sidesOf[static_cast<std::size_t>(i)] = SidesBeyond(view.x, view.y, image, drawing.Spare());
    }
  });
  const ChunkLists<std::int32_t> painting = CollectChunks<std::int32_t>(
      workers, count, kDrawGrain, [&](int, int begin, int end, std::vector<std::int32_t>& found) {
        found.reserve(static_cast<std::size_t>(end - begin));  // one allocation, however many are in view
        for (int i = begin; i < end; ++i) {
          if (Paints(*nodes[i], sidesOf[static_cast<std::size_t>(i)], sidesOf, entries, positions, image, drawing)) {
            found.push_back(i);
          }
        }
      });
  // Later particles paint over earlier ones, so the drawing itself keeps the order.
  painting.ForEach([&](std::int32_t i) { Draw(*nodes[i], entries, positions, image, drawing); });
}

}  // namespace brakovel
