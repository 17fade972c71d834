#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Colour.h"
#include "world/FlatMap.h"
#include "world/IdTable.h"
#include "world/Parallel.h"

namespace brakovel {

using ParticleId = std::int32_t;

inline constexpr int kLinkSlots = 12;
// Live particles the world holds at most; placements and debris beyond it are
// not created, so no stroke can exhaust memory.
inline constexpr int kMaxParticles = 1'000'000;

// What the step and the render read of every particle comes first, so that
// they read three of its cache lines rather than four; scene files and
// packed undo states name fields, not places.
struct Particle {
  ParticleId id;
  float x;
  float y;
  float vx;
  float vy;
  std::int32_t weight;
  std::int32_t fixed;
  std::int32_t cohesive;
  std::int32_t fuse;
  std::int32_t explosive;
  Colour colour;
  ParticleId linkId[kLinkSlots];
  float restLength[kLinkSlots];
  Colour linkColour[kLinkSlots];
  std::int32_t tolerance;
  std::int32_t vanishWhenFree;
  std::int32_t expiresAt;
};

// The int flags as the passes have always read them: `fixed` is set by any
// value but 0, the others by exactly 1. A scene file may hold other values,
// so a 2 fixes a particle but makes it neither cohesive, explosive nor
// vanishing; each flag keeps its own reading.
inline bool IsFixed(const Particle& p) { return p.fixed != 0; }
inline bool IsCohesive(std::int32_t cohesive) { return cohesive == 1; }
inline bool IsExplosive(const Particle& p) { return p.explosive == 1; }
inline bool VanishesWhenFree(const Particle& p) { return p.vanishWhenFree == 1; }

// A lit fuse counts up by one a step; a free particle whose fuse is past the
// limit when a step begins detonates in it.
inline constexpr std::int32_t kFuseLimit = 15;
inline bool DueToDetonate(const Particle& p) { return !IsFixed(p) && p.fuse > kFuseLimit; }

// The first slot of `holder` that holds `partner`, or -1.
inline int SlotHolding(const Particle& holder, ParticleId partner) {
  for (int slot = 0; slot < kLinkSlots; ++slot) {
    if (holder.linkId[slot] == partner) {
      return slot;
    }
  }
  return -1;
}

// Some slot names a partner, live or gone. Most particles of a liquid hold no
// link at all, so the slots are read in words, without a branch per slot.
// (Ids are positive, so this is also "some slot names an id above 0".)
inline bool HoldsLink(const Particle& p) {
  static_assert(sizeof p.linkId % sizeof(std::uint64_t) == 0);
  const auto* bytes = reinterpret_cast<const unsigned char*>(p.linkId);
  std::uint64_t any = 0;
  for (std::size_t at = 0; at < sizeof p.linkId; at += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + at, sizeof word);
    any |= word;
  }
  return any != 0;
}

// Of a particle only what passes read of the others. Ids are positive, so
// the top bit of the id's word holds whether the particle is cohesive, as
// IsCohesive reads its flag: an entry takes 12 bytes, not 16.
struct SnapshotEntry {
  float x = 0.0F;
  float y = 0.0F;
  std::uint32_t idAndCohesion = 0;

  static SnapshotEntry Of(ParticleId id, float x, float y, bool cohesive) {
    return {x, y, static_cast<std::uint32_t>(id) | (cohesive ? kCohesionBit : 0U)};
  }
  static SnapshotEntry Of(const Particle& p) { return Of(p.id, p.x, p.y, IsCohesive(p.cohesive)); }
  ParticleId Id() const { return static_cast<ParticleId>(idAndCohesion & ~kCohesionBit); }
  bool Cohesive() const { return (idAndCohesion & kCohesionBit) != 0; }

  static constexpr std::uint32_t kCohesionBit = 0x80000000U;
};

// The particles in chunks of a fixed size. A slot names one in half a
// pointer's room: its chunk in the high bits, its offset in the chunk in
// eight-byte words in the low ones, so that finding it takes no multiply
// and the chunk size need not be a power of two.
class ParticleChunks {
  static constexpr std::size_t kWord = 8;
  static constexpr int kOffsetBits = 17;

 public:
  // A full world (kMaxParticles) fills its chunks exactly, and any other
  // leaves less than 400 KB of a chunk unused.
  static constexpr std::size_t kChunkSize = 2000;
  static_assert(kMaxParticles % kChunkSize == 0);
  using Slot = std::int32_t;
  // Slots stay positive below so many chunks.
  static constexpr std::size_t kMostChunks = std::size_t{1} << (31 - kOffsetBits);

