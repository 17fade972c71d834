/*
 * Turns a constant table into catalogue entries with drawn icons, then inserts them as rows of a
 * list control. Table order, entry index and list position are one and the same number.
 * SelectedEntry relies on that to get from a selected row back to its entry.
 */
#include "editing/Materials.h"

#include "platform/Colour.h"

namespace brakovel {
namespace {

struct MaterialRow {
  const char* name;
  ParticleDef particle;
  std::int32_t autoLink;
};

// Inserting or reordering rows shifts the numbers that callers select by: bench/Soak.cpp picks
// rows 4 and 6.
constexpr MaterialRow kMaterialRows[] = {
    {"Flüssig", {.colour = PackColour(0, 0, 255)}, 0},
    {"Gummi", {.colour = PackColour(200, 100, 0), .cohesive = 1}, 0},
    {"Fest (Glas)", {.colour = PackColour(200, 200, 255), .tolerance = 1}, 1},
    {"Fest (Brüchig)", {.colour = PackColour(200, 200, 200), .tolerance = 2}, 1},
    {"Fest (Biegsam)", {.colour = PackColour(200, 200, 150), .tolerance = 5}, 1},
    {"Fixiert", {.fixed = 1, .colour = PackColour(100, 100, 100), .tolerance = 5}, 0},
    {"Sprengstoff", {.colour = PackColour(255, 0, 0), .cohesive = 1, .explosive = 1}, 0},
};

constexpr int kIconSize = 16;

}  // namespace

MaterialCatalogue MakeMaterialCatalogue() {
  MaterialCatalogue materials;
  for (const MaterialRow& row : kMaterialRows) {
    MaterialEntry& entry = materials.emplace_back();
    entry.index = static_cast<std::int32_t>(materials.size() - 1);
    entry.name = row.name;
    entry.icon = NewImage(kIconSize, kIconSize);
    entry.particle = row.particle;
    entry.autoLink = row.autoLink;
    // White covers the whole icon, so it must come before the disc.
    FillBox(entry.icon, 0, 0, kIconSize, kIconSize, PackColour(255, 255, 255));
    FillCircle(entry.icon, 8, 8, 7, entry.particle.colour);
  }
  return materials;
}

void BuildMaterialCatalogue(MaterialCatalogue& materials, WindowSystem& windows, ControlHandle materialList) {
  // The assignment destroys the old entries; pointers from SelectedEntry must not outlive it.
  materials = MakeMaterialCatalogue();
  for (std::size_t position = 0; position < materials.size(); ++position) {
    windows.InsertListItem(materialList, static_cast<int>(position), materials[position].name,
                           materials[position].icon);
  }
}

}  // namespace brakovel
