#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/Counters.h"
#include "tests/support/Reference.h"
#include "tests/support/Scenes.h"
#include "world/Parallel.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

using testing::WorldFixture;

// The step against the step as first written, on the world the program
// builds: a floor and 30 x 30 linked boxes, running on from one iteration to
// the next with gravity on.

void Report(benchmark::State& state, int count) { bench::ReportTimePer(state, "per_particle", count); }

// The all-pairs step as first written. Afterwards the same world is stepped
// as often by the world's own step, and the two must hold the same bits.
void BM_ReferenceStep(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  WorldFixture fixture;
  testing::BuildWorldOf(fixture.world, count);
  int steps = 0;
  for (auto _ : state) {
    testing::ReferenceStepPhysics(fixture.world, 1);
    ++steps;
  }
  Report(state, fixture.world.particles.Count());
  WorldFixture fast;
  testing::BuildWorldOf(fast.world, count);
  for (int step = 0; step < steps; ++step) {
    StepPhysics(fast.world, 1);
  }
  if (testing::HashParticles(fast.world.particles) != testing::HashParticles(fixture.world.particles)) {
    state.SkipWithError("the fast step left other bits");
  }
}

void BM_StepPhysics(benchmark::State& state) {
  WorldFixture fixture;
  testing::BuildWorldOf(fixture.world, static_cast<int>(state.range(0)));
  const int threads = state.range(1) == 0 ? UsableThreads() : static_cast<int>(state.range(1));
  fixture.world.workers.SetThreads(threads);
  for (auto _ : state) {
    StepPhysics(fixture.world, 1);
  }
  Report(state, fixture.world.particles.Count());
  state.counters["threads"] = threads;
}

BENCHMARK(BM_ReferenceStep)->Arg(500)->Arg(5'000)->ArgName("n")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceStep)->Arg(20'000)->ArgName("n")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceStep)->Arg(100'000)->ArgName("n")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepPhysics)
    ->ArgsProduct({{500, 5'000, 20'000, 100'000}, {1, 2, 4, 8, 0}})
    ->ArgNames({"n", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brakovel
