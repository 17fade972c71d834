#pragma once

#include <chrono>
#include <cstdint>

namespace brakovel {

// The operating system's clocks as the program uses them.
class SystemClock {
 public:
  SystemClock();
  // Milliseconds since this clock was made, plus one: positive and never
  // going backwards. It stops at the int32 maximum after 24.8 days instead of
  // wrapping negative.
  std::int32_t TickCount() const;
  // Nanoseconds of the monotonic clock.
  static std::int64_t PerformanceCounter();
  static void Sleep(int milliseconds);
  // Until PerformanceCounter reaches `counter`.
  static void SleepUntil(std::int64_t counter);

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace brakovel
