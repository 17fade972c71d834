#include "editing/Pointer.h"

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

// The phase table's left phase, with what the window system reported: a
// click it saw in the world view runs Pressed and Released in two passes even
// where the samples missed it or saw it down once only.
ButtonPhase LeftPhase(PointerState& pointer, const PointerSample& sample) {
  using enum ButtonPhase;
  const ButtonPhase before = pointer.leftPhase;
  ButtonPhase phase = NextPhase(before, sample.left);
  if (pointer.tapReleaseDue) {
    phase = Released;  // down again at once: it stays Released, as after any release
    pointer.tapReleaseDue = false;
  } else if (phase == Idle && sample.click.tapped) {
    phase = Pressed;
    pointer.tapReleaseDue = true;
  } else if (phase == Idle && sample.click.released && (before == Pressed || pointer.pressUnreleased)) {
    phase = Released;
  }
  // A press seen once waits for its release event while the phase is Idle.
  pointer.pressUnreleased = phase == Idle && (before == Pressed || (before == Idle && pointer.pressUnreleased));
  return phase;
}

}  // namespace

void PollPointer(PointerState& pointer, WindowSystem& windows, WindowHandle window, int originX, int originY) {
  // One sample serves both buttons and the position: one query per pass.
  const PointerSample sample = windows.SamplePointer(window);
  pointer.leftPhase = LeftPhase(pointer, sample);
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

void ApplyPan(const PointerState& pointer, ViewScale scale, ViewPan& pan) {
  if (pointer.rightPhase == ButtonPhase::Held) {
    pan.panX = scale.PanMovedBy(pan.panX, pointer.deltaX);
    pan.panY = scale.PanMovedBy(pan.panY, pointer.deltaY);
  }
}

}  // namespace brakovel
