#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

#include "world/Parallel.h"

namespace brakovel {
namespace {

TEST(Threads, AQuotaAllowsItsWholeCoresRoundedUp) {
  const struct {
    std::string_view cpuMax;
    int threads;
  } cases[] = {
      {"max 100000\n", 0},  {"200000 100000\n", 2}, {"150000 100000", 2}, {"50000 100000\n", 1},
      {"100000 100000", 1}, {"", 0},                {"garbage", 0},       {"0 100000", 0},
      {"-5 100000", 0},     {"100000 0", 0},        {"12x 100000", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ThreadsInQuota(c.cpuMax), c.threads) << c.cpuMax;
  }
}

// Pinned to fewer cores (taskset), the process asks for no more threads.
TEST(Threads, NoMoreThanTheAffinityMaskHolds) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  EXPECT_GE(UsableThreads(), 1);
  EXPECT_LE(UsableThreads(), CPU_COUNT(&mask));
}

// Threads woken ahead leave for the next pass, which still runs every chunk
// once, also when new threads replace them first; and they may outlive the
// workers they were woken for (the sanitizer build tells if they then read
// what is gone, or if what a task the arena never ran holds is lost).
TEST(Threads, ThreadsWokenAheadLeaveForTheNextPass) {
  enum class Then { kPass, kPassAfterNewThreads, kGone };
  const Then thens[] = {Then::kPass, Then::kPassAfterNewThreads, Then::kGone};
  for (const int threads : {1, 2, UsableThreads()}) {
    for (const Then then : thens) {
      auto workers = std::make_unique<Workers>(threads);
      // Threads that took part in an earlier pass, as in a running world.
      ParallelChunks(*workers, 64, 1, [](int, int, int) {});
      workers->WakeAhead();
      if (then == Then::kGone) {
        workers.reset();
        continue;
      }
      if (then == Then::kPassAfterNewThreads) {
        // Fewer rather than more: oneTBB warns when asked for more than it has.
        workers->SetThreads(threads > 1 ? threads - 1 : 2);
      }
      std::vector<std::atomic<int>> runs(100);
      ParallelChunks(*workers, 1000, 10, [&](int chunk, int begin, int end) {
        EXPECT_EQ(begin, 10 * chunk);
        EXPECT_EQ(end, begin + 10);
        runs[static_cast<std::size_t>(chunk)].fetch_add(1);
      });
      for (const std::atomic<int>& run : runs) {
        EXPECT_EQ(run.load(), 1) << threads << " threads";
      }
    }
  }
}

}  // namespace
}  // namespace brakovel
