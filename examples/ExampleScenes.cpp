#include "examples/ExampleScenes.h"

#include <algorithm>
#include <vector>

#include "editing/Pointer.h"
#include "platform/Image.h"

namespace brakovel {
namespace {

// Posts of "Fixiert" and a deck of "Fest (Biegsam)" linked to their tops: the
// deck sags under gravity and holds.
constexpr Gesture kBridge[] = {
    {"Fixiert", "gefüllte Box", 100, 400, 120, 580},
    {"Fixiert", "gefüllte Box", 480, 400, 500, 580},
    {"Fest (Biegsam)", "gefüllte Box", 140, 400, 460, 420},
};

// A slender tower linked to the floor, its top pulled aside once with the
// grab tool: it sways back and forth and comes to rest upright.
constexpr Gesture kTower[] = {
    {"Fest (Biegsam)", "gefüllte Box", 290, 430, 310, 570},
    {"Fest (Biegsam)", "markieren / schieben", 290, 430, 310, 430},
};

// Liquid between a fixed wall and a flexible dam; the upper block lies half a
// grid step aside, so it settles into the lower one and the liquid flows
// against the dam, which bends and holds.
constexpr Gesture kDam[] = {
    {"Fixiert", "gefüllte Box", 10, 330, 30, 570},
    {"Flüssig", "gefüllte Box", 50, 450, 170, 570},
    {"Flüssig", "gefüllte Box", 60, 200, 180, 320},
    {"Fest (Biegsam)", "gefüllte Box", 220, 390, 280, 570},
};

// A brittle house on a row of explosives, the first one lit: the fire runs
// along the row and the house comes apart.
constexpr Gesture kDemolition[] = {
    {"Fest (Brüchig)", "gefüllte Box", 240, 330, 360, 550},
    {"Sprengstoff", "Linie", 240, 570, 360, 570},
    {"Sprengstoff", "zünden", 240, 570, 240, 570},
};

// A pane of glass on the floor, which holds by itself, and a rubber ball
// above it: the ball falls and the pane cracks where it lands.
constexpr Gesture kGlass[] = {
    {"Fest (Glas)", "gefüllte Box", 200, 550, 400, 570},
    {"Gummi", "gefüllter Kreis", 300, 150, 300, 200},
};

// A ball of rubber rolls down a fixed slope into a corner and keeps together,
// where the same ball of liquid would spread over the floor.
constexpr Gesture kRubberBall[] = {
    {"Fixiert", "Linie", 40, 300, 340, 480},
    {"Fixiert", "gefüllte Box", 560, 380, 580, 570},
    {"Gummi", "gefüllter Kreis", 150, 150, 150, 220},
};

constexpr ExampleScene kExamples[] = {
    {"bruecke.brakovel", kBridge},       {"turm.brakovel", kTower}, {"staudamm.brakovel", kDam},
    {"sprengung.brakovel", kDemolition}, {"glas.brakovel", kGlass}, {"gummiball.brakovel", kRubberBall},
};

template <typename Entry>
const Entry* Named(const std::vector<Entry>& entries, std::string_view name) {
  const auto found = std::find_if(entries.begin(), entries.end(), [name](const Entry& e) { return e.name == name; });
  return found == entries.end() ? nullptr : &*found;
}

}  // namespace

std::span<const ExampleScene> ExampleScenes() { return kExamples; }

bool BuildExample(World& world, const ExampleScene& example, const MaterialCatalogue& materials,
                  const ToolCatalogue& tools) {
  ResetWorld(world);
  // The held pass draws its preview here, clipped to one pixel; nothing reads it.
  Image image = NewImage(1, 1);
  const ViewPan pan;
  ToolState tool;
  for (const Gesture& gesture : example.gestures) {
    const MaterialEntry* material = Named(materials, gesture.material);
    const ToolEntry* entry = Named(tools, gesture.tool);
    if (material == nullptr || entry == nullptr) {
      return false;
    }
    PointerState pointer;
    Editor editor{world, material, image, pointer, pan, ViewScale(), tool};
    const auto pass = [&](ButtonPhase phase, int x, int y) {
      pointer.leftPhase = phase;
      pointer.mouseX = x;
      pointer.mouseY = y;
      RunTool(editor, entry);
    };
    pass(ButtonPhase::Pressed, gesture.fromX, gesture.fromY);
    pass(ButtonPhase::Held, gesture.toX, gesture.toY);
    pass(ButtonPhase::Released, gesture.toX, gesture.toY);
  }
  return true;
}

}  // namespace brakovel
