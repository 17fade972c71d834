/*
 * Sets up the window and the world, then runs passes until the window may close. A pass takes one
 * toolkit event, reads the pointer, applies the tool and the pan, advances the physics by at most
 * one step and draws when a picture is due. `loop` carries what must outlast a pass, such as the
 * render counter, the block on the left button and the path of the scene, while `edits` turns
 * changes to the world into undo steps. StartUp must succeed before RunMainLoop, because the
 * passes use the handles it fills in.
 */
#include "app/Program.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ControlTips.h"
#include "app/HelpPage.h"
#include "app/Keys.h"
#include "app/MainWindowLayout.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "scene/SceneFile.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

// The version number the title shows to two decimals; the build gives it.
constexpr float kVersion = BRAKOVEL_VERSION_NUMBER;
constexpr int kStoppedSleepMs = 10;
// While running every sixth pass renders; a stopped pass sets the counter so that it renders.
constexpr std::int32_t kPassesPerRender = 6;
// The frames of one such half second, doubled, give the frames per second.
constexpr std::int64_t kFpsPeriodMs = 500;
constexpr const char* kMessageTitle = "Brakovel";
// The values are the positions of the labels that SettleUnsavedWork passes to Ask, so both must
// keep the same order.
enum SaveAnswer { kSave = 0, kDiscard = 1, kKeep = 2 };

std::string SpecifiedTitle() { return "Brakovel v " + FormatFixed(kVersion, 2); }

// Counter ticks per second for the pacer, with the same guard as ClockMillis.
std::int64_t TicksPerSecond(const MainLoopState& loop) {
  return std::max<std::int64_t>(loop.ticksPerMillisecond, 1) * 1000;
}

}  // namespace

Program::Program(ToolkitRoles toolkitToUse, RandomSource& random)
    : toolkit(toolkitToUse), world(toolkitToUse.clock, random) {}

// Calibration comes first and sleeps for a second before the window appears. The catalogues need
// the list handles that OpenMainWindow fills in.
bool Program::StartUp() {
  CalibrateClock(loop, toolkit.clock);
  if (!OpenMainWindow(main, toolkit.windows)) {
    return false;
  }
  BuildMaterialCatalogue(materials, toolkit.windows, main.materialList);
  BuildToolCatalogue(tools, toolkit.windows, main.toolList);
  ResetWorld(world);
  return true;
}

void Program::RunMainLoop() {
  while (RunPass()) {
  }
}

// The order matters: a step button's event must reach RunPhysics in the same pass, and the tool
// works on the pointer just read. A pass that settles the closing still runs to its end.
bool Program::RunPass() {
  const bool singleStep = TakeEvent();
  const ButtonPhase leftBefore = TakePointer();
  UseTool(leftBefore);
  ApplyPan(pointer, app.zoom, app.pan);
  RunPhysics(singleStep);
  RenderIfDue();
  return !loop.ends;
}

// True only when the step button asks for a single step while the simulation is stopped.
bool Program::TakeEvent() {
  loop.lastEvent = toolkit.windows.PollEvent();
  if (loop.lastEvent.kind == ToolkitEventKind::Close) {
    // The window stays open until the program ends: it asks first over unsaved work.
    loop.ends = !UnsavedWork() || SettleUnsavedWork();
  } else if (loop.lastEvent.kind == ToolkitEventKind::Wheel && loop.lastEvent.source == main.worldView) {
    ZoomAbout(loop.lastEvent.x, loop.lastEvent.y, loop.lastEvent.notches);
  }
  return loop.lastEvent.kind == ToolkitEventKind::Control && TakeControl(loop.lastEvent.source);
}

void Program::ZoomAbout(int viewX, int viewY, int steps) {
  const ViewScale zoom(app.zoom.Level() + steps);
  // At either end the view stays as it is.
  if (zoom == app.zoom) {
    return;
  }
  // Both pans are worked out from the old zoom, before ShowView overwrites it.
  ShowView({PanAfterZoom(app.zoom, zoom, viewX, app.pan.panX), PanAfterZoom(app.zoom, zoom, viewY, app.pan.panY)},
           zoom);
}

void Program::ShowView(ViewPan pan, ViewScale zoom) {
  app.pan = pan;
  if (zoom != app.zoom) {
    app.zoom = zoom;
    toolkit.windows.SetControlText(main.zoomLabel, ZoomCaption(zoom));
  }
}

