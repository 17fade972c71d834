#include <benchmark/benchmark.h>

#include "app/MainWindowLayout.h"
#include "bench/Counters.h"
#include "platform/Image.h"
#include "render/RenderWorld.h"
#include "tests/support/HeadlessToolkit.h"
#include "tests/support/Scenes.h"

namespace brakovel {
namespace {

// Worlds of 10^3, 10^4 and 10^5 particles as linked 20-px grids; beyond the
// first grid they lie outside the view, so the larger ones are mostly unseen.
void ReportPerParticle(benchmark::State& state, int particles) {
  state.counters["particles"] = particles;
  bench::ReportTimePer(state, "ns_per_particle", particles);
}

void BM_TakeSnapshot(benchmark::State& state) {
  testing::WorldFixture scene;
  testing::BuildWorldOf(scene.world, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TakeSnapshot(scene.world);
    benchmark::DoNotOptimize(scene.world.snapshot.Entries().data());
  }
  ReportPerParticle(state, scene.world.particles.Count());
}

void BM_RenderWorld(benchmark::State& state) {
  testing::WorldFixture scene;
  testing::BuildWorldOf(scene.world, static_cast<int>(state.range(0)));
  testing::HeadlessToolkit toolkit;
  Image image = NewImage(kWorldViewSize, kWorldViewSize);
  // The Snapshot and index the passes before a render leave; the drawing alone is timed.
  TakeSnapshot(scene.world, &scene.world.snapshotIndex);
  for (auto _ : state) {
    RenderWorld(scene.world, image, toolkit, 60.0F, 0, 0, ViewScale());
    benchmark::DoNotOptimize(image.Data());
    toolkit.ClearCalls();
  }
  ReportPerParticle(state, scene.world.particles.Count());
}

// The floor row and a linked grid of 999 x 1000: a world of about 10^6
// particles, 20,000 pixels across, seen around its middle at every zoom
// level (the argument): at 1:64 all of it is in view, at 1:1 about 900
// particles. Wall time, on every thread the process may use.
void BM_RenderWorldZoomed(benchmark::State& state) {
  testing::WorldFixture scene;
  ResetWorld(scene.world);
  testing::AddLinkedGrid(scene.world, 999, 1000, 0.0F, 0.0F);
  const ViewScale scale(static_cast<std::int32_t>(state.range(0)));
  const int pan = scale.PanShowing(10'000, kWorldViewSize / 2);
  testing::HeadlessToolkit toolkit;
  Image image = NewImage(kWorldViewSize, kWorldViewSize);
  TakeSnapshot(scene.world, &scene.world.snapshotIndex);
  for (auto _ : state) {
    RenderWorld(scene.world, image, toolkit, 60.0F, pan, pan, scale);
    benchmark::DoNotOptimize(image.Data());
    toolkit.ClearCalls();
  }
  ReportPerParticle(state, scene.world.particles.Count());
  state.counters["threads"] = scene.world.workers.Threads();
}

BENCHMARK(BM_TakeSnapshot)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderWorld)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderWorldZoomed)
    ->DenseRange(-6, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace brakovel
