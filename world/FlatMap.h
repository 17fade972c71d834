#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace brakovel {

// For arrays refilled pass after pass: one that holds less than a quarter of
// its room (beyond a small reserve) gives the rest back, so a world that
// shrank returns its memory while one of about the same size keeps its room.
// True when it shrank.
template <typename T>
bool ShrinkIfSparse(std::vector<T>& values) {
  constexpr std::size_t kReserve = 4096;
  if (values.capacity() <= 4 * values.size() + kReserve) {
    return false;
  }
  values.shrink_to_fit();
  return true;
}

// A hash table of integer keys: open addressing with linear probing, the keys
// spread by Fibonacci hashing, a power-of-two number of slots. A slot is free
// while its value is kFree, so kFree is never stored. It grows by doubling,
// to at least `minimumSlots`, before an addition would make it fuller than
// `maxLoadPercent`.
template <typename Key, typename Value, Value kFree>
class FlatMap {
 public:
  static_assert(std::is_integral_v<Key>);

  FlatMap(std::size_t minimumSlots, std::size_t maxLoadPercent)
      : minimumSlots_(minimumSlots), maxLoadPercent_(maxLoadPercent) {}

  // Empty, with exactly `count` slots (a power of two) and no more room than a
  // much smaller table needs.
  void Reset(std::size_t count) {
    slots_.assign(count, Slot{Key{}, kFree});
    ShrinkIfSparse(slots_);
    used_ = 0;
  }
  // Empty, keeping its slots.
  void Clear() { Reset(slots_.size()); }
  // Empty, holding no memory.
  void Release() {
    slots_ = std::vector<Slot>();
    used_ = 0;
  }

  std::size_t Size() const { return used_; }
  std::size_t Slots() const { return slots_.size(); }
  std::size_t MemoryBytes() const { return slots_.capacity() * sizeof(Slot); }

  // The value held for `key`, or kFree.
  Value Find(Key key) const {
    if (slots_.empty()) {
      return kFree;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = Home(key, mask);; slot = (slot + 1) & mask) {
      if (slots_[slot].value == kFree || slots_[slot].key == key) {
        return slots_[slot].value;
      }
    }
  }

  // The value held for `key`; a new one holds kFree, and the caller stores
  // another in it at once. Valid until the next addition.
  Value& FindOrAdd(Key key) {
    if (100 * (used_ + 1) > maxLoadPercent_ * slots_.size()) {
      Grow();
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = Home(key, mask);; slot = (slot + 1) & mask) {
      Slot& found = slots_[slot];
      if (found.value == kFree) {
        found.key = key;
        ++used_;
        return found.value;
      }
      if (found.key == key) {
        return found.value;
      }
    }
  }

  void Erase(Key key) {
    if (slots_.empty()) {
      return;
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = Home(key, mask);
    for (; slots_[hole].key != key; hole = (hole + 1) & mask) {
      if (slots_[hole].value == kFree) {
        return;
      }
    }
    if (slots_[hole].value == kFree) {
      return;
    }
    // Backward shift: every later entry of the run that may fill the hole moves up.
    for (std::size_t next = (hole + 1) & mask; slots_[next].value != kFree; next = (next + 1) & mask) {
      const std::size_t home = Home(slots_[next].key, mask);
      if (((next - home) & mask) >= ((next - hole) & mask)) {
        slots_[hole] = slots_[next];
        hole = next;
      }
    }
    slots_[hole] = Slot{Key{}, kFree};
    --used_;
  }

  // Empty, then holding keyAt(i) -> valueAt(i) for every i below `count` as
  // FindOrAdd would one by one (a later equal key's value replacing an
  // earlier one's), with room for all of them at once. The entries go in in
  // the order of their slots, so that a large table fills from front to back
  // instead of missing the cache once an entry.
  template <typename KeyAt, typename ValueAt>
  void Fill(std::size_t count, KeyAt keyAt, ValueAt valueAt) {
    std::size_t room = minimumSlots_;
    while (100 * count > maxLoadPercent_ * room) {
      room *= 2;
    }
    Reset(room);
    const std::size_t mask = room - 1;
    // A bucket for each run of 64 slots, the entries counted into them in order.
    constexpr unsigned kRun = 6;
    std::vector<std::size_t> starts((room >> kRun) + 2, 0);
    for (std::size_t i = 0; i < count; ++i) {
      ++starts[(Home(keyAt(i), mask) >> kRun) + 2];
    }
    for (std::size_t bucket = 2; bucket < starts.size(); ++bucket) {
      starts[bucket] += starts[bucket - 1];
    }
    std::vector<Slot> sorted(count);
    for (std::size_t i = 0; i < count; ++i) {
      const Key key = keyAt(i);
      sorted[starts[(Home(key, mask) >> kRun) + 1]++] = Slot{key, valueAt(i)};
    }
    for (const Slot& entry : sorted) {
      FindOrAdd(entry.key) = entry.value;
    }
  }

  // visit(key, value) for every entry, in slot order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const Slot& slot : slots_) {
      if (slot.value != kFree) {
        visit(slot.key, slot.value);
      }
    }
  }

 private:
  struct Slot {
    Key key;
    Value value;
  };

  static std::size_t Home(Key key, std::size_t mask) {
    const auto bits = static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<Key>>(key));
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ULL) >> 32U) & mask;
  }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2 > minimumSlots_ ? old.size() * 2 : minimumSlots_, Slot{Key{}, kFree});
    used_ = 0;
    for (const Slot& kept : old) {
      if (kept.value != kFree) {
        FindOrAdd(kept.key) = kept.value;
      }
    }
  }

  std::size_t minimumSlots_;
  std::size_t maxLoadPercent_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

}  // namespace brakovel
