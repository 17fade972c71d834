/*
 * Keeps particle records in fixed-size chunks and their sequence apart from them, as an array of
 * slots with a movable gap, so that inserting or erasing shifts slots and not records. An
 * insertion takes a slot from the free list or the last chunk and writes it into the gap; an
 * erasure widens the gap over the slot and frees it. The id index is filled separately: after a
 * single insertion by IndexId, after a bulk load by Refill, then writing the fields, then
 * IndexIds. A Snapshot holds a flat copy of what passes read, with marks that tie it to a sequence
 * version.
 */
#include "world/Containers.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/Assert.h"

namespace brakovel {

// --- ParticleSequence ---

bool ParticleSequence::FindSlot(const Particle* element, Slot& slot) const {
  // The last chunk that starts at or before the element is the only one that can hold it.
  const std::less<const Particle*> before;
  // Finds the first chunk that starts after the element. std::less orders pointers into separate
  // allocations, which a plain < does not promise.
  const auto after =
      std::upper_bound(chunksByAddress_.begin(), chunksByAddress_.end(), element, [&](const Particle* wanted, int chunk) {
        return before(wanted, chunks_[static_cast<std::size_t>(chunk)].get());
      });
  // The element lies below every chunk, or there are no chunks; stepping back from here would
  // leave the array.
  if (after == chunksByAddress_.begin()) {
    return false;
  }
  const int chunk = *(after - 1);
  const Particle* const base = chunks_[static_cast<std::size_t>(chunk)].get();
  // Chunks need not be adjacent in memory, so an address past this chunk's end lies between two of
  // them.
  if (!before(element, base + kChunkSize)) {
    return false;
  }
  slot = ParticleChunks::SlotOf(static_cast<std::size_t>(chunk), static_cast<std::size_t>(element - base));
  return true;
}

ParticleSequence::Slot ParticleSequence::SlotOf(const Particle* element) const {
  // FindSlot leaves the slot untouched when it fails, so -1 survives to the assertion.
  Slot slot = -1;
  FindSlot(element, slot);
  BRAKOVEL_ASSERT(slot >= 0);
  return slot;
}

// Must follow every change of chunks_, or FindSlot searches by stale numbers. It sorts chunk
// numbers and not particles: a full world has 1,000,000 / 2000 = 500 of them.
void ParticleSequence::ChunksChanged() {
  chunksByAddress_.resize(chunks_.size());
  for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
    chunksByAddress_[chunk] = static_cast<int>(chunk);
  }
  std::sort(chunksByAddress_.begin(), chunksByAddress_.end(), [&](int a, int b) {
    return std::less<const Particle*>()(chunks_[static_cast<std::size_t>(a)].get(),
                                        chunks_[static_cast<std::size_t>(b)].get());
  });
}

// Either way the record is reset before it is handed out, so a reused slot shows nothing of the
// particle erased from it.
ParticleSequence::Slot ParticleSequence::Allocate() {
  Slot slot = 0;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    // Also true when there is no chunk at all, because usedInLastChunk_ is kept at kChunkSize
    // then.
    if (usedInLastChunk_ == kChunkSize) {
      BRAKOVEL_ASSERT(chunks_.size() < ParticleChunks::kMostChunks);
      // Growing chunks_ moves only the owning pointers, so the addresses of existing particles
      // hold.
      chunks_.push_back(std::make_unique<Particle[]>(kChunkSize));
      usedInLastChunk_ = 0;
      ChunksChanged();
    }
    slot = ParticleChunks::SlotOf(chunks_.size() - 1, usedInLastChunk_++);
  }
  *AtSlot(slot) = Particle{};
  return slot;
}

void ParticleSequence::Clear() {
  // Nothing stays live: the first chunk is reused from its start and the
  // others go back, as do order and index arrays beyond a small world's.
  chunks_.resize(std::min<std::size_t>(chunks_.size(), 1));
  ChunksChanged();
  usedInLastChunk_ = chunks_.empty() ? kChunkSize : 0;
  // Assigning an empty vector gives up the old one's memory, which clear() would keep.
  freeSlots_ = std::vector<Slot>();
  count_ = 0;
  ++version_;
  if (order_.size() > kChunkSize) {
    order_ = std::vector<Slot>();
  }
  // The whole order array becomes gap, which matches a count of 0.
  gapBegin_ = 0;
  gapEnd_ = static_cast<int>(order_.size());
  byId_.Clear();
}

