#pragma once

#include <string>

namespace brakovel {

// Fixed-point text with exactly `decimals` decimals, rounded to nearest.
std::string FormatFixed(float value, int decimals);

}  // namespace brakovel
