#pragma once

#include <cstdint>

namespace brakovel {

// One entry of the "Tempo" choice: physics steps per second, 0 for as fast as the machine allows.
struct PaceEntry {
  const char* caption;
  std::int32_t stepsPerSecond;
};

// Fastest first: "+" moves up the list, "-" down.
inline constexpr PaceEntry kPaces[] = {{"max", 0},     {"960/s", 960}, {"480/s", 480}, {"240/s", 240},
                                       {"120/s", 120}, {"60/s", 60},   {"30/s", 30},   {"15/s", 15}};

// At this pace and slower the view shows the world after every step, not
// only on every sixth pass: slow enough to follow each picture.
inline constexpr std::int32_t kEveryStepShownFrom = 120;

// Whether running passes at this pace show a picture each.
constexpr bool ShowsEveryStep(std::int32_t stepsPerSecond) {
  return stepsPerSecond > 0 && stepsPerSecond <= kEveryStepShownFrom;
}

// Spaces running passes on the performance counter. Pass k of a schedule is
// due at origin + k / rate, computed from the origin each time, so neither
// rounding nor late waking accumulates. A pass that comes early waits for its
// turn. A pass behind its turn by less than the allowance (a thread the
// system put aside for some milliseconds) keeps the schedule, and the passes
// behind it follow each other at twice the rate until they are back on it:
// the time is made up at a bounded speed, never by a burst. A pass behind by
// the allowance or more (a slow pass, a stall, a pause) starts a new
// schedule, so lost time is not made up at all.
class PassPacer {
 public:
  // The allowance is this share of a second, or one interval when that is longer.
  static constexpr std::int64_t kAllowancePerSecond = 40;  // 25 ms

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
  // When the previous pass ran (its turn, or later when it came late).
  std::int64_t previous_ = 0;
};

}  // namespace brakovel
