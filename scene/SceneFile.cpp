#include "scene/SceneFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <type_traits>
#include <utility>

#include "platform/PanLimit.h"
#include "scene/SceneFormat.h"
#include "scene/UndoHistory.h"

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

std::string Quoted(const std::string& path) { return "\u201E" + path + "\u201C"; }

SceneStatus LoadFault(SceneFault fault, const std::string& path, const std::string& reason) {
  return {fault, "Szene " + Quoted(path) + " nicht geladen: " + reason + "."};
}

SceneStatus SaveFault(const std::string& path, const std::string& reason) {
  return {SceneFault::WriteFailed, "Szene " + Quoted(path) + " nicht gespeichert: " + reason + "."};
}

std::string ErrnoText(int error) { return std::strerror(error); }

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

// Every check a decoded world must pass; "" when it passes. The messages are
// only built for the fault found, so a good file costs no strings.
std::string CheckWorld(const WorldState& state, const std::vector<std::uint32_t>& linkMasks,
                       const std::vector<std::uint32_t>& linkSteps) {
  const ParticleId nextId = state.nextId;
  const auto idRange = [&] { return ", erlaubt sind 1 bis " + std::to_string(std::int64_t{nextId} - 1); };
  for (std::size_t i = 0; i < state.particles.size(); ++i) {
    const Particle& p = state.particles[i];
    const auto which = [&] { return "Teilchen " + std::to_string(i + 1); };
    if (p.id < 1 || p.id >= nextId) {
      return which() + " hat die Id " + std::to_string(p.id) + idRange();
    }
    if (!Finite(p.x) || !Finite(p.y) || !Finite(p.vx) || !Finite(p.vy)) {
      return which() + " hat eine nicht endliche Position oder Geschwindigkeit";
    }
    const std::uint32_t mask = linkMasks[i];
    if (mask >> kLinkSlots != 0) {
      return which() + " belegt mehr als " + std::to_string(kLinkSlots) + " Verbindungsplätze";
    }
    for (int slot = 0; slot < kLinkSlots; ++slot) {
      const ParticleId partner = p.linkId[slot];
      const auto where = [&] { return which() + ", Verbindungsplatz " + std::to_string(slot + 1); };
      if (!Finite(p.restLength[slot])) {
        return where() + " hat eine nicht endliche Ruhelänge";
      }
      if ((mask >> slot & 1U) == 0) {
        if (linkSteps[i * kLinkSlots + static_cast<std::size_t>(slot)] != 0) {
          return where() + " ist frei und nennt doch einen Partner";
        }
        continue;
      }
      if (partner < 1 || partner >= nextId) {
        return where() + " nennt die Id " + std::to_string(partner) + idRange();
      }
      if (partner == p.id) {
        return where() + " verbindet das Teilchen mit sich selbst";
      }
      for (int earlier = 0; earlier < slot; ++earlier) {
        if (p.linkId[earlier] == partner) {
          return where() + " nennt denselben Partner wie Platz " + std::to_string(earlier + 1);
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
    return "die Id " + std::to_string(*twice) + " kommt zweimal vor";
  }
  return "";
}

LoadedScene DecodePayload(const RawBuffer& payload, std::int32_t now, const std::string& path) {
  LoadedScene scene;
  const auto fail = [&](SceneFault fault, const std::string& reason) {
    scene.status = LoadFault(fault, path, reason);
    return std::move(scene);
  };
  if (payload.Size() < fmt::kPayloadHeaderBytes) {
    return fail(SceneFault::Corrupted, "die Datei ist beschädigt (Kopf zu kurz)");
  }
  const std::uint32_t count = GetU32(payload.Data());
  if (count > static_cast<std::uint32_t>(kMaxParticles)) {
    return fail(SceneFault::OutOfRange, "die Datei hält " + std::to_string(count) +
                                            " Teilchen, die Welt fasst höchstens " + std::to_string(kMaxParticles));
  }
  if (payload.Size() != fmt::PayloadBytes(count)) {
    return fail(SceneFault::Corrupted, "die Datei ist beschädigt (Länge passt nicht zur Teilchenzahl)");
  }
  WorldState& state = scene.state;
  state.nextId = FromBits<std::int32_t>(GetU32(payload.Data() + 4));
  scene.settings.panX = FromBits<std::int32_t>(GetU32(payload.Data() + 8));
  scene.settings.panY = FromBits<std::int32_t>(GetU32(payload.Data() + 12));
  scene.settings.gravityOn = FromBits<std::int32_t>(GetU32(payload.Data() + 16));
  if (state.nextId < 1) {
    return fail(SceneFault::OutOfRange, "der Id-Zähler steht auf " + std::to_string(state.nextId));
  }
  if (std::abs(std::int64_t{scene.settings.panX}) > kPanLimit ||
      std::abs(std::int64_t{scene.settings.panY}) > kPanLimit) {
    return fail(SceneFault::OutOfRange, "die Ansicht ist weiter verschoben als möglich");
  }
  if (scene.settings.gravityOn != 0 && scene.settings.gravityOn != 1) {
    return fail(SceneFault::OutOfRange, "der Schwerkraft-Schalter hat den Wert " +
                                            std::to_string(scene.settings.gravityOn));
  }

  std::vector<Particle>& particles = state.particles;
  particles.assign(count, Particle{});
  std::vector<std::uint32_t> expiryKinds(count);
  std::vector<std::uint32_t> linkMasks(count);
  std::vector<std::uint32_t> linkSteps(static_cast<std::size_t>(count) * kLinkSlots);
  std::string expiryFault;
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
      } else if (expiryFault.empty()) {
        expiryFault = "Teilchen " + std::to_string(i + 1) + " hat eine ungültige Ablaufzeit";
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
  if (!expiryFault.empty()) {
    return fail(SceneFault::OutOfRange, expiryFault);
  }
  const std::string fault = CheckWorld(state, linkMasks, linkSteps);
  if (!fault.empty()) {
    return fail(SceneFault::OutOfRange, fault);
  }
  return scene;
}

struct FreeDecompressor {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};
struct FreeCompressor {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

// A file descriptor closed when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int Get() const { return fd_; }
  // Closes now, for the caller to see the result.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// The largest file any scene can be: a full world that does not compress.
std::size_t LargestSceneFile() {
  return fmt::kFileHeaderBytes + ZSTD_compressBound(fmt::PayloadBytes(static_cast<std::size_t>(kMaxParticles)));
}

}  // namespace

ssize_t SaveFileSystem::Write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int SaveFileSystem::Sync(int fd) { return ::fsync(fd); }
int SaveFileSystem::Rename(const char* from, const char* to) { return ::rename(from, to); }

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

LoadedScene DecodeScene(const std::vector<unsigned char>& bytes, std::int32_t now, const std::string& path) {
  const auto fail = [&](SceneFault fault, const std::string& reason) {
    LoadedScene scene;
    scene.status = LoadFault(fault, path, reason);
    return scene;
  };
  const std::size_t magicBytes = std::min(bytes.size(), fmt::kMagic.size());
  if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(magicBytes), fmt::kMagic.begin())) {
    return fail(SceneFault::NotAScene, "die Datei ist keine Brakovel-Szene");
  }
  if (bytes.size() < fmt::kFileHeaderBytes) {
    return fail(SceneFault::Truncated, "die Datei ist unvollständig");
  }
  const std::uint32_t version = GetU32(bytes.data() + fmt::kMagic.size());
  if (version != fmt::kVersion) {
    return fail(SceneFault::WrongVersion, "die Datei hat Format " + std::to_string(version) +
                                              ", gelesen wird Format " + std::to_string(fmt::kVersion));
  }

  const unsigned char* const frame = bytes.data() + fmt::kFileHeaderBytes;
  const std::size_t frameBytes = bytes.size() - fmt::kFileHeaderBytes;
  // The frame must carry a checksum of its contents and their length
  // (frame header descriptor: checksum flag in bit 2).
  constexpr unsigned char kFrameMagic[] = {0x28, 0xB5, 0x2F, 0xFD};
  constexpr std::size_t kLargestFrameHeader = 18;
  const std::size_t magicPrefix = std::min(frameBytes, sizeof kFrameMagic);
  if (!std::equal(frame, frame + magicPrefix, kFrameMagic)) {
    return fail(SceneFault::Corrupted, "die Datei ist beschädigt (Datenkopf ungültig)");
  }
  if (frameBytes <= sizeof kFrameMagic) {
    return fail(SceneFault::Truncated, "die Datei ist unvollständig");
  }
  if ((frame[sizeof kFrameMagic] & 0x04U) == 0) {
    return fail(SceneFault::Corrupted, "die Datei ist beschädigt (Datenkopf ohne Prüfsumme)");
  }
  const unsigned long long contentSize = ZSTD_getFrameContentSize(frame, frameBytes);
  if (contentSize == ZSTD_CONTENTSIZE_ERROR) {
    return frameBytes < kLargestFrameHeader
               ? fail(SceneFault::Truncated, "die Datei ist unvollständig")
               : fail(SceneFault::Corrupted, "die Datei ist beschädigt (Datenkopf ungültig)");
  }
  if (contentSize == ZSTD_CONTENTSIZE_UNKNOWN) {
    return fail(SceneFault::Corrupted, "die Datei ist beschädigt (Datenkopf ohne Länge)");
  }
  if (contentSize > fmt::PayloadBytes(static_cast<std::size_t>(kMaxParticles))) {
    return fail(SceneFault::OutOfRange, "die Datei hält mehr Teilchen, als die Welt fasst (höchstens " +
                                            std::to_string(kMaxParticles) + ")");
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
        return fail(SceneFault::Corrupted, "die Datei ist beschädigt (Prüfsumme falsch)");
      }
      return fail(SceneFault::Corrupted, std::string("die Datei ist beschädigt (") + ZSTD_getErrorName(result) + ")");
    }
    if (result == 0) {
      break;  // the frame is complete and its checksum matched
    }
    if (in.pos == in.size) {
      return fail(SceneFault::Truncated, "die Datei ist unvollständig");
    } else if (in.pos == inBefore && out.pos == outBefore) {
      return fail(SceneFault::Corrupted, "die Datei ist beschädigt (mehr Daten als angegeben)");
    }
  }
  if (in.pos != in.size) {
    return fail(SceneFault::Corrupted, "die Datei ist beschädigt (Daten nach dem Ende)");
  }
  if (out.pos != declared) {
    return fail(SceneFault::Corrupted, "die Datei ist beschädigt (Länge falsch)");
  }
  return DecodePayload(payload, now, path);
}

