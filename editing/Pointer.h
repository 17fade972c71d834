#pragma once

#include <cstdint>

#include "editing/ViewPan.h"
#include "platform/MainWindowLayout.h"
#include "platform/Toolkit.h"

namespace brakovel {

enum class ButtonPhase : std::int32_t { Idle = 0, Pressed = 1, Held = 2, Released = 3 };

struct PointerState {
  ButtonPhase leftPhase = ButtonPhase::Idle;
  ButtonPhase rightPhase = ButtonPhase::Idle;
  std::int32_t mouseX = 0;
  std::int32_t mouseY = 0;
  std::int32_t prevMouseX = 0;
  std::int32_t prevMouseY = 0;
  std::int32_t deltaX = 0;
  std::int32_t deltaY = 0;
};

// Samples both buttons and the pointer once per pass.
void PollPointer(PointerState& pointer, Toolkit& toolkit, WindowHandle window);
// Moves the view with the pointer while the right button is held.
void ApplyPan(const PointerState& pointer, ViewPan& pan);

}  // namespace brakovel
