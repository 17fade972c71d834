#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/Numbers.h"
#include "platform/PanLimit.h"

namespace brakovel {

// Zoom levels: 2^level view pixels per world unit, from 1:64 to 4:1; 0 is 1:1.
inline constexpr std::int32_t kZoomLevelOut = -6;
inline constexpr std::int32_t kZoomLevelIn = 2;

// How world and view coordinates meet at one zoom level, per axis. The pan
// is kept in the finer unit of the two: in world units at 1:1 and zoomed
// out, in view pixels zoomed in, so that
//   view = (world * Up() + pan) / Down(),
// which at 1:1 is view = world + pan. So every pan a step can reach is whole
// in its unit, and zooming about a point and panning are exact.
class ViewScale {
 public:
  constexpr ViewScale() = default;
  // Levels beyond the ends are held at them.
  constexpr explicit ViewScale(std::int32_t level) : level_(std::clamp(level, kZoomLevelOut, kZoomLevelIn)) {}

  constexpr std::int32_t Level() const { return level_; }
  constexpr bool Actual() const { return level_ == 0; }
  constexpr bool Out() const { return level_ < 0; }
  // View pixels per world unit zoomed in, world units per view pixel zoomed
  // out; 1 otherwise.
  constexpr int Up() const { return level_ > 0 ? 1 << level_ : 1; }
  constexpr int Down() const { return level_ < 0 ? 1 << -level_ : 1; }

  // A world coordinate's view coordinate. Scaling by a power of two is exact,
  // so at 1:1 this is the sum formed exactly, as the renderer rounds it.
  double ToView(double world, std::int32_t pan) const {
    return (world * Up() + static_cast<double>(pan)) / Down();
  }
  // The world point a view pixel names: at 1:1 and zoomed out the one drawn
  // exactly at that pixel; zoomed in the one whose drawing is centred
  // nearest the pixel's centre, so each point owns Up() pixels per axis.
  std::int32_t ToWorld(std::int32_t view, std::int32_t pan) const {
    const std::int64_t scaled = std::int64_t{view} * Down() - pan;
    if (level_ <= 0) {
      return static_cast<std::int32_t>(scaled);
    }
    // (scaled + 1/2) / Up is never halfway between two integers.
    return RoundToInt((static_cast<double>(scaled) + 0.5) / Up());
  }
  // The pan that makes `view` name `world`, held to the pan's limit.
  std::int32_t PanShowing(std::int64_t world, std::int32_t view) const {
    return ClampPan(std::int64_t{view} * Down() - world * Up());
  }
  // The pan after the view moved by `delta` view pixels.
  std::int32_t PanMovedBy(std::int32_t pan, std::int32_t delta) const {
    return ClampPan(std::int64_t{pan} + std::int64_t{delta} * Down());
  }

  constexpr bool operator==(const ViewScale&) const = default;

 private:
  static std::int32_t ClampPan(std::int64_t pan) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(pan, -kPanLimit, kPanLimit));
  }

  std::int32_t level_ = 0;
};

// The pan of one axis after zooming from `from` to `to` about `view`: the
// world point that pixel names stays under it, and is drawn where it was.
inline std::int32_t PanAfterZoom(ViewScale from, ViewScale to, std::int32_t view, std::int32_t pan) {
  return to.PanShowing(from.ToWorld(view, pan), view);
}

}  // namespace brakovel
