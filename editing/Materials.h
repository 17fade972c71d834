#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Colour.h"
#include "platform/Image.h"
#include "platform/Toolkit.h"
#include "world/World.h"

namespace brakovel {

struct MaterialEntry {
  std::int32_t index = 0;
  std::string name;
  Image icon;
  Colour colour = 0;
  std::int32_t cohesive = 0;
  std::int32_t autoLink = 0;
  std::int32_t tolerance = 0;
  std::int32_t vanishWhenFree = 0;
  std::int32_t explosive = 0;
  std::int32_t fixed = 0;
};

using MaterialCatalogue = std::vector<MaterialEntry>;

// Fills the catalogue with the seven materials and their rows of the list.
void BuildMaterialCatalogue(MaterialCatalogue& materials, Toolkit& toolkit, ControlHandle materialList);

// Puts particles of the material selected in the list into the world, linking
// solid ones to every particle in reach.
void PlaceParticle(World& world, const MaterialCatalogue& materials, Toolkit& toolkit, ControlHandle materialList,
                   int x, int y);

}  // namespace brakovel
