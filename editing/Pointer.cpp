#include "editing/Pointer.h"

#include <algorithm>

namespace brakovel {
namespace {

// The toolkit reports -1 for a pointer outside the client area.
constexpr int kOutsideMouseX = -1 - kWorldViewLeft;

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

void PollPointer(PointerState& pointer, Toolkit& toolkit, WindowHandle window) {
  // One sample serves both buttons and the position: one query per pass.
  const PointerSample sample = toolkit.SamplePointer(window);
  pointer.leftPhase = NextPhase(pointer.leftPhase, sample.left);
  pointer.rightPhase = NextPhase(pointer.rightPhase, sample.right);
  pointer.prevMouseX = pointer.mouseX;
  pointer.prevMouseY = pointer.mouseY;
  pointer.mouseX = sample.x - kWorldViewLeft;
  pointer.mouseY = sample.y;
  // Only the x report decides: leaving or re-entering must not make the pan jump.
  if (pointer.mouseX != kOutsideMouseX && pointer.prevMouseX != kOutsideMouseX) {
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
