#include <gtest/gtest.h>
#include <sched.h>

#include <string_view>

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

}  // namespace
}  // namespace brakovel
