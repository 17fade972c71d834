#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/Counters.h"
#include "tests/support/Scenes.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

using testing::WorldFixture;

enum class Scene { LinkedGrid, LooseLiquid };

// Grids close to square: 25 x 20, 40 x 25, 50 x 40, 100 x 50.
int GridColumns(int count) {
  switch (count) {
    case 500:
      return 25;
    case 1000:
      return 40;
    case 2000:
      return 50;
    case 5000:
      return 100;
    default:
      return 200;
  }
}

void Build(WorldFixture& fixture, Scene scene, int count) {
  if (scene == Scene::LinkedGrid) {
    const int columns = GridColumns(count);
    testing::AddLinkedGrid(fixture.world, columns, count / columns, 0.0F, 0.0F, 5);
  } else {
    testing::AddLooseLiquid(fixture.world, count, 0.0F, 0.0F, 50, fixture.random);
  }
}

// Seconds per particle and per step, shown with an SI prefix ("n" is nanoseconds).
void Report(benchmark::State& state, int count) {
  bench::ReportTimePer(state, "per_particle", count);
  bench::ReportTimePer(state, "per_step", 1.0);
}

// The world runs on from one iteration to the next, as in the program; with
// gravity off the grid holds its shape and the liquid settles.
void StepPhysicsBench(benchmark::State& state, Scene scene) {
  const int count = static_cast<int>(state.range(0));
  WorldFixture fixture;
  Build(fixture, scene, count);
  for (auto _ : state) {
    StepPhysics(fixture.world, 0);
  }
  benchmark::DoNotOptimize(testing::HashParticles(fixture.world.particles));
  Report(state, count);
}

void UpdateLinkStrainBench(benchmark::State& state, Scene scene) {
  const int count = static_cast<int>(state.range(0));
  WorldFixture fixture;
  Build(fixture, scene, count);
  int sides = 0;
  for (const Particle& p : fixture.world.particles) {
    for (const ParticleId partner : p.linkId) {
      sides += partner != 0 ? 1 : 0;
    }
  }
  for (auto _ : state) {
    UpdateLinkStrain(fixture.world);
  }
  Report(state, count);
  if (sides > 0) {
    bench::ReportTimePer(state, "per_link_side", sides);
  }
}

// The world of the program's kind: a floor and 30 x 30 boxes, nothing due.
void ExpireParticlesBench(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  WorldFixture fixture;
  testing::BuildWorldOf(fixture.world, count);
  for (auto _ : state) {
    ExpireParticles(fixture.world);
  }
  Report(state, count);
}

void Sizes(benchmark::internal::Benchmark* bench) {
  bench->ArgName("n")->Arg(500)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMicrosecond);
}

void LargeSizes(benchmark::internal::Benchmark* bench) {
  bench->ArgName("n")->Arg(500)->Arg(5000)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(StepPhysicsBench, LinkedGrid, Scene::LinkedGrid)->Apply(Sizes);
BENCHMARK_CAPTURE(StepPhysicsBench, LooseLiquid, Scene::LooseLiquid)->Apply(Sizes);
BENCHMARK_CAPTURE(UpdateLinkStrainBench, LinkedGrid, Scene::LinkedGrid)->Apply(LargeSizes);
BENCHMARK_CAPTURE(UpdateLinkStrainBench, LooseLiquid, Scene::LooseLiquid)->Apply(LargeSizes);
BENCHMARK(ExpireParticlesBench)->ArgName("n")->Arg(500)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brakovel
