#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "world/World.h"

// The layout of a scene file, shared by the writer and the reader; the
// format itself is described in docs/scene-format.md.
namespace brakovel::scene_format {

inline constexpr std::array<char, 8> kMagic = {'B', 'R', 'A', 'K', 'S', 'Z', 'N', '\n'};
inline constexpr std::uint32_t kVersion = 2;
// Files of version 1 still open: they have no zoom and open at 1:1.
inline constexpr std::uint32_t kOldestVersion = 1;
// Magic and version, uncompressed; one zstd frame follows.
inline constexpr std::size_t kFileHeaderBytes = 12;

// Start of the decompressed payload: count, nextId, panX, panY, gravityOn.
inline constexpr std::size_t kPayloadHeaderBytes = 20;

// One column per field, each holding one value per particle in sequence
// order, its bytes split into planes (every value's lowest byte, then every
// value's next byte, ...), which suits the compressor.
enum Column : int {
  kIdStep,  // id minus the previous particle's id (0 before the first), wrapping
  kX,
  kY,
  kVx,
  kVy,
  kWeight,
  kFixed,
  kCohesive,
  kColour,
  kTolerance,
  kVanishWhenFree,
  kFuse,
  kExplosive,
  kExpiryKind,   // 1 byte: 0 the expiresAt value itself (0 or less), 1 time left in ms
  kExpiryValue,
  kLinkMask,     // 2 bytes: bit i set when slot i holds a partner
  kLinkStep0,    // 12 columns: partner id minus own id, wrapping; 0 for a free slot
  kRestLength0 = kLinkStep0 + kLinkSlots,
  kLinkColour0 = kRestLength0 + kLinkSlots,
  kColumnCount = kLinkColour0 + kLinkSlots,
};

constexpr std::size_t ColumnWidth(int column) {
  if (column == kExpiryKind) {
    return 1;
  }
  if (column == kLinkMask) {
    return 2;
  }
  return 4;
}

constexpr std::size_t BytesPerParticle() {
  std::size_t bytes = 0;
  for (int column = 0; column < kColumnCount; ++column) {
    bytes += ColumnWidth(column);
  }
  return bytes;
}

// Where a column starts in a payload of `count` particles.
constexpr std::size_t ColumnOffset(int column, std::size_t count) {
  std::size_t offset = kPayloadHeaderBytes;
  for (int before = 0; before < column; ++before) {
    offset += ColumnWidth(before) * count;
  }
  return offset;
}

// From version 2 on, after the columns: the view's zoom level. Version 1 is
// the same without it.
inline constexpr std::size_t kPayloadTrailerBytes = 4;
constexpr std::size_t TrailerOffset(std::size_t count) { return kPayloadHeaderBytes + BytesPerParticle() * count; }

constexpr std::size_t PayloadBytes(std::size_t count, std::uint32_t version = kVersion) {
  return TrailerOffset(count) + (version >= 2 ? kPayloadTrailerBytes : 0);
}

}  // namespace brakovel::scene_format
