#include "scene/PackedParticles.h"

#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform/Assert.h"

namespace brakovel {

namespace {

constexpr int kWords = static_cast<int>(sizeof(Particle) / 4);
static_assert(sizeof(Particle) == 4 * kWords, "every field is four bytes, without padding");

// Level 1 packs a chunk in about as long as setting out its planes; higher
// levels save a few per cent for twice the time.
constexpr int kLevel = 1;
// Particles whose fields are moved together, so that their bytes stay in the cache.
constexpr int kBlock = 256;

std::size_t PlaneBytes(int count) { return sizeof(Particle) * static_cast<std::size_t>(count); }

void SetOut(const Particle* particles, int count, unsigned char* planes) {
  const auto m = static_cast<std::size_t>(count);
  for (int begin = 0; begin < count; begin += kBlock) {
    const int end = std::min(count, begin + kBlock);
    for (int word = 0; word < kWords; ++word) {
      unsigned char* const plane = planes + 4 * static_cast<std::size_t>(word) * m;
      for (int i = begin; i < end; ++i) {
        std::uint32_t v;
        std::memcpy(&v, reinterpret_cast<const unsigned char*>(&particles[i]) + 4 * word, 4);
        const auto at = static_cast<std::size_t>(i);
        plane[at] = static_cast<unsigned char>(v);
        plane[m + at] = static_cast<unsigned char>(v >> 8);
        plane[2 * m + at] = static_cast<unsigned char>(v >> 16);
        plane[3 * m + at] = static_cast<unsigned char>(v >> 24);
      }
    }
  }
}

// Writes the `count` particles of the planes to destination[first] on.
void TakeIn(const unsigned char* planes, int first, int count, const ParticleOrder& destination) {
  const auto m = static_cast<std::size_t>(count);
  for (int begin = 0; begin < count; begin += kBlock) {
    const int end = std::min(count, begin + kBlock);
    for (int word = 0; word < kWords; ++word) {
      const unsigned char* const plane = planes + 4 * static_cast<std::size_t>(word) * m;
      for (int i = begin; i < end; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const std::uint32_t v = static_cast<std::uint32_t>(plane[at]) | static_cast<std::uint32_t>(plane[m + at]) << 8 |
                                static_cast<std::uint32_t>(plane[2 * m + at]) << 16 |
                                static_cast<std::uint32_t>(plane[3 * m + at]) << 24;
        std::memcpy(reinterpret_cast<unsigned char*>(destination[first + i]) + 4 * word, &v, 4);
      }
    }
  }
}

}  // namespace

PackedParticles::PackedParticles(const Particle* particles, int count, Workers& workers)
    : chunks_(static_cast<std::size_t>(ChunkCount(count, kChunk))), count_(count) {
  ParallelChunks(workers, count, kChunk, [&](int chunk, int begin, int end) {
    const std::size_t size = PlaneBytes(end - begin);
    const auto planes = std::make_unique_for_overwrite<unsigned char[]>(size);
    SetOut(particles + begin, end - begin, planes.get());
    const std::size_t bound = ZSTD_compressBound(size);
    const auto packed = std::make_unique_for_overwrite<unsigned char[]>(bound);
    const std::size_t written = ZSTD_compress(packed.get(), bound, planes.get(), size, kLevel);
    // The buffer has the compressor's bound, so this cannot fail short of memory.
    if (ZSTD_isError(written)) {
      throw std::bad_alloc();
    }
    // Exactly the size written, so that what a chunk holds is what it counts.
    chunks_[static_cast<std::size_t>(chunk)].assign(packed.get(), packed.get() + written);
  });
}

void PackedParticles::Unpack(const ParticleOrder& destination, Workers& workers) const {
  ParallelChunks(workers, count_, kChunk, [&](int chunk, int begin, int end) {
    const std::vector<unsigned char>& packed = chunks_[static_cast<std::size_t>(chunk)];
    const std::size_t size = PlaneBytes(end - begin);
    const auto planes = std::make_unique_for_overwrite<unsigned char[]>(size);
    const std::size_t written = ZSTD_decompress(planes.get(), size, packed.data(), packed.size());
    BRAKOVEL_ASSERT(written == size);
    TakeIn(planes.get(), begin, end - begin, destination);
  });
}

std::size_t PackedParticles::BytesHeld() const {
  std::size_t bytes = sizeof(PackedParticles) + chunks_.capacity() * sizeof(chunks_[0]);
  for (const std::vector<unsigned char>& chunk : chunks_) {
    bytes += chunk.capacity();
  }
  return bytes;
}

}  // namespace brakovel
