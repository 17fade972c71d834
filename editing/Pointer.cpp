#include "editing/Pointer.h"

#include <algorithm>

namespace brakovel {
namespace {

// A press first seen right after Released stays Released while the button is down.
ButtonPhase NextPhase(ButtonPhase phase, bool down) {
  using enum ButtonPhase;
  switch (phase) {
    case Idle:
      return down ? Pressed : Idle;
    case Pressed:
      return down ? Held : Idle;
    case Held:
      return down ? Held : Released;
    default:
      return down ? Released : Idle;
  }
}

}  // namespace

void PollPointer(PointerState& pointer, WindowSystem& windows, WindowHandle window, int originX, int originY) {
  // One sample serves both buttons and the position: one query per pass.
  const PointerSample sample = windows.SamplePointer(window);
  pointer.leftPhase = NextPhase(pointer.leftPhase, sample.left);
  pointer.rightPhase = NextPhase(pointer.rightPhase, sample.right);
  const bool wasInside = pointer.inside;
  // The window system reports (-1, -1) outside the client area.
  pointer.inside = sample.x != -1;
  pointer.prevMouseX = pointer.mouseX;
  pointer.prevMouseY = pointer.mouseY;
  if (pointer.inside) {
    pointer.mouseX = sample.x - originX;
    pointer.mouseY = sample.y - originY;
  }
  // Leaving or re-entering must not make the pan jump.
  if (pointer.inside && wasInside) {
    pointer.deltaX = pointer.mouseX - pointer.prevMouseX;
    pointer.deltaY = pointer.mouseY - pointer.prevMouseY;
  } else {
    pointer.deltaX = 0;
    pointer.deltaY = 0;
  }
}

void ApplyPan(const PointerState& pointer, ViewPan& pan) {
  if (pointer.rightPhase == ButtonPhase::Held) {
    pan.panX = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{pan.panX} + pointer.deltaX, -kPanLimit, kPanLimit));
    pan.panY = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{pan.panY} + pointer.deltaY, -kPanLimit, kPanLimit));
  }
}

}  // namespace brakovel
