#include "world/Parallel.h"

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace brakovel {
namespace {

constexpr std::chrono::microseconds kLongestWaitAhead{500};

// Counts the passes begun on any workers' threads, for the tasks that wait
// for the next. Not the workers' own: those tasks may outlive them, and a
// task the arena never ran must hold nothing that needs freeing.
std::atomic<unsigned> passesBegun{0};

}  // namespace

struct Workers::Arena {
  explicit Arena(int threads) : arena(threads) {}
  // Whoever waits ahead stops.
  ~Arena() { passesBegun.fetch_add(1, std::memory_order_relaxed); }
  tbb::task_arena arena;
};

int ThreadsInQuota(std::string_view cpuMax) {
  // "<quota> <period>" in microseconds, or "max <period>" without a quota.
  const std::size_t space = cpuMax.find(' ');
  if (space == std::string_view::npos) {
    return 0;
  }
  long long quota = 0;
  long long period = 0;
  const char* const begin = cpuMax.data();
  const auto quotaRead = std::from_chars(begin, begin + space, quota);
  const auto periodRead = std::from_chars(begin + space + 1, begin + cpuMax.size(), period);
  if (quotaRead.ec != std::errc{} || quotaRead.ptr != begin + space || periodRead.ec != std::errc{} || quota <= 0 ||
      period <= 0) {
    return 0;
  }
  const long long threads = (quota + period - 1) / period;
  return threads < 1'000'000 ? static_cast<int>(threads) : 0;
}

int UsableThreads() {
  // oneTBB counts the cores of the affinity mask; a container's quota it
  // leaves to us (cgroup v2, where the process's own group is the root of
  // its namespace).
  int threads = tbb::info::default_concurrency();
  std::ifstream file("/sys/fs/cgroup/cpu.max");
  const std::string cpuMax((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const int quota = ThreadsInQuota(cpuMax);
  if (quota > 0 && quota < threads) {
    threads = quota;
  }
  return threads > 0 ? threads : 1;
}

Workers::Workers(int threads) : threads_(threads > 1 ? threads : 1) {}

Workers::~Workers() = default;

void Workers::SetThreads(int threads) {
  threads_ = threads > 1 ? threads : 1;
  arena_.reset();
}

void Workers::WakeAhead() {
  if (threads_ <= 1) {
    return;
  }
  if (!arena_) {
    arena_ = std::make_unique<Workers::Arena>(threads_);
  }
  const unsigned begun = passesBegun.load(std::memory_order_relaxed);
  const auto until = std::chrono::steady_clock::now() + kLongestWaitAhead;
  const auto wait = [begun, until] {
    while (passesBegun.load(std::memory_order_relaxed) == begun && std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
    }
  };
  // A task waiting for each thread but the caller's: while tasks wait in the
  // arena, it keeps asking for every thread. The caller hands over only the
  // first, as handing each over costs it time when the others are awake, and
  // waking them more when they sleep; the first thread hands over the rest.
  arena_->arena.enqueue([wait, others = threads_ - 2] {
    for (int thread = 0; thread < others; ++thread) {
      tbb::this_task_arena::enqueue(wait);
    }
    wait();
  });
}

void ParallelChunks(Workers& workers, int count, int grain, const std::function<void(int, int, int)>& body) {
  const int chunks = ChunkCount(count, grain);
  const auto run = [&](int chunk) {
    const int begin = chunk * grain;
    const int end = begin + grain < count ? begin + grain : count;
    body(chunk, begin, end);
  };
  if (workers.threads_ <= 1 || chunks <= 1) {
    for (int chunk = 0; chunk < chunks; ++chunk) {
      run(chunk);
    }
    return;
  }
  if (!workers.arena_) {
    workers.arena_ = std::make_unique<Workers::Arena>(workers.threads_);
  }
  passesBegun.fetch_add(1, std::memory_order_relaxed);
  workers.arena_->arena.execute([&] {
    tbb::parallel_for(tbb::blocked_range<int>(0, chunks, 1), [&](const tbb::blocked_range<int>& range) {
      for (int chunk = range.begin(); chunk < range.end(); ++chunk) {
        run(chunk);
      }
    });
  });
}

}  // namespace brakovel
