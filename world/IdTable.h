#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "world/FlatMap.h"

namespace brakovel {

// A 32-bit value by id, never -1: dense over the ids' span while that span is
// at most a few times the number of ids held, as it is while ids are handed
// out in order (4 bytes an id); a hash table otherwise, which it stays until
// cleared or refilled.
class IdTable {
 public:
  using Id = std::int32_t;
  using Value = std::int32_t;
  static constexpr Value kNone = -1;

  // While ids are handed out in order, the table grows by doubling up to the
  // span of `mostHeld` ids first, the most its owner holds, so that a full
  // owner's table holds no room beyond them.
  explicit IdTable(std::size_t mostHeld = 0) : mostHeld_(mostHeld) {}

  // The value held for `id`, or kNone.
  Value Find(Id id) const {
    if (dense_) {
      const auto offset = static_cast<std::uint64_t>(std::int64_t{id} - base_);
      return offset < table_.size() ? table_[static_cast<std::size_t>(offset)] : kNone;
    }
    return hashed_.Find(id);
  }

  // Holds `value` for `id` from now on.
  void Set(Id id, Value value) {
    if (dense_ && !Covers(id)) {
      Widen(id);
    }
    if (!dense_) {
      hashed_.FindOrAdd(id) = value;
      return;
    }
    Value& held = table_[static_cast<std::size_t>(std::int64_t{id} - base_)];
    held_ += held == kNone ? 1 : 0;
    held = value;
  }

  void Erase(Id id) {
    if (!dense_) {
      hashed_.Erase(id);
      return;
    }
    if (!Covers(id) || table_[static_cast<std::size_t>(std::int64_t{id} - base_)] == kNone) {
      return;
    }
    table_[static_cast<std::size_t>(std::int64_t{id} - base_)] = kNone;
    --held_;
    // A span mostly of gaps would hold its memory for ids long gone.
    if (table_.size() > 2 * kSpanPerId * held_ + kSlack) {
      ToHash();
    }
  }

  // Empty and dense, with no more room than a small table's.
  void Clear() {
    dense_ = true;
    base_ = 0;
    held_ = 0;
    table_.clear();
    if (table_.capacity() > kSlack) {
      table_ = std::vector<Value>();
    }
    hashed_.Release();
  }

  // Empty, then holding valueAt(i) for keyAt(i), i below `count`, as Set
  // would one by one (a later equal key's value replacing an earlier one's).
  template <typename KeyAt, typename ValueAt>
  void Fill(std::size_t count, KeyAt keyAt, ValueAt valueAt) {
    Clear();
    if (count == 0) {
      return;
    }
    Id low = keyAt(0);
    Id high = low;
    for (std::size_t i = 1; i < count; ++i) {
      low = std::min(low, keyAt(i));
      high = std::max(high, keyAt(i));
    }
    if (!Fits(low, high, count)) {
      dense_ = false;
      hashed_.Fill(count, keyAt, valueAt);
      return;
    }
    base_ = low;
    table_.assign(static_cast<std::size_t>(std::int64_t{high} - low + 1), kNone);
    for (std::size_t i = 0; i < count; ++i) {
      Value& held = table_[static_cast<std::size_t>(std::int64_t{keyAt(i)} - base_)];
      held_ += held == kNone ? 1 : 0;
      held = valueAt(i);
    }
  }

  // visit(id, value) for every entry.
  template <typename Visit>
  void ForEach(Visit visit) const {
    if (!dense_) {
      hashed_.ForEach(visit);
      return;
    }
    for (std::size_t at = 0; at < table_.size(); ++at) {
      if (table_[at] != kNone) {
        visit(static_cast<Id>(base_ + static_cast<std::int64_t>(at)), table_[at]);
      }
    }
  }

  std::size_t Size() const { return dense_ ? held_ : hashed_.Size(); }
  bool Dense() const { return dense_; }
  std::size_t MemoryBytes() const { return table_.capacity() * sizeof(Value) + hashed_.MemoryBytes(); }

 private:
  // The span may be this many times the ids held, beyond a small table.
  static constexpr std::size_t kSpanPerId = 4;
  static constexpr std::size_t kSlack = 4096;

  bool Covers(Id id) const {
    return static_cast<std::uint64_t>(std::int64_t{id} - base_) < static_cast<std::uint64_t>(table_.size());
  }
  static bool Fits(std::int64_t low, std::int64_t high, std::size_t held) {
    return static_cast<std::size_t>(high - low + 1) <= kSpanPerId * held + kSlack;
  }

  // Room for `id` in the table, or the hash table when the span would grow too wide.
  void Widen(Id id) {
    if (table_.empty()) {
      base_ = id;
      table_.assign(1, kNone);
      return;
    }
    const std::int64_t low = std::min<std::int64_t>(base_, id);
    const std::int64_t high = std::max<std::int64_t>(base_ + static_cast<std::int64_t>(table_.size()) - 1, id);
    if (!Fits(low, high, held_ + 1)) {
      ToHash();
      return;
    }
    if (id > base_) {
      const auto size = static_cast<std::size_t>(high - base_ + 1);
      if (size > table_.capacity() && table_.capacity() < mostHeld_) {
        table_.reserve(std::max(size, std::min(2 * table_.capacity(), mostHeld_)));
      }
      table_.resize(size, kNone);
      return;
    }
    // Downwards by up to the table's size again, as far as the span still
    // fits and ids go, so that ids given out in falling order move the table
    // a few times only.
    const auto size = static_cast<std::int64_t>(table_.size());
    const auto widest = static_cast<std::int64_t>(kSpanPerId * (held_ + 1) + kSlack) - size;
    const std::int64_t room = std::min({size, widest, base_ - std::int64_t{std::numeric_limits<Id>::min()}});
    const std::int64_t widened = std::max(base_ - low, room);
    table_.insert(table_.begin(), static_cast<std::size_t>(widened), kNone);
    base_ -= widened;
  }

  void ToHash() {
    std::vector<Id> ids;
    std::vector<Value> values;
    ids.reserve(held_);
    values.reserve(held_);
    ForEach([&](Id id, Value value) {
      ids.push_back(id);
      values.push_back(value);
    });
    dense_ = false;
    table_ = std::vector<Value>();
    base_ = 0;
    held_ = 0;
    hashed_.Fill(
        ids.size(), [&](std::size_t i) { return ids[i]; }, [&](std::size_t i) { return values[i]; });
  }

  std::size_t mostHeld_;
  bool dense_ = true;
  std::int64_t base_ = 0;
  std::size_t held_ = 0;
  std::vector<Value> table_;
  // Up to four fifths full: linear probing stays short.
  FlatMap<Id, Value, kNone> hashed_{1024, 80};
};

}  // namespace brakovel
