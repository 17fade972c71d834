/*
 * Drives the editing code without a real window: scripted buttons, pointer positions and row
 * selections go into the headless toolkit, and each pass polls them, runs the selected tool and
 * then applies the pan. Pointer, pan and tool state persist between passes, so a gesture is a
 * sequence of passes.
 */
#include "tests/support/EditingFixture.h"

#include <iterator>
#include <string>

#include "app/MainWindowLayout.h"
#include "platform/Numbers.h"

namespace brakovel {

// GoogleTest finds this through the namespace of ButtonPhase. The names are indexed by enumerator
// value, so their order must follow the enum; a value beyond the table prints the fallback.
void PrintTo(ButtonPhase phase, std::ostream* out) {
  constexpr const char* kNames[] = {"Idle", "Pressed", "Held", "Released"};
  const auto index = static_cast<std::size_t>(phase);
  *out << (index < std::size(kNames) ? kNames[index] : "ButtonPhase?");
}

}  // namespace brakovel

namespace brakovel::testing {
namespace {

ControlHandle AddList(HeadlessToolkit& toolkit, const ControlBox& box, const std::string& title) {
  return toolkit.AddIconList(box.x, box.y, box.width, box.height, title, kMainWindowLayout.listColumnWidth, true);
}

}  // namespace

// Members are initialised in the order the header declares them: the toolkit before the window and
// lists made from it, and the editor last. The editor's material stays null until Select or a pass
// sets it.
EditingFixture::EditingFixture()
    : window(toolkit.NewWindow("Brakovel", kMainWindowLayout.clientWidth, kMainWindowLayout.clientHeight)),
      materialList(AddList(toolkit, kMainWindowLayout.materialList, "Material")),
      toolList(AddList(toolkit, kMainWindowLayout.toolList, "Werkzeug")),
      world(scene.world),
      worldImage(NewImage(kWorldViewSize, kWorldViewSize)),
      editor{world, nullptr, worldImage, pointer, pan, ViewScale(), tool} {
  BuildMaterialCatalogue(materials, toolkit, materialList);
  BuildToolCatalogue(tools, toolkit, toolList);
}

void EditingFixture::Pass(bool left, Point view, bool right) {
  toolkit.SetButtons(left, right);
  toolkit.SetPointer(view.first + kWorldViewLeft, view.second);
  PollPointer(pointer, toolkit, window, kMainWindowLayout.worldView.x, kMainWindowLayout.worldView.y);
  // Read again on every pass, so a changed list selection takes effect without calling Select.
  editor.material = Material();
  RunTool(editor, Tool());
  ApplyPan(pointer, editor.scale, pan);
}

void EditingFixture::PassOutside(bool left, bool right) {
  toolkit.SetButtons(left, right);
  toolkit.SetPointer(-1, -1);
  PollPointer(pointer, toolkit, window, kMainWindowLayout.worldView.x, kMainWindowLayout.worldView.y);
  editor.material = Material();
  RunTool(editor, Tool());
  ApplyPan(pointer, editor.scale, pan);
}

// The second pass with the button up follows the release, so the next gesture starts from an idle
// pointer.
void EditingFixture::Drag(Point from, Point to) {
  Pass(true, from);
  Pass(true, to);
  Pass(false, to);
  Pass(false, to);
}

void EditingFixture::Select(int material, int toolRow) {
  toolkit.SelectRow(materialList, material);
  toolkit.SelectRow(toolList, toolRow);
  editor.material = Material();
}

const MaterialEntry* EditingFixture::Material() {
  return SelectedEntry(materials, toolkit.GetControlState(materialList));
}

const ToolEntry* EditingFixture::Tool() { return SelectedEntry(tools, toolkit.GetControlState(toolList)); }

// Passing the `nextId` noted before an edit yields just the particles added since that still
// exist, rounded to whole coordinates.
std::vector<Point> EditingFixture::PlacedSince(ParticleId firstId) {
  std::vector<Point> placed;
  for (const Particle& p : world.particles) {
    if (p.id >= firstId) {
      placed.emplace_back(RoundToInt(p.x), RoundToInt(p.y));
    }
  }
  return placed;
}

}  // namespace brakovel::testing