// The new particle is zeroed and not yet in the id index; the caller writes its id and then calls
// IndexId.
Particle& ParticleSequence::InsertAt(int position) {
  BRAKOVEL_ASSERT(position >= 0 && position <= count_);
  const Slot slot = Allocate();
  InsertInOrder(position, slot);
  ++count_;
  ++version_;
  return *AtSlot(slot);
}

void ParticleSequence::EraseAt(int position) {
  BRAKOVEL_ASSERT(position >= 0 && position < count_);
  // Read before the order changes: afterwards this position names the next particle.
  const Slot slot = SlotAt(position);
  const Particle* const element = AtSlot(slot);
  EraseFromOrder(position);
  // Drops the index entry only if it leads to this very slot, so erasing a particle that was not
  // indexed leaves another's entry under the same id alone.
  if (byId_.Find(element->id) == slot) {
    byId_.Erase(element->id);
  }
  --count_;
  ++version_;
  BRAKOVEL_ASSERT(count_ >= 0);
  freeSlots_.push_back(slot);
}

void ParticleSequence::Refill(int count, Workers& workers) {
  // Rounds up: 4500 particles take (4500 + 1999) / 2000 = 3 chunks, and 0 take none.
  const std::size_t chunks = (static_cast<std::size_t>(count) + kChunkSize - 1) / kChunkSize;
  BRAKOVEL_ASSERT(chunks <= ParticleChunks::kMostChunks);
  chunks_.resize(std::min(chunks_.size(), chunks));
  while (chunks_.size() < chunks) {
    // Left uninitialised, so that the parallel loop below makes the first write to it.
    chunks_.push_back(std::make_unique_for_overwrite<Particle[]>(kChunkSize));
  }
  ChunksChanged();
  // For 4500 particles the last of 3 chunks holds 4500 - 2 * 2000 = 500. A count of 0 is set apart
  // because chunks - 1 would wrap around.
  usedInLastChunk_ = count == 0 ? kChunkSize : static_cast<std::size_t>(count) - (chunks - 1) * kChunkSize;
  freeSlots_ = std::vector<Slot>();
  // Replaces the order array when it is too short or far too long: for 1000 particles, one of up
  // to 6000 entries is kept.
  if (order_.size() < static_cast<std::size_t>(count) || order_.size() > 4 * static_cast<std::size_t>(count) + kChunkSize) {
    order_ = std::vector<Slot>(static_cast<std::size_t>(count));
  }
  gapBegin_ = count;
  gapEnd_ = static_cast<int>(order_.size());
  // Position k is particle number k. Each particle's id is written here, on
  // all threads, so that the pages of new chunks are faulted in in parallel.
  ParallelChunks(workers, count, kRefillGrain, [&](int, int begin, int end) {
    for (int position = begin; position < end; ++position) {
      const auto number = static_cast<std::size_t>(position);
      const Slot slot = ParticleChunks::SlotOf(number / kChunkSize, number % kChunkSize);
      // Only the id is set; the other fields hold old or indeterminate values until the caller
      // writes them.
      AtSlot(slot)->id = 0;
      order_[number] = slot;
    }
  });
  count_ = count;
  ++version_;
  // The id index keeps its room for IndexIds, which refills it.
}

void ParticleSequence::IndexIds(Workers& workers) {
  // The ids and slots side by side first, so that filling the index reads no particle.
  std::vector<ParticleId> ids(static_cast<std::size_t>(count_));
  std::vector<Slot> slots(static_cast<std::size_t>(count_));
  ParallelChunks(workers, count_, kRefillGrain, [&](int, int begin, int end) {
    for (int i = begin; i < end; ++i) {
      const Slot slot = SlotAt(i);
      ids[static_cast<std::size_t>(i)] = AtSlot(slot)->id;
      slots[static_cast<std::size_t>(i)] = slot;
    }
  });
  byId_.Fill(
      ids.size(), [&](std::size_t i) { return ids[i]; }, [&](std::size_t i) { return slots[i]; });
}

