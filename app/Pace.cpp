#include "app/Pace.h"

#include <algorithm>

namespace brakovel {

void PassPacer::SetStepsPerSecond(std::int32_t stepsPerSecond) {
  stepsPerSecond_ = std::max<std::int32_t>(stepsPerSecond, 0);
  Restart();
}

std::int64_t PassPacer::TakeTurn(std::int64_t now, std::int64_t ticksPerSecond) {
  if (stepsPerSecond_ <= 0) {
    return now;
  }
  const std::int64_t rate = stepsPerSecond_;
  // At least one tick per interval, however coarse the counter.
  const std::int64_t perSecond = std::max(ticksPerSecond, rate);
  const std::int64_t interval = perSecond / rate;
  const std::int64_t allowance = std::max(interval, perSecond / kAllowancePerSecond);
  std::int64_t due = now;
  if (!scheduled_ || perSecond != ticksPerSecond_) {
    scheduled_ = true;
    origin_ = now;
    ticksPerSecond_ = perSecond;
    turn_ = 0;
  } else {
    const std::int64_t turn = origin_ + turn_ * perSecond / rate;
    if (now - turn >= allowance) {
      origin_ = now;
      turn_ = 0;
    } else {
      // Behind the schedule, a pass still leaves half an interval after the previous one.
      due = std::max(turn, previous_ + interval / 2);
    }
  }
  previous_ = std::max(now, due);
  turn_ += 1;
  if (turn_ >= rate) {
    origin_ += perSecond;
    turn_ -= rate;
  }
  return due;
}

}  // namespace brakovel
