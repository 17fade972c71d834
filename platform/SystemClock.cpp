/*
 * TickCount counts from construction, whereas PerformanceCounter and SleepUntil share the steady
 * clock's own epoch, so a deadline is a counter reading plus nanoseconds.
 */
#include "platform/SystemClock.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace brakovel {

SystemClock::SystemClock() : start_(std::chrono::steady_clock::now()) {}

std::int32_t SystemClock::TickCount() const {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
  // Clamped in 64 bits before narrowing: 0 ms elapsed gives 1, and from 2147483646 ms on the
  // result stays at 2147483647.
  const std::int64_t ticks = std::max<std::int64_t>(elapsed, 0) + 1;
  return static_cast<std::int32_t>(std::min<std::int64_t>(ticks, std::numeric_limits<std::int32_t>::max()));
}

std::int64_t SystemClock::PerformanceCounter() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SystemClock::Sleep(int milliseconds) {
  // A negative duration counts as zero.
  std::this_thread::sleep_for(std::chrono::milliseconds(std::max(milliseconds, 0)));
}

void SystemClock::SleepUntil(std::int64_t counter) {
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(counter)));
}

}  // namespace brakovel
