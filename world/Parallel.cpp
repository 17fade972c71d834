#include "world/Parallel.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <thread>

namespace brakovel {

struct Workers::Arena {
  explicit Arena(int threads) : arena(threads) {}
  tbb::task_arena arena;
};

int HardwareThreads() {
  const unsigned reported = std::thread::hardware_concurrency();
  return reported > 0 ? static_cast<int>(reported) : 1;
}

Workers::Workers(int threads) : threads_(threads > 1 ? threads : 1) {}

Workers::~Workers() = default;

void Workers::SetThreads(int threads) {
  threads_ = threads > 1 ? threads : 1;
  arena_.reset();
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
  workers.arena_->arena.execute([&] {
    tbb::parallel_for(tbb::blocked_range<int>(0, chunks, 1), [&](const tbb::blocked_range<int>& range) {
      for (int chunk = range.begin(); chunk < range.end(); ++chunk) {
        run(chunk);
      }
    });
  });
}

}  // namespace brakovel