  explicit ParticleChunks(const std::unique_ptr<Particle[]>* chunks) : chunks_(chunks) {}
  Particle* AtSlot(Slot slot) const {
    const auto at = static_cast<std::uint32_t>(slot);
    auto* const chunk = reinterpret_cast<unsigned char*>(chunks_[at >> kOffsetBits].get());
    return reinterpret_cast<Particle*>(chunk + std::size_t{at & kOffsetMask} * kWord);
  }

  static Slot SlotOf(std::size_t chunk, std::size_t place) {
    return static_cast<Slot>(chunk << kOffsetBits | place * kWordsPerParticle);
  }
  // The particle's number among all: its chunk times kChunkSize plus its place.
  static std::size_t NumberOf(Slot slot) {
    const auto at = static_cast<std::uint32_t>(slot);
    return std::size_t{at >> kOffsetBits} * kChunkSize + (at & kOffsetMask) / kWordsPerParticle;
  }

 private:
  static_assert(sizeof(Particle) % kWord == 0 && alignof(Particle) <= kWord);
  static constexpr std::size_t kWordsPerParticle = sizeof(Particle) / kWord;
  static_assert(kChunkSize * kWordsPerParticle <= (std::size_t{1} << kOffsetBits));
  static constexpr std::uint32_t kOffsetMask = (1U << kOffsetBits) - 1;

  const std::unique_ptr<Particle[]>* chunks_;
};

// A sequence's particles in order, by slot: order[k] is the one at position k.
class ParticleOrder {
 public:
  ParticleOrder(ParticleChunks chunks, const ParticleChunks::Slot* slots) : chunks_(chunks), slots_(slots) {}
  Particle* operator[](int position) const { return chunks_.AtSlot(slots_[position]); }
  // Where the particle at `position` is named, for a pass that fetches it ahead.
  const void* NameOf(int position) const { return slots_ + position; }

 private:
  ParticleChunks chunks_;
  const ParticleChunks::Slot* slots_;
};

// Every live particle in order. Elements stay where they are while they are
// in the sequence, through every insertion and removal, until Arrange moves
// them all (the physics step does, between passes, when nothing holds one);
// insertion and removal name their position, so no pass depends on where an
// earlier one stopped.
class ParticleSequence {
 public:
  ParticleSequence() = default;
  ParticleSequence(const ParticleSequence&) = delete;
  ParticleSequence& operator=(const ParticleSequence&) = delete;

  void Clear();
  Particle& Append() { return InsertAt(count_); }
  // A new particle before the one at `position`; at Count() it is appended.
  Particle& InsertAt(int position);
  void EraseAt(int position);

  // Replaces every particle by `count` particles in order, whose fields the
  // caller writes through Ordered() before anything reads them, and then
  // IndexIds. The memory held for particles is kept, and what is new is first
  // touched on all threads: a world of 10^6 is 200 MB to fill.
  void Refill(int count, Workers& workers);
  // Indexes every particle by its id, as IndexId one by one in sequence order.
  void IndexIds(Workers& workers);
  // Moves the records so that the particle at position positions[k] is
  // particle number k (see ParticleChunks::NumberOf); `positions` holds every
  // position once. The order, the ids and the Version stay: only where each
  // element lies changes, so that a pass going in `positions`' order reads
  // the records one after another. Pointers to elements are then stale.
  void Arrange(const std::vector<int>& positions, Workers& workers);
  // The particle number of the element at `position`.
  std::size_t NumberAt(int position) const { return ParticleChunks::NumberOf(SlotAt(position)); }

  int Count() const { return count_; }

  // Iteration in sequence order: for (Particle& p : sequence). The sequence
  // may not gain or lose particles meanwhile.
  class Iterator {
   public:
    Iterator(const ParticleSequence& sequence, int position) : sequence_(&sequence), position_(position) {}
    Particle& operator*() const { return *sequence_->At(position_); }
    Iterator& operator++() {
      ++position_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return position_ == other.position_; }

   private:
    const ParticleSequence* sequence_;
    int position_;
  };
  Iterator begin() const { return {*this, 0}; }
  Iterator end() const { return {*this, count_}; }

