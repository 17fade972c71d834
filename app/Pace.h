#pragma once

#include <cstdint>

namespace brakovel {

// One entry of the "Tempo" choice: physics steps per second, 0 for as fast as the machine allows.
struct PaceEntry {
  const char* caption;
  std::int32_t stepsPerSecond;
};

// Fastest first: "+" moves up the list, "-" down.
inline constexpr PaceEntry kPaces[] = {{"max", 0}, {"960/s", 960}, {"480/s", 480}, {"240/s", 240}, {"120/s", 120}};

// Spaces running passes on the performance counter. Pass k of a schedule is
// due at origin + k / rate, computed from the origin each time so rounding
// never accumulates. A pass that comes early waits for its turn; one that is
// late by less than an interval runs at once and keeps the schedule; one late
// by a whole interval or more (a slow pass, a stall, a pause) starts a new
// schedule, so lost time is never made up by a burst of passes.
class PassPacer {
 public:
  // 0 steps per second runs every pass at once. A new rate starts a new schedule.
  void SetStepsPerSecond(std::int32_t stepsPerSecond);
  std::int32_t StepsPerSecond() const { return stepsPerSecond_; }
  bool Paced() const { return stepsPerSecond_ > 0; }
  // The next pass runs at once and starts a new schedule.
  void Restart() { scheduled_ = false; }
  // The counter value this running pass must wait for, given the counter now
  // and its rate; a value not after `now` means at once. Takes the turn.
  std::int64_t TakeTurn(std::int64_t now, std::int64_t ticksPerSecond);

 private:
  std::int32_t stepsPerSecond_ = 0;
  bool scheduled_ = false;
  std::int64_t origin_ = 0;
  std::int64_t ticksPerSecond_ = 0;
  // The pass now due, counted from the origin; kept below the rate by moving
  // the origin a whole second on, so the products never overflow.
  std::int64_t turn_ = 0;
};

}  // namespace brakovel
