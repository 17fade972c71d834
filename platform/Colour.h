#pragma once

#include <cstdint>

namespace brakovel {

// red + green * 256 + blue * 65536, summed without masking: a channel outside
// 0..255 carries into its neighbour.
using Colour = std::int32_t;

constexpr Colour PackColour(int red, int green, int blue) {
  // Unsigned arithmetic wraps instead of overflowing for any input.
  return static_cast<Colour>(static_cast<std::uint32_t>(red) + static_cast<std::uint32_t>(green) * 256U +
                             static_cast<std::uint32_t>(blue) * 65536U);
}

constexpr int RedOf(Colour colour) { return static_cast<int>(static_cast<std::uint32_t>(colour) & 0xFFU); }
constexpr int GreenOf(Colour colour) { return static_cast<int>((static_cast<std::uint32_t>(colour) >> 8U) & 0xFFU); }
constexpr int BlueOf(Colour colour) { return static_cast<int>((static_cast<std::uint32_t>(colour) >> 16U) & 0xFFU); }

}  // namespace brakovel
