/*
 * Builds each control's tip from its fixed text and the key table, so a changed binding shows up
 * in the tip without further work.
 */
#include "app/ControlTips.h"

#include <algorithm>
#include <iterator>

#include "app/Keys.h"

namespace brakovel {

std::string TipWithKeys(const ControlTip& tip) {
  std::string keys;
  const auto named = [&tip](ControlHandle MainWindow::*control) {
    return control == tip.control || std::find(std::begin(tip.keysOf), std::end(tip.keysOf), control) !=
                                         std::end(tip.keysOf);
  };
  for (const KeyBinding& binding : kKeyBindings) {
    if (named(binding.control)) {
      // The first match opens the bracket and later ones follow in table order: the zoom label
      // ends in " (Bild↑ / Bild↓ / Pos1)".
      keys += keys.empty() ? " (" : " / ";
      keys += binding.shown;
    }
  }
  return std::string(tip.text) + (keys.empty() ? "" : keys + ")");
}

void SetControlTips(const MainWindow& main, WindowSystem& windows) {
  for (const ControlTip& tip : kControlTips) {
    windows.SetControlTip(main.*tip.control, TipWithKeys(tip));
  }
}

}  // namespace brakovel
