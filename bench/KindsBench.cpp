// The step on worlds of every kind users make, not only tidy ones: the same
// positions in the tools' order and shuffled, a liquid after it has flowed, a
// structure after explosions, stragglers far away, non-finite positions,
// detonations inside the walk, a liquid between linked slabs, stacks at one
// spot. Wall time throughout, so that threaded figures are what a user waits.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <vector>

#include "bench/Counters.h"
#include "tests/support/Reference.h"
#include "tests/support/Scenes.h"
#include "world/Parallel.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

using testing::WorldFixture;

enum Kind {
  kGrid,
  kGridShuffled,
  kLiquid,
  kLiquidShuffled,
  kLiquidFlowed,
  kAfterExplosions,
  kStragglers,
  kNonFinite,
  kDetonating,
  kSlabsAndLiquid,
  kStack,
};

// Explosive particles spread through the sequence, one per 50, none lit.
void AddExplosives(World& world, RandomSource& random) {
  const int count = world.particles.Count() / 50;
  for (int k = 0; k < count; ++k) {
    const Particle& near = *world.particles.At(random.RandomUpTo(world.particles.Count() - 1));
    InsertParticle(world, random.RandomUpTo(world.particles.Count()),
                   {.x = near.x + 5.0F, .y = near.y + 5.0F, .cohesive = 1, .explosive = 1});
  }
}

// A square linked grid or a loose liquid of `count` particles, its columns
// or rows as the tools place them.
void Build(World& world, int kind, int count, RandomSource& random) {
  switch (kind) {
    case kGrid:
    case kGridShuffled: {
      const int side = static_cast<int>(std::sqrt(count));
      testing::AddLinkedGrid(world, side, (count + side - 1) / side, 0.0F, 0.0F);
      break;
    }
    case kLiquid:
    case kLiquidShuffled:
    case kLiquidFlowed:
      testing::AddLooseLiquid(world, count, 0.0F, 0.0F, static_cast<int>(std::sqrt(count)), random);
      break;
    case kSlabsAndLiquid:
      testing::BuildSlabsAndLiquid(world, count, 5);
      break;
    case kStack:
      testing::AddDenseStack(world, count, 300.0F, 300.0F, false);
      break;
    default:
      testing::BuildWorldOf(world, count);
      break;
  }
  if (kind == kGridShuffled || kind == kLiquidShuffled) {
    testing::ShuffleSequence(world, 5);
  } else if (kind == kLiquidFlowed) {
    testing::ShuffleSequence(world, 5, 200);
  } else if (kind == kStragglers) {
    testing::AddStragglers(world);
  } else if (kind == kNonFinite) {
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (int k = 0; k < 30; ++k) {
      InsertParticle(world, random.RandomUpTo(world.particles.Count()),
                     {.x = odd[k % 3], .y = static_cast<float>(10 * k)});
    }
  } else if (kind == kAfterExplosions || kind == kDetonating) {
    AddExplosives(world, random);
  }
  if (kind == kAfterExplosions) {
    // Every explosive lit at once: the blasts, their debris in the holes.
    for (Particle& p : world.particles) {
      p.fuse = IsExplosive(p) ? 1 : p.fuse;
    }
    for (int step = 0; step < 20; ++step) {
      StepPhysics(world, 0);
    }
  }
}

// Lights two explosives, due in the coming step, wherever they are.
void LightTwo(World& world, RandomSource& random) {
  for (int lit = 0, tries = 0; lit < 2 && tries < 1000; ++tries) {
    Particle& p = *world.particles.At(random.RandomUpTo(world.particles.Count() - 1));
    if (IsExplosive(p) && p.fuse == 0) {
      p.fuse = 16;
      ++lit;
    }
  }
  // An edit in place, as a tool's: the Snapshot a step left current is not.
  ++world.revision;
}

int ThreadsOf(const benchmark::State& state) {
  return state.range(2) == 0 ? UsableThreads() : static_cast<int>(state.range(2));
}

