#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

#include "world/IdTable.h"

namespace brakovel {
namespace {

// Random settings and erasures against std::map: ids in the order they are
// handed out, in falling order, and spread so widely that only a hash holds
// them; and a dense table whose ids are nearly all erased.
TEST(IdTable, AgreesWithAnOrderedMapWhateverTheIds) {
  struct Case {
    const char* name;
    std::int32_t (*idOf)(int k, std::mt19937& random);
    bool eraseMost;
    bool denseAtEnd;
  };
  const Case cases[] = {
      {"handed out in order, some erased", [](int k, std::mt19937&) { return k + 1; }, false, true},
      {"in falling order", [](int k, std::mt19937&) { return 1'000'000 - k; }, false, true},
      {"around the lowest id", [](int k, std::mt19937&) { return INT32_MIN + 40'000 - k; }, false, true},
      {"spread over all ids",
       [](int, std::mt19937& random) { return static_cast<std::int32_t>(random()) / 4096 * 4096; }, false, false},
      {"in order, nearly all erased", [](int k, std::mt19937&) { return k + 1; }, true, false},
  };
  for (const Case& c : cases) {
    IdTable table;
    std::map<std::int32_t, std::int32_t> expected;
    std::mt19937 random(11);
    std::vector<std::int32_t> ids;
    for (int k = 0; k < 40'000; ++k) {
      const std::int32_t id = c.idOf(k, random);
      ids.push_back(id);
      const auto value = static_cast<std::int32_t>(random() % 100'000);
      table.Set(id, value);
      expected[id] = value;
      if (random() % 4 == 0) {
        const std::int32_t erased = ids[random() % ids.size()];
        table.Erase(erased);
        expected.erase(erased);
      }
    }
    if (c.eraseMost) {
      for (std::size_t k = 100; k < ids.size(); ++k) {
        table.Erase(ids[k]);
        expected.erase(ids[k]);
      }
    }
    ASSERT_EQ(table.Size(), expected.size()) << c.name;
    EXPECT_EQ(table.Dense(), c.denseAtEnd) << c.name;
    for (const std::int32_t id : ids) {
      for (const std::int32_t probe : {id, id + 1, id - 1}) {
        const auto found = expected.find(probe);
        ASSERT_EQ(table.Find(probe), found != expected.end() ? found->second : IdTable::kNone) << c.name << " " << probe;
      }
    }
    std::map<std::int32_t, std::int32_t> visited;
    table.ForEach([&](std::int32_t id, std::int32_t value) { visited[id] = value; });
    EXPECT_EQ(visited, expected) << c.name;
    // Dense, 4 bytes an id and the growth's room; otherwise a hash for what is left.
    EXPECT_LE(table.MemoryBytes(), 16 * (expected.size() + 4096)) << c.name;
  }
}

// A fill is what settings one by one would give, equal ids included, and
// chooses a dense table or a hash from the ids' span.
TEST(IdTable, FillAsSettingsOneByOne) {
  const struct {
    std::vector<std::int32_t> ids;
    bool dense;
  } cases[] = {
      {{5, 6, 7, 5, 9}, true},
      {{}, true},
      {{3, INT32_MAX, INT32_MIN, 3}, false},
  };
  for (const auto& c : cases) {
    IdTable filled;
    IdTable set;
    filled.Set(77, 1);  // replaced by the fill
    filled.Fill(
        c.ids.size(), [&](std::size_t i) { return c.ids[i]; }, [&](std::size_t i) { return static_cast<int>(i); });
    for (std::size_t i = 0; i < c.ids.size(); ++i) {
      set.Set(c.ids[i], static_cast<int>(i));
    }
    EXPECT_EQ(filled.Dense(), c.dense);
    EXPECT_EQ(filled.Size(), set.Size());
    EXPECT_EQ(filled.Find(77), IdTable::kNone);
    for (const std::int32_t id : c.ids) {
      EXPECT_EQ(filled.Find(id), set.Find(id)) << id;
    }
  }
}

}  // namespace
}  // namespace brakovel
