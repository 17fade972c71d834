/*
 * Walks the one key table twice, to bind the keys and to describe them, so that the help cannot
 * drift from the bindings. BindKeys needs the handles in `main` to be filled in already.
 */
#include "app/Keys.h"

namespace brakovel {

void BindKeys(const MainWindow& main, WindowSystem& windows) {
  for (const KeyBinding& binding : kKeyBindings) {
    windows.BindKey(binding.key, main.*binding.control, binding.gesture);
  }
}

std::string KeyOverview() {
  std::string text = "Tasten\n";
  for (const KeyBinding& binding : kKeyBindings) {
    text += std::string(binding.shown) + "\t" + binding.meaning + "\n";
  }
  text +=
      "\nMaus\n"
      "linke Taste\tWerkzeug: zeichnen, greifen, zünden\n"
      "rechte Taste\tAnsicht verschieben\n"
      "Mausrad\tAnsicht vergrößern / verkleinern, um den Punkt unter dem Zeiger";
  return text;
}

}  // namespace brakovel
