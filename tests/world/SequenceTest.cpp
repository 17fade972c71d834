#include <gtest/gtest.h>

#include <vector>

#include "world/World.h"

namespace brakovel {
namespace {

// A sequence whose particles carry ids 1 ... count in order.
class SequenceTest : public ::testing::Test {
 protected:
  void Fill(int count) {
    for (int id = 1; id <= count; ++id) {
      sequence.InsertAfterCurrent().id = id;
    }
  }

  std::vector<ParticleId> Ids() {
    std::vector<ParticleId> ids;
    for (const Particle* p = sequence.First(); p != nullptr; p = ParticleSequence::Next(p)) {
      ids.push_back(p->id);
    }
    return ids;
  }

  ParticleId CurrentId() { return sequence.Current() ? sequence.Current()->id : 0; }

  ParticleSequence sequence;
};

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
    sequence.Rewind();
    while (sequence.Advance()) {
      visited.push_back(CurrentId());
      if (CurrentId() == c.deleted) {
        const int index = sequence.CurrentIndex();
        sequence.DeleteCurrent();
        EXPECT_EQ(sequence.CurrentIndex(), index - 1);
      }
    }
    EXPECT_EQ(visited, c.visited) << c.deleted;
    EXPECT_EQ(Ids(), c.left) << c.deleted;
    EXPECT_EQ(sequence.Count(), 3);
  }
}

TEST_F(SequenceTest, DeletingTheFirstLeavesNoCurrentElement) {
  Fill(2);
  sequence.SelectIndex(0);
  sequence.DeleteCurrent();
  EXPECT_EQ(sequence.Current(), nullptr);
  EXPECT_EQ(sequence.CurrentIndex(), -1);
  sequence.DeleteCurrent();  // nothing current: nothing happens
  EXPECT_EQ(Ids(), (std::vector<ParticleId>{2}));
}

TEST_F(SequenceTest, ElementsInsertedDuringAWalkAreNotVisited) {
  Fill(3);
  std::vector<ParticleId> visited;
  sequence.Rewind();
  while (sequence.Advance()) {
    visited.push_back(CurrentId());
    if (CurrentId() == 2) {
      sequence.InsertAfterCurrent().id = 20;
      sequence.InsertAfterCurrent().id = 21;
      EXPECT_EQ(sequence.CurrentIndex(), 3);
    }
  }
  EXPECT_EQ(visited, (std::vector<ParticleId>{1, 2, 3}));
  EXPECT_EQ(Ids(), (std::vector<ParticleId>{1, 2, 20, 21, 3}));
  EXPECT_EQ(sequence.CurrentIndex(), 4);  // Advance failed on the last element
}

TEST_F(SequenceTest, SelectIndexOutsideLeavesNoCurrentSoInsertionGoesToTheFront) {
  for (const int position : {-1, 3}) {
    sequence.Clear();
    Fill(3);
    EXPECT_FALSE(sequence.SelectIndex(position));
    EXPECT_EQ(sequence.Current(), nullptr);
    EXPECT_EQ(sequence.CurrentIndex(), -1);
    sequence.InsertAfterCurrent().id = 9;
    EXPECT_EQ(Ids(), (std::vector<ParticleId>{9, 1, 2, 3}));
    EXPECT_EQ(sequence.CurrentIndex(), 0);
  }
}

TEST_F(SequenceTest, SelectIndexReachesEveryPositionFromAnywhere) {
  Fill(9);
  for (const int from : {0, 4, 8}) {
    for (int to = 0; to < 9; ++to) {
      ASSERT_TRUE(sequence.SelectIndex(from));
      ASSERT_TRUE(sequence.SelectIndex(to));
      EXPECT_EQ(CurrentId(), to + 1);
      EXPECT_EQ(sequence.CurrentIndex(), to);
    }
  }
}

TEST_F(SequenceTest, MakeCurrentRestoresAReferenceAndItsIndex) {
  Fill(5);
  sequence.SelectIndex(3);
  Particle* taken = sequence.Current();
  sequence.SelectIndex(0);
  sequence.MakeCurrent(taken);
  EXPECT_EQ(CurrentId(), 4);
  EXPECT_EQ(sequence.CurrentIndex(), 3);  // counted from the front once
  ASSERT_TRUE(sequence.Advance());
  EXPECT_EQ(sequence.CurrentIndex(), 4);

  sequence.Rewind();
  Particle* none = sequence.Current();
  sequence.SelectIndex(2);
  sequence.MakeCurrent(none);
  EXPECT_EQ(sequence.CurrentIndex(), -1);
  ASSERT_TRUE(sequence.Advance());
  EXPECT_EQ(CurrentId(), 1);
}

TEST_F(SequenceTest, IndexAfterMakeCurrentFollowsLaterInsertAndDelete) {
  Fill(4);
  sequence.SelectIndex(2);
  Particle* third = sequence.Current();
  sequence.Rewind();
  sequence.MakeCurrent(third);
  sequence.InsertAfterCurrent().id = 7;
  EXPECT_EQ(sequence.CurrentIndex(), 3);
  sequence.MakeCurrent(third);
  sequence.DeleteCurrent();
  EXPECT_EQ(sequence.CurrentIndex(), 1);
  EXPECT_EQ(Ids(), (std::vector<ParticleId>{1, 2, 7, 4}));
}

TEST_F(SequenceTest, ElementsNeverMoveWhileInTheSequence) {
  Fill(1);
  sequence.SelectIndex(0);
  Particle* first = sequence.Current();
  for (int id = 2; id < 5000; ++id) {
    sequence.InsertAfterCurrent().id = id;
  }
  EXPECT_EQ(first->id, 1);
  EXPECT_EQ(sequence.First(), first);
}

TEST(Snapshot, CursorRulesMatchTheSequence) {
  Snapshot snapshot;
  EXPECT_FALSE(snapshot.Advance());
  EXPECT_EQ(snapshot.CurrentIndex(), -1);
  snapshot.InsertAfterCurrent().id = 1;
  snapshot.InsertAfterCurrent().id = 3;
  snapshot.SelectIndex(0);
  snapshot.InsertAfterCurrent().id = 2;
  EXPECT_EQ(snapshot.CurrentIndex(), 1);
  std::vector<ParticleId> ids;
  snapshot.Rewind();
  while (snapshot.Advance()) {
    ids.push_back(snapshot.Current()->id);
  }
  EXPECT_EQ(ids, (std::vector<ParticleId>{1, 2, 3}));
  EXPECT_EQ(snapshot.CurrentIndex(), 2);
  EXPECT_FALSE(snapshot.SelectIndex(3));
  EXPECT_EQ(snapshot.Current(), nullptr);
  snapshot.SelectIndex(0);
  snapshot.DeleteCurrent();
  EXPECT_EQ(snapshot.CurrentIndex(), -1);
  EXPECT_EQ(snapshot.Count(), 2);
}

}  // namespace
}  // namespace brakovel
