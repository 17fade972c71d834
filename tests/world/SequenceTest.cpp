#include <gtest/gtest.h>

#include <vector>

#include "platform/Random.h"
#include "tests/support/Scenes.h"
#include "tests/support/WorldEdits.h"
#include "world/Validate.h"
#include "world/Parallel.h"
#include "world/World.h"

namespace brakovel {
namespace {

// A sequence whose particles carry ids 1 ... count in order, and a walk over it
// as the reference passes take one.
class SequenceTest : public ::testing::Test {
 protected:
  void Fill(int count) {
    for (int id = 1; id <= count; ++id) {
      sequence.Append().id = id;
    }
  }

  std::vector<ParticleId> Ids() {
    std::vector<ParticleId> ids;
    for (const Particle& p : sequence) {
      ids.push_back(p.id);
    }
    return ids;
  }

  ParticleId CurrentId() { return walk.Current() ? walk.Current()->id : 0; }

  ParticleSequence sequence;
  testing::SequenceWalk walk{sequence};
};

TEST_F(SequenceTest, InsertAndEraseAtAPositionKeepOrderAndIndex) {
  struct Case {
    const char* name;
    void (*edit)(ParticleSequence&);
    std::vector<ParticleId> left;
  };
  const Case cases[] = {
      {"append", [](ParticleSequence& s) { s.Append().id = 9; }, {1, 2, 3, 4, 9}},
      {"insert at the front", [](ParticleSequence& s) { s.InsertAt(0).id = 9; }, {9, 1, 2, 3, 4}},
      {"insert in the middle", [](ParticleSequence& s) { s.InsertAt(2).id = 9; }, {1, 2, 9, 3, 4}},
      {"insert at the end", [](ParticleSequence& s) { s.InsertAt(4).id = 9; }, {1, 2, 3, 4, 9}},
      {"erase the first", [](ParticleSequence& s) { s.EraseAt(0); }, {2, 3, 4}},
      {"erase the last", [](ParticleSequence& s) { s.EraseAt(3); }, {1, 2, 3}},
      {"erase, then insert where it stood",
       [](ParticleSequence& s) {
         s.EraseAt(1);
         s.InsertAt(1).id = 9;
         s.InsertAt(2).id = 10;
       },
       {1, 9, 10, 3, 4}},
  };
  for (const Case& c : cases) {
    sequence.Clear();
    Fill(4);
    c.edit(sequence);
    for (Particle& p : sequence) {
      if (sequence.FindById(p.id) == nullptr) {
        sequence.IndexId(p);
      }
    }
    EXPECT_EQ(Ids(), c.left) << c.name;
    EXPECT_EQ(sequence.Count(), static_cast<int>(c.left.size())) << c.name;
    for (int k = 0; k < sequence.Count(); ++k) {
      EXPECT_EQ(sequence.At(k)->id, c.left[static_cast<std::size_t>(k)]) << c.name << " at " << k;
    }
    EXPECT_EQ(sequence.Validate(), "") << c.name;
  }
}

// A refill replaces whatever the sequence held, larger or smaller, across
// the chunks of particles, and leaves it as insertions would: order, the id
// index (the later of two equal ids found), and room to append and erase.
TEST_F(SequenceTest, RefillReplacesEveryParticleAsAppendsWould) {
  Workers workers(4);
  const int counts[] = {0, 5, 2000, 2001, 4096, 4097, 9000, 3};
  for (const int count : counts) {
    SCOPED_TRACE(count);
    sequence.Refill(count, workers);
    const ParticleOrder order = sequence.Ordered();
    for (int k = 0; k < count; ++k) {
      *order[k] = Particle{};
      order[k]->id = k == 1 ? 1 : k + 1;  // ids 1, 1, 3, 4, ...
    }
    sequence.IndexIds(workers);
    ASSERT_EQ(sequence.Count(), count);
    EXPECT_EQ(sequence.Validate(), count > 1 ? "particle 1 is not the one its id finds" : "");
    if (count > 1) {
      EXPECT_EQ(sequence.FindById(1), sequence.At(1)) << "the later one";
      sequence.At(0)->id = 2;
      sequence.IndexId(*sequence.At(0));
    }
    EXPECT_EQ(sequence.Validate(), "");
    for (int k = 0; k < count; ++k) {
      ASSERT_EQ(sequence.FindById(sequence.At(k)->id), sequence.At(k)) << k;
    }
    sequence.Append().id = count + 100;
    sequence.IndexId(*sequence.At(count));
    sequence.EraseAt(0);
    EXPECT_EQ(sequence.Validate(), "");
    EXPECT_EQ(sequence.Count() > 0 ? sequence.At(count - 1)->id : 0, count > 0 ? count + 100 : 0);
  }
}

// Insertions and removals at random places over several chunks, erased
// particles' room reused: every id finds its particle, and the order is the
// one a plain array would hold.
TEST_F(SequenceTest, ChurnAcrossChunksKeepsOrderAndIndex) {
  RandomSource random(7);
  std::vector<ParticleId> expected;
  ParticleId nextId = 1;
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 6000; ++k) {
      const int position = random.RandomUpTo(static_cast<int>(expected.size()));
      Particle& added = sequence.InsertAt(position);
      added.id = nextId++;
      sequence.IndexId(added);
      expected.insert(expected.begin() + position, added.id);
    }
    ParticleId erased = 0;
    for (int k = 0; k < 4000; ++k) {
      const int position = random.RandomUpTo(static_cast<int>(expected.size()) - 1);
      erased = sequence.At(position)->id;
      sequence.EraseAt(position);
      expected.erase(expected.begin() + position);
    }
    ASSERT_EQ(Ids(), expected) << "round " << round;
    for (int k = 0; k < sequence.Count(); ++k) {
      ASSERT_EQ(sequence.FindById(sequence.At(k)->id), sequence.At(k)) << "round " << round << " at " << k;
    }
    EXPECT_EQ(sequence.FindById(erased), nullptr);
    EXPECT_EQ(sequence.Validate(), "") << "round " << round;
  }
}

