#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brakovel::fuzz {

struct PanJump {
  std::int32_t panX = 0;
  std::int32_t panY = 0;

  bool operator==(const PanJump&) const = default;
};

// What the user does before one pass of the main loop. Each pass holds the
// whole input state (buttons and pointer), so dropping a pass leaves the
// meaning of the others alone.
struct ScriptPass {
  bool left = false;
  bool right = false;
  // Client position; anything outside the client area (the generator uses
  // -1, -1 and positions past the right and bottom edges) is outside.
  int x = -1;
  int y = -1;
  // A click on the control that had this caption at start-up (a list by its
  // column title, a choice box by its label, after choosing `row`); empty
  // for none.
  std::string click;
  std::optional<int> row;
  // A key pressed instead, as the toolkit names it ("Space", "Ctrl+Z").
  std::string key;
  // What the file dialog that the key opens is answered: a file of the
  // session's own folder ("a", "bad", "nodir/x"), or "" to cancel.
  std::optional<std::string> file;
  // The window's close box; it takes the place of a click or a key.
  bool close = false;
  // Events of the left button in the world view that the window system
  // reports before the pass's sample, the press first: both with the button
  // up are a tap no sample sees.
  bool viewPress = false;
  bool viewRelease = false;
  // The pan jumps here before the pass: what a right drag of millions of
  // passes would reach, in one pass.
  std::optional<PanJump> pan;

  bool operator==(const ScriptPass&) const = default;
};

struct InputScript {
  std::uint64_t seed = 1;  // of the program's random source
  std::vector<ScriptPass> passes;

  bool operator==(const InputScript&) const = default;
};

// The text form, one line per pass, which ParseScript reads back; a test can
// paste it as a regression case:
//   seed 7
//   at=300,200 click="Werkzeug" row=2
//   left at=300,200
//   left right at=340,260 pan=-1073741800,0
//   key="Ctrl+S" file="a"
//   at=300,200 press release           (a tap between two samples)
//   -                                  (an idle pass, pointer outside)
//   close
std::string FormatScript(const InputScript& script);
// The script, or nothing and `error` set. Lines starting with # are comments.
std::optional<InputScript> ParseScript(const std::string& text, std::string& error);

}  // namespace brakovel::fuzz
