#include "editing/Pointer.h"

namespace brakovel {

void PollPointer(PointerState& /*pointer*/, Toolkit& /*toolkit*/, WindowHandle /*window*/) {}
void ApplyPan(const PointerState& /*pointer*/, ViewPan& /*pan*/) {}

}  // namespace brakovel
