#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editing/Materials.h"
#include "editing/Pointer.h"
#include "platform/Image.h"
#include "platform/Toolkit.h"
#include "platform/ViewScale.h"
#include "world/World.h"

namespace brakovel {

// What only the tools write and read.
struct ToolState {
  std::int32_t dragStartX = 0;
  std::int32_t dragStartY = 0;
  ParticleId grabbedId = 0;
};

// Everything a tool action works on, for one pass.
struct Editor {
  World& world;
  // The entry of the material list's selected row, null when none is.
  const MaterialEntry* material;
  Image& worldImage;
  const PointerState& pointer;
  const ViewPan& pan;
  ViewScale scale;
  ToolState& tool;
  // Set when the tool drew a preview on the world image.
  bool drewOnView = false;
};

using ToolAction = void (*)(Editor& editor);

struct ToolEntry {
  std::int32_t index = 0;
  std::string name;
  Image icon;
  ToolAction action = nullptr;
  bool places = false;  // it places particles, so it does nothing without a material
};

using ToolCatalogue = std::vector<ToolEntry>;

// The six tools, for whatever uses them without a window.
ToolCatalogue MakeToolCatalogue();
// Fills the catalogue with the six tools and their rows of the list.
void BuildToolCatalogue(ToolCatalogue& tools, WindowSystem& windows, ControlHandle toolList);

// Calls the tool, if any, while the pointer is inside the client area.
void RunTool(Editor& editor, const ToolEntry* tool);

void PointToolAction(Editor& editor);
void LineToolAction(Editor& editor);
void BoxToolAction(Editor& editor);
void CircleToolAction(Editor& editor);
void GrabToolAction(Editor& editor);
void IgniteToolAction(Editor& editor);

}  // namespace brakovel
