#pragma once

#include <span>
#include <string_view>

#include "editing/Materials.h"
#include "editing/Tools.h"
#include "scene/SceneCodec.h"
#include "world/World.h"

namespace brakovel {

// One stroke of the left button as a user makes it with a material and a
// tool chosen: pressed at `from`, moved to `to` in one held pass, released
// there. View coordinates with the view unpanned, so they are world ones.
struct Gesture {
  std::string_view material;
  std::string_view tool;
  int fromX;
  int fromY;
  int toX;
  int toY;
};

// A scene that shows one idea, made from the floor row by its gestures.
struct ExampleScene {
  std::string_view file;  // the file's name in the examples folder
  std::span<const Gesture> gestures;
};

// The shipped examples, in the README's order.
std::span<const ExampleScene> ExampleScenes();

// What every example is saved with: gravity on, the view unpanned.
inline constexpr SceneSettings kExampleSettings{.panX = 0, .panY = 0, .gravityOn = 1};

// Lays the floor row and plays the example's gestures through the tools, as
// the main loop's tool slot would. False when a gesture names a material or
// tool that the catalogues do not hold.
bool BuildExample(World& world, const ExampleScene& example, const MaterialCatalogue& materials,
                  const ToolCatalogue& tools);

}  // namespace brakovel
