#pragma once

#include <cstdint>

namespace brakovel {

// The millisecond tick count that particle lifetimes are measured against:
// positive for the whole run and never going backwards.
class TickSource {
 public:
  virtual ~TickSource() = default;
  virtual std::int32_t TickCount() = 0;
};

}  // namespace brakovel
