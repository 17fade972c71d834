#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "app/Pace.h"
#include "platform/Random.h"

namespace brakovel {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// A scripted clock driving the pacer as the main loop does: each pass takes
// its turn, sleeps until it (waking `oversleep` late), runs its step, and
// then works for `work` ticks.
struct PacedRun {
  PassPacer pacer;
  std::int64_t ticksPerSecond = kNanosPerSecond;
  std::int64_t now = 5'000'000'000;
  std::vector<std::int64_t> stepTimes;
  int sleeps = 0;

  void Passes(
      int count, std::int64_t work, const std::function<std::int64_t()>& oversleep = [] { return 0; }) {
    for (int pass = 0; pass < count; ++pass) {
      const std::int64_t due = pacer.TakeTurn(now, ticksPerSecond);
      if (due > now) {
        ++sleeps;
        now = due + oversleep();
      }
      stepTimes.push_back(now);
      now += work;
    }
  }

  // Steps taken in [from, to).
  int StepsBetween(std::int64_t from, std::int64_t to) const {
    int count = 0;
    for (const std::int64_t time : stepTimes) {
      count += time >= from && time < to ? 1 : 0;
    }
    return count;
  }
};

TEST(PaceTest, TheChoiceListsThePacesFastestFirstWithMaxAsTheDefault) {
  ASSERT_EQ(std::size(kPaces), 8U);
  EXPECT_STREQ(kPaces[0].caption, "max");
  EXPECT_EQ(kPaces[0].stepsPerSecond, 0);
  for (std::size_t k = 1; k < std::size(kPaces); ++k) {
    EXPECT_EQ(std::to_string(kPaces[k].stepsPerSecond) + "/s", kPaces[k].caption);
    EXPECT_LT(kPaces[k].stepsPerSecond, kPaces[k - 1].stepsPerSecond == 0 ? 1'000'000 : kPaces[k - 1].stepsPerSecond);
  }
  EXPECT_FALSE(PassPacer().Paced()) << "a new pacer runs as fast as it can";
  EXPECT_STREQ(kPaces[4].caption, "120/s");
  EXPECT_STREQ(kPaces[5].caption, "60/s");
  EXPECT_STREQ(kPaces[6].caption, "30/s");
  EXPECT_STREQ(kPaces[7].caption, "15/s");
}

TEST(PaceTest, From120PerSecondDownEveryStepIsShown) {
  const struct {
    std::int32_t rate;
    bool everyStep;
  } cases[] = {{0, false}, {960, false}, {480, false}, {240, false}, {120, true}, {60, true}, {30, true}, {15, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(ShowsEveryStep(c.rate), c.everyStep) << c.rate;
  }
}

TEST(PaceTest, StepsPerSecondOfWallTimeMatchThePace) {
  const struct {
    std::int32_t rate;
    std::int64_t ticksPerSecond;
    std::int64_t work;  // per pass, in ticks
  } cases[] = {
      {960, kNanosPerSecond, 0},         {960, kNanosPerSecond, 700'000},
      {480, kNanosPerSecond, 1'500'000}, {240, kNanosPerSecond, 10'000},
      {120, kNanosPerSecond, 8'000'000}, {960, 1'000'000, 0},
      {120, 1'000'000, 3'000},           {960, 3'579'545, 100},
      {60, kNanosPerSecond, 2'000'000},  {30, kNanosPerSecond, 30'000'000},
      {15, kNanosPerSecond, 0},          {15, 1'000'000, 60'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << "/s, " << c.ticksPerSecond << " ticks/s, work " << c.work);
    PacedRun run;
    run.ticksPerSecond = c.ticksPerSecond;
    run.pacer.SetStepsPerSecond(c.rate);
    const std::int64_t start = run.now;
    run.Passes(c.rate * 12, c.work);
    // Ten whole seconds from the first step on.
    const int steps = run.StepsBetween(start, start + 10 * c.ticksPerSecond);
    EXPECT_EQ(steps, c.rate * 10);
    EXPECT_GT(run.sleeps, c.rate * 11) << "early passes sleep";
  }
}

TEST(PaceTest, LateWakingNeverDrifts) {
  // Each sleep ends up to a tenth of an interval late; every step still comes at its exact turn.
  RandomSource random(11);
  PacedRun run;
  run.pacer.SetStepsPerSecond(960);
  const std::int64_t start = run.now;
  run.Passes(960 * 30, 50'000, [&] { return static_cast<std::int64_t>(random.RandomUpTo(100'000)); });
  for (std::size_t k = 0; k < run.stepTimes.size(); k += 997) {
    const std::int64_t turn = start + static_cast<std::int64_t>(k) * kNanosPerSecond / 960;
    ASSERT_GE(run.stepTimes[k], turn) << k;
    ASSERT_LE(run.stepTimes[k], turn + 100'000) << k;
  }
  EXPECT_EQ(run.StepsBetween(start, start + 29 * kNanosPerSecond), 960 * 29);
}

TEST(PaceTest, AThreadPutAsideForMillisecondsKeepsEveryPaceWithoutABurst) {
  // As measured at load 16 on 15 cores: most sleeps end a tenth of a
  // millisecond late, one in a hundred 3 to 13 ms late (the thread waited for a core).
  for (const PaceEntry& pace : kPaces) {
    if (pace.stepsPerSecond == 0) {
      continue;
    }
    SCOPED_TRACE(pace.caption);
    RandomSource random(static_cast<std::uint64_t>(pace.stepsPerSecond));
    PacedRun run;
    run.pacer.SetStepsPerSecond(pace.stepsPerSecond);
    const std::int64_t start = run.now;
    run.Passes(pace.stepsPerSecond * 32, 50'000, [&] {
      const bool putAside = random.RandomUpTo(100) == 0;
      return static_cast<std::int64_t>(putAside ? 3'000'000 + random.RandomUpTo(10'000'000)
                                                : random.RandomUpTo(300'000));
    });
    const int steps = run.StepsBetween(start, start + 30 * kNanosPerSecond);
    EXPECT_GE(steps, pace.stepsPerSecond * 30 * 99 / 100);
    EXPECT_LE(steps, pace.stepsPerSecond * 30);
    // A pass woken late runs at once after the late one; from then on the
    // passes keep half an interval apart, so no three come within that.
    const std::int64_t halfInterval = kNanosPerSecond / pace.stepsPerSecond / 2;
    for (std::size_t k = 2; k < run.stepTimes.size(); ++k) {
      ASSERT_GE(run.stepTimes[k] - run.stepTimes[k - 2], halfInterval) << "no burst at pass " << k;
    }
  }
}

TEST(PaceTest, APassBehindByLessThanTheAllowanceIsMadeUpAtTwiceThePace) {
  PacedRun run;
  run.pacer.SetStepsPerSecond(960);
  const std::int64_t start = run.now;
  const std::int64_t interval = kNanosPerSecond / 960;
  run.Passes(100, 10'000);
  run.now += 12'000'000;  // put aside for 12 ms
  run.Passes(960 * 2, 10'000);
  // Within a second the passes are back on their turns; none came twice as fast.
  for (std::size_t k = 100 + 960; k < run.stepTimes.size(); ++k) {
    ASSERT_EQ(run.stepTimes[k], start + static_cast<std::int64_t>(k) * kNanosPerSecond / 960) << k;
  }
  for (std::size_t k = 101; k < 100 + 960; ++k) {
    ASSERT_GE(run.stepTimes[k] - run.stepTimes[k - 1], interval / 2) << k;
  }
  EXPECT_EQ(run.StepsBetween(start, start + 2 * kNanosPerSecond), 960 * 2);
}

TEST(PaceTest, AStallOrAPauseIsNotMadeUpByABurst) {
  const struct {
    const char* name;
    std::int64_t stall;
  } cases[] = {{"a slow pass of half a second", kNanosPerSecond / 2},
               {"a pass of 40 ms, past the allowance", 40'000'000},
               {"a paused minute", 60 * kNanosPerSecond}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PacedRun run;
    run.pacer.SetStepsPerSecond(120);
    run.Passes(50, 1'000'000);
    run.now += c.stall;
    const std::int64_t resumed = run.now;
    const std::size_t first = run.stepTimes.size();
    run.Passes(40, 1'000'000);
    EXPECT_EQ(run.stepTimes[first], resumed) << "the first pass after the stall runs at once";
    for (std::size_t k = first + 1; k < run.stepTimes.size(); ++k) {
      ASSERT_EQ(run.stepTimes[k] - run.stepTimes[first], static_cast<std::int64_t>(k - first) * kNanosPerSecond / 120)
          << "a new schedule from the resumed pass on, pass " << k;
    }
  }
}

TEST(PaceTest, APassLateByLessThanAnIntervalKeepsTheSchedule) {
  PacedRun run;
  run.pacer.SetStepsPerSecond(240);
  const std::int64_t start = run.now;
  const std::int64_t interval = kNanosPerSecond / 240;
  run.Passes(10, 0);
  run.now = start + 10 * interval + interval * 3 / 4;  // pass 10 comes three quarters late
  run.Passes(10, 0);
  EXPECT_EQ(run.stepTimes[10], start + 10 * interval + interval * 3 / 4);
  EXPECT_EQ(run.stepTimes[11], run.stepTimes[10] + interval / 2) << "half an interval after the late one";
  for (std::size_t k = 12; k < run.stepTimes.size(); ++k) {
    EXPECT_EQ(run.stepTimes[k], start + static_cast<std::int64_t>(k) * kNanosPerSecond / 240) << k;
  }
}

TEST(PaceTest, MaxAndAnOverloadedMachineNeverWait) {
  PacedRun max;
  max.Passes(1000, 100);
  EXPECT_EQ(max.sleeps, 0);
  EXPECT_EQ(max.stepTimes.back() - max.stepTimes.front(), 999 * 100);

  // Each pass takes longer than the 120/s interval: they follow each other at once.
  PacedRun overloaded;
  overloaded.pacer.SetStepsPerSecond(120);
  overloaded.Passes(1000, kNanosPerSecond / 100);
  EXPECT_EQ(overloaded.sleeps, 0);
  EXPECT_EQ(overloaded.stepTimes.back() - overloaded.stepTimes.front(), 999 * kNanosPerSecond / 100);
}

TEST(PaceTest, ANewPaceOrARestartBeginsAtOnce) {
  PacedRun run;
  run.pacer.SetStepsPerSecond(120);
  run.Passes(5, 0);
  const std::int64_t changed = run.now;
  run.pacer.SetStepsPerSecond(480);
  run.Passes(5, 0);
  EXPECT_EQ(run.stepTimes[5], changed);
  EXPECT_EQ(run.stepTimes[9] - run.stepTimes[5], 4 * kNanosPerSecond / 480);

  run.pacer.Restart();
  const std::int64_t restarted = run.now;
  run.Passes(2, 0);
  EXPECT_EQ(run.stepTimes[10], restarted);
  EXPECT_EQ(run.stepTimes[11], restarted + kNanosPerSecond / 480);
}

}  // namespace
}  // namespace brakovel
