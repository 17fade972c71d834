// One render period of the running main loop on worlds of the program's
// kind: six physics steps, then expiry, strain and the render of the view,
// with the text through the headless toolkit. Gravity is off: with it, every
// box but the first falls past the floor's end and out of the world. Also the heap
// that a world holds per live particle once a period has run.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstddef>
#include <memory>

#include "platform/Image.h"
#include "render/RenderWorld.h"
#include "tests/support/HeadlessToolkit.h"
#include "tests/support/Scenes.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

struct Period {
  explicit Period(int count) { testing::BuildWorldOf(fixture.world, count); }

  void Run() {
    for (int pass = 0; pass < 6; ++pass) {
      fixture.ticks.ticks += 1;
      StepPhysics(fixture.world, 0);
    }
    MaintainWorld(fixture.world);
    RenderWorld(fixture.world, image, toolkit, 60.0F, 0, 0, ViewScale());
    toolkit.ClearCalls();
  }

  testing::WorldFixture fixture;
  testing::HeadlessToolkit toolkit;
  Image image = NewImage(600, 600);
};

void BM_RenderPeriod(benchmark::State& state) {
  Period period(static_cast<int>(state.range(0)));
  // The periods that follow the first, which also finds the passes' memory.
  period.Run();
  for (auto _ : state) {
    period.Run();
    benchmark::DoNotOptimize(period.image.Data());
  }
  state.counters["particles"] = period.fixture.world.particles.Count();
}
BENCHMARK(BM_RenderPeriod)
    ->Arg(500)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The render slots of a pass on the start-up view (the floor row only).
void BM_RenderSlotsOfStartUpView(benchmark::State& state) {
  testing::WorldFixture fixture;
  ResetWorld(fixture.world);
  testing::HeadlessToolkit toolkit;
  Image image = NewImage(600, 600);
  for (auto _ : state) {
    MaintainWorld(fixture.world);
    RenderWorld(fixture.world, image, toolkit, 60.0F, 0, 0, ViewScale());
    toolkit.ClearCalls();
    benchmark::DoNotOptimize(image.Data());
  }
}
BENCHMARK(BM_RenderSlotsOfStartUpView)->Unit(benchmark::kMicrosecond);

// The render slots of a stopped pass with nothing changing: what an idle
// program does a hundred times a second (each pass sleeps 10 ms besides).
void BM_IdleRenderSlots(benchmark::State& state) {
  Period period(static_cast<int>(state.range(0)));
  period.Run();
  ViewLayer layer;
  for (auto _ : state) {
    MaintainWorld(period.fixture.world);
    RenderWorld(period.fixture.world, period.image, period.toolkit, 60.0F, 0, 0, ViewScale(), layer);
    period.toolkit.ClearCalls();
    benchmark::DoNotOptimize(period.image.Data());
  }
}
BENCHMARK(BM_IdleRenderSlots)->Arg(100'000)->Arg(1'000'000)->UseRealTime()->Unit(benchmark::kMicrosecond);

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Everything the world and its passes keep between periods, per particle.
void BM_MemoryPerParticle(benchmark::State& state) {
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    auto period = std::make_unique<Period>(static_cast<int>(state.range(0)));
    period->Run();
    period->Run();
    const std::size_t after = HeapInUse();
    const World& world = period->fixture.world;
    const double count = world.particles.Count();
    state.counters["bytes_per_particle"] = static_cast<double>(after - before) / count;
    // Where they go, as each part counts its own room.
    state.counters["sequence"] = static_cast<double>(world.particles.MemoryBytes()) / count;
    state.counters["snapshot"] =
        static_cast<double>(world.snapshot.Entries().capacity() * sizeof(SnapshotEntry)) / count;
    state.counters["start_velocity"] = static_cast<double>(world.startVelocity.capacity() * sizeof(float)) / count;
    state.counters["grid"] = static_cast<double>(world.grid.MemoryBytes()) / count;
    state.counters["id_positions"] = static_cast<double>(world.snapshotIndex.MemoryBytes()) / count;
  }
}
BENCHMARK(BM_MemoryPerParticle)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brakovel
