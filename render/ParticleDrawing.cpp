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
// Around the image, the fuse mark's reach: a particle standing here is drawn
// without asking its links first.
constexpr double kNearMargin = 64.0;

struct ViewPoint {
  double x;  // formed exactly
  double y;
};

ViewPoint ViewOf(const Particle& particle, int panX, int panY) {
  return {static_cast<double>(particle.x) + panX, static_cast<double>(particle.y) + panY};
}

// A partner's end is summed in single precision.
ViewPoint PartnerViewOf(const SnapshotEntry& entry, int panX, int panY) {
  return {SingleSum(entry.x, panX), SingleSum(entry.y, panY)};
}

// Which sides of the image, with a pixel to spare, a view position lies
// beyond. Two ends beyond a common side give a line that misses the image,
// whatever the rounding of either end.
std::uint8_t SidesBeyond(double x, double y, const Image& image) {
  constexpr double kSpare = 2.0;
  return static_cast<std::uint8_t>((x < -kSpare ? 1U : 0U) | (x > image.Width() + kSpare ? 2U : 0U) |
                                   (y < -kSpare ? 4U : 0U) | (y > image.Height() + kSpare ? 8U : 0U));
}

bool Paints(const Particle& particle, std::uint8_t sides, const std::vector<std::uint8_t>& sidesOf,
            const std::vector<SnapshotEntry>& entries, const IdPositions& positions, const Image& image, int panX,
            int panY) {
  const ViewPoint view = ViewOf(particle, panX, panY);
  if (view.x > -kNearMargin && view.y > -kNearMargin && view.x < image.Width() + kNearMargin &&
      view.y < image.Height() + kNearMargin) {
    return true;
  }
  const std::int32_t dotX = RoundToInt(view.x);
  const std::int32_t dotY = RoundToInt(view.y);
  if (DiscTouches(image, dotX, dotY, kDotRadius) ||
      (particle.fuse != 0 && DiscTouches(image, dotX, dotY, kFuseRadius))) {
    return true;
  }
  for (const ParticleId partner : particle.linkId) {
    const std::int32_t at = partner != 0 ? positions.Find(partner) : -1;
    if (at >= 0 && (sidesOf[static_cast<std::size_t>(at)] & sides) == 0) {
      const ViewPoint end = PartnerViewOf(entries[static_cast<std::size_t>(at)], panX, panY);
      if (!LineMissesImage(image, view.x, view.y, end.x, end.y)) {
        return true;
      }
    }
  }
  return false;
}

void Draw(const Particle& particle, const std::vector<SnapshotEntry>& entries, const IdPositions& positions,
          Image& image, int panX, int panY) {
  const ViewPoint view = ViewOf(particle, panX, panY);
  const std::int32_t dotX = RoundToInt(view.x);
  const std::int32_t dotY = RoundToInt(view.y);
  if (DiscTouches(image, dotX, dotY, kDotRadius)) {
    FillCircle(image, dotX, dotY, kDotRadius, IsFixed(particle) ? kFixedGrey : particle.colour);
  }
  // Filled, so it covers the particle's own dot; its links lie on top.
  if (particle.fuse != 0 && DiscTouches(image, dotX, dotY, kFuseRadius)) {
    FillCircle(image, dotX, dotY, kFuseRadius, kFuseRed);
  }
  for (int slot = 0; slot < kLinkSlots; ++slot) {
    const ParticleId partner = particle.linkId[slot];
    // Only live partners are found, so a dangling slot is never drawn.
    const std::int32_t at = partner != 0 ? positions.Find(partner) : -1;
    if (at < 0) {
      continue;
    }
    const ViewPoint end = PartnerViewOf(entries[static_cast<std::size_t>(at)], panX, panY);
    DrawViewLine(image, view.x, view.y, end.x, end.y, particle.linkColour[slot]);
  }
}

}  // namespace

void DrawParticles(Particle* const* nodes, int count, const std::vector<SnapshotEntry>& entries,
                   const IdPositions& positions, Image& image, int panX, int panY, Workers& workers) {
  std::vector<std::uint8_t> sidesOf(static_cast<std::size_t>(count));
  ParallelChunks(workers, count, kDrawGrain, [&](int, int begin, int end) {
    for (int i = begin; i < end; ++i) {
      const SnapshotEntry& entry = entries[static_cast<std::size_t>(i)];
      sidesOf[static_cast<std::size_t>(i)] =
          SidesBeyond(static_cast<double>(entry.x) + panX, static_cast<double>(entry.y) + panY, image);
    }
  });
  const ChunkLists<std::int32_t> painting = CollectChunks<std::int32_t>(
      workers, count, kDrawGrain, [&](int, int begin, int end, std::vector<std::int32_t>& found) {
        found.reserve(static_cast<std::size_t>(end - begin));  // one allocation, however many are in view
        for (int i = begin; i < end; ++i) {
          if (Paints(*nodes[i], sidesOf[static_cast<std::size_t>(i)], sidesOf, entries, positions, image, panX, panY)) {
            found.push_back(i);
          }
        }
      });
  // Later particles paint over earlier ones, so the drawing itself keeps the order.
  painting.ForEach([&](std::int32_t i) { Draw(*nodes[i], entries, positions, image, panX, panY); });
}

}  // namespace brakovel
