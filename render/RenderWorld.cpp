#include "render/RenderWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/Colour.h"
#include "platform/Format.h"
#include "platform/MainWindowLayout.h"
#include "platform/Numbers.h"

namespace brakovel {
namespace {

constexpr int kDotRadius = 2;
constexpr int kFuseRadius = 30;
constexpr Colour kBlack = PackColour(0, 0, 0);
constexpr Colour kWhite = PackColour(255, 255, 255);
constexpr Colour kFixedGrey = PackColour(100, 100, 100);
constexpr Colour kFuseRed = PackColour(255, 0, 0);

// Coordinates that RoundToInt converts without saturating.
constexpr double kIntLimit = static_cast<double>(std::numeric_limits<std::int32_t>::max());

bool WithinIntRange(double value) { return value >= -kIntLimit && value <= kIntLimit; }

// The disc of FillCircle lies inside x - r ... x + r - 1; skipping the call
// when that box misses the image keeps far-away particles cheap.
bool DiscTouches(const Image& image, std::int32_t x, std::int32_t y, int radius) {
  const std::int64_t left = std::int64_t{x} - radius;
  const std::int64_t top = std::int64_t{y} - radius;
  return left + 2 * std::int64_t{radius} > 0 && top + 2 * std::int64_t{radius} > 0 && left < image.Width() &&
         top < image.Height();
}

// Both ends beyond the same edge, even after rounding: the line misses the image.
bool BeyondOneEdge(const Image& image, double x1, double y1, double x2, double y2) {
  const double right = image.Width();
  const double bottom = image.Height();
  return (x1 < -1.0 && x2 < -1.0) || (y1 < -1.0 && y2 < -1.0) || (x1 > right && x2 > right) ||
         (y1 > bottom && y2 > bottom);
}

// Draws the line between two view positions. Where an end lies beyond the
// integer range, saturating it would bend the line, so the segment is first
// cut to that range along its own direction; the visible part stays true.
void DrawViewLine(Image& image, double x1, double y1, double x2, double y2, Colour colour) {
  if (BeyondOneEdge(image, x1, y1, x2, y2)) {
    return;
  }
  const bool inRange = WithinIntRange(x1) && WithinIntRange(y1) && WithinIntRange(x2) && WithinIntRange(y2);
  if (!inRange && std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2)) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    double enter = 0.0;
    double leave = 1.0;
    // Each pair: the signed run towards one bound and the room left to it.
    const double bounds[4][2] = {
        {-dx, x1 + kIntLimit}, {dx, kIntLimit - x1}, {-dy, y1 + kIntLimit}, {dy, kIntLimit - y1}};
    for (const auto& bound : bounds) {
      const double run = bound[0];
      const double room = bound[1];
      if (run == 0.0) {
        if (room < 0.0) {
          return;
        }
        continue;
      }
      const double t = room / run;
      if (run < 0.0) {
        enter = std::max(enter, t);
      } else {
        leave = std::min(leave, t);
      }
    }
    if (enter > leave) {
      return;  // wholly beyond the integer range, so nowhere near the image
    }
    if (leave < 1.0) {
      x2 = x1 + leave * dx;
      y2 = y1 + leave * dy;
    }
    if (enter > 0.0) {
      x1 += enter * dx;
      y1 += enter * dy;
    }
  }
  DrawLine(image, RoundToInt(x1), RoundToInt(y1), RoundToInt(x2), RoundToInt(y2), colour);
}

}  // namespace

void RenderWorld(World& world, Image& worldImage, TextPainter& painter, float fps, int panX, int panY) {
  ParticleSequence& particles = world.particles;
  Snapshot& snapshot = world.snapshot;
  SnapshotIndexTable& table = world.snapshotIndexTable;
  TakeSnapshot(world, &table);

  FillBox(worldImage, 0, 0, kWorldViewSize, kWorldViewSize, kBlack);
  painter.DrawTextAt(worldImage, 0, 0, "FPS: " + FormatFixed(fps, 1), kWhite, kBlack);

  particles.Rewind();
  while (particles.Advance()) {
    const Particle& particle = *particles.Current();
    const double viewX = static_cast<double>(particle.x) + panX;
    const double viewY = static_cast<double>(particle.y) + panY;
    const std::int32_t dotX = RoundToInt(viewX);
    const std::int32_t dotY = RoundToInt(viewY);
    if (DiscTouches(worldImage, dotX, dotY, kDotRadius)) {
      FillCircle(worldImage, dotX, dotY, kDotRadius, particle.fixed != 0 ? kFixedGrey : particle.colour);
    }
    if (DiscTouches(worldImage, dotX, dotY, kFuseRadius) && particle.fuse != 0) {
      FillCircle(worldImage, dotX, dotY, kFuseRadius, kFuseRed);
    }
    for (int slot = 0; slot < kLinkSlots; ++slot) {
      const ParticleId partner = particle.linkId[slot];
      if (partner == 0 || !snapshot.SelectIndex(table.Get(partner)) || snapshot.Current()->id != partner) {
        continue;
      }
      const SnapshotEntry& entry = *snapshot.Current();
      // The partner's end is summed in single precision, its own end exactly.
      const float partnerX = SingleSum(entry.x, panX);
      const float partnerY = SingleSum(entry.y, panY);
      DrawViewLine(worldImage, viewX, viewY, partnerX, partnerY, particle.linkColour[slot]);
    }
  }
}

}  // namespace brakovel