bool Program::TakeControl(ControlHandle source) {
  WindowSystem& windows = toolkit.windows;
  if (source != main.stepButton) {
    // Anything else between them ends a series of single steps.
    edits.EndSeries(world);
  }
  if (source == main.startStopButton) {
    // The caption names what the next click does.
    if (app.running == 1) {
      windows.SetControlText(main.startStopButton, "Start");
      app.running = 0;
      // Closing the run here makes everything since "Start", or since the last edit or undo within
      // it, one undo step.
      edits.StopRun(world);
    } else {
      windows.SetControlText(main.startStopButton, "Stop");
      app.running = 1;
      edits.StartRun(world);
    }
    windows.SetControlEnabled(main.stepButton, app.running == 0);
  } else if (source == main.clearButton) {
    edits.BeginEdit(world);
    ResetWorld(world);
    // Clearing a world that is already bare changes nothing, so it neither marks the scene as
    // changed nor counts as an edit.
    if (edits.EndEdit(world)) {
      MarkChanged();
    }
  } else if (source == main.gravityCheckBox) {
    app.gravityOn = windows.GetControlState(main.gravityCheckBox);
  } else if (source == main.stepButton) {
    // A click queued before "Start" disabled the button may still be taken while running.
    return app.running == 0;
  } else if (source == main.paceChoice) {
    const int entry = windows.GetControlState(main.paceChoice);
    // The entry indexes kPaces, so 4 selects 120 steps per second; a state outside the table
    // leaves the pace alone.
    if (entry >= 0 && entry < static_cast<int>(std::size(kPaces))) {
      loop.pacer.SetStepsPerSecond(kPaces[entry].stepsPerSecond);
    }
  } else if (source == main.zoomInAction || source == main.zoomOutAction) {
    // A key has no place in the view, so the zoom keeps the centre, (300, 300), where it is.
    ZoomAbout(kWorldViewSize / 2, kWorldViewSize / 2, source == main.zoomInAction ? 1 : -1);
  } else if (source == main.zoomHomeAction) {
    ShowView({}, ViewScale());
  } else if (source == main.helpAction) {
    windows.ShowTextWindow(kHelpTitle, HelpPages(materials, tools));
  } else if (source == main.undoAction || source == main.redoAction) {
    if (source == main.undoAction ? edits.Undo(world) : edits.Redo(world)) {
      // A release still going on must open a step of its own after this. Otherwise it would change
      // the restored world without being recorded.
      loop.releaseRecorded = false;
      MarkChanged();
    }
  } else if (source == main.saveAction || (source == main.openAction && (!UnsavedWork() || SettleUnsavedWork()))) {
    const bool save = source == main.saveAction;
    const std::string start = DialogStart(save ? FileDialog::Save : FileDialog::Open, loop.scenePath, folders);
    const std::string path = save ? toolkit.dialogs.ChooseFileToSave("Szene speichern", start)
                                  : toolkit.dialogs.ChooseFileToOpen("Szene öffnen", start);
    // Set even when the dialog was cancelled, so that a button still down from it does not draw in
    // the view.
    loop.leftBlocked = true;
    if (!path.empty()) {
      const SceneStatus status = save ? SaveSceneFile(path) : OpenSceneFile(path);
      if (!status.Ok()) {
        ShowFault(status);
      }
    }
  }
  return false;
}

ButtonPhase Program::TakePointer() {
  // Must be read before PollPointer overwrites the phase; UseTool needs it to tell a new release
  // from one that goes on.
  const ButtonPhase leftBefore = pointer.leftPhase;
  const ControlBox& view = kMainWindowLayout.worldView;
  PollPointer(pointer, toolkit.windows, main.window, view.x, view.y);
  if (loop.leftBlocked) {
    // Idle, or Released after Held: the button is up now.
    const bool up = pointer.leftPhase == ButtonPhase::Idle ||
                    (pointer.leftPhase == ButtonPhase::Released && leftBefore == ButtonPhase::Held);
    // The pass that finds the button up is itself still shown to the tools as Idle; clicks count
    // again from the next pass.
    loop.leftBlocked = !up;
    pointer.leftPhase = ButtonPhase::Idle;
  }
  return leftBefore;
}

