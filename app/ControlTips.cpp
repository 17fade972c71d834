#include "app/ControlTips.h"

#include "app/Keys.h"

namespace brakovel {

std::string TipWithKeys(const ControlTip& tip) {
  std::string keys;
  for (const KeyBinding& binding : kKeyBindings) {
    if (binding.control == tip.control) {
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
