#include "scene/SceneCodec.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/PanLimit.h"
#include "platform/ViewScale.h"
#include "scene/SceneFormat.h"

namespace brakovel {

namespace fmt = scene_format;

namespace {

static_assert(sizeof(Particle) == 50 * 4, "every field is four bytes, without padding");
static_assert(std::is_standard_layout_v<Particle>);

// Level 3 saves 10^5 particles in tens of milliseconds; higher levels buy
// little on these columns.
constexpr int kCompressionLevel = 3;
// The writer's window; the reader refuses larger ones so that a hostile
// header cannot make it reserve more.
constexpr int kWindowLog = 22;

// A range fault at particle `index` (0-based) and link slot `slot` (0-based, -1 for none).
SceneResult ParticleFault(SceneReason reason, std::size_t index, int slot = -1) {
  SceneResult result = SceneFailure(SceneFault::OutOfRange, reason);
  result.particle = static_cast<std::int64_t>(index) + 1;
  result.slot = slot + 1;
  return result;
}

// --- little-endian fields and byte-plane columns ---

void PutU32(unsigned char* at, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) {
    at[b] = static_cast<unsigned char>(value >> (8 * b));
  }
}

std::uint32_t GetU32(const unsigned char* at) {
  std::uint32_t value = 0;
  for (int b = 0; b < 4; ++b) {
    value |= static_cast<std::uint32_t>(at[b]) << (8 * b);
  }
  return value;
}

template <typename T>
std::uint32_t BitsOf(T value) {
  static_assert(sizeof(T) == 4);
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

template <typename T>
T FromBits(std::uint32_t bits) {
  static_assert(sizeof(T) == 4);
  T value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// Bytes left uninitialised: every byte is written before it is read, and the
// pages of a buffer larger than its contents are never touched.
class RawBuffer {
 public:
  explicit RawBuffer(std::size_t size) : data_(std::make_unique_for_overwrite<unsigned char[]>(size)), size_(size) {}
  unsigned char* Data() { return data_.get(); }
  const unsigned char* Data() const { return data_.get(); }
  std::size_t Size() const { return size_; }

 private:
  std::unique_ptr<unsigned char[]> data_;
  std::size_t size_;
};

// Columns are filled and read a block of particles at a time, so that the
// particles of a block stay in the cache while their 53 fields are moved.
constexpr std::size_t kBlock = 256;

template <typename Body>
void ForBlocks(std::size_t count, Body body) {
  for (std::size_t begin = 0; begin < count; begin += kBlock) {
    body(begin, std::min(count, begin + kBlock));
  }
}

// Writes value(i) for the particles begin ... end - 1 into the column's byte planes.
template <typename Value>
void WriteColumn(RawBuffer& payload, int column, std::size_t count, std::size_t begin,
                 std::size_t end, Value value) {
  unsigned char* const base = payload.Data() + fmt::ColumnOffset(column, count);
  const std::size_t width = fmt::ColumnWidth(column);
  for (std::size_t i = begin; i < end; ++i) {
    const std::uint32_t v = value(i);
    for (std::size_t b = 0; b < width; ++b) {
      base[b * count + i] = static_cast<unsigned char>(v >> (8 * b));
    }
  }
}

template <typename Store>
void ReadColumn(const RawBuffer& payload, int column, std::size_t count, std::size_t begin,
                std::size_t end, Store store) {
  const unsigned char* const base = payload.Data() + fmt::ColumnOffset(column, count);
  const std::size_t width = fmt::ColumnWidth(column);
  for (std::size_t i = begin; i < end; ++i) {
    std::uint32_t v = 0;
    for (std::size_t b = 0; b < width; ++b) {
      v |= static_cast<std::uint32_t>(base[b * count + i]) << (8 * b);
    }
    store(i, v);
  }
}

// The fields stored as they are, each a four-byte column of its own.
struct PlainField {
  int column;
  std::size_t offset;
};

std::vector<PlainField> PlainFields() {
  std::vector<PlainField> fields = {
      {fmt::kX, offsetof(Particle, x)},
      {fmt::kY, offsetof(Particle, y)},
      {fmt::kVx, offsetof(Particle, vx)},
      {fmt::kVy, offsetof(Particle, vy)},
      {fmt::kWeight, offsetof(Particle, weight)},
      {fmt::kFixed, offsetof(Particle, fixed)},
      {fmt::kCohesive, offsetof(Particle, cohesive)},
      {fmt::kColour, offsetof(Particle, colour)},
      {fmt::kTolerance, offsetof(Particle, tolerance)},
      {fmt::kVanishWhenFree, offsetof(Particle, vanishWhenFree)},
      {fmt::kFuse, offsetof(Particle, fuse)},
      {fmt::kExplosive, offsetof(Particle, explosive)},
  };
  for (int slot = 0; slot < kLinkSlots; ++slot) {
    fields.push_back({fmt::kRestLength0 + slot, offsetof(Particle, restLength) + 4 * static_cast<std::size_t>(slot)});
    fields.push_back({fmt::kLinkColour0 + slot, offsetof(Particle, linkColour) + 4 * static_cast<std::size_t>(slot)});
  }
  return fields;
}

std::uint32_t FieldBits(const Particle& particle, std::size_t offset) {
  std::uint32_t bits;
  std::memcpy(&bits, reinterpret_cast<const unsigned char*>(&particle) + offset, 4);
  return bits;
}

void SetFieldBits(Particle& particle, std::size_t offset, std::uint32_t bits) {
  std::memcpy(reinterpret_cast<unsigned char*>(&particle) + offset, &bits, 4);
}

std::uint32_t Wrapping(std::int64_t value) { return static_cast<std::uint32_t>(value); }

RawBuffer EncodePayload(const std::vector<const Particle*>& particles, ParticleId nextId, const SceneSettings& settings,
                        std::int32_t now) {
  const std::size_t count = particles.size();
  RawBuffer payload(fmt::PayloadBytes(count));
  PutU32(payload.Data(), static_cast<std::uint32_t>(count));
  PutU32(payload.Data() + 4, BitsOf(nextId));
  PutU32(payload.Data() + 8, BitsOf(settings.panX));
  PutU32(payload.Data() + 12, BitsOf(settings.panY));
  PutU32(payload.Data() + 16, BitsOf(settings.gravityOn));
  PutU32(payload.Data() + fmt::TrailerOffset(count), BitsOf(settings.zoomLevel));

  const std::vector<PlainField> plainFields = PlainFields();
  ForBlocks(count, [&](std::size_t begin, std::size_t end) {
    WriteColumn(payload, fmt::kIdStep, count, begin, end, [&](std::size_t i) {
      const std::int64_t previous = i > 0 ? particles[i - 1]->id : 0;
      return Wrapping(std::int64_t{particles[i]->id} - previous);
    });
    for (const PlainField& field : plainFields) {
      WriteColumn(payload, field.column, count, begin, end,
                  [&](std::size_t i) { return FieldBits(*particles[i], field.offset); });
    }
    // A time still to come is written as the time left; 0 (never) and the
    // negative values that wrapped past the int32 range are kept as they are.
    WriteColumn(payload, fmt::kExpiryKind, count, begin, end,
                [&](std::size_t i) { return particles[i]->expiresAt > 0 ? 1U : 0U; });
    WriteColumn(payload, fmt::kExpiryValue, count, begin, end, [&](std::size_t i) {
      const std::int32_t expiresAt = particles[i]->expiresAt;
      return expiresAt > 0 ? Wrapping(std::int64_t{expiresAt} - now) : BitsOf(expiresAt);
    });
    WriteColumn(payload, fmt::kLinkMask, count, begin, end, [&](std::size_t i) {
      std::uint32_t mask = 0;
      for (int slot = 0; slot < kLinkSlots; ++slot) {
        mask |= particles[i]->linkId[slot] != 0 ? 1U << slot : 0U;
      }
      return mask;
    });
    for (int slot = 0; slot < kLinkSlots; ++slot) {
      WriteColumn(payload, fmt::kLinkStep0 + slot, count, begin, end, [&](std::size_t i) {
        const ParticleId partner = particles[i]->linkId[slot];
        return partner != 0 ? Wrapping(std::int64_t{partner} - particles[i]->id) : 0U;
      });
    }
  });
  return payload;
}

bool Finite(float value) { return std::isfinite(value); }

// Every check a decoded world must pass; Ok when it passes.
SceneResult CheckWorld(const WorldState& state, const std::vector<std::uint32_t>& linkMasks,
                       const std::vector<std::uint32_t>& linkSteps) {
  const ParticleId nextId = state.nextId;
  const std::int64_t largestId = std::int64_t{nextId} - 1;
  for (std::size_t i = 0; i < state.particles.size(); ++i) {
    const Particle& p = state.particles[i];
    if (p.id < 1 || p.id >= nextId) {
      SceneResult result = ParticleFault(SceneReason::IdOutOfRange, i);
      result.value = p.id;
      result.limit = largestId;
      return result;
    }
    if (!Finite(p.x) || !Finite(p.y) || !Finite(p.vx) || !Finite(p.vy)) {
      return ParticleFault(SceneReason::NonFiniteMotion, i);
    }
    const std::uint32_t mask = linkMasks[i];
    if (mask >> kLinkSlots != 0) {
      SceneResult result = ParticleFault(SceneReason::TooManyLinkSlots, i);
      result.limit = kLinkSlots;
      return result;
    }
    for (int slot = 0; slot < kLinkSlots; ++slot) {
      const ParticleId partner = p.linkId[slot];
      if (!Finite(p.restLength[slot])) {
        return ParticleFault(SceneReason::NonFiniteRestLength, i, slot);
      }
      if ((mask >> slot & 1U) == 0) {
        if (linkSteps[i * kLinkSlots + static_cast<std::size_t>(slot)] != 0) {
          return ParticleFault(SceneReason::FreeSlotNamesPartner, i, slot);
        }
        continue;
      }
      if (partner < 1 || partner >= nextId) {
        SceneResult result = ParticleFault(SceneReason::PartnerOutOfRange, i, slot);
        result.value = partner;
        result.limit = largestId;
        return result;
      }
      if (partner == p.id) {
        return ParticleFault(SceneReason::LinkedToItself, i, slot);
      }
      for (int earlier = 0; earlier < slot; ++earlier) {
        if (p.linkId[earlier] == partner) {
          SceneResult result = ParticleFault(SceneReason::SamePartnerTwice, i, slot);
          result.value = earlier + 1;
          return result;
        }
      }
    }
  }
  std::vector<ParticleId> ids;
  ids.reserve(state.particles.size());
  for (const Particle& p : state.particles) {
    ids.push_back(p.id);
  }
  std::sort(ids.begin(), ids.end());
  const auto twice = std::adjacent_find(ids.begin(), ids.end());
  if (twice != ids.end()) {
    SceneResult result = SceneFailure(SceneFault::OutOfRange, SceneReason::IdTwice);
    result.value = *twice;
    return result;
  }
  return {};
}

LoadedScene DecodePayload(const RawBuffer& payload, std::uint32_t version, std::int32_t now) {
  LoadedScene scene;
  const auto fail = [&](SceneResult result) {
    scene.result = std::move(result);
    return std::move(scene);
  };
  if (payload.Size() < fmt::kPayloadHeaderBytes) {
    return fail(SceneFailure(SceneFault::Corrupted, SceneReason::PayloadHeaderShort));
  }
  const std::uint32_t count = GetU32(payload.Data());
  if (count > static_cast<std::uint32_t>(kMaxParticles)) {
    SceneResult result = SceneFailure(SceneFault::OutOfRange, SceneReason::TooManyParticles);
    result.value = count;
    result.limit = kMaxParticles;
    return fail(std::move(result));
  }
  if (payload.Size() != fmt::PayloadBytes(count, version)) {
    return fail(SceneFailure(SceneFault::Corrupted, SceneReason::LengthDoesNotMatchCount));
  }
  WorldState& state = scene.state;
  state.nextId = FromBits<std::int32_t>(GetU32(payload.Data() + 4));
  scene.settings.panX = FromBits<std::int32_t>(GetU32(payload.Data() + 8));
  scene.settings.panY = FromBits<std::int32_t>(GetU32(payload.Data() + 12));
  scene.settings.gravityOn = FromBits<std::int32_t>(GetU32(payload.Data() + 16));
  if (state.nextId < 1) {
    SceneResult result = SceneFailure(SceneFault::OutOfRange, SceneReason::IdCounterOutOfRange);
    result.value = state.nextId;
    return fail(std::move(result));
  }
  if (std::abs(std::int64_t{scene.settings.panX}) > kPanLimit ||
      std::abs(std::int64_t{scene.settings.panY}) > kPanLimit) {
    return fail(SceneFailure(SceneFault::OutOfRange, SceneReason::PanBeyondLimit));
  }
  if (scene.settings.gravityOn != 0 && scene.settings.gravityOn != 1) {
    SceneResult result = SceneFailure(SceneFault::OutOfRange, SceneReason::GravityFlagOutOfRange);
    result.value = scene.settings.gravityOn;
    return fail(std::move(result));
  }
  if (version >= 2) {
    scene.settings.zoomLevel = FromBits<std::int32_t>(GetU32(payload.Data() + fmt::TrailerOffset(count)));
    if (scene.settings.zoomLevel < kZoomLevelOut || scene.settings.zoomLevel > kZoomLevelIn) {
      SceneResult result = SceneFailure(SceneFault::OutOfRange, SceneReason::ZoomOutOfRange);
      result.value = scene.settings.zoomLevel;
      return fail(std::move(result));
    }
  }

  std::vector<Particle>& particles = state.particles;
  particles.assign(count, Particle{});
  std::vector<std::uint32_t> expiryKinds(count);
  std::vector<std::uint32_t> linkMasks(count);
  std::vector<std::uint32_t> linkSteps(static_cast<std::size_t>(count) * kLinkSlots);
  // The first particle with an expiry that cannot be, if any.
  std::optional<std::size_t> badExpiry;
  std::uint32_t id = 0;
  const std::vector<PlainField> plainFields = PlainFields();
  ForBlocks(count, [&](std::size_t begin, std::size_t end) {
    ReadColumn(payload, fmt::kIdStep, count, begin, end, [&](std::size_t i, std::uint32_t step) {
      id += step;
      particles[i].id = FromBits<ParticleId>(id);
    });
    for (const PlainField& field : plainFields) {
      ReadColumn(payload, field.column, count, begin, end,
                 [&](std::size_t i, std::uint32_t bits) { SetFieldBits(particles[i], field.offset, bits); });
    }
    ReadColumn(payload, fmt::kExpiryKind, count, begin, end,
               [&](std::size_t i, std::uint32_t kind) { expiryKinds[i] = kind; });
    ReadColumn(payload, fmt::kExpiryValue, count, begin, end, [&](std::size_t i, std::uint32_t bits) {
      const std::int32_t value = FromBits<std::int32_t>(bits);
      if (expiryKinds[i] == 0 && value <= 0) {
        particles[i].expiresAt = value;
      } else if (expiryKinds[i] == 1) {
        // Counted from the moment of loading; one already due goes at the next
        // expiry pass, and no sum wraps into "never".
        const std::int64_t at = std::int64_t{now} + value;
        particles[i].expiresAt =
            static_cast<std::int32_t>(std::clamp<std::int64_t>(at, 1, std::numeric_limits<std::int32_t>::max()));
      } else if (!badExpiry) {
        badExpiry = i;
      }
    });
    ReadColumn(payload, fmt::kLinkMask, count, begin, end,
               [&](std::size_t i, std::uint32_t mask) { linkMasks[i] = mask; });
    for (int slot = 0; slot < kLinkSlots; ++slot) {
      ReadColumn(payload, fmt::kLinkStep0 + slot, count, begin, end, [&](std::size_t i, std::uint32_t step) {
        linkSteps[i * kLinkSlots + static_cast<std::size_t>(slot)] = step;
        const bool taken = (linkMasks[i] >> slot & 1U) != 0;
        particles[i].linkId[slot] =
            taken ? FromBits<ParticleId>(static_cast<std::uint32_t>(particles[i].id) + step) : 0;
      });
    }
  });
  if (badExpiry) {
    return fail(ParticleFault(SceneReason::InvalidExpiry, *badExpiry));
  }
  SceneResult checked = CheckWorld(state, linkMasks, linkSteps);
  if (!checked.Ok()) {
    return fail(std::move(checked));
  }
  return scene;
}

struct FreeDecompressor {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};
struct FreeCompressor {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

}  // namespace

std::vector<unsigned char> EncodeScene(World& world, const SceneSettings& settings) {
  const RawBuffer payload = EncodePayload(ParticlesInOrder(world), world.nextId, settings, world.ticks.TickCount());
  // Room for the compressor's bound, of which only what it writes is touched.
  RawBuffer compressed(ZSTD_compressBound(payload.Size()));
  const std::unique_ptr<ZSTD_CCtx, FreeCompressor> context(ZSTD_createCCtx());
  if (!context) {
    throw std::bad_alloc();
  }
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, kCompressionLevel);
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_windowLog, kWindowLog);
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, 1);
  const std::size_t written =
      ZSTD_compress2(context.get(), compressed.Data(), compressed.Size(), payload.Data(), payload.Size());
  // The buffer has the compressor's bound, so this cannot fail short of memory.
  if (ZSTD_isError(written)) {
    throw std::bad_alloc();
  }
  std::vector<unsigned char> file(fmt::kFileHeaderBytes + written);
  std::copy(fmt::kMagic.begin(), fmt::kMagic.end(), file.begin());
  PutU32(file.data() + fmt::kMagic.size(), fmt::kVersion);
  std::copy(compressed.Data(), compressed.Data() + written, file.begin() + fmt::kFileHeaderBytes);
  return file;
}