void Program::UseTool(ButtonPhase leftBefore) {
  // A tool changes the world on a press (ignition) or a release (placing):
  // each is one undo step, kept only when the world changed.
  const bool released = pointer.leftPhase == ButtonPhase::Released;
  // A release that goes on (pressed again at once) stays in the step of its first pass.
  const bool releaseGoesOn = released && leftBefore == ButtonPhase::Released && loop.releaseRecorded;
  // A held button opens no step. A press does, and so does the first pass of a release.
  const bool recordTool = pointer.leftPhase == ButtonPhase::Pressed || (released && !releaseGoesOn);
  // Both selections are read once a pass; nothing can change them within it.
  const ToolEntry* tool = SelectedEntry(tools, toolkit.windows.GetControlState(main.toolList));
  const MaterialEntry* material = SelectedEntry(materials, toolkit.windows.GetControlState(main.materialList));
  HintAtUselessPress(tool, material);
  if (recordTool) {
    // While running, this closes the run so far as a step, and EndEdit starts a new one after the
    // edit.
    edits.BeginEdit(world);
  }
  Editor editor{world, material, main.worldImage, pointer, app.pan, app.zoom, app.tool};
  RunTool(editor, tool);
  // The tool painted over the shown image, so the composed layer no longer matches it and must be
  // built anew.
  if (editor.drewOnView) {
    main.viewLayer.composed.reset();
  }
  // The test of `recordTool` comes first so that EndEdit is called only after a matching
  // BeginEdit.
  if (recordTool && edits.EndEdit(world)) {
    loop.toolChangedWorld = true;
    MarkChanged();
  }
  loop.releaseRecorded = released;
}

void Program::RunPhysics(bool singleStep) {
  Clock& clock = toolkit.clock;
  if (app.running == 1) {
    // At "max" the pass never reads the clock, exactly as without a pace.
    if (loop.pacer.Paced()) {
      const std::int64_t now = clock.PerformanceCounter();
      // With 10,000,000 ticks per second and a pace of 120, the pass after a schedule's first is
      // due 83,333 ticks after it. If it comes at 50,000 it sleeps until then; a turn already past
      // runs at once.
      const std::int64_t due = loop.pacer.TakeTurn(now, TicksPerSecond(loop));
      if (due > now) {
        clock.SleepUntil(due);
      }
    }
    StepPhysics(world, app.gravityOn);
    MarkChanged();
  } else if (singleStep) {
    // One step as a running pass takes it, shown at once as a stopped pass is.
    edits.SingleStep(world);
    // The world must be recorded before this step, or the undo step would begin with a world
    // already advanced.
    StepPhysics(world, app.gravityOn);
    MarkChanged();
    // RenderIfDue raises this to 7, which is past the limit, so the step is drawn in this same
    // pass.
    loop.renderPassCounter = kPassesPerRender;
    loop.pacer.Restart();
  } else {
    clock.Sleep(kStoppedSleepMs);
    loop.renderPassCounter = kPassesPerRender;
    // The time spent stopped must not count as delay, so the next run begins a new schedule.
    loop.pacer.Restart();
  }
}

void Program::RenderIfDue() {
  // After a drawn pass sets the counter to 0, the next five running passes only raise it and the
  // sixth draws again.
  loop.renderPassCounter += 1;
  if (loop.renderPassCounter < kPassesPerRender) {
    if (app.running == 1 && ShowsEveryStep(loop.pacer.StepsPerSecond())) {
      // Slow enough to follow every step: a picture of the world after this
      // one too, without the render pass's expiry, strain and frame count, so
      // the world and the "FPS: " figure go on exactly as at any other pace.
      TakeSnapshot(world, &world.snapshotIndex);
      toolkit.windows.SetViewImage(main.worldView, main.worldImage);
      RenderWorld(world, main.worldImage, toolkit.text, app.fps, app.pan.panX, app.pan.panY, app.zoom);
      // This drawing went past `main.viewLayer`, so what the layer holds is out of date for the
      // next render pass.
      main.viewLayer.composed.reset();
      ShowCounts();
    }
    return;
  }
  loop.renderPassCounter = 0;
  // Upkeep of the world is tied to render passes. Calling it for the extra pictures above as well
  // would make the world develop differently at slow paces.
  MaintainWorld(world);
  // Shows the last frame with the tool previews drawn over it since.
  toolkit.windows.SetViewImage(main.worldView, main.worldImage);
  RenderWorld(world, main.worldImage, toolkit.text, app.fps, app.pan.panX, app.pan.panY, app.zoom, main.viewLayer);
  app.framesThisPeriod += 1;
  if (app.nextFpsTime < ClockMillis(loop, toolkit.clock)) {
    app.nextFpsTime = ClockMillis(loop, toolkit.clock) + kFpsPeriodMs;
    // 30 frames counted in the half second show as 60.
    app.fps = ToSingle(app.framesThisPeriod * 2.0);
    app.framesThisPeriod = 0;
  }
  ShowCounts();
}

void Program::ShowCounts() {
  WindowSystem& windows = toolkit.windows;
  const std::int32_t live = world.particles.Count();
  // The labels are set only when their number changed, which spares the toolkit a call for every
  // picture.
  if (live != loop.particlesShown) {
    windows.SetControlText(main.particleCountLabel, "Teilchen: " + std::to_string(live));
    loop.particlesShown = live;
  }
  if (world.steps != loop.stepsShown) {
    windows.SetControlText(main.stepCountLabel, "Schritte: " + std::to_string(world.steps));
    loop.stepsShown = world.steps;
  }
}

