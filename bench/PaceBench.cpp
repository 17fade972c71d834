// The pacer on the real clock: one iteration is two seconds of running passes
// at a pace, each sleeping until its turn and then working for 50 µs, as a
// small world's pass does. Reports the steps per second reached and their
// share of the pace; run it beside a load (for example one busy loop per
// core) to see the pace held on a loaded machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "app/Pace.h"
#include "platform/SystemClock.h"

namespace brakovel {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kWork = 50'000;

void BM_PaceHeld(benchmark::State& state) {
  const auto rate = static_cast<std::int32_t>(state.range(0));
  double steps = 0;
  double seconds = 0;
  for (auto _ : state) {
    PassPacer pacer;
    pacer.SetStepsPerSecond(rate);
    const std::int64_t start = SystemClock::PerformanceCounter();
    const std::int64_t end = start + 2 * kNanosPerSecond;
    std::int64_t now = start;
    for (;;) {
      const std::int64_t due = pacer.TakeTurn(now, kNanosPerSecond);
      if (std::max(due, now) >= end) {
        break;
      }
      if (due > now) {
        SystemClock::SleepUntil(due);
      }
      steps += 1;
      for (const std::int64_t until = SystemClock::PerformanceCounter() + kWork;
           SystemClock::PerformanceCounter() < until;) {
      }
      now = SystemClock::PerformanceCounter();
    }
    seconds += 2;
  }
  state.counters["steps/s"] = steps / seconds;
  state.counters["of pace"] = steps / seconds / rate;
}

BENCHMARK(BM_PaceHeld)->Arg(960)->Arg(480)->Arg(240)->Arg(120)->Arg(60)->Arg(30)->Arg(15)->Iterations(3)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brakovel
