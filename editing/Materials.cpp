#include "editing/Materials.h"

namespace brakovel {
namespace {

struct MaterialRow {
  const char* name;
  int red;
  int green;
  int blue;
  std::int32_t cohesive;
  std::int32_t autoLink;
  std::int32_t tolerance;
  std::int32_t vanishWhenFree;
  std::int32_t explosive;
  std::int32_t fixed;
};

constexpr MaterialRow kMaterialRows[] = {
    {"Flüssig", 0, 0, 255, 0, 0, 0, 0, 0, 0},
    {"Gummi", 200, 100, 0, 1, 0, 0, 0, 0, 0},
    {"Fest (Glas)", 200, 200, 255, 0, 1, 1, 0, 0, 0},
    {"Fest (Brüchig)", 200, 200, 200, 0, 1, 2, 0, 0, 0},
    {"Fest (Biegsam)", 200, 200, 150, 0, 1, 5, 0, 0, 0},
    {"Fixiert", 100, 100, 100, 0, 0, 5, 0, 0, 1},
    {"Sprengstoff", 255, 0, 0, 1, 0, 0, 0, 1, 0},
};

constexpr int kIconSize = 16;

}  // namespace

void BuildMaterialCatalogue(MaterialCatalogue& materials, Toolkit& toolkit, ControlHandle materialList) {
  for (const MaterialRow& row : kMaterialRows) {
    MaterialEntry& entry = materials.emplace_back();
    entry.index = static_cast<std::int32_t>(materials.size() - 1);
    entry.name = row.name;
    entry.icon = NewImage(kIconSize, kIconSize);
    entry.cohesive = row.cohesive;
    entry.autoLink = row.autoLink;
    entry.tolerance = row.tolerance;
    entry.vanishWhenFree = row.vanishWhenFree;
    entry.explosive = row.explosive;
    entry.fixed = row.fixed;
    entry.colour = PackColour(row.red, row.green, row.blue);
    FillBox(entry.icon, 0, 0, kIconSize, kIconSize, PackColour(255, 255, 255));
    FillCircle(entry.icon, 8, 8, 7, entry.colour);
  }
  for (std::size_t position = 0; position < materials.size(); ++position) {
    toolkit.InsertListItem(materialList, static_cast<int>(position), materials[position].name,
                           materials[position].icon);
  }
}

}  // namespace brakovel
