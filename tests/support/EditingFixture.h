#pragma once

#include <ostream>
#include <utility>
#include <vector>

#include "editing/Materials.h"
#include "editing/Pointer.h"
#include "editing/Tools.h"
#include "platform/Image.h"
#include "tests/support/HeadlessToolkit.h"
#include "tests/support/Scenes.h"
#include "world/World.h"

namespace brakovel {

// Phases print by name in test failures.
void PrintTo(ButtonPhase phase, std::ostream* out);

}  // namespace brakovel

namespace brakovel::testing {

enum MaterialRowIndex { kFluid = 0, kRubber, kGlass, kBrittle, kFlexible, kFixed, kExplosive };
enum ToolRowIndex { kPoint = 0, kLine, kBox, kCircle, kGrab, kIgnite };

using Point = std::pair<int, int>;

// The window, both lists and catalogues, an empty world and the records the
// pointer, tool and pan slots work on; for the editing tests and benchmarks.
struct EditingFixture {
  EditingFixture();

  // One pass of the pointer, tool and pan slots at the editor's zoom; the pointer in view
  // coordinates (client x = view x + kWorldViewLeft).
  void Pass(bool left, Point view, bool right = false);
  // The same with the pointer outside the client area.
  void PassOutside(bool left, bool right = false);
  // Press at `from`, one held pass at `to`, release there, and one idle pass.
  void Drag(Point from, Point to);
  // Selects both rows and hands the editor the material, as a pass would.
  void Select(int material, int toolRow);
  // The entries of the lists' selected rows, as a pass reads them.
  const MaterialEntry* Material();
  const ToolEntry* Tool();

  // Positions of the particles in sequence order whose id is at least `firstId`.
  std::vector<Point> PlacedSince(ParticleId firstId);

  HeadlessToolkit toolkit;
  WindowHandle window;
  ControlHandle materialList;
  ControlHandle toolList;
  MaterialCatalogue materials;
  ToolCatalogue tools;
  WorldFixture scene;
  World& world;
  Image worldImage;
  PointerState pointer;
  ViewPan pan;
  ToolState tool;
  Editor editor;
};

}  // namespace brakovel::testing
