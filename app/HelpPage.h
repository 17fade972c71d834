#pragma once

#include <string>

#include "editing/Materials.h"
#include "editing/Tools.h"

namespace brakovel {

inline constexpr const char* kHelpTitle = "Hilfe";
inline constexpr const char* kMaterialsAndToolsCaption = "Materialien und Werkzeuge";

// What F1 shows: the key overview and the page below, each under its caption
// ("Tasten und Maus", then the page's), the pages split at '\f'.
std::string HelpPages(const MaterialCatalogue& materials, const ToolCatalogue& tools);

// The page of the F1 window that says what the materials and the tools do,
// what the colours of the links mean and what the floor is: one line per
// entry, the name and its meaning separated by a tab, a heading alone on its
// line. Every entry of both catalogues has its line.
std::string MaterialsAndToolsPage(const MaterialCatalogue& materials, const ToolCatalogue& tools);

}  // namespace brakovel
