// The main loop on the real Qt back end: a stopped pass without its 10 ms
// sleep, a running pass of a small world, and the render part of a pass on the
// empty world view. Offscreen unless QT_QPA_PLATFORM names a platform (xcb
// shows what the pointer sampling costs on a real X server).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Program.h"
#include "platform/Random.h"
#include "platform/qt/QtToolkit.h"
#include "render/RenderWorld.h"
#include "tests/support/Scenes.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

// Everything goes to the Qt toolkit except Sleep, which returns at once.
class NoSleepToolkit : public Toolkit {
 public:
  explicit NoSleepToolkit(Toolkit& inner) : inner_(inner) {}

  WindowHandle NewWindow(const std::string& title, int clientWidth, int clientHeight) override {
    return inner_.NewWindow(title, clientWidth, clientHeight);
  }
  ControlHandle AddButton(int x, int y, int width, int height, const std::string& caption) override {
    return inner_.AddButton(x, y, width, height, caption);
  }
  ControlHandle AddCheckBox(int x, int y, int width, int height, const std::string& caption) override {
    return inner_.AddCheckBox(x, y, width, height, caption);
  }
  ControlHandle AddIconList(int x, int y, int width, int height, const std::string& columnTitle, int columnWidth,
                            bool keepSelectionVisible) override {
    return inner_.AddIconList(x, y, width, height, columnTitle, columnWidth, keepSelectionVisible);
  }
  ControlHandle AddFrame(int x, int y, int width, int height, const std::string& caption) override {
    return inner_.AddFrame(x, y, width, height, caption);
  }
  ControlHandle AddImageView(int x, int y, int width, int height, const Image& image) override {
    return inner_.AddImageView(x, y, width, height, image);
  }
  ControlHandle AddLabel(int x, int y, int width, int height, const std::string& text) override {
    return inner_.AddLabel(x, y, width, height, text);
  }
  ControlHandle AddChoiceBox(int x, int y, int width, int height, const std::vector<std::string>& entries) override {
    return inner_.AddChoiceBox(x, y, width, height, entries);
  }
  ControlHandle AddAction() override { return inner_.AddAction(); }
  void SetControlEnabled(ControlHandle control, bool enabled) override { inner_.SetControlEnabled(control, enabled); }
  void SetControlTip(ControlHandle control, const std::string& tip) override { inner_.SetControlTip(control, tip); }
  void BindKey(const std::string& key, ControlHandle control, KeyGesture gesture) override {
    inner_.BindKey(key, control, gesture);
  }
  void ShowTextWindow(const std::string& title, const std::string& text) override {
    inner_.ShowTextWindow(title, text);
  }
  std::string ChooseFileToSave(const std::string& title, const std::string& suggested) override {
    return inner_.ChooseFileToSave(title, suggested);
  }
  std::string ChooseFileToOpen(const std::string& title, const std::string& suggested) override {
    return inner_.ChooseFileToOpen(title, suggested);
  }
  void ShowMessage(const std::string& title, const std::string& text) override { inner_.ShowMessage(title, text); }
  void InsertListItem(ControlHandle list, int position, const std::string& text, const Image& icon) override {
    inner_.InsertListItem(list, position, text, icon);
  }
  void SetControlText(ControlHandle control, const std::string& text) override { inner_.SetControlText(control, text); }
  int GetControlState(ControlHandle control) override { return inner_.GetControlState(control); }
  void SetControlState(ControlHandle control, int state) override { inner_.SetControlState(control, state); }
  void SetViewImage(ControlHandle view, const Image& image) override { inner_.SetViewImage(view, image); }
  ToolkitEvent PollEvent() override { return inner_.PollEvent(); }
  ControlHandle EventSource() override { return inner_.EventSource(); }
  PointerSample SamplePointer(WindowHandle window) override { return inner_.SamplePointer(window); }
  void DrawTextAt(Image& image, int x, int y, const std::string& text, Colour textColour,
                  Colour backgroundColour) override {
    inner_.DrawTextAt(image, x, y, text, textColour, backgroundColour);
  }
  std::int64_t PerformanceCounter() override { return inner_.PerformanceCounter(); }
  void Sleep(int /*milliseconds*/) override {}
  void SleepUntil(std::int64_t /*counter*/) override {}
  std::int32_t TickCount() override { return inner_.TickCount(); }

 private:
  Toolkit& inner_;
};

// The program as it starts: main window, catalogues, floor row, stopped.
struct StartedProgram {
  StartedProgram() : toolkit(qt), program(toolkit, random) { ok = program.StartUp(); }

  QtToolkit qt;
  NoSleepToolkit toolkit;
  RandomSource random{1};
  Program program;
  bool ok = false;
};

// Runs the benchmark's body on a started program; skipped when its window did not open.
template <typename Body>
void OnStartedProgram(benchmark::State& state, Body body) {
  StartedProgram started;
  if (!started.ok) {
    state.SkipWithError("the main window did not open");
    return;
  }
  body(started.program);
}

void BM_StoppedPassWithoutSleep(benchmark::State& state) {
  OnStartedProgram(state, [&](Program& program) {
    for (auto _ : state) {
      benchmark::DoNotOptimize(program.RunPass());
    }
  });
}
BENCHMARK(BM_StoppedPassWithoutSleep)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The pointer slot alone: what sampling the buttons and the pointer costs.
void BM_PollPointer(benchmark::State& state) {
  OnStartedProgram(state, [&](Program& program) {
    for (auto _ : state) {
      PollPointer(program.pointer, program.toolkit, program.main.window);
      benchmark::DoNotOptimize(program.pointer);
    }
  });
}
BENCHMARK(BM_PollPointer)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Running, with a 10 x 10 linked box standing on the floor row: five passes of
// six are input, tools and one physics step; the sixth also renders.
void BM_RunningPassOfSmallWorld(benchmark::State& state) {
  OnStartedProgram(state, [&](Program& program) {
    testing::AddLinkedGrid(program.world, 10, 10, 200.0F, 380.0F);
    program.app.running = 1;
    for (auto _ : state) {
      benchmark::DoNotOptimize(program.RunPass());
    }
  });
}
BENCHMARK(BM_RunningPassOfSmallWorld)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The render slots of a pass on the view as the program starts (the floor row
// only): expiry, strain, showing the image, redrawing it.
void BM_RenderPassOfEmptyView(benchmark::State& state) {
  OnStartedProgram(state, [&](Program& program) {
    for (auto _ : state) {
      ExpireParticles(program.world);
      UpdateLinkStrain(program.world);
      program.toolkit.SetViewImage(program.main.worldView, program.main.worldImage);
      RenderWorld(program.world, program.main.worldImage, program.toolkit, program.app.fps, program.app.pan.panX,
                  program.app.pan.panY);
      benchmark::DoNotOptimize(program.main.worldImage.Data());
    }
  });
}
BENCHMARK(BM_RenderPassOfEmptyView)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace brakovel

int main(int argc, char** argv) {
  // Real widgets, no display needed, unless a platform is named.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
