#include "app/Program.h"

#include <algorithm>
#include <string>

#include "platform/Format.h"
#include "platform/MainWindowLayout.h"
#include "platform/Numbers.h"
#include "render/RenderWorld.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

constexpr float kVersion = 1.073F;
constexpr int kStoppedSleepMs = 10;
// While running every sixth pass renders; a stopped pass sets the counter so that it renders.
constexpr std::int32_t kPassesPerRender = 6;
constexpr std::int64_t kFpsPeriodMs = 500;

}  // namespace

Program::Program(Toolkit& toolkitToUse, RandomSource& random) : toolkit(toolkitToUse), world(toolkitToUse, random) {}

bool Program::StartUp() {
  CalibrateClock(loop, toolkit);
  if (!OpenMainWindow(main, toolkit)) {
    return false;
  }
  BuildMaterialCatalogue(materials, toolkit, main.materialList);
  BuildToolCatalogue(tools, toolkit, main.toolList);
  ResetWorld(world);
  return true;
}

void Program::RunMainLoop() {
  while (RunPass()) {
  }
}

bool Program::RunPass() {
  loop.lastEvent = toolkit.PollEvent();
  if (loop.lastEvent.kind == ToolkitEventKind::Control) {
    const ControlHandle source = toolkit.EventSource();
    if (source == main.startStopButton) {
      // The caption names what the next click does.
      if (app.running == 1) {
        toolkit.SetControlText(main.startStopButton, "Start");
        app.running = 0;
      } else {
        toolkit.SetControlText(main.startStopButton, "Stop");
        app.running = 1;
      }
    } else if (source == main.clearButton) {
      ResetWorld(world);
    } else if (source == main.gravityCheckBox) {
      app.gravityOn = toolkit.GetControlState(main.gravityCheckBox);
    }
  }

  PollPointer(pointer, toolkit, main.window);

  Editor editor{world, toolkit, materials, main.materialList, main.worldImage, pointer, app.pan, app.tool};
  RunToolSlot(editor, tools, main.toolList);

  ApplyPan(pointer, app.pan);

  if (app.running == 1) {
    StepPhysics(world, app.gravityOn);
  } else {
    toolkit.Sleep(kStoppedSleepMs);
    loop.renderPassCounter = kPassesPerRender;
  }

  loop.renderPassCounter += 1;
  if (loop.renderPassCounter >= kPassesPerRender) {
    loop.renderPassCounter = 0;
    ExpireParticles(world);
    UpdateLinkStrain(world);
    // Shows the last frame with the tool previews drawn over it since.
    toolkit.SetViewImage(main.worldView, main.worldImage);
    RenderWorld(world, main.worldImage, toolkit, app.fps, app.pan.panX, app.pan.panY);
    app.framesThisPeriod += 1;
    if (app.nextFpsTime < ClockMillis(loop, toolkit)) {
      app.nextFpsTime = ClockMillis(loop, toolkit) + kFpsPeriodMs;
      app.fps = ToSingle(app.framesThisPeriod * 2.0);
      app.framesThisPeriod = 0;
    }
  }

  return loop.lastEvent.kind != ToolkitEventKind::Close;
}

void CalibrateClock(MainLoopState& loop, Toolkit& toolkit) {
  const std::int64_t before = toolkit.PerformanceCounter();
  toolkit.Sleep(1000);
  const std::int64_t after = toolkit.PerformanceCounter();
  loop.ticksPerMillisecond = (after - before) / 1000;
}

std::int64_t ClockMillis(const MainLoopState& loop, Toolkit& toolkit) {
  // A counter slower than 1 kHz calibrates to 0; it then counts in its own ticks.
  const std::int64_t ticksPerMillisecond = std::max<std::int64_t>(loop.ticksPerMillisecond, 1);
  return toolkit.PerformanceCounter() / ticksPerMillisecond;
}

bool OpenMainWindow(MainWindow& main, Toolkit& toolkit) {
  const MainWindowLayout& layout = kMainWindowLayout;
  const WindowHandle window =
      toolkit.NewWindow("Brakovel v " + FormatFixed(kVersion, 2), layout.clientWidth, layout.clientHeight);
  if (window == 0) {
    return false;
  }
  main.window = window;
  const ControlBox& view = layout.worldView;
  main.worldImage = NewImage(view.width, view.height);
  main.worldView = toolkit.AddImageView(view.x, view.y, view.width, view.height, main.worldImage);
  const auto button = [&toolkit](const ControlBox& box, const std::string& caption) {
    return toolkit.AddButton(box.x, box.y, box.width, box.height, caption);
  };
  const auto list = [&toolkit](const ControlBox& box, const std::string& title) {
    return toolkit.AddIconList(box.x, box.y, box.width, box.height, title, kMainWindowLayout.listColumnWidth, true);
  };
  main.startStopButton = button(layout.startStopButton, "Start");
  main.materialList = list(layout.materialList, "Material");
  main.toolList = list(layout.toolList, "Werkzeug");
  const ControlBox& frame = layout.worldFrame;
  main.worldFrame = toolkit.AddFrame(frame.x, frame.y, frame.width, frame.height, "Welt");
  main.clearButton = button(layout.clearButton, "Leeren");
  const ControlBox& gravity = layout.gravityCheckBox;
  main.gravityCheckBox = toolkit.AddCheckBox(gravity.x, gravity.y, gravity.width, gravity.height, "Schwerkraft");
  return true;
}

}  // namespace brakovel
