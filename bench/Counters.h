#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace brakovel::bench {

// The time of one iteration divided by `count` (particles, link sides, steps),
// shown with an SI prefix: "n" is nanoseconds.
inline void ReportTimePer(benchmark::State& state, const std::string& name, double count) {
  state.counters[name] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace brakovel::bench
