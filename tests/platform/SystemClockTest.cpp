#include <gtest/gtest.h>

#include <cstdint>

#include "platform/SystemClock.h"

namespace brakovel {
namespace {

// Lifetimes are compared as signed values, so the tick count must start
// positive with the program, whatever the machine's uptime, and never go back.
TEST(SystemClock, TickCountStartsPositiveWithTheProgramAndNeverGoesBack) {
  const SystemClock clock;
  std::int32_t previous = clock.TickCount();
  EXPECT_GE(previous, 1);
  EXPECT_LT(previous, 1000);
  for (int sample = 0; sample < 20; ++sample) {
    SystemClock::Sleep(1);
    const std::int32_t now = clock.TickCount();
    EXPECT_GE(now, previous);
    previous = now;
  }
  EXPECT_GE(previous, 20);
}

TEST(SystemClock, PerformanceCounterRunsFasterThanAMillisecond) {
  const std::int64_t before = SystemClock::PerformanceCounter();
  SystemClock::Sleep(5);
  EXPECT_GE(SystemClock::PerformanceCounter() - before, 5'000'000);
}

TEST(SystemClock, SleepUntilWakesAtTheCounterValueNotBefore) {
  const std::int64_t due = SystemClock::PerformanceCounter() + 1'500'000;  // 1.5 ms: finer than Sleep
  SystemClock::SleepUntil(due);
  EXPECT_GE(SystemClock::PerformanceCounter(), due);
  const std::int64_t before = SystemClock::PerformanceCounter();
  SystemClock::SleepUntil(before - 1'000'000'000);  // long past: returns at once
  EXPECT_LT(SystemClock::PerformanceCounter() - before, 500'000'000);
}

}  // namespace
}  // namespace brakovel
