/*
 * Runs FlatMap beside a std::map through the same pseudo-random operations, then compares lookups
 * and a full traversal. The free value -1 doubles as the answer for an absent key, so the stored
 * values stay within 0 to 999. A second test follows one map from no slots through its first
 * entry, Clear and Release.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

#include "world/FlatMap.h"

namespace brakovel {
namespace {

// Random additions, overwrites and erasures against std::map, in tables
// small enough that runs wrap around the end and erasures shift entries
// back across it; keys include 0, negatives and ones that share a home slot.
TEST(FlatMap, AgreesWithAnOrderedMapUnderAdditionsAndErasures) {
  const struct {
    const char* name;
    int keySpan;
    std::size_t minimumSlots;
    std::size_t maxLoadPercent;
  } cases[] = {
      {"few keys, a tight table", 40, 4, 80},
      {"many keys, half full", 3000, 64, 50},
  };
  for (const auto& c : cases) {
    FlatMap<std::int32_t, std::int32_t, -1> map(c.minimumSlots, c.maxLoadPercent);
    std::map<std::int32_t, std::int32_t> expected;
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
      // Shifts a quarter of the span below zero: a span of 40 gives keys -10 to 29.
      const auto key = static_cast<std::int32_t>(random() % static_cast<unsigned>(c.keySpan)) - c.keySpan / 4;
      if (random() % 3 == 0) {
        map.Erase(key);
        expected.erase(key);
      } else {
        const auto value = static_cast<std::int32_t>(random() % 1000);
        map.FindOrAdd(key) = value;
        expected[key] = value;
      }
      ASSERT_EQ(map.Size(), expected.size()) << c.name << " round " << round;
      // The load limit in whole numbers: at 80 percent, 4 slots may hold 3 entries (300 <= 320)
      // but not 4.
      ASSERT_LE(100 * map.Size(), c.maxLoadPercent * map.Slots()) << c.name;
    }
    // Runs past both ends of the keys used, so keys that were never added are looked up too.
    for (std::int32_t key = -c.keySpan; key < c.keySpan; ++key) {
      const auto found = expected.find(key);
      EXPECT_EQ(map.Find(key), found != expected.end() ? found->second : -1) << c.name << " key " << key;
    }
    std::map<std::int32_t, std::int32_t> visited;
    map.ForEach([&](std::int32_t key, std::int32_t value) { visited[key] = value; });
    EXPECT_EQ(visited, expected) << c.name;
  }
}

TEST(FlatMap, ANewEntryHoldsTheFreeValueAndClearingKeepsTheRoom) {
  FlatMap<std::uint64_t, std::int32_t, -1> map(64, 50);
  EXPECT_EQ(map.Find(0), -1);  // no slots yet
  std::int32_t& added = map.FindOrAdd(0);
  EXPECT_EQ(added, -1);
  added = 5;
  EXPECT_EQ(map.Find(0), 5);
  EXPECT_EQ(map.Size(), 1U);
  const std::size_t slots = map.Slots();
  map.Clear();
  EXPECT_EQ(map.Slots(), slots);
  EXPECT_EQ(map.Size(), 0U);
  EXPECT_EQ(map.Find(0), -1);
  map.Release();
  EXPECT_EQ(map.MemoryBytes(), 0U);
}

}  // namespace
}  // namespace brakovel
