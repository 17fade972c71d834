/*
 * Composes the text of the help window from the key overview, the two catalogues and fixed
 * explanations. The rows come from the catalogues, in their order, and the tables here only supply
 * the meaning for each name. The result is plain text whose tabs, line ends and form feed carry
 * the layout, so the entries themselves must not contain these characters.
 */
#include "app/HelpPage.h"

#include <span>
#include <string>
#include <string_view>

#include "app/Keys.h"

namespace brakovel {
namespace {

struct Meaning {
  std::string_view name;
  std::string_view meaning;
};

// By name, so that a row of a catalogue without its meaning here shows "?"
// (and fails the test) instead of the meanings slipping by one row.
constexpr Meaning kMaterialMeanings[] = {
    {"Flüssig", "fließt, hält nicht zusammen, verbindet sich nicht"},
    {"Gummi", "hält locker zusammen, verbindet sich nicht"},
    {"Fest (Glas)", "verbindet sich mit allem in der Nähe; reißt schon bei kleiner Dehnung"},
    {"Fest (Brüchig)", "verbindet sich mit allem in der Nähe; reißt bei mittlerer Dehnung"},
    {"Fest (Biegsam)", "verbindet sich mit allem in der Nähe; gibt weit nach, bevor es reißt"},
    {"Fixiert", "bewegt sich nie: Pfeiler, Halter, Wände"},
    {"Sprengstoff", "brennt nach dem Zünden 16 Schritte, explodiert und steckt Sprengstoff daneben an"},
};

// Each name must equal the catalogue's name byte for byte, umlauts and case included; renaming a
// tool means changing it here too.
constexpr Meaning kToolMeanings[] = {
    {"Punkt", "ein Teilchen, wo die linke Taste losgelassen wird"},
    {"Linie", "Teilchen alle 20 Pixel vom Drücken bis zum Loslassen"},
    {"gefüllte Box", "ein Rechteck aus Teilchen im 20-Pixel-Raster"},
    {"gefüllter Kreis", "eine Scheibe aus Teilchen um den Punkt des Drückens"},
    {"markieren / schieben", "greift das nächste Teilchen und zieht es zum Zeiger"},
    {"zünden", "zündet ein Sprengstoffteilchen in der Nähe"},
};

template <typename Entries>
void AddEntries(std::string& page, std::string_view heading, const Entries& entries,
                std::span<const Meaning> meanings) {
  page += std::string(heading) + "\n";
  for (const auto& entry : entries) {
    // Reset for every entry, so that an unknown name shows the placeholder and not the meaning of
    // the row before.
    std::string_view meaning = "?";
    for (const Meaning& known : meanings) {
      if (known.name == entry.name) {
        meaning = known.meaning;
      }
    }
    page += entry.name + "\t" + std::string(meaning) + "\n";
  }
}

}  // namespace

std::string HelpPages(const MaterialCatalogue& materials, const ToolCatalogue& tools) {
  // The form feed stands where the next page's caption begins. KeyOverview ends without a line
  // break, so none is left over before it.
  return std::string(kKeyOverviewCaption) + "\n" + KeyOverview() + "\f" + kMaterialsAndToolsCaption + "\n" +
         MaterialsAndToolsPage(materials, tools);
}

std::string MaterialsAndToolsPage(const MaterialCatalogue& materials, const ToolCatalogue& tools) {
  std::string page;
  AddEntries(page, "Materialien", materials, kMaterialMeanings);
  // AddEntries ends its last row with a line break, so this one makes the blank line between the
  // sections.
  page += "\n";
  AddEntries(page, "Werkzeuge", tools, kToolMeanings);
  page +=
      "\nVerbindungen\n"
      "grau\tin Ruhe\n"
      "rot\tgedehnt: je röter, desto näher am Reißen\n"
      "grün\tgestaucht: je grüner, desto näher am Reißen\n"
      "Reißen\tsobald Dehnung oder Stauchung die Toleranz des Materials übersteigen\n"
      "\nWelt\n"
      "Boden\tdie feste Reihe unten; „Leeren“ lässt nur sie stehen\n"
      "unter dem Boden\twas durchfällt, verschwindet";
  return page;
}

}  // namespace brakovel
