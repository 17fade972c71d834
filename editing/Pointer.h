#pragma once

#include <cstdint>

#include "editing/ViewPan.h"
#include "platform/Toolkit.h"
#include "platform/ViewScale.h"

namespace brakovel {

enum class ButtonPhase : std::int32_t { Idle = 0, Pressed = 1, Held = 2, Released = 3 };

struct PointerState {
  ButtonPhase leftPhase = ButtonPhase::Idle;
  ButtonPhase rightPhase = ButtonPhase::Idle;
  // Whether the user sees the window's client area under the pointer. Before
  // the first sample the pointer counts as inside, at the view's origin.
  bool inside = true;
  // View coordinates; outside the client area they keep the last position seen.
  std::int32_t mouseX = 0;
  std::int32_t mouseY = 0;
  std::int32_t prevMouseX = 0;
  std::int32_t prevMouseY = 0;
  std::int32_t deltaX = 0;
  std::int32_t deltaY = 0;
  // Beyond the sampled phases, from the window system's events of the left
  // button in the world view: a tap's Released is due on the next pass, and
  // a press seen on one sample only has not been reported released yet.
  bool tapReleaseDue = false;
  bool pressUnreleased = false;
};

// Samples both buttons and the pointer once per pass; the view's top-left
// corner lies at (originX, originY) in the window's client area. A click in
// the world view too short for the samples (a tap between two, or a press
// seen on one only) still runs Pressed and then Released, as a slower one does.
void PollPointer(PointerState& pointer, WindowSystem& windows, WindowHandle window, int originX, int originY);
// Moves the view with the pointer while the right button is held: the world
// follows the pointer's motion in view pixels at every zoom level.
void ApplyPan(const PointerState& pointer, ViewScale scale, ViewPan& pan);

}  // namespace brakovel
