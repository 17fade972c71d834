/*
 * Draws a world at a power-of-two zoom by plain loops over its particles. Positions pass through
 * ViewOf in double and are rounded to pixels only for dots and fuse discs, while links go on
 * unrounded to the line code. Magnified views paint particle by particle with shapes scaled up;
 * the others paint in three passes, links, dots, then fuse discs. The FPS text is drawn first, so
 * the scene can cover it.
 */
#include "tests/support/ZoomedReference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Colour.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "render/ViewClip.h"

namespace brakovel::testing {
namespace {

constexpr Colour kBlack = PackColour(0, 0, 0);
constexpr Colour kWhite = PackColour(255, 255, 255);
constexpr Colour kGrey = PackColour(100, 100, 100);
constexpr Colour kRed = PackColour(255, 0, 0);
constexpr Colour kMarker = PackColour(1, 2, 3);

struct Point {
  double x;
  double y;
};

// The pan counts view pixels when magnifying and world pixels otherwise. With x = 10 and panX = 5,
// level 1 gives 10 * 2 + 5 = 25 and level -1 gives (10 + 5) / 2 = 7.5.
Point ViewOf(double x, double y, int panX, int panY, int level) {
  if (level > 0) {
    return {std::ldexp(x, level) + panX, std::ldexp(y, level) + panY};
  }
  return {std::ldexp(x + panX, level), std::ldexp(y + panY, level)};
}

Colour DotColour(const Particle& particle) { return particle.fixed != 0 ? kGrey : particle.colour; }

// A pixel beyond the image by more than `spare` draws nothing there.
bool Near(const Image& image, std::int64_t x, std::int64_t y, int spare) {
  return x >= -spare && y >= -spare && x < image.Width() + spare && y < image.Height() + spare;
}

// Each pixel of the line, found in a scratch image larger than the view by
// m on every side, becomes an m x m square around it.
void DrawWideLine(Image& image, Image& scratch, Point from, Point to, int m, Colour colour) {
  const std::optional<LineEnds> ends = ViewLineEnds(image, from.x, from.y, to.x, to.y, m);
  if (!ends) {
    return;
  }
  // The scratch image must be black on entry, or marks of an earlier line would be widened again
  // in this colour. Shifting by m makes room for pixels just outside the view, whose squares still
  // reach into it.
  DrawLine(scratch, ends->x1 + m, ends->y1 + m, ends->x2 + m, ends->y2 + m, kMarker);
  const int left = std::clamp(std::min(ends->x1, ends->x2) + m, 0, scratch.Width() - 1);
  const int right = std::clamp(std::max(ends->x1, ends->x2) + m, 0, scratch.Width() - 1);
  const int top = std::clamp(std::min(ends->y1, ends->y2) + m, 0, scratch.Height() - 1);
  const int bottom = std::clamp(std::max(ends->y1, ends->y2) + m, 0, scratch.Height() - 1);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      if (scratch.ColourAt(x, y) == kMarker) {
        // Removes the scratch shift of m and centres the square: with m = 4, view pixel 10 covers
        // 8 to 11.
        FillBox(image, x - m - m / 2, y - m - m / 2, m, m, colour);
      }
    }
  }
  // Clears just the searched rectangle, which restores the black scratch for the next line without
  // wiping it all.
  FillBox(scratch, left, top, right - left + 1, bottom - top + 1, kBlack);
}

}  // namespace

void ReferenceRenderZoomed(World& world, Image& image, TextPainter& painter, float fps, int panX, int panY,
                           int level) {
  FillBox(image, 0, 0, image.Width(), image.Height(), kBlack);
  painter.DrawTextAt(image, 0, 0, "FPS: " + FormatFixed(fps, 1), kWhite, kBlack);
  std::vector<const Particle*> particles;
  std::unordered_map<ParticleId, const Particle*> byId;
  for (const Particle& particle : world.particles) {
    particles.push_back(&particle);
    // The first particle with an id wins, as emplace leaves an existing entry alone. The pointers
    // hold only while the sequence is not changed.
    byId.emplace(particle.id, &particle);
  }
  const auto view = [&](const Particle& particle) { return ViewOf(particle.x, particle.y, panX, panY, level); };
  const auto pixel = [](double v) { return std::int64_t{RoundToInt(v)}; };
  const auto partnerOf = [&](ParticleId id) -> const Particle* {
    const auto found = id != 0 ? byId.find(id) : byId.end();
    return found != byId.end() ? found->second : nullptr;
  };

  if (level > 0) {
    // At level 1, m is 2: dots get radius 4, fuse discs radius 60 and lines a width of 2.
    const int m = 1 << level;
    Image scratch = NewImage(image.Width() + 2 * m, image.Height() + 2 * m);
    for (const Particle* particle : particles) {
      const Point at = view(*particle);
      const std::int64_t x = pixel(at.x);
      const std::int64_t y = pixel(at.y);
      if (Near(image, x, y, 2 * m)) {
        FillCircle(image, static_cast<int>(x), static_cast<int>(y), 2 * m, DotColour(*particle));
      }
      if (particle->fuse != 0 && Near(image, x, y, 30 * m)) {
        FillCircle(image, static_cast<int>(x), static_cast<int>(y), 30 * m, kRed);
      }
      for (int slot = 0; slot < kLinkSlots; ++slot) {
        if (const Particle* partner = partnerOf(particle->linkId[slot])) {
          DrawWideLine(image, scratch, at, view(*partner), m, particle->linkColour[slot]);
        }
      }
    }
    return;
  }

  // Links go down before any dot, so that a dot is not hidden by the link of a later particle.
  for (const Particle* particle : particles) {
    for (int slot = 0; slot < kLinkSlots; ++slot) {
      if (const Particle* partner = partnerOf(particle->linkId[slot])) {
        const Point from = view(*particle);
        const Point to = view(*partner);
        DrawViewLine(image, from.x, from.y, to.x, to.y, particle->linkColour[slot]);
      }
    }
  }
  for (const Particle* particle : particles) {
    const Point at = view(*particle);
    const std::int64_t x = pixel(at.x);
    const std::int64_t y = pixel(at.y);
    if (!Near(image, x, y, 2)) {
      continue;
    }
    // One step out, a dot is a plus of five pixels; further out it shrinks to a single pixel.
    if (level == -1) {
      FillBox(image, static_cast<int>(x) - 1, static_cast<int>(y), 3, 1, DotColour(*particle));
      FillBox(image, static_cast<int>(x), static_cast<int>(y) - 1, 1, 3, DotColour(*particle));
    } else {
      FillBox(image, static_cast<int>(x), static_cast<int>(y), 1, 1, DotColour(*particle));
    }
  }
  // The radius halves per level, rounding down, but stays visible: 15, 7 and 3 at levels -1 to -3,
  // then 2 where the shift would give 1 or 0.
  const int fuseRadius = std::max(2, 30 >> -level);
  for (const Particle* particle : particles) {
    const Point at = view(*particle);
    const std::int64_t x = pixel(at.x);
    const std::int64_t y = pixel(at.y);
    if (particle->fuse != 0 && Near(image, x, y, fuseRadius)) {
      FillCircle(image, static_cast<int>(x), static_cast<int>(y), fuseRadius, kRed);
    }
  }
}

}  // namespace brakovel::testing
