/*
 * Damages a small sound world in one way at a time and compares ValidateWorld's answer with the
 * exact message expected, where an empty string means sound. Some changes must go unreported, such
 * as a dangling slot or a Snapshot that is no longer current. The last part checks the assertion
 * macro in whichever form the build has it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/Assert.h"
#include "tests/support/Scenes.h"
#include "world/Simulation.h"
#include "world/Validate.h"

namespace brakovel {
namespace {

// An entry changed behind the Snapshot's back, as a fault would change it.
SnapshotEntry& EntryOf(World& world, int position) {
  // The cast lifts the const of the accessor's view only; the World itself is passed as non-const.
  return const_cast<SnapshotEntry&>(world.snapshot.Entries()[static_cast<std::size_t>(position)]);
}

// A small linked world with a current Snapshot, broken one way per case.
TEST(ValidateWorld, NamesTheFirstBrokenInvariant) {
  struct Case {
    const char* name;
    std::function<void(World&)> breakIt;
    // Compared as a whole, so ids, slot numbers and wording all have to match.
    std::string expected;  // empty: the world stays sound
  };
  const Case cases[] = {
      {"untouched", [](World&) {}, ""},
      {"a physics step and a strain pass", [](World& w) { StepPhysics(w, 1), UpdateLinkStrain(w); }, ""},
      {"a dangling slot", [](World& w) { w.particles.At(0)->linkId[3] = 12345; }, ""},
      {"a self link", [](World& w) { w.particles.At(0)->linkId[2] = w.particles.At(0)->id; },
       "particle 1 links to itself in slot 2"},
      {"a negative slot", [](World& w) { w.particles.At(0)->linkId[0] = -4; },
       "particle 1 holds the negative id -4 in slot 0"},
      {"an id not yet handed out", [](World& w) { w.nextId = 3; }, "particle 3 has an id outside 1 ... 2"},
      {"an id changed behind the index", [](World& w) { w.particles.At(0)->id = 2; },
       "sequence: the id index maps 1 to particle 2"},
      {"an id indexed twice",
       [](World& w) {
         // The index entry for 2 stays behind and now leads to a particle whose id is 1, which is
         // the mismatch the message names.
         Particle* second = w.particles.At(1);
         second->id = 1;
         w.particles.IndexId(*second);
       },
       "sequence: the id index maps 2 to particle 1"},
      {"a Snapshot entry changed while current",
       [](World& w) {
         // Everything but the id is copied from the old entry, so no other difference can be
         // reported first.
         SnapshotEntry& entry = EntryOf(w, 1);
         entry = SnapshotEntry::Of(9, entry.x, entry.y, entry.Cohesive());
       },
       "the current Snapshot's entry 1 is for particle 9, the sequence holds 2 there"},
      {"a Snapshot entry of another cohesion",
       [](World& w) {
         SnapshotEntry& entry = EntryOf(w, 0);
         entry = SnapshotEntry::Of(entry.Id(), entry.x, entry.y, true);
       },
       "the current Snapshot's entry 0 has another cohesion than particle 1"},
      {"a particle's cohesion set to a value that does not make it cohesive",
       [](World& w) { w.particles.At(0)->cohesive = 2; }, ""},
      {"a particle added after the Snapshot", [](World& w) { AddParticle(w, {.x = 50, .y = 50, .tolerance = 5}); }, ""},
  };
  for (const Case& c : cases) {
    // A new world for each case, so that ids start at 1 again and the expected messages can name
    // them.
    testing::WorldFixture fixture;
    World& world = fixture.world;
    testing::AddLinkedGrid(world, 2, 2, 100, 100);
    TakeSnapshot(world);
    // Shows the world sound beforehand, so a message afterwards can only come from breakIt.
    ASSERT_EQ(ValidateWorld(world), "") << c.name;
    c.breakIt(world);
    EXPECT_EQ(ValidateWorld(world), c.expected) << c.name;
  }
}

TEST(ValidateWorld, ChecksTheSnapshotOnlyWhileItIsCurrent) {
  testing::WorldFixture fixture;
  World& world = fixture.world;
  testing::AddLinkedGrid(world, 2, 2, 100, 100);
  TakeSnapshot(world);
  // The Snapshot still has an entry for the erased particle, which would be a mismatch if it were
  // compared.
  world.particles.EraseAt(0);
  EXPECT_EQ(ValidateWorld(world), "");  // stale, and known to be
  TakeSnapshot(world);
  world.snapshot.Refill(world.snapshot.Count() - 1);  // one being refilled no longer claims to be current
  EXPECT_EQ(ValidateWorld(world), "");
}

#if defined(BRAKOVEL_ASSERTS)
// The statement runs in a child process, whose error output must match the text; the test process
// itself goes on.
TEST(BrakovelAssertDeathTest, StopsTheProgramAndNamesTheCondition) {
  const int answer = 41;
  EXPECT_DEATH(BRAKOVEL_ASSERT(answer == 42), "check failed: answer == 42");
}
#else
// The increment shows whether the condition ran. Since it does not in this build, a condition must
// have no side effect the program needs.
TEST(BrakovelAssert, IsCompiledOutWithoutEvaluatingItsCondition) {
  int evaluations = 0;
  BRAKOVEL_ASSERT(++evaluations == 0);
  EXPECT_EQ(evaluations, 0);
}
#endif

}  // namespace
}  // namespace brakovel
