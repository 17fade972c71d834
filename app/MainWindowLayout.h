#pragma once

// The main window's layout, the one table that the window, the pointer's
// coordinates, the tests and the end-to-end test read. Header-only, so that
// the end-to-end test can read it without linking any library.

namespace brakovel {

// A control's place in client coordinates (logical pixels).
struct ControlBox {
  int x;
  int y;
  int width;
  int height;
};

// Client x of the world view's left edge: the control column is this wide.
inline constexpr int kWorldViewLeft = 110;
// The world view and its image are square.
inline constexpr int kWorldViewSize = 600;

struct MainWindowLayout {
  int clientWidth;
  int clientHeight;
  int listColumnWidth;
  ControlBox worldView;
  ControlBox startStopButton;
  ControlBox materialList;
  ControlBox toolList;
  ControlBox worldFrame;
  ControlBox clearButton;
  ControlBox gravityCheckBox;
  // Beyond the specified set, each in a free band of the control column:
  // y 40 to 80 between "Start" and the material list, y 380 to 420 below
  // the tool list, y 505 to 595 inside the "Welt" frame.
  ControlBox stepButton;
  ControlBox paceLabel;
  ControlBox paceChoice;
  ControlBox particleCountLabel;
  ControlBox stepCountLabel;
  ControlBox zoomLabel;
};

// The world view fills the client area right of the control column.
inline constexpr MainWindowLayout kMainWindowLayout{
    .clientWidth = kWorldViewLeft + kWorldViewSize,
    .clientHeight = kWorldViewSize,
    .listColumnWidth = 100,
    .worldView = {kWorldViewLeft, 0, kWorldViewSize, kWorldViewSize},
    .startStopButton = {10, 10, 90, 30},
    .materialList = {0, 80, kWorldViewLeft, 150},
    .toolList = {0, 230, kWorldViewLeft, 150},
    .worldFrame = {0, 420, kWorldViewLeft, 180},
    .clearButton = {10, 440, 90, 30},
    .gravityCheckBox = {10, 480, 90, 20},
    .stepButton = {10, 45, 90, 30},
    .paceLabel = {10, 507, 90, 18},
    .paceChoice = {10, 526, 90, 24},
    .particleCountLabel = {10, 561, 98, 18},
    .stepCountLabel = {10, 400, 98, 18},
    .zoomLabel = {10, 382, 98, 18},
};

}  // namespace brakovel
