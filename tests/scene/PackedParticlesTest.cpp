#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "scene/PackedParticles.h"

namespace brakovel {
namespace {

// Particles of random bits: NaNs, negative zeros, ids of any sign, link slots
// a world would never hold.
std::vector<Particle> RandomBits(int count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<Particle> particles(static_cast<std::size_t>(count));
  for (Particle& particle : particles) {
    std::uint32_t words[sizeof(Particle) / 4];
    for (std::uint32_t& word : words) {
      word = random();
    }
    std::memcpy(&particle, words, sizeof(Particle));
  }
  return particles;
}

std::vector<unsigned char> Bytes(const std::vector<Particle>& particles) {
  const auto* first = reinterpret_cast<const unsigned char*>(particles.data());
  return {first, first + particles.size() * sizeof(Particle)};
}

std::vector<Particle> Unpacked(const PackedParticles& packed, Workers& workers) {
  ParticleSequence destination;
  destination.Refill(packed.Count(), workers);
  packed.Unpack(destination.Ordered(), workers);
  std::vector<Particle> particles;
  for (const Particle& particle : destination) {
    particles.push_back(particle);
  }
  return particles;
}

// Counts around the chunk's size, packed on one thread and unpacked on four
// and the other way round: every bit comes back.
TEST(PackedParticlesTest, EveryBitComesBack) {
  constexpr int kChunk = PackedParticles::kChunk;
  const int counts[] = {0, 1, 255, 257, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk + 300};
  Workers one(1);
  Workers four(4);
  for (const int count : counts) {
    SCOPED_TRACE(count);
    const std::vector<Particle> particles = RandomBits(count, static_cast<std::uint32_t>(count) + 1);
    for (auto [packing, unpacking] : {std::pair{&one, &four}, std::pair{&four, &one}}) {
      const PackedParticles packed(particles.data(), count, *packing);
      EXPECT_EQ(packed.Count(), count);
      const std::vector<Particle> back = Unpacked(packed, *unpacking);
      EXPECT_EQ(Bytes(back), Bytes(particles));
    }
  }
}

}  // namespace
}  // namespace brakovel
