#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Image.h"
#include "platform/Toolkit.h"
#include "world/World.h"

namespace brakovel {

struct MaterialEntry {
  std::int32_t index = 0;
  std::string name;
  Image icon;
  // What a particle placed from this row is made of; its position is left at 0.
  ParticleDef particle;
  // 1: a placed particle links to every particle in reach.
  std::int32_t autoLink = 0;
};

using MaterialCatalogue = std::vector<MaterialEntry>;

// Fills the catalogue with the seven materials and their rows of the list.
void BuildMaterialCatalogue(MaterialCatalogue& materials, Toolkit& toolkit, ControlHandle materialList);

// The row selected in the material list, or null when none is.
const MaterialEntry* SelectedMaterial(const MaterialCatalogue& materials, Toolkit& toolkit, ControlHandle materialList);

}  // namespace brakovel
