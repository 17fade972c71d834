#pragma once

#include <cstddef>
#include <vector>

#include "world/Containers.h"
#include "world/Parallel.h"

namespace brakovel {

// Particles kept compactly, a chunk at a time: the bytes of every four-byte
// field of a chunk's particles are set out plane by plane (every particle's
// lowest byte of the field, then every particle's next byte, ...), which
// suits the compressor, and compressed. Nothing is interpreted, so any bits
// come back as they were; chunks pack and unpack independently, on all threads.
class PackedParticles {
 public:
  static constexpr int kChunk = 16384;

  PackedParticles() = default;
  // Packs particles[0 ... count - 1].
  PackedParticles(const Particle* particles, int count, Workers& workers);

  // Writes particle i to *destination[i], for every i below Count().
  void Unpack(const ParticleOrder& destination, Workers& workers) const;

  int Count() const { return count_; }
  // Memory the packed chunks hold.
  std::size_t BytesHeld() const;

 private:
  std::vector<std::vector<unsigned char>> chunks_;
  int count_ = 0;
};

}  // namespace brakovel