void Program::HintAtUselessPress(const ToolEntry* tool, const MaterialEntry* material) {
  // The image covers 0 to 599 on both axes; a press elsewhere in the window gets no hint.
  const bool inView = pointer.inside && pointer.mouseX >= 0 && pointer.mouseX < kWorldViewSize &&
                      pointer.mouseY >= 0 && pointer.mouseY < kWorldViewSize;
  if (pointer.leftPhase != ButtonPhase::Pressed || !inView) {
    return;
  }
  const char* tip = nullptr;
  if (tool == nullptr) {
    // A missing tool is named first. A missing material matters only to a tool that places
    // particles, so grabbing and igniting work without one.
    tip = material != nullptr ? "Erst ein Werkzeug wählen" : "Erst Material und Werkzeug wählen";
  } else if (material == nullptr && tool->places) {
    tip = "Erst ein Material wählen";
  }
  if (tip != nullptr) {
    toolkit.windows.ShowTipAt(main.worldView, pointer.mouseX, pointer.mouseY, tip);
  }
}

bool Program::UnsavedWork() const {
  // Without a scene file only a tool's change counts, so running or clearing an otherwise
  // untouched world does not bring up the question. With a file every marked change counts,
  // physics steps and undo included.
  return loop.scenePath.empty() ? loop.toolChangedWorld : loop.changedSinceScene;
}

// True means the caller may go on, because the work was saved or given up. Cancelling either
// dialog or failing to save returns false, which keeps the window open or calls off the opening.
bool Program::SettleUnsavedWork() {
  const int answer =
      toolkit.dialogs.Ask(kMessageTitle, "Änderungen speichern?", {"Speichern", "Verwerfen", "Abbrechen"});
  loop.leftBlocked = true;
  if (answer != kSave) {
    return answer == kDiscard;
  }
  // Saved where it came from, else where the user says.
  const std::string path =
      loop.scenePath.empty() ? toolkit.dialogs.ChooseFileToSave("Szene speichern", loop.scenePath) : loop.scenePath;
  if (path.empty()) {
    return false;
  }
  const SceneStatus status = SaveSceneFile(path);
  if (!status.Ok()) {
    ShowFault(status);
  }
  return status.Ok();
}

void Program::MarkChanged() {
  // Running passes call this after each step; the test keeps the title from being set anew every
  // time.
  if (!loop.changedSinceScene) {
    loop.changedSinceScene = true;
    if (!loop.scenePath.empty()) {
      ShowTitle();
    }
  }
}

void Program::ShowTitle() {
  std::string title = SpecifiedTitle();
  if (!loop.scenePath.empty()) {
    const std::string name = std::filesystem::path(loop.scenePath).filename().string();
    // A changed "a.txt" shows as "a.txt* – " before the program's title.
    title = name + (loop.changedSinceScene ? "*" : "") + " – " + title;
  }
  toolkit.windows.SetControlText(main.window, title);
}

SceneStatus Program::SaveSceneFile(const std::string& path) {
  const SceneResult saved = SaveScene(path, world, {app.pan.panX, app.pan.panY, app.gravityOn, app.zoom.Level()});
  // A failed save leaves the path and the change mark alone, so the work still counts as unsaved.
  if (saved.Ok()) {
    loop.scenePath = path;
    loop.changedSinceScene = false;
    ShowTitle();
  }
  return DescribeScene(SceneAction::Save, path, saved);
}

SceneStatus Program::OpenSceneFile(const std::string& path) {
  // Checked whole first, then decoded straight into the world.
  const CheckedScene scene = CheckSceneFile(path, world.ticks.TickCount(), world.workers);
  // Returning here leaves the world, the view and the undo steps untouched by a file that does not
  // pass the check.
  if (!scene.result.Ok()) {
    return DescribeScene(SceneAction::Open, path, scene.result);
  }
  // Opening replaces the world as one undo step.
  edits.BeginEdit(world);
  ApplyScene(world, scene);
  // The result is not needed, since the world now matches the file either way. The call itself is,
  // because it commits the step and resumes a run that was going on.
  edits.EndEdit(world);
  ShowView({scene.settings.panX, scene.settings.panY}, ViewScale(scene.settings.zoomLevel));
  app.gravityOn = scene.settings.gravityOn;
  // The setting comes from the file and not from a click, so the check box has to be told.
  toolkit.windows.SetControlState(main.gravityCheckBox, app.gravityOn);
  loop.scenePath = path;
  loop.changedSinceScene = false;
  ShowTitle();
  loop.releaseRecorded = false;
  return {};
}