SceneStatus SaveScene(const std::string& path, World& world, const SceneSettings& settings) {
  SaveFileSystem fileSystem;
  return SaveScene(path, world, settings, fileSystem);
}

SceneStatus SaveScene(const std::string& path, World& world, const SceneSettings& settings,
                      SaveFileSystem& fileSystem) {
  const std::filesystem::path target(path);
  if (!target.has_filename()) {
    return SaveFault(path, "kein Dateiname");
  }
  const std::vector<unsigned char> bytes = EncodeScene(world, settings);

  // The temporary file lies beside the target, so the rename stays on one file system.
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::random_device entropy;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    std::string name = target.filename().string();
    name.insert(0, 1, '.');
    name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(entropy());
    temporary = (folder / name).string();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) {
    return SaveFault(path, "im Ordner lässt sich keine Datei anlegen (" + ErrnoText(errno) + ")");
  }
  FileDescriptor file(fd);
  const auto abandon = [&](const std::string& reason) {
    const int error = errno;
    if (file.Get() >= 0) {
      file.Close();
    }
    ::unlink(temporary.c_str());
    return SaveFault(path, reason + " (" + ErrnoText(error) + ")");
  };
  // A scene saved over an existing one keeps that file's permissions.
  struct stat existing;
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    ::fchmod(file.Get(), existing.st_mode & 07777);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = fileSystem.Write(file.Get(), bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      if (written == 0) {
        errno = EIO;
      }
      return abandon("Schreiben fehlgeschlagen");
    }
    done += static_cast<std::size_t>(written);
  }
  if (fileSystem.Sync(file.Get()) != 0) {
    return abandon("Sichern auf den Datenträger fehlgeschlagen");
  }
  if (file.Close() != 0) {
    return abandon("Schließen fehlgeschlagen");
  }
  if (fileSystem.Rename(temporary.c_str(), path.c_str()) != 0) {
    return abandon("Ersetzen der Datei fehlgeschlagen");
  }
  // Makes the rename itself durable. The new file is complete under its
  // name whatever this reports, so it is not a failure of the save.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return {};
}

