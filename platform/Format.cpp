/*
 * Formats a float in two snprintf passes: one measures, one writes.
 */
#include "platform/Format.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace brakovel {

std::string FormatFixed(float value, int decimals) {
  // A negative precision would make snprintf fall back to six decimals.
  const int precision = std::clamp(decimals, 0, 60);
  const int length = std::snprintf(nullptr, 0, "%.*f", precision, static_cast<double>(value));
  if (length <= 0) {
    return {};
  }
  // One extra byte for the terminating null: "1.50" needs 5.
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  std::snprintf(text.data(), text.size(), "%.*f", precision, static_cast<double>(value));
  return std::string(text.data(), static_cast<std::size_t>(length));
}

}  // namespace brakovel