void Program::ShowFault(const SceneStatus& status) {
  toolkit.dialogs.ShowMessage(kMessageTitle, status.message);
  loop.leftBlocked = true;
}

std::string ZoomCaption(ViewScale zoom) {
  return "Zoom " + std::to_string(zoom.Up()) + ":" + std::to_string(zoom.Down());
}

void CalibrateClock(MainLoopState& loop, Clock& clock) {
  const std::int64_t before = clock.PerformanceCounter();
  clock.Sleep(1000);
  const std::int64_t after = clock.PerformanceCounter();
  // A counter that gains 10,000,000 ticks during the sleep gives 10,000 per millisecond. The
  // division drops the remainder, and a gain below 1,000 gives 0.
  loop.ticksPerMillisecond = (after - before) / 1000;
}

std::int64_t ClockMillis(const MainLoopState& loop, Clock& clock) {
  // A counter slower than 1 kHz calibrates to 0; it then counts in its own ticks.
  const std::int64_t ticksPerMillisecond = std::max<std::int64_t>(loop.ticksPerMillisecond, 1);
  return clock.PerformanceCounter() / ticksPerMillisecond;
}

bool OpenMainWindow(MainWindow& main, WindowSystem& windows) {
  const MainWindowLayout& layout = kMainWindowLayout;
  const WindowHandle window = windows.NewWindow(SpecifiedTitle(), layout.clientWidth, layout.clientHeight);
  // A zero handle means that no window was made; `main` is still unchanged then.
  if (window == 0) {
    return false;
  }
  main.window = window;
  const ControlBox& view = layout.worldView;
  // The view is created with this image, so the image has to exist first.
  main.worldImage = NewImage(view.width, view.height);
  main.worldView = windows.AddImageView(view.x, view.y, view.width, view.height, main.worldImage);
  const auto button = [&windows](const ControlBox& box, const std::string& caption) {
    return windows.AddButton(box.x, box.y, box.width, box.height, caption);
  };
  const auto list = [&windows](const ControlBox& box, const std::string& title) {
    return windows.AddIconList(box.x, box.y, box.width, box.height, title, kMainWindowLayout.listColumnWidth, true);
  };
  main.startStopButton = button(layout.startStopButton, "Start");
  main.materialList = list(layout.materialList, "Material");
  main.toolList = list(layout.toolList, "Werkzeug");
  const ControlBox& frame = layout.worldFrame;
  main.worldFrame = windows.AddFrame(frame.x, frame.y, frame.width, frame.height, "Welt");
  main.clearButton = button(layout.clearButton, "Leeren");
  const ControlBox& gravity = layout.gravityCheckBox;
  main.gravityCheckBox = windows.AddCheckBox(gravity.x, gravity.y, gravity.width, gravity.height, "Schwerkraft");

  const auto label = [&windows](const ControlBox& box, const std::string& text) {
    return windows.AddLabel(box.x, box.y, box.width, box.height, text);
  };
  main.stepButton = button(layout.stepButton, "Schritt");
  main.paceLabel = label(layout.paceLabel, "Tempo");
  std::vector<std::string> paces;
  for (const PaceEntry& pace : kPaces) {
    paces.emplace_back(pace.caption);
  }
  const ControlBox& pace = layout.paceChoice;
  // The entries keep the order of kPaces, because TakeControl uses the chosen position as an index
  // into that table.
  main.paceChoice = windows.AddChoiceBox(pace.x, pace.y, pace.width, pace.height, paces);
  main.particleCountLabel = label(layout.particleCountLabel, "Teilchen: 0");
  main.stepCountLabel = label(layout.stepCountLabel, "Schritte: 0");
  main.zoomLabel = label(layout.zoomLabel, ZoomCaption(ViewScale()));
  // Actions have no place in the layout; they give the keys a handle whose events arrive like
  // those of a control.
  main.helpAction = windows.AddAction();
  main.undoAction = windows.AddAction();
  main.redoAction = windows.AddAction();
  main.saveAction = windows.AddAction();
  main.openAction = windows.AddAction();
  main.zoomInAction = windows.AddAction();
  main.zoomOutAction = windows.AddAction();
  main.zoomHomeAction = windows.AddAction();
  // Keys and tips look up their handles in `main`, so both calls must follow the creation of every
  // control and action.
  BindKeys(main, windows);
  SetControlTips(main, windows);
  return true;
}

}  // namespace brakovel