LoadedScene ReadScene(const std::string& path, std::int32_t now) {
  const auto fail = [&](SceneFault fault, const std::string& reason) {
    LoadedScene scene;
    scene.status = LoadFault(fault, path, reason);
    return scene;
  };
  // Non-blocking, so that a named pipe cannot hold the program at the open.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.Get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return fail(SceneFault::Missing, "die Datei gibt es nicht");
    }
    return fail(SceneFault::Unreadable, "die Datei lässt sich nicht öffnen (" + ErrnoText(errno) + ")");
  }
  struct stat info;
  if (::fstat(file.Get(), &info) != 0) {
    return fail(SceneFault::Unreadable, "die Datei lässt sich nicht lesen (" + ErrnoText(errno) + ")");
  }
  if (S_ISDIR(info.st_mode)) {
    return fail(SceneFault::Unreadable, "das ist ein Ordner");
  }
  if (!S_ISREG(info.st_mode)) {
    return fail(SceneFault::Unreadable, "das ist keine gewöhnliche Datei");
  }
  if (static_cast<std::uint64_t>(info.st_size) > LargestSceneFile()) {
    return fail(SceneFault::OutOfRange, "die Datei ist größer als jede Szene (" + std::to_string(info.st_size) +
                                            " Bytes)");
  }
  // One byte more than the size, so that a read filling it shows the file grew.
  std::vector<unsigned char> bytes(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t done = 0;
  while (true) {
    if (done == bytes.size()) {
      // The file may have grown since fstat; read on until the end.
      if (bytes.size() >= LargestSceneFile()) {
        return fail(SceneFault::OutOfRange, "die Datei ist größer als jede Szene");
      }
      bytes.resize(std::max<std::size_t>(bytes.size() * 2, 4096));
    }
    const ssize_t got = ::read(file.Get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return fail(SceneFault::Unreadable, "die Datei lässt sich nicht lesen (" + ErrnoText(errno) + ")");
    }
    if (got == 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return DecodeScene(bytes, now, path);
}

void ApplyScene(World& world, const LoadedScene& scene) {
  if (scene.status.Ok()) {
    RestoreWorld(world, scene.state);
  }
}

SceneLoad LoadScene(const std::string& path, World& world, UndoHistory* history) {
  const LoadedScene scene = ReadScene(path, world.ticks.TickCount());
  if (!scene.status.Ok()) {
    return {scene.status, {}};
  }
  if (history != nullptr) {
    history->Record(world);
  }
  ApplyScene(world, scene);
  if (history != nullptr) {
    history->Commit(world);
  }
  return {scene.status, scene.settings};
}

}  // namespace brakovel
