#pragma once

#include <cstdint>
#include <string>

#include "app/DialogFolders.h"
#include "app/EditHistory.h"
#include "app/Pace.h"
#include "app/SceneMessages.h"
#include "editing/Materials.h"
#include "editing/Pointer.h"
#include "editing/Tools.h"
#include "platform/Image.h"
#include "platform/Random.h"
#include "platform/Toolkit.h"
#include "platform/ViewScale.h"
#include "render/RenderWorld.h"
#include "scene/UndoHistory.h"
#include "world/World.h"

namespace brakovel {

struct AppState {
  std::int32_t running = 0;
  std::int32_t gravityOn = 0;
  ToolState tool;  // dragStartX, dragStartY, grabbedId
  float fps = 0.0F;
  std::int64_t nextFpsTime = 0;
  std::int32_t framesThisPeriod = 0;
  ViewPan pan;  // panX, panY
  ViewScale zoom;  // 1:1 until the user zooms
};

struct MainWindow {
  WindowHandle window = 0;
  Image worldImage;
  ControlHandle worldView = 0;
  ControlHandle startStopButton = 0;
  ControlHandle clearButton = 0;
  ControlHandle materialList = 0;
  ControlHandle toolList = 0;
  ControlHandle worldFrame = 0;
  ControlHandle gravityCheckBox = 0;
  // Beyond the specified set: time control, the particle and step counts.
  ControlHandle stepButton = 0;
  ControlHandle paceLabel = 0;
  ControlHandle paceChoice = 0;
  ControlHandle particleCountLabel = 0;
  ControlHandle stepCountLabel = 0;
  ControlHandle zoomLabel = 0;
  ControlHandle helpAction = 0;  // F1: the help
  // Reached by keys only: undo, redo, saving and opening a scene.
  ControlHandle undoAction = 0;
  ControlHandle redoAction = 0;
  ControlHandle saveAction = 0;
  ControlHandle openAction = 0;
  // The zoom's keys: a step in or out about the view's centre, and back to 1:1.
  ControlHandle zoomInAction = 0;
  ControlHandle zoomOutAction = 0;
  ControlHandle zoomHomeAction = 0;
  // The last picture's source, so that an idle program draws less.
  ViewLayer viewLayer;
};

struct MainLoopState {
  ToolkitEvent lastEvent;
  std::int32_t renderPassCounter = 0;
  std::int64_t ticksPerMillisecond = 0;
  PassPacer pacer;
  std::int32_t particlesShown = 0;  // the number the count label shows
  std::int64_t stepsShown = 0;      // the number the step label shows
  // A release that lasts several passes (pressed again at once) is one undo
  // step: set once its first pass is recorded.
  bool releaseRecorded = false;
  // After a dialog the left button counts as up until it is seen up: the
  // click or double-click that closed it is not the tool's.
  bool leftBlocked = false;
  std::string scenePath;  // the scene last saved or opened, in whose folder the dialogs start
  // Whether the world changed since the last save or open, and whether a
  // tool ever changed it (placed or ignited).
  bool changedSinceScene = false;
  bool toolChangedWorld = false;
  // The pass that took the close event ends the loop: nothing was unsaved, or the user let it go.
  bool ends = false;
};

// The program's records, owned once for the run (tests make their own).
class Program {
 public:
  Program(ToolkitRoles toolkit, RandomSource& random);

  // Calibrates the clock, opens the main window, builds the catalogues and
  // lays the floor row. False when the window cannot be opened.
  bool StartUp();
  // Runs passes until the pass that took the close event (and ended the run).
  void RunMainLoop();
  // One pass of the main loop; false after the pass that took the close
  // event, unless the user chose to keep unsaved work.
  bool RunPass();
  // Saves the world with the pan, the zoom and the gravity flag; on a
  // failure the old file is whole.
  SceneStatus SaveSceneFile(const std::string& path);
  // Opens a scene as one undo step and takes its pan, zoom and gravity flag
  // (the check box and the zoom label follow); a failure changes nothing.
  SceneStatus OpenSceneFile(const std::string& path);
  // Shows the message of a failed save or open in the window.
  void ShowFault(const SceneStatus& status);
  // Whether closing now would lose work: changes since the last save or open,
  // or before any, a particle placed.
  bool UnsavedWork() const;

  ToolkitRoles toolkit;
  AppState app;
  PointerState pointer;
  MainWindow main;
  MainLoopState loop;
  World world;
  MaterialCatalogue materials;
  ToolCatalogue tools;
  UndoHistory history;
  EditHistory edits{history};
  // Where the file dialogs start before any save or open; the program's
  // entry finds them, tests set their own.
  DialogFolders folders;

 private:
  // The phases of a pass, in order. TakeEvent and TakeControl return whether
  // the event asks for a single step; UseTool takes the left phase before
  // this pass's sample, which TakePointer returns.
  bool TakeEvent();
  bool TakeControl(ControlHandle source);
  // One zoom step per notch, in (positive) or out, about a view position:
  // the world point under it stays there.
  void ZoomAbout(int viewX, int viewY, int steps);
  // Takes the view's pan and zoom; the label follows the zoom.
  void ShowView(ViewPan pan, ViewScale zoom);
  ButtonPhase TakePointer();
  void UseTool(ButtonPhase leftBefore);
  void RunPhysics(bool singleStep);
  void RenderIfDue();

  // Asks whether to save the unsaved work first; true when it is saved or
  // given up, false when the user keeps it (or its save failed).
  bool SettleUnsavedWork();
  // The world changed: the title gets its mark.
  void MarkChanged();
  // The specified title, after a save or an open with the file's name before it.
  void ShowTitle();
  // A press in the world view that the selections leave without effect gets a tip saying why.
  void HintAtUselessPress(const ToolEntry* tool, const MaterialEntry* material);
  // The particle and step labels, where their numbers changed.
  void ShowCounts();
};

void CalibrateClock(MainLoopState& loop, Clock& clock);
std::int64_t ClockMillis(const MainLoopState& loop, Clock& clock);
// The zoom label's text: "Zoom 1:4", "Zoom 1:1", "Zoom 2:1".
std::string ZoomCaption(ViewScale zoom);
// Fills `main`; false (and nothing created) when the window cannot be opened.
bool OpenMainWindow(MainWindow& main, WindowSystem& windows);

}  // namespace brakovel
