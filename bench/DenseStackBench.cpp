#include <benchmark/benchmark.h>

#include <vector>

#include "app/MainWindowLayout.h"
#include "platform/Image.h"
#include "render/RenderWorld.h"
#include "scene/SceneFile.h"
#include "scene/UndoHistory.h"
#include "tests/support/HeadlessToolkit.h"
#include "tests/support/Scenes.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

// Every pass but the step on a stack of particles at one spot, linked as the
// solid materials link or loose: each must take time in proportion to the
// particles, however close they stand. Google Benchmark fits the growth from
// 2,000 to 16,000 particles (the "BigO" and "RMS" rows).
void Stack(testing::WorldFixture& fixture, const benchmark::State& state, bool linked) {
  ResetWorld(fixture.world);
  testing::AddDenseStack(fixture.world, static_cast<int>(state.range(0)), 300.0F, 300.0F, linked);
}

void Report(benchmark::State& state, const World& world) {
  state.counters["particles"] = world.particles.Count();
  state.SetComplexityN(state.range(0));
}

void BM_StackLoad(benchmark::State& state, bool linked) {
  testing::WorldFixture fixture;
  Stack(fixture, state, linked);
  const std::vector<unsigned char> bytes = EncodeScene(fixture.world, {});
  testing::WorldFixture loaded;
  for (auto _ : state) {
    ApplyScene(loaded.world, CheckScene(bytes, 1, loaded.world.workers));
  }
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
  Report(state, loaded.world);
}

// "Leeren" recorded and undone: the undo waits for the packing of the stack's state.
void BM_StackUndo(benchmark::State& state, bool linked) {
  testing::WorldFixture fixture;
  Stack(fixture, state, linked);
  UndoHistory history;
  for (auto _ : state) {
    history.Record(fixture.world);
    ResetWorld(fixture.world);
    history.Commit(fixture.world);
    history.Undo(fixture.world);
  }
  Report(state, fixture.world);
}

void BM_StackRender(benchmark::State& state, bool linked) {
  testing::WorldFixture fixture;
  Stack(fixture, state, linked);
  testing::HeadlessToolkit toolkit;
  Image image = NewImage(kWorldViewSize, kWorldViewSize);
  // The Snapshot and index the passes before a render leave; the drawing alone is timed.
  MaintainWorld(fixture.world);
  for (auto _ : state) {
    RenderWorld(fixture.world, image, toolkit, 60.0F, 0, 0, ViewScale());
    toolkit.ClearCalls();
  }
  Report(state, fixture.world);
}

// Expiry, strain and the Snapshot with its index, as before every render.
void BM_StackMaintain(benchmark::State& state, bool linked) {
  testing::WorldFixture fixture;
  Stack(fixture, state, linked);
  for (auto _ : state) {
    MaintainWorld(fixture.world);
  }
  Report(state, fixture.world);
}

void Sizes(benchmark::internal::Benchmark* bench) {
  bench->ArgName("n")->RangeMultiplier(2)->Range(2'000, 16'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK_CAPTURE(BM_StackLoad, Loose, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_StackLoad, Linked, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_StackUndo, Loose, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_StackUndo, Linked, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_StackRender, Loose, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_StackRender, Linked, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_StackMaintain, Loose, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_StackMaintain, Linked, true)->Apply(Sizes);

}  // namespace
}  // namespace brakovel
