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

// The seven materials, for whatever places particles without a window.
MaterialCatalogue MakeMaterialCatalogue();
// Fills the catalogue with the seven materials and their rows of the list.
void BuildMaterialCatalogue(MaterialCatalogue& materials, WindowSystem& windows, ControlHandle materialList);

// The entry of a catalogue's selected row (GetControlState of its list), or
// null when none is.
template <typename Entry>
const Entry* SelectedEntry(const std::vector<Entry>& entries, int row) {
  return row >= 0 && static_cast<std::size_t>(row) < entries.size() ? &entries[static_cast<std::size_t>(row)] : nullptr;
}

}  // namespace brakovel