void ParticleSequence::Arrange(const std::vector<int>& positions, Workers& workers) {
  BRAKOVEL_ASSERT(static_cast<int>(positions.size()) == count_);
  // With the gap behind the last particle, order_ can be indexed by position directly, as both
  // loops below do.
  MoveGap(count_);
  const std::size_t chunks = (static_cast<std::size_t>(count_) + kChunkSize - 1) / kChunkSize;
  // Old and new chunks exist side by side until the copy is done, so the particle memory briefly
  // doubles.
  std::vector<std::unique_ptr<Particle[]>> arranged(chunks);
  for (auto& chunk : arranged) {
    chunk = std::make_unique_for_overwrite<Particle[]>(kChunkSize);
  }
  const ParticleChunks to(arranged.data());
  ParallelChunks(workers, count_, kRefillGrain, [&](int, int begin, int end) {
    for (int number = begin; number < end; ++number) {
      const auto at = static_cast<std::size_t>(number);
      *to.AtSlot(ParticleChunks::SlotOf(at / kChunkSize, at % kChunkSize)) =
          *AtSlot(order_[static_cast<std::size_t>(positions[at])]);
    }
  });
  // Only now: the copies read the old slots.
  ParallelChunks(workers, count_, kRefillGrain, [&](int, int begin, int end) {
    // With positions {2, 0, 1}, record 0 is now the particle at position 2, so order_[2] gets the
    // slot of number 0. As no position occurs twice, no two threads write the same entry.
    for (int number = begin; number < end; ++number) {
      const auto at = static_cast<std::size_t>(number);
      order_[static_cast<std::size_t>(positions[at])] = ParticleChunks::SlotOf(at / kChunkSize, at % kChunkSize);
    }
  });
  chunks_ = std::move(arranged);
  ChunksChanged();
  usedInLastChunk_ = count_ == 0 ? kChunkSize : static_cast<std::size_t>(count_) - (chunks - 1) * kChunkSize;
  // The free slots named places in the old chunks; the new ones are packed without holes.
  freeSlots_ = std::vector<Slot>();
  // Every element is the one its id finds, so indexing them afresh gives
  // the same index at the new slots.
  IndexIds(workers);
}

// Closes the gap's place in the middle first, since ParticleOrder reads slots by plain position
// and knows of no gap.
ParticleOrder ParticleSequence::Ordered() {
  MoveGap(count_);
  return {ParticleChunks(chunks_.data()), order_.data()};
}

void ParticleSequence::MoveGap(int position) {
  const int gap = gapEnd_ - gapBegin_;
  // With no gap there is nothing to shift: the array is full and only the place where a gap would
  // open changes.
  if (gap == 0) {
    gapBegin_ = gapEnd_ = position;
    return;
  }
  Slot* data = order_.data();
  if (position < gapBegin_) {
    // With the gap at [6, 9) and position 4, entries 4 and 5 move to 7 and 8 and the gap becomes
    // [4, 7). The ranges may overlap when more moves than the gap is wide, hence memmove.
    const int moved = gapBegin_ - position;
    std::memmove(data + gapEnd_ - moved, data + position, static_cast<std::size_t>(moved) * sizeof(Slot));
    gapBegin_ = position;
    gapEnd_ -= moved;
  } else if (position > gapBegin_) {
    // The reverse: with the gap at [4, 7) and position 6, entries 7 and 8 move to 4 and 5, and the
    // gap becomes [6, 9).
    const int moved = position - gapBegin_;
    std::memmove(data + gapBegin_, data + gapEnd_, static_cast<std::size_t>(moved) * sizeof(Slot));
    gapBegin_ = position;
    gapEnd_ += moved;
  }
}

void ParticleSequence::InsertInOrder(int position, Slot slot) {
  if (gapBegin_ == gapEnd_) {
    // Room for as many again, the gap where the insertion goes; but a world
    // holds at most kMaxParticles, so one that fills up holds no room beyond.
    const std::size_t stored = order_.size();
    std::size_t grown = std::max<std::size_t>(1024, 2 * stored);
    // An array already at the limit is not capped, or it would gain no room and the write below
    // would have no gap.
    if (stored < kMaxParticles) {
      grown = std::min<std::size_t>(grown, kMaxParticles);
    }
    std::vector<Slot> larger(grown, 0);
    const auto before = static_cast<std::size_t>(position);
    std::copy(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(before), larger.begin());
    // The tail goes to the far end. With 1024 stored and position 1000, the last 24 entries end
    // the 2048 and the gap is [1000, 2024).
    std::copy(order_.begin() + static_cast<std::ptrdiff_t>(before), order_.end(),
              larger.end() - static_cast<std::ptrdiff_t>(stored - before));
    order_ = std::move(larger);
    gapBegin_ = position;
    gapEnd_ = position + static_cast<int>(grown - stored);
  }
  MoveGap(position);
  // The gap now starts right after the new entry, so an insertion at the next position shifts
  // nothing.
  order_[static_cast<std::size_t>(gapBegin_++)] = slot;
}

