#include "scene/SceneCodec.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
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
void ForBlocks(std::size_t begin, std::size_t end, Body body) {
  for (std::size_t block = begin; block < end; block += kBlock) {
    body(block, std::min(end, block + kBlock));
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

// Reads the values of the particles begin ... end - 1 from the byte planes of
// a column of `width` bytes that starts at `base`.
template <typename Store>
void ReadColumn(const unsigned char* base, std::size_t width, std::size_t count, std::size_t begin,
                std::size_t end, Store store) {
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
  ForBlocks(0, count, [&](std::size_t begin, std::size_t end) {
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

struct FreeDecompressor {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};
struct FreeCompressor {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

// --- reading a payload front to back ---

// The payload of a frame decompressed in pieces the reader chooses, with the
// checks of a frame decompressed whole into a buffer of its declared length.
class PayloadStream {
 public:
  PayloadStream(const unsigned char* frame, std::size_t frameBytes, std::size_t declared)
      : context_(ZSTD_createDCtx()), in_{frame, frameBytes, 0}, declared_(declared) {
    if (!context_) {
      throw std::bad_alloc();
    }
    ZSTD_DCtx_setParameter(context_.get(), ZSTD_d_windowLogMax, kWindowLog);
  }

  // Fills to[0 ... size - 1] with the payload's next bytes; false when the
  // frame fails or ends first.
  bool Read(unsigned char* to, std::size_t size) {
    ZSTD_outBuffer out{to, size, 0};
    while (out.pos < out.size && Going()) {
      Step(out);
    }
    delivered_ += out.pos;
    return out.pos == size;
  }

  // Reads on to the frame's end: Ok when the frame was whole, held exactly
  // its declared length and nothing follows it.
  SceneResult Finish() {
    RawBuffer rest(std::size_t{1} << 16U);
    while (Going()) {
      ZSTD_outBuffer out{rest.Data(), std::min(rest.Size(), declared_ - delivered_), 0};
      Step(out);
      delivered_ += out.pos;
    }
    if (!fault_.Ok()) {
      return fault_;
    }
    if (in_.pos != in_.size) {
      return SceneFailure(SceneFault::Corrupted, SceneReason::DataAfterEnd);
    }
    if (delivered_ != declared_) {
      return SceneFailure(SceneFault::Corrupted, SceneReason::FrameLengthWrong);
    }
    return {};
  }

 private:
  bool Going() const { return !ended_ && fault_.Ok(); }

  // One call of the decompressor. One that stops short of filling `out`
  // before the frame's end ran out of input or was stuck.
  void Step(ZSTD_outBuffer& out) {
    const std::size_t inBefore = in_.pos;
    const std::size_t outBefore = out.pos;
    const std::size_t result = ZSTD_decompressStream(context_.get(), &out, &in_);
    if (ZSTD_isError(result)) {
      fault_ = SceneFailure(SceneFault::Corrupted, ZSTD_getErrorCode(result) == ZSTD_error_checksum_wrong
                                                       ? SceneReason::ChecksumWrong
                                                       : SceneReason::FrameDamaged);
    } else if (result == 0) {
      ended_ = true;  // the frame is complete and its checksum matched
    } else if (out.size > 0 && out.pos == out.size) {
      // the piece is full; the next one goes on
    } else if (in_.pos == in_.size) {
      fault_ = SceneFailure(SceneFault::Truncated, SceneReason::Truncated);
    } else if (in_.pos == inBefore && out.pos == outBefore) {
      fault_ = SceneFailure(SceneFault::Corrupted, SceneReason::MoreDataThanDeclared);
    }
  }

  std::unique_ptr<ZSTD_DCtx, FreeDecompressor> context_;
  ZSTD_inBuffer in_;
  std::size_t declared_;
  std::size_t delivered_ = 0;
  bool ended_ = false;
  SceneResult fault_;
};

// Consecutive columns whose bytes fit one buffer, read together.
struct ColumnGroup {
  int begin;
  int end;
  std::size_t offset;  // in the payload
  std::size_t bytes;
};

// A scene of 10^6 reads four columns at a time.
constexpr std::size_t kGroupBytes = std::size_t{16} << 20U;

std::vector<ColumnGroup> ColumnGroups(std::size_t count) {
  std::vector<ColumnGroup> groups;
  for (int column = 0; column < fmt::kColumnCount; ++column) {
    const std::size_t bytes = fmt::ColumnWidth(column) * count;
    if (groups.empty() || groups.back().bytes + bytes > kGroupBytes) {
      groups.push_back({column, column, fmt::ColumnOffset(column, count), 0});
    }
    groups.back().end = column + 1;
    groups.back().bytes += bytes;
  }
  return groups;
}

// Two buffers with room for the largest group of a payload of `count`
// particles: one group is taken while the next is decompressed.
class GroupBuffers {
 public:
  explicit GroupBuffers(std::size_t count)
      : groups_(ColumnGroups(count)), first_(Largest()), second_(groups_.size() > 1 ? Largest() : 1) {}
  const std::vector<ColumnGroup>& Groups() const { return groups_; }
  unsigned char* For(std::size_t group) { return group % 2 == 0 ? first_.Data() : second_.Data(); }

 private:
  std::size_t Largest() const {
    std::size_t largest = 1;
    for (const ColumnGroup& group : groups_) {
      largest = std::max(largest, group.bytes);
    }
    return largest;
  }
  std::vector<ColumnGroup> groups_;
  RawBuffer first_;
  RawBuffer second_;
};

// Reads the columns of a payload group after group, the stream standing right
// after the payload's header, and hands each group to take(group, data) once
// it is whole; the next group is decompressed on a thread of its own
// meanwhile, since the decompression cannot be split. False when the frame
// failed or ended first.
template <typename Take>
bool ReadColumns(PayloadStream& stream, GroupBuffers& buffers, Take take) {
  const std::vector<ColumnGroup>& groups = buffers.Groups();
  if (!stream.Read(buffers.For(0), groups[0].bytes)) {
    return false;
  }
  for (std::size_t group = 0; group < groups.size(); ++group) {
    bool nextRead = true;
    std::jthread reader;
    if (group + 1 < groups.size()) {
      reader = std::jthread([&] { nextRead = stream.Read(buffers.For(group + 1), groups[group + 1].bytes); });
    }
    take(groups[group], buffers.For(group));
    if (reader.joinable()) {
      reader.join();
    }
    if (!nextRead) {
      return false;
    }
  }
  return true;
}

const unsigned char* ColumnIn(const ColumnGroup& group, const unsigned char* data, int column, std::size_t count) {
  return data + (fmt::ColumnOffset(column, count) - group.offset);
}

// Particles per chunk when a column is read on all threads.
constexpr int kColumnGrain = 16384;

// The id steps summed chunk by chunk: sums[c] is the sum of every step before
// chunk c, so each chunk's ids are its own running sum from there (wrapping).
std::vector<std::uint32_t> IdsBeforeChunks(const unsigned char* steps, std::size_t count, Workers& workers) {
  const int particles = static_cast<int>(count);
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(ChunkCount(particles, kColumnGrain)) + 1, 0);
  ParallelChunks(workers, particles, kColumnGrain, [&](int chunk, int begin, int end) {
    std::uint32_t sum = 0;
    ReadColumn(steps, 4, count, static_cast<std::size_t>(begin), static_cast<std::size_t>(end),
               [&](std::size_t, std::uint32_t step) { sum += step; });
    sums[static_cast<std::size_t>(chunk) + 1] = sum;
  });
  for (std::size_t chunk = 1; chunk < sums.size(); ++chunk) {
    sums[chunk] += sums[chunk - 1];
  }
  return sums;
}

// Lowers `first` to `value` unless it is lower already; threads may race.
template <typename T>
void Lower(std::atomic<T>& first, T value) {
  T seen = first.load(std::memory_order_relaxed);
  while (value < seen && !first.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

// The checks of a particle in the order they are reported: its id, its
// motion, its slot count, then each slot's rest length and link.
enum ParticleCheck : std::uint8_t {
  kIdCheck,
  kMotionCheck,
  kSlotCountCheck,
  kFirstSlotCheck,
};
enum SlotCheck : std::uint8_t { kRestLengthCheck, kFreeSlotCheck, kPartnerRangeCheck, kItselfCheck, kTwiceCheck, kSlotChecks };
constexpr std::uint8_t kPassed = 0xFF;
static_assert(kFirstSlotCheck + kLinkSlots * kSlotChecks < kPassed);

constexpr std::uint8_t SlotCheckAt(int slot, SlotCheck check) {
  return static_cast<std::uint8_t>(kFirstSlotCheck + slot * kSlotChecks + check);
}

// Every check of the particles, column by column as a payload is read: each
// particle keeps the first check it fails, so that the fault reported is the
// one a walk over whole particles would find first.
class ParticleChecks {
 public:
  ParticleChecks(std::size_t count, ParticleId nextId, Workers& workers)
      : count_(count),
        nextId_(nextId),
        workers_(workers),
        failed_(count, kPassed),
        ids_(count),
        expiryKinds_(count),
        linkMasks_(count),
        partners_(std::make_unique_for_overwrite<ParticleId[]>(count * kLinkSlots)) {}

  void Take(const ColumnGroup& group, const unsigned char* data) {
    for (int column = group.begin; column < group.end; ++column) {
      const unsigned char* const base = ColumnIn(group, data, column, count_);
      if (column == fmt::kIdStep) {
        TakeIds(base);
        continue;
      }
      if (!Checked(column)) {
        continue;
      }
      ParallelChunks(workers_, static_cast<int>(count_), kColumnGrain, [&](int, int begin, int end) {
        ReadColumn(base, fmt::ColumnWidth(column), count_, static_cast<std::size_t>(begin),
                   static_cast<std::size_t>(end), [&](std::size_t i, std::uint32_t v) { Check(column, i, v); });
      });
    }
  }

  // The fault of the particles, if any: a bad expiry first, then the first
  // particle's first failed check, then an id held twice.
  SceneResult Result() {
    const std::size_t badExpiry = badExpiry_.load();
    if (badExpiry != kNone) {
      return ParticleFault(SceneReason::InvalidExpiry, badExpiry);
    }
    const auto failed = std::find_if(failed_.begin(), failed_.end(), [](std::uint8_t check) { return check != kPassed; });
    if (failed != failed_.end()) {
      return Fault(static_cast<std::size_t>(failed - failed_.begin()), *failed);
    }
    const std::optional<ParticleId> twice = IdTwice();
    if (twice) {
      SceneResult result = SceneFailure(SceneFault::OutOfRange, SceneReason::IdTwice);
      result.value = *twice;
      return result;
    }
    return {};
  }

 private:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  void Fail(std::size_t i, std::uint8_t check) { failed_[i] = std::min(failed_[i], check); }

  void TakeIds(const unsigned char* steps) {
    const std::vector<std::uint32_t> before = IdsBeforeChunks(steps, count_, workers_);
    ParallelChunks(workers_, static_cast<int>(count_), kColumnGrain, [&](int chunk, int begin, int end) {
      std::uint32_t id = before[static_cast<std::size_t>(chunk)];
      ReadColumn(steps, 4, count_, static_cast<std::size_t>(begin), static_cast<std::size_t>(end),
                 [&](std::size_t i, std::uint32_t step) {
                   id += step;
                   ids_[i] = FromBits<ParticleId>(id);
                   if (ids_[i] < 1 || ids_[i] >= nextId_) {
                     Fail(i, kIdCheck);
                   }
                 });
    });
  }

  // Colours, flags and amounts may hold any bits.
  static bool Checked(int column) {
    return (column >= fmt::kX && column <= fmt::kVy) || column == fmt::kExpiryKind || column == fmt::kExpiryValue ||
           (column >= fmt::kLinkMask && column < fmt::kRestLength0 + kLinkSlots);
  }

  void Check(int column, std::size_t i, std::uint32_t v) {
    if (column >= fmt::kX && column <= fmt::kVy) {
      if (!Finite(FromBits<float>(v))) {
        Fail(i, kMotionCheck);
      }
    } else if (column == fmt::kExpiryKind) {
      expiryKinds_[i] = static_cast<std::uint8_t>(v);
    } else if (column == fmt::kExpiryValue) {
      const std::int32_t value = FromBits<std::int32_t>(v);
      if (!(expiryKinds_[i] == 0 && value <= 0) && expiryKinds_[i] != 1) {
        Lower(badExpiry_, i);
      }
    } else if (column == fmt::kLinkMask) {
      linkMasks_[i] = static_cast<std::uint16_t>(v);
      if (v >> kLinkSlots != 0) {
        Fail(i, kSlotCountCheck);
      }
    } else if (column >= fmt::kLinkStep0 && column < fmt::kLinkStep0 + kLinkSlots) {
      CheckLink(column - fmt::kLinkStep0, i, v);
    } else if (column >= fmt::kRestLength0 && column < fmt::kRestLength0 + kLinkSlots) {
      if (!Finite(FromBits<float>(v))) {
        Fail(i, SlotCheckAt(column - fmt::kRestLength0, kRestLengthCheck));
      }
    }
  }

  void CheckLink(int slot, std::size_t i, std::uint32_t step) {
    ParticleId* const partners = &partners_[i * kLinkSlots];
    if ((linkMasks_[i] >> slot & 1U) == 0) {
      partners[slot] = 0;
      if (step != 0) {
        Fail(i, SlotCheckAt(slot, kFreeSlotCheck));
      }
      return;
    }
    const ParticleId partner = FromBits<ParticleId>(static_cast<std::uint32_t>(ids_[i]) + step);
    partners[slot] = partner;
    if (partner < 1 || partner >= nextId_) {
      Fail(i, SlotCheckAt(slot, kPartnerRangeCheck));
    } else if (partner == ids_[i]) {
      Fail(i, SlotCheckAt(slot, kItselfCheck));
    } else if (EarlierSlot(partners, slot) >= 0) {
      Fail(i, SlotCheckAt(slot, kTwiceCheck));
    }
  }

  // The first slot before `slot` that names the same partner, or -1.
  static int EarlierSlot(const ParticleId* partners, int slot) {
    for (int earlier = 0; earlier < slot; ++earlier) {
      if (partners[earlier] == partners[slot]) {
        return earlier;
      }
    }
    return -1;
  }

  SceneResult Fault(std::size_t i, std::uint8_t check) const {
    const std::int64_t largestId = std::int64_t{nextId_} - 1;
    if (check == kIdCheck) {
      SceneResult result = ParticleFault(SceneReason::IdOutOfRange, i);
      result.value = ids_[i];
      result.limit = largestId;
      return result;
    }
    if (check == kMotionCheck) {
      return ParticleFault(SceneReason::NonFiniteMotion, i);
    }
    if (check == kSlotCountCheck) {
      SceneResult result = ParticleFault(SceneReason::TooManyLinkSlots, i);
      result.limit = kLinkSlots;
      return result;
    }
    const int slot = (check - kFirstSlotCheck) / kSlotChecks;
    const ParticleId* const partners = &partners_[i * kLinkSlots];
    switch ((check - kFirstSlotCheck) % kSlotChecks) {
      case kRestLengthCheck:
        return ParticleFault(SceneReason::NonFiniteRestLength, i, slot);
      case kFreeSlotCheck:
        return ParticleFault(SceneReason::FreeSlotNamesPartner, i, slot);
      case kPartnerRangeCheck: {
        SceneResult result = ParticleFault(SceneReason::PartnerOutOfRange, i, slot);
        result.value = partners[slot];
        result.limit = largestId;
        return result;
      }
      case kItselfCheck:
        return ParticleFault(SceneReason::LinkedToItself, i, slot);
      default: {
        SceneResult result = ParticleFault(SceneReason::SamePartnerTwice, i, slot);
        result.value = EarlierSlot(partners, slot) + 1;
        return result;
      }
    }
  }

  // The smallest id held twice, if any; every id is in 1 ... nextId - 1 by
  // now. Where the ids lie close a bit per id finds it on all threads,
  // elsewhere a sort.
  std::optional<ParticleId> IdTwice() {
    const auto range = static_cast<std::size_t>(nextId_);
    if (range / 8 > 4 * count_ + 4096) {
      std::sort(ids_.begin(), ids_.end());
      const auto twice = std::adjacent_find(ids_.begin(), ids_.end());
      return twice != ids_.end() ? std::optional<ParticleId>(*twice) : std::nullopt;
    }
    std::vector<std::atomic<std::uint64_t>> seen(range / 64 + 1);
    std::atomic<ParticleId> twice{std::numeric_limits<ParticleId>::max()};
    ParallelChunks(workers_, static_cast<int>(count_), kColumnGrain, [&](int, int begin, int end) {
      for (int i = begin; i < end; ++i) {
        const auto id = static_cast<std::size_t>(ids_[static_cast<std::size_t>(i)]);
        const std::uint64_t bit = std::uint64_t{1} << (id % 64);
        if ((seen[id / 64].fetch_or(bit, std::memory_order_relaxed) & bit) != 0) {
          Lower(twice, static_cast<ParticleId>(id));
        }
      }
    });
    return twice.load() != std::numeric_limits<ParticleId>::max() ? std::optional<ParticleId>(twice.load())
                                                                   : std::nullopt;
  }

  std::size_t count_;
  ParticleId nextId_;
  Workers& workers_;
  std::vector<std::uint8_t> failed_;  // the first check each particle failed, or kPassed
  std::vector<ParticleId> ids_;
  std::vector<std::uint8_t> expiryKinds_;
  std::vector<std::uint16_t> linkMasks_;
  // kLinkSlots a particle, 0 in a free slot; each is written before it is read.
  std::unique_ptr<ParticleId[]> partners_;
  std::atomic<std::size_t> badExpiry_{kNone};
};

// Where a file's frame starts, and what its header declares.
struct Frame {
  SceneResult result;
  std::uint32_t version = 0;
  const unsigned char* data = nullptr;
  std::size_t bytes = 0;
  std::size_t declared = 0;  // the payload's length
};

Frame CheckFrame(const std::vector<unsigned char>& file) {
  const auto fail = [](SceneFault fault, SceneReason reason) {
    Frame frame;
    frame.result = SceneFailure(fault, reason);
    return frame;
  };
  const std::size_t magicBytes = std::min(file.size(), fmt::kMagic.size());
  if (!std::equal(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(magicBytes), fmt::kMagic.begin())) {
    return fail(SceneFault::NotAScene, SceneReason::NotAScene);
  }
  if (file.size() < fmt::kFileHeaderBytes) {
    return fail(SceneFault::Truncated, SceneReason::Truncated);
  }
  const std::uint32_t version = GetU32(file.data() + fmt::kMagic.size());
  if (version < fmt::kOldestVersion || version > fmt::kVersion) {
    Frame frame = fail(SceneFault::WrongVersion, SceneReason::WrongVersion);
    frame.result.value = version;
    frame.result.limit = fmt::kVersion;
    return frame;
  }

  const unsigned char* const data = file.data() + fmt::kFileHeaderBytes;
  const std::size_t bytes = file.size() - fmt::kFileHeaderBytes;
  // The frame must carry a checksum of its contents and their length
  // (frame header descriptor: checksum flag in bit 2).
  constexpr unsigned char kFrameMagic[] = {0x28, 0xB5, 0x2F, 0xFD};
  constexpr std::size_t kLargestFrameHeader = 18;
  const std::size_t magicPrefix = std::min(bytes, sizeof kFrameMagic);
  if (!std::equal(data, data + magicPrefix, kFrameMagic)) {
    return fail(SceneFault::Corrupted, SceneReason::FrameHeaderInvalid);
  }
  if (bytes <= sizeof kFrameMagic) {
    return fail(SceneFault::Truncated, SceneReason::Truncated);
  }
  if ((data[sizeof kFrameMagic] & 0x04U) == 0) {
    return fail(SceneFault::Corrupted, SceneReason::FrameWithoutChecksum);
  }
  const unsigned long long contentSize = ZSTD_getFrameContentSize(data, bytes);
  if (contentSize == ZSTD_CONTENTSIZE_ERROR) {
    return bytes < kLargestFrameHeader ? fail(SceneFault::Truncated, SceneReason::Truncated)
                                       : fail(SceneFault::Corrupted, SceneReason::FrameHeaderInvalid);
  }
  if (contentSize == ZSTD_CONTENTSIZE_UNKNOWN) {
    return fail(SceneFault::Corrupted, SceneReason::FrameWithoutLength);
  }
  if (contentSize > fmt::PayloadBytes(static_cast<std::size_t>(kMaxParticles))) {
    Frame frame = fail(SceneFault::OutOfRange, SceneReason::FrameTooLarge);
    frame.result.limit = kMaxParticles;
    return frame;
  }
  return {{}, version, data, bytes, static_cast<std::size_t>(contentSize)};
}

// Reads the whole payload once, checking the frame, the header and every
// particle, and keeps none of the particles.
void CheckPayload(CheckedScene& scene, const Frame& frame, Workers& workers) {
  const auto fail = [&](SceneResult result) { scene.result = std::move(result); };
  PayloadStream stream(frame.data, frame.bytes, frame.declared);
  std::array<unsigned char, fmt::kPayloadHeaderBytes> header{};
  const std::size_t headerBytes = std::min(frame.declared, header.size());
  const bool headerRead = stream.Read(header.data(), headerBytes);
  const std::uint32_t count = GetU32(header.data());
  const ParticleId nextId = FromBits<std::int32_t>(GetU32(header.data() + 4));
  const bool laidOut = headerRead && headerBytes == header.size() && count <= static_cast<std::uint32_t>(kMaxParticles) &&
                       frame.declared == fmt::PayloadBytes(count, frame.version);
  std::optional<ParticleChecks> checks;
  std::array<unsigned char, fmt::kPayloadTrailerBytes> trailer{};
  if (laidOut) {
    checks.emplace(count, nextId, workers);
    GroupBuffers buffers(count);
    if (ReadColumns(stream, buffers, [&](const ColumnGroup& group, const unsigned char* data) {
          checks->Take(group, data);
        }) &&
        frame.version >= 2) {
      stream.Read(trailer.data(), trailer.size());
    }
  }
  SceneResult read = stream.Finish();
  if (!read.Ok()) {
    return fail(std::move(read));
  }

  if (frame.declared < fmt::kPayloadHeaderBytes) {
    return fail(SceneFailure(SceneFault::Corrupted, SceneReason::PayloadHeaderShort));
  }
  if (count > static_cast<std::uint32_t>(kMaxParticles)) {
    SceneResult result = SceneFailure(SceneFault::OutOfRange, SceneReason::TooManyParticles);
    result.value = count;
    result.limit = kMaxParticles;
    return fail(std::move(result));
  }
  if (!laidOut) {
    return fail(SceneFailure(SceneFault::Corrupted, SceneReason::LengthDoesNotMatchCount));
  }
  scene.count = static_cast<int>(count);
  scene.nextId = nextId;
  scene.settings.panX = FromBits<std::int32_t>(GetU32(header.data() + 8));
  scene.settings.panY = FromBits<std::int32_t>(GetU32(header.data() + 12));
  scene.settings.gravityOn = FromBits<std::int32_t>(GetU32(header.data() + 16));
  if (nextId < 1) {
    SceneResult result = SceneFailure(SceneFault::OutOfRange, SceneReason::IdCounterOutOfRange);
    result.value = nextId;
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
  if (frame.version >= 2) {
    scene.settings.zoomLevel = FromBits<std::int32_t>(GetU32(trailer.data()));
    if (scene.settings.zoomLevel < kZoomLevelOut || scene.settings.zoomLevel > kZoomLevelIn) {
      SceneResult result = SceneFailure(SceneFault::OutOfRange, SceneReason::ZoomOutOfRange);
      result.value = scene.settings.zoomLevel;
      return fail(std::move(result));
    }
  }
  fail(checks->Result());
}

// The second reading of a checked scene, into particles. All it needs is
// allocated before the first particle is written, so that running out of
// memory on the way leaves a world as it was.
class ParticleFill {
 public:
  explicit ParticleFill(const CheckedScene& scene)
      : scene_(scene),
        frame_(CheckFrame(scene.file)),
        stream_(frame_.data, frame_.bytes, frame_.declared),
        count_(static_cast<std::size_t>(scene.count)),
        buffers_(count_),
        expiryKinds_(count_),
        linkMasks_(count_) {
    for (const PlainField& field : PlainFields()) {
      plainOffsets_[static_cast<std::size_t>(field.column)] = field.offset;
    }
    std::array<unsigned char, fmt::kPayloadHeaderBytes> header{};
    stream_.Read(header.data(), header.size());
  }

  // Writes every field of every particle, particle i through at(i).
  template <typename At>
  void Fill(Workers& workers, At at) {
    // The scene decoded once without fault; the same bytes decode the same way again.
    ReadColumns(stream_, buffers_, [&](const ColumnGroup& group, const unsigned char* data) {
      const std::vector<std::uint32_t> idsBefore = group.begin == fmt::kIdStep
                                                       ? IdsBeforeChunks(data, count_, workers)
                                                       : std::vector<std::uint32_t>{};
      ParallelChunks(workers, static_cast<int>(count_), kColumnGrain, [&](int chunk, int begin, int end) {
        std::uint32_t id = idsBefore.empty() ? 0 : idsBefore[static_cast<std::size_t>(chunk)];
        ForBlocks(static_cast<std::size_t>(begin), static_cast<std::size_t>(end), [&](std::size_t b, std::size_t e) {
          for (int column = group.begin; column < group.end; ++column) {
            FillColumn(column, ColumnIn(group, data, column, count_), b, e, id, at);
          }
        });
      });
    });
  }

 private:
  template <typename At>
  void FillColumn(int column, const unsigned char* base, std::size_t begin, std::size_t end, std::uint32_t& id,
                  At at) {
    const auto read = [&](auto store) { ReadColumn(base, fmt::ColumnWidth(column), count_, begin, end, store); };
    const std::size_t plain = plainOffsets_[static_cast<std::size_t>(column)];
    if (plain != kNotPlain) {
      read([&](std::size_t i, std::uint32_t bits) { SetFieldBits(at(i), plain, bits); });
    } else if (column == fmt::kIdStep) {
      read([&](std::size_t i, std::uint32_t step) {
        id += step;
        at(i).id = FromBits<ParticleId>(id);
      });
    } else if (column == fmt::kExpiryKind) {
      read([&](std::size_t i, std::uint32_t kind) { expiryKinds_[i] = static_cast<std::uint8_t>(kind); });
    } else if (column == fmt::kExpiryValue) {
      // A time left counts from the moment of loading; one already due goes
      // at the next expiry pass, and no sum wraps into "never".
      read([&](std::size_t i, std::uint32_t bits) {
        const std::int32_t value = FromBits<std::int32_t>(bits);
        at(i).expiresAt = expiryKinds_[i] == 0
                              ? value
                              : static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                    std::int64_t{scene_.now} + value, 1, std::numeric_limits<std::int32_t>::max()));
      });
    } else if (column == fmt::kLinkMask) {
      read([&](std::size_t i, std::uint32_t mask) { linkMasks_[i] = static_cast<std::uint16_t>(mask); });
    } else {
      const int slot = column - fmt::kLinkStep0;
      read([&](std::size_t i, std::uint32_t step) {
        Particle& particle = at(i);
        const bool taken = (linkMasks_[i] >> slot & 1U) != 0;
        particle.linkId[slot] = taken ? FromBits<ParticleId>(static_cast<std::uint32_t>(particle.id) + step) : 0;
      });
    }
  }

  static constexpr std::size_t kNotPlain = std::numeric_limits<std::size_t>::max();

  const CheckedScene& scene_;
  Frame frame_;
  PayloadStream stream_;
  std::size_t count_;
  GroupBuffers buffers_;
  std::array<std::size_t, fmt::kColumnCount> plainOffsets_ = MakeNotPlain();
  std::vector<std::uint8_t> expiryKinds_;
  std::vector<std::uint16_t> linkMasks_;

  static std::array<std::size_t, fmt::kColumnCount> MakeNotPlain() {
    std::array<std::size_t, fmt::kColumnCount> offsets{};
    offsets.fill(kNotPlain);
    return offsets;
  }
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
  Workers one(1);
  const CheckedScene checked = CheckScene(bytes, now, one);
  LoadedScene scene{checked.result, {}, checked.settings};
  if (scene.result.Ok()) {
    scene.state.nextId = checked.nextId;
    scene.state.particles.resize(static_cast<std::size_t>(checked.count));
    ParticleFill(checked).Fill(one, [&](std::size_t i) -> Particle& { return scene.state.particles[i]; });
  }
  return scene;
}

CheckedScene CheckScene(std::vector<unsigned char> file, std::int32_t now, Workers& workers) {
  CheckedScene scene;
  const Frame frame = CheckFrame(file);
  if (!frame.result.Ok()) {
    scene.result = frame.result;
    return scene;
  }
  CheckPayload(scene, frame, workers);
  scene.now = now;
  scene.file = std::move(file);
  return scene;
}

void ApplyScene(World& world, const LoadedScene& scene) {
  if (scene.result.Ok()) {
    RestoreWorld(world, scene.state);
  }
}

void ApplyScene(World& world, const CheckedScene& scene) {
  if (!scene.result.Ok()) {
    return;
  }
  ParticleFill fill(scene);
  RefillWorld(world, scene.count, scene.nextId, [&](const ParticleOrder& particles) {
    fill.Fill(world.workers, [&particles](std::size_t i) -> Particle& { return *particles[static_cast<int>(i)]; });
  });
  world.steps = 0;
}

std::size_t LargestSceneFile() {
  return fmt::kFileHeaderBytes + ZSTD_compressBound(fmt::PayloadBytes(static_cast<std::size_t>(kMaxParticles)));
}

}  // namespace brakovel
