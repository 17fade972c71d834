#pragma once

#include <cstdint>

namespace brakovel {

// Pseudo-random integers, reproducible for a given seed (xoshiro256**).
class RandomSource {
 public:
  explicit RandomSource(std::uint64_t seed = 1);
  void Seed(std::uint64_t seed);
  // Uniform on 0 ... n inclusive; 0 for n below 1.
  int RandomUpTo(int n);
  // Equal sources give equal draws from here on.
  bool operator==(const RandomSource&) const = default;

 private:
  std::uint64_t Next();
  std::uint64_t state_[4] = {};
};

}  // namespace brakovel