// The world's step; kind, particles, threads (0: all the process may use).
void BM_Step(benchmark::State& state) {
  WorldFixture fixture;
  const int kind = static_cast<int>(state.range(0));
  Build(fixture.world, kind, static_cast<int>(state.range(1)), fixture.random);
  fixture.world.workers.SetThreads(ThreadsOf(state));
  // The steps that follow the first: in a scattered world the first moves
  // the records into the grid's order (BM_StepArrangingRecords times that).
  if (kind != kDetonating) {
    StepPhysics(fixture.world, 0);
  }
  for (auto _ : state) {
    if (kind == kDetonating) {
      state.PauseTiming();
      LightTwo(fixture.world, fixture.random);
      state.ResumeTiming();
    }
    StepPhysics(fixture.world, 0);
  }
  bench::ReportTimePer(state, "per_particle", fixture.world.particles.Count());
  state.counters["threads"] = ThreadsOf(state);
}

// The step with the records moved into the grid's order every time: less
// the plain step of a shuffled world, what moving them costs once.
void BM_StepArrangingRecords(benchmark::State& state) {
  WorldFixture fixture;
  Build(fixture.world, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), fixture.random);
  fixture.world.workers.SetThreads(ThreadsOf(state));
  fixture.world.stepOrder = World::StepOrder::kArranged;
  for (auto _ : state) {
    StepPhysics(fixture.world, 0);
  }
  bench::ReportTimePer(state, "per_particle", fixture.world.particles.Count());
  state.counters["threads"] = ThreadsOf(state);
}
BENCHMARK(BM_StepArrangingRecords)
    ->ArgsProduct({{kGridShuffled}, {100'000, 1'000'000}, {1, 0}})
    ->ArgNames({"kind", "n", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The all-pairs step as first written, on one core. Afterwards a second copy
// is stepped as often by the world's step on all threads, and the two must
// hold the same bits.
void BM_Reference(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  WorldFixture reference;
  WorldFixture fast;
  Build(reference.world, kind, count, reference.random);
  Build(fast.world, kind, count, fast.random);
  int steps = 0;
  for (auto _ : state) {
    if (kind == kDetonating) {
      state.PauseTiming();
      LightTwo(reference.world, reference.random);
      LightTwo(fast.world, fast.random);
      StepPhysics(fast.world, 0);
      state.ResumeTiming();
    }
    testing::ReferenceStepPhysics(reference.world, 0);
    ++steps;
  }
  bench::ReportTimePer(state, "per_particle", reference.world.particles.Count());
  if (kind != kDetonating) {
    for (int step = 0; step < steps; ++step) {
      StepPhysics(fast.world, 0);
    }
  }
  if (testing::HashParticles(fast.world.particles) != testing::HashParticles(reference.world.particles)) {
    state.SkipWithError("the world's step left other bits");
  }
}

const std::vector<long> kOrderKinds = {kGrid, kGridShuffled, kLiquid, kLiquidShuffled, kLiquidFlowed, kAfterExplosions};
const std::vector<long> kOddKinds = {kStragglers, kNonFinite, kDetonating, kSlabsAndLiquid};
const std::vector<long> kSteadyOddKinds = {kStragglers, kNonFinite, kSlabsAndLiquid};

BENCHMARK(BM_Step)
    ->ArgsProduct({kOrderKinds, {20'000, 100'000, 1'000'000}, {1, 0}})
    ->ArgNames({"kind", "n", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step)
    ->ArgsProduct({kSteadyOddKinds, {5'000, 20'000, 100'000}, {1, 0}})
    ->ArgNames({"kind", "n", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// As many steps at every size, so that each detonates as many explosives
// (two a step, while one in 50 particles holds them) and adds as many debris.
BENCHMARK(BM_Step)
    ->ArgsProduct({{kDetonating}, {5'000, 20'000, 100'000}, {1, 0}})
    ->ArgNames({"kind", "n", "threads"})
    ->Iterations(40)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step)
    ->ArgsProduct({{kStack}, {1'000, 4'000, 16'000}, {1, 0}})
    ->ArgNames({"kind", "n", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference)
    ->ArgsProduct({kOddKinds, {5'000}})
    ->ArgNames({"kind", "n"})
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference)
    ->ArgsProduct({kOddKinds, {20'000}})
    ->ArgNames({"kind", "n"})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference)
    ->ArgsProduct({kOddKinds, {100'000}})
    ->ArgNames({"kind", "n"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference)->ArgsProduct({{kStack}, {16'000}})->ArgNames({"kind", "n"})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brakovel