void ParticleSequence::EraseFromOrder(int position) {
  // Puts the gap just behind the entry, then widens it backwards over it. Erasing at rising
  // positions therefore shifts only the entries in between.
  MoveGap(position + 1);
  --gapBegin_;
}

// Uses the id the element has now, so the id must be written first. The slot is recovered from the
// address by a search over the chunks.
void ParticleSequence::IndexId(Particle& element) { byId_.Set(element.id, SlotOf(&element)); }

Particle* ParticleSequence::FindById(ParticleId id) const {
  const Slot slot = byId_.Find(id);
  return slot >= 0 ? AtSlot(slot) : nullptr;
}

// Counts whole chunks and vector capacities, so unused room is included.
std::size_t ParticleSequence::MemoryBytes() const {
  return chunks_.size() * kChunkSize * sizeof(Particle) + chunksByAddress_.capacity() * sizeof(int) +
         freeSlots_.capacity() * sizeof(Slot) + order_.capacity() * sizeof(Slot) + byId_.MemoryBytes();
}

std::string ParticleSequence::Validate() const {
  // Checked first, because the loops below rely on the count and the gap to stay inside the order
  // array.
  if (static_cast<int>(order_.size()) - (gapEnd_ - gapBegin_) != count_ || gapBegin_ > gapEnd_ || count_ < 0) {
    return "the order array holds " + std::to_string(order_.size() - static_cast<std::size_t>(gapEnd_ - gapBegin_)) +
           " particles, the count says " + std::to_string(count_);
  }
  // How many particle numbers have been handed out, whether live or freed: all of the full chunks
  // and the used part of the last.
  const std::size_t held = chunks_.empty() ? 0 : (chunks_.size() - 1) * kChunkSize + usedInLastChunk_;
  // The number of the particle a slot names, or `held` when it names none in use.
  const auto numberOf = [&](Slot slot) {
    const std::size_t number = ParticleChunks::NumberOf(slot);
    // The round trip through SlotOf rejects a slot whose offset falls inside a record and not at
    // its start.
    const bool names = slot >= 0 && number < held && ParticleChunks::SlotOf(number / kChunkSize, number % kChunkSize) == slot;
    return names ? number : held;
  };
  std::vector<bool> inSequence(held, false);
  for (int position = 0; position < count_; ++position) {
    const Slot found = SlotAt(position);
    const std::size_t number = numberOf(found);
    if (number == held) {
      return "the order array at position " + std::to_string(position) + " names no particle of the sequence";
    }
    if (inSequence[number]) {
      return "the order array names particle " + std::to_string(AtSlot(found)->id) + " at position " +
             std::to_string(position) + " twice";
    }
    inSequence[number] = true;
  }
  for (const Slot slot : freeSlots_) {
    const std::size_t number = numberOf(slot);
    if (number == held || inSequence[number]) {
      return "a free slot is in the sequence";
    }
  }
  // Keeps the first fault found; later entries return at once.
  std::string indexBroken;
  byId_.ForEach([&](ParticleId id, Slot slot) {
    if (!indexBroken.empty()) {
      return;
    }
    const std::size_t number = numberOf(slot);
    if (number == held || !inSequence[number]) {
      indexBroken = "the id index maps " + std::to_string(id) + " to a particle outside the sequence";
    } else if (AtSlot(slot)->id != id) {
      indexBroken = "the id index maps " + std::to_string(id) + " to particle " + std::to_string(AtSlot(slot)->id);
    }
  });
  if (!indexBroken.empty()) {
    return indexBroken;
  }
  // The other direction: every particle must be found by its id. This catches one that was never
  // indexed, and two that share an id, since the index leads to only one of them.
  for (int position = 0; position < count_; ++position) {
    const Particle* const element = At(position);
    if (FindById(element->id) != element) {
      return "particle " + std::to_string(element->id) + " is not the one its id finds";
    }
  }
  return {};
}

// --- Snapshot ---

SnapshotEntry* Snapshot::Refill(int count, bool* shrank) {
  entries_.resize(static_cast<std::size_t>(count));
  const bool gaveBack = ShrinkIfSparse(entries_);
  if (shrank != nullptr) {
    *shrank = gaveBack;
  }
  // The entries are about to be overwritten, so both marks go until the caller sets them again.
  takenFrom_.reset();
  current_.reset();
  // Taken last, as resizing or shrinking may move the entries.
  return entries_.data();
}

void Snapshot::Clear() {
  entries_.clear();
  takenFrom_.reset();
  current_.reset();
}

}  // namespace brakovel
