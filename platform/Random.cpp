/*
 * A seed is expanded into four state words, Next steps them once per 64-bit draw, and RandomUpTo
 * reduces the draws to a range without bias.
 */
#include "platform/Random.h"

namespace brakovel {
namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31U);
}

std::uint64_t RotateLeft(std::uint64_t x, unsigned k) { return (x << k) | (x >> (64U - k)); }

}  // namespace

RandomSource::RandomSource(std::uint64_t seed) { Seed(seed); }

// SplitMix advances the local seed on each call and mixes it one-to-one, so at most one word is
// zero; an all-zero state would yield zeros forever.
void RandomSource::Seed(std::uint64_t seed) {
  for (auto& word : state_) {
    word = SplitMix(seed);
  }
}

std::uint64_t RandomSource::Next() {
  const std::uint64_t result = RotateLeft(state_[1] * 5U, 7U) * 9U;
  const std::uint64_t t = state_[1] << 17U;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = RotateLeft(state_[3], 45U);
  return result;
}

int RandomSource::RandomUpTo(int n) {
  if (n < 1) {
    return 0;
  }
  // Widened before adding, so the largest int cannot overflow. For n = 9 the six highest draws are
  // rejected.
  const std::uint64_t range = static_cast<std::uint64_t>(n) + 1U;
  // Rejection keeps every value equally likely.
  const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % range);
  std::uint64_t value = Next();
  while (value >= limit) {
    value = Next();
  }
  return static_cast<int>(value % range);
}

}  // namespace brakovel