TEST_F(SequenceTest, WalkThatDeletesGoesOnWithTheFollower) {
  struct Case {
    ParticleId deleted;
    std::vector<ParticleId> visited;
    std::vector<ParticleId> left;
  };
  const Case cases[] = {
      {1, {1, 2, 3, 4}, {2, 3, 4}},
      {3, {1, 2, 3, 4}, {1, 2, 4}},
      {4, {1, 2, 3, 4}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    sequence.Clear();
    Fill(4);
    std::vector<ParticleId> visited;
    walk.Rewind();
    while (walk.Advance()) {
      visited.push_back(CurrentId());
      if (CurrentId() == c.deleted) {
        const int index = walk.CurrentIndex();
        walk.DeleteCurrent();
        EXPECT_EQ(walk.CurrentIndex(), index - 1);
      }
    }
    EXPECT_EQ(visited, c.visited) << c.deleted;
    EXPECT_EQ(Ids(), c.left) << c.deleted;
    EXPECT_EQ(sequence.Count(), 3);
  }
}

TEST_F(SequenceTest, DeletingTheFirstLeavesNoCurrentElement) {
  Fill(2);
  walk.SelectIndex(0);
  walk.DeleteCurrent();
  EXPECT_EQ(walk.Current(), nullptr);
  EXPECT_EQ(walk.CurrentIndex(), -1);
  walk.DeleteCurrent();  // nothing current: nothing happens
  EXPECT_EQ(Ids(), (std::vector<ParticleId>{2}));
}

// What the walk adds goes in after where it stands, and it stands on the
// newcomer; particles added during a walk are not visited.
TEST(SequenceWalk, AddsAfterTheCurrentAndSkipsWhatItAdded) {
  testing::WorldFixture fixture;
  World& world = fixture.world;
  for (const float x : {1.0F, 2.0F, 3.0F}) {
    AddParticle(world, {.x = x});
  }
  testing::SequenceWalk walk(world.particles);
  std::vector<float> visited;
  while (walk.Advance()) {
    visited.push_back(walk.Current()->x);
    if (walk.Current()->x == 2.0F) {
      walk.AddAfterCurrent(world, {.x = 20.0F});
      walk.AddAfterCurrent(world, {.x = 21.0F});
      EXPECT_EQ(walk.CurrentIndex(), 3);
    }
  }
  EXPECT_EQ(visited, (std::vector<float>{1.0F, 2.0F, 3.0F}));
  std::vector<float> order;
  for (const Particle& p : world.particles) {
    order.push_back(p.x);
  }
  EXPECT_EQ(order, (std::vector<float>{1.0F, 2.0F, 20.0F, 21.0F, 3.0F}));
  EXPECT_EQ(walk.CurrentIndex(), 4);  // Advance failed on the last element

  // Standing on none, the walk adds at the front; a full world adds nothing.
  walk.Rewind();
  walk.AddAfterCurrent(world, {.x = 0.5F});
  EXPECT_EQ(world.particles.At(0)->x, 0.5F);
  EXPECT_EQ(walk.CurrentIndex(), 0);
  world.maxParticles = world.particles.Count();
  EXPECT_EQ(walk.AddAfterCurrent(world, {.x = 0.7F}), 0);
  EXPECT_EQ(walk.CurrentIndex(), 0);
  EXPECT_EQ(ValidateWorld(world), "");
}

TEST_F(SequenceTest, SelectIndexOutsideLeavesNoCurrent) {
  for (const int position : {-1, 3}) {
    sequence.Clear();
    Fill(3);
    EXPECT_FALSE(walk.SelectIndex(position));
    EXPECT_EQ(walk.Current(), nullptr);
    EXPECT_EQ(walk.CurrentIndex(), -1);
    ASSERT_TRUE(walk.Advance());
    EXPECT_EQ(CurrentId(), 1);
  }
}

TEST_F(SequenceTest, SelectIndexReachesEveryPositionFromAnywhere) {
  Fill(9);
  for (const int from : {0, 4, 8}) {
    for (int to = 0; to < 9; ++to) {
      ASSERT_TRUE(walk.SelectIndex(from));
      ASSERT_TRUE(walk.SelectIndex(to));
      EXPECT_EQ(CurrentId(), to + 1);
      EXPECT_EQ(walk.CurrentIndex(), to);
    }
  }
}

TEST_F(SequenceTest, ElementsNeverMoveWhileInTheSequence) {
  Fill(1);
  Particle* first = sequence.At(0);
  for (int id = 2; id < 5000; ++id) {
    sequence.InsertAt(id % 2 == 0 ? 1 : sequence.Count()).id = id;
  }
  for (int k = 0; k < 1000; ++k) {
    sequence.EraseAt(sequence.Count() / 2);
  }
  EXPECT_EQ(first->id, 1);
  EXPECT_EQ(sequence.At(0), first);
  EXPECT_EQ(sequence.Count(), 3999);
}

// Arranging moves every record to the number its position is given, and
// keeps the order, the contents, the id index and the version: also with
// free slots among the records, and over several chunks.
TEST_F(SequenceTest, ArrangeNumbersTheRecordsAsGiven) {
  Workers workers(3);
  Fill(5000);
  for (int k = 0; k < 700; ++k) {
    sequence.EraseAt((k * 37) % sequence.Count());
  }
  for (int k = 0; k < 300; ++k) {
    Particle& p = sequence.InsertAt((k * 53) % sequence.Count());
    p.id = 6000 + k;
    sequence.IndexId(p);
  }
  for (int position = 0; position < sequence.Count(); ++position) {
    sequence.At(position)->x = static_cast<float>(position);
  }
  const std::vector<ParticleId> before = Ids();
  const std::uint64_t version = sequence.Version();
  std::vector<int> positions(static_cast<std::size_t>(sequence.Count()));
  for (std::size_t k = 0; k < positions.size(); ++k) {
    positions[k] = static_cast<int>(k);
  }
  RandomSource random(3);
  for (std::size_t k = positions.size(); k > 1; --k) {
    std::swap(positions[k - 1], positions[static_cast<std::size_t>(random.RandomUpTo(static_cast<int>(k) - 1))]);
  }
  sequence.Arrange(positions, workers);
  EXPECT_EQ(sequence.Validate(), "");
  EXPECT_EQ(Ids(), before);
  EXPECT_EQ(sequence.Version(), version);
  for (std::size_t k = 0; k < positions.size(); ++k) {
    ASSERT_EQ(sequence.NumberAt(positions[k]), k);
    ASSERT_EQ(sequence.At(positions[k])->x, static_cast<float>(positions[k]));
  }
  for (const ParticleId id : before) {
    ASSERT_NE(sequence.FindById(id), nullptr);
    ASSERT_EQ(sequence.FindById(id)->id, id);
  }
  // Later insertions take the slots after the arranged ones.
  Particle& added = sequence.InsertAt(0);
  added.id = 9000;
  sequence.IndexId(added);
  EXPECT_EQ(sequence.NumberAt(0), positions.size());
  EXPECT_EQ(sequence.Validate(), "");
}

// A world never holds more than kMaxParticles, so a sequence filled up to
// them one append at a time holds no chunk, order or index room beyond them;
// past them it grows on as before.
TEST_F(SequenceTest, AFullSequenceHoldsNoRoomBeyondItsParticles) {
  for (int id = 1; id <= kMaxParticles; ++id) {
    Particle& appended = sequence.Append();
    appended.id = id;
    sequence.IndexId(appended);
  }
  // The record, its slot in the order and its slot by id.
  constexpr std::size_t kPerParticle = sizeof(Particle) + 2 * sizeof(std::int32_t);
  EXPECT_LE(sequence.MemoryBytes(), kPerParticle * kMaxParticles + 64 * 1024);
  Particle& beyond = sequence.Append();
  beyond.id = kMaxParticles + 1;
  sequence.IndexId(beyond);
  EXPECT_EQ(sequence.FindById(kMaxParticles + 1), &beyond);
  EXPECT_EQ(sequence.FindById(1), sequence.At(0));
  EXPECT_EQ(sequence.Validate(), "");
}

}  // namespace
}  // namespace brakovel
