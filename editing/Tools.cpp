#include "editing/Tools.h"

namespace brakovel {

void BuildToolCatalogue(ToolCatalogue& /*tools*/, Toolkit& /*toolkit*/, ControlHandle /*toolList*/) {}
void RunToolSlot(Editor& /*editor*/, const ToolCatalogue& /*tools*/, ControlHandle /*toolList*/) {}
void PointToolAction(Editor& /*editor*/) {}
void LineToolAction(Editor& /*editor*/) {}
void BoxToolAction(Editor& /*editor*/) {}
void CircleToolAction(Editor& /*editor*/) {}
void GrabToolAction(Editor& /*editor*/) {}
void IgniteToolAction(Editor& /*editor*/) {}

}  // namespace brakovel