LoadedScene DecodeScene(const std::vector<unsigned char>& bytes, std::int32_t now) {
  const auto fail = [](SceneFault fault, SceneReason reason) {
    LoadedScene scene;
    scene.result = SceneFailure(fault, reason);
    return scene;
  };
  const std::size_t magicBytes = std::min(bytes.size(), fmt::kMagic.size());
  if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(magicBytes), fmt::kMagic.begin())) {
    return fail(SceneFault::NotAScene, SceneReason::NotAScene);
  }
  if (bytes.size() < fmt::kFileHeaderBytes) {
    return fail(SceneFault::Truncated, SceneReason::Truncated);
  }
  const std::uint32_t version = GetU32(bytes.data() + fmt::kMagic.size());
  if (version < fmt::kOldestVersion || version > fmt::kVersion) {
    LoadedScene scene = fail(SceneFault::WrongVersion, SceneReason::WrongVersion);
    scene.result.value = version;
    scene.result.limit = fmt::kVersion;
    return scene;
  }

  const unsigned char* const frame = bytes.data() + fmt::kFileHeaderBytes;
  const std::size_t frameBytes = bytes.size() - fmt::kFileHeaderBytes;
  // The frame must carry a checksum of its contents and their length
  // (frame header descriptor: checksum flag in bit 2).
  constexpr unsigned char kFrameMagic[] = {0x28, 0xB5, 0x2F, 0xFD};
  constexpr std::size_t kLargestFrameHeader = 18;
  const std::size_t magicPrefix = std::min(frameBytes, sizeof kFrameMagic);
  if (!std::equal(frame, frame + magicPrefix, kFrameMagic)) {
    return fail(SceneFault::Corrupted, SceneReason::FrameHeaderInvalid);
  }
  if (frameBytes <= sizeof kFrameMagic) {
    return fail(SceneFault::Truncated, SceneReason::Truncated);
  }
  if ((frame[sizeof kFrameMagic] & 0x04U) == 0) {
    return fail(SceneFault::Corrupted, SceneReason::FrameWithoutChecksum);
  }
  const unsigned long long contentSize = ZSTD_getFrameContentSize(frame, frameBytes);
  if (contentSize == ZSTD_CONTENTSIZE_ERROR) {
    return frameBytes < kLargestFrameHeader
               ? fail(SceneFault::Truncated, SceneReason::Truncated)
               : fail(SceneFault::Corrupted, SceneReason::FrameHeaderInvalid);
  }
  if (contentSize == ZSTD_CONTENTSIZE_UNKNOWN) {
    return fail(SceneFault::Corrupted, SceneReason::FrameWithoutLength);
  }
  if (contentSize > fmt::PayloadBytes(static_cast<std::size_t>(kMaxParticles))) {
    LoadedScene scene = fail(SceneFault::OutOfRange, SceneReason::FrameTooLarge);
    scene.result.limit = kMaxParticles;
    return scene;
  }

  // A header that promises much costs only address space: the buffer's pages
  // are touched as the data fill them.
  const auto declared = static_cast<std::size_t>(contentSize);
  RawBuffer payload(declared);
  const std::unique_ptr<ZSTD_DCtx, FreeDecompressor> context(ZSTD_createDCtx());
  if (!context) {
    throw std::bad_alloc();
  }
  ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, kWindowLog);
  ZSTD_inBuffer in{frame, frameBytes, 0};
  ZSTD_outBuffer out{payload.Data(), payload.Size(), 0};
  while (true) {
    const std::size_t inBefore = in.pos;
    const std::size_t outBefore = out.pos;
    const std::size_t result = ZSTD_decompressStream(context.get(), &out, &in);
    if (ZSTD_isError(result)) {
      if (ZSTD_getErrorCode(result) == ZSTD_error_checksum_wrong) {
        return fail(SceneFault::Corrupted, SceneReason::ChecksumWrong);
      }
      return fail(SceneFault::Corrupted, SceneReason::FrameDamaged);
    }
    if (result == 0) {
      break;  // the frame is complete and its checksum matched
    }
    if (in.pos == in.size) {
      return fail(SceneFault::Truncated, SceneReason::Truncated);
    } else if (in.pos == inBefore && out.pos == outBefore) {
      return fail(SceneFault::Corrupted, SceneReason::MoreDataThanDeclared);
    }
  }
  if (in.pos != in.size) {
    return fail(SceneFault::Corrupted, SceneReason::DataAfterEnd);
  }
  if (out.pos != declared) {
    return fail(SceneFault::Corrupted, SceneReason::FrameLengthWrong);
  }
  return DecodePayload(payload, version, now);
}

void ApplyScene(World& world, const LoadedScene& scene) {
  if (scene.result.Ok()) {
    RestoreWorld(world, scene.state);
  }
}

std::size_t LargestSceneFile() {
  return fmt::kFileHeaderBytes + ZSTD_compressBound(fmt::PayloadBytes(static_cast<std::size_t>(kMaxParticles)));
}

}  // namespace brakovel