  // The particles in sequence order; valid until the sequence next changes.
  // Each element stays where it is: only the order is an array.
  ParticleOrder Ordered();
  Particle* At(int position) const { return AtSlot(SlotAt(position)); }

  // The id index: ids are unique among live particles, so the particle found
  // here is the first one a walk would reach.
  void IndexId(Particle& element);
  Particle* FindById(ParticleId id) const;

  // Grows with every insertion, deletion and clear: a Snapshot taken at this
  // version still lists the sequence's particles in order.
  std::uint64_t Version() const { return version_; }

  // The first broken invariant of the count, the order array and the id
  // index, described; empty when all hold. Linear time.
  std::string Validate() const;

  // Heap bytes the sequence holds, particles included.
  std::size_t MemoryBytes() const;

 private:
  // The id index and the order array hold slots (see ParticleChunks).
  static constexpr std::size_t kChunkSize = ParticleChunks::kChunkSize;
  using Slot = ParticleChunks::Slot;

  Particle* AtSlot(Slot slot) const { return ParticleChunks(chunks_.data()).AtSlot(slot); }
  Slot SlotAt(int position) const {
    const int stored = position < gapBegin_ ? position : position + (gapEnd_ - gapBegin_);
    return order_[static_cast<std::size_t>(stored)];
  }
  // False when no chunk holds the element.
  bool FindSlot(const Particle* element, Slot& slot) const;
  Slot SlotOf(const Particle* element) const;
  // Keeps chunksByAddress_ in step with chunks_.
  void ChunksChanged();
  Slot Allocate();
  // The order array keeps a gap where elements were last inserted or
  // removed, so a pass that inserts or erases as it goes moves each element
  // of the array at most once.
  void MoveGap(int position);
  void InsertInOrder(int position, Slot slot);
  void EraseFromOrder(int position);

  std::vector<std::unique_ptr<Particle[]>> chunks_;
  // The chunks' numbers by address, for SlotOf.
  std::vector<int> chunksByAddress_;
  std::size_t usedInLastChunk_ = kChunkSize;
  // Slots of erased particles, reused before the last chunk's unused ones.
  std::vector<Slot> freeSlots_;
  int count_ = 0;
  std::uint64_t version_ = 0;
  std::vector<Slot> order_;
  int gapBegin_ = 0;
  int gapEnd_ = 0;
  IdTable byId_{kMaxParticles};
};

// One entry per particle, in sequence order, contiguous.
class Snapshot {
 public:
  void Clear();
  // Makes room for exactly `count` entries, to be filled in place. `shrank`
  // tells whether room a much larger Snapshot needed was given back.
  SnapshotEntry* Refill(int count, bool* shrank = nullptr);

  int Count() const { return static_cast<int>(entries_.size()); }
  const std::vector<SnapshotEntry>& Entries() const { return entries_; }

  // The sequence version the Snapshot was taken from; none while it is refilled.
  void MarkTakenFrom(std::uint64_t version) { takenFrom_ = version; }
  std::optional<std::uint64_t> TakenFrom() const { return takenFrom_; }

  // The entries, for a pass that moves particles without changing the
  // sequence to bring up to date as it goes, and then to mark current.
  SnapshotEntry* EntriesToUpdate() { return entries_.data(); }
  // The entries equal a fresh Snapshot's while the world's revision stays at
  // `revision` (and the sequence at TakenFrom); `due` tells whether some
  // particle is then due to detonate. A fresh Snapshot of a world of 10^6 is
  // a read of 200 MB of records, which a step already holds in its caches.
  void MarkCurrent(std::uint64_t revision, bool due) { current_ = Current{revision, due}; }
  // For a pass that moved nothing and changed the revision from `before` to `after`.
  void StillCurrent(std::uint64_t before, std::uint64_t after) {
    if (current_ && current_->revision == before) {
      current_->revision = after;
    }
  }
  bool CurrentAt(std::uint64_t version, std::uint64_t revision) const {
    return takenFrom_ == version && current_ && current_->revision == revision;
  }
  // Whether some particle is due to detonate, while CurrentAt holds.
  bool Due() const { return current_ && current_->due; }

 private:
  struct Current {
    std::uint64_t revision;
    bool due;
  };
  std::vector<SnapshotEntry> entries_;
  std::optional<std::uint64_t> takenFrom_;
  std::optional<Current> current_;
};

}  // namespace brakovel
