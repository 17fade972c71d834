// The main loop on the real Qt back end: a stopped pass without its 10 ms
// sleep, a running pass of a small world, and the render part of a pass on the
// empty world view. Offscreen unless QT_QPA_PLATFORM names a platform (xcb
// shows what the pointer sampling costs on a real X server).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/MainWindowLayout.h"
#include "app/Program.h"
#include "platform/Random.h"
#include "platform/qt/QtToolkit.h"
#include "render/RenderWorld.h"
#include "tests/support/Scenes.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

// The real clock, except that sleeping returns at once.
class NoSleepClock : public Clock {
 public:
  explicit NoSleepClock(Clock& inner) : inner_(inner) {}

  std::int64_t PerformanceCounter() override { return inner_.PerformanceCounter(); }
  void Sleep(int /*milliseconds*/) override {}
  void SleepUntil(std::int64_t /*counter*/) override {}
  std::int32_t TickCount() override { return inner_.TickCount(); }

 private:
  Clock& inner_;
};

// The program as it starts: main window, catalogues, floor row, stopped.
struct StartedProgram {
  StartedProgram() : clock(qt), program(ToolkitRoles(qt, qt, clock, qt), random) { ok = program.StartUp(); }

  QtToolkit qt;
  NoSleepClock clock;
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

// A stopped pass renders: on the view as the program starts (0), or of a
// world of that many particles, unchanged. Its time over its time plus the
// 10 ms sleep is the share of a core an idle program takes.
void BM_StoppedPassWithoutSleep(benchmark::State& state) {
  OnStartedProgram(state, [&](Program& program) {
    if (state.range(0) > 0) {
      testing::BuildWorldOf(program.world, static_cast<int>(state.range(0)));
      program.RunPass();
    }
    for (auto _ : state) {
      benchmark::DoNotOptimize(program.RunPass());
    }
    state.counters["particles"] = program.world.particles.Count();
  });
}
BENCHMARK(BM_StoppedPassWithoutSleep)
    ->Arg(0)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The pointer slot alone: what sampling the buttons and the pointer costs.
void BM_PollPointer(benchmark::State& state) {
  OnStartedProgram(state, [&](Program& program) {
    for (auto _ : state) {
      PollPointer(program.pointer, program.toolkit.windows, program.main.window, kMainWindowLayout.worldView.x,
                  kMainWindowLayout.worldView.y);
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
      MaintainWorld(program.world);
      program.toolkit.windows.SetViewImage(program.main.worldView, program.main.worldImage);
      RenderWorld(program.world, program.main.worldImage, program.toolkit.text, program.app.fps, program.app.pan.panX,
                  program.app.pan.panY, program.app.zoom);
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
