/*
 * Drives the editor through simulated passes: a pass sets the toolkit's buttons and pointer, polls
 * them into the pointer state, runs the tool slot and last applies the pan. The poll has to come
 * first, since the later steps work on the pointer state it writes. Tests select their rows, then
 * pass or drag, and read the world afterwards.
 */
#include "tests/editing/EditingFixture.h"

#include "platform/Numbers.h"

namespace brakovel::testing {

EditingFixture::EditingFixture()
    : window(toolkit.NewWindow("Brakovel", 710, 600)),
      materialList(toolkit.AddIconList(0, 80, 110, 150, "Material", 100, true)),
      toolList(toolkit.AddIconList(0, 230, 110, 150, "Werkzeug", 100, true)),
      world(scene.world),
      worldImage(NewImage(600, 600)),
      editor{world, toolkit, materials, materialList, worldImage, pointer, pan, tool} {
  BuildMaterialCatalogue(materials, toolkit, materialList);
  BuildToolCatalogue(tools, toolkit, toolList);
}

void EditingFixture::Pass(bool left, Point view, bool right) {
  toolkit.SetButtons(left, right);
  toolkit.SetPointer(view.first + kWorldViewLeft, view.second);
  PollPointer(pointer, toolkit, window);
  RunToolSlot(editor, tools, toolList);
  ApplyPan(pointer, pan);
}

void EditingFixture::PassOutside(bool left, bool right) {
  toolkit.SetButtons(left, right);
  toolkit.SetPointer(-1, -1);
  PollPointer(pointer, toolkit, window);
  RunToolSlot(editor, tools, toolList);
  ApplyPan(pointer, pan);
}

// Two passes down and two up take the left button through Pressed, Held, Released and Idle, so the
// next drag starts with a fresh press.
void EditingFixture::Drag(Point from, Point to) {
  Pass(true, from);
  Pass(true, to);
  Pass(false, to);
  Pass(false, to);
}

void EditingFixture::Select(int material, int toolRow) {
  toolkit.SelectRow(materialList, material);
  toolkit.SelectRow(toolList, toolRow);
}

// Ids are handed out in rising order, so a caller that notes the next id beforehand gets just the
// later particles, in sequence order.
std::vector<Point> EditingFixture::PlacedSince(ParticleId firstId) {
  std::vector<Point> placed;
  for (const Particle* p = world.particles.First(); p != nullptr; p = ParticleSequence::Next(p)) {
    if (p->id >= firstId) {
      placed.emplace_back(RoundToInt(p->x), RoundToInt(p->y));
    }
  }
  return placed;
}

}  // namespace brakovel::testing
