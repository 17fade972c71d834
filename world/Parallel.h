#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace brakovel {

// The threads this process may use, at least one: the cores of its affinity
// mask, no more than its container's CPU quota allows.
int UsableThreads();
// The whole cores a cgroup's cpu.max line allows ("150000 100000": 2); 0
// when it sets no quota ("max 100000") or cannot be read.
int ThreadsInQuota(std::string_view cpuMax);

inline int ChunkCount(int count, int grain) { return count <= 0 ? 0 : (count + grain - 1) / grain; }

// Items per chunk of each pass: enough work that a chunk outweighs handing it
// to a thread, few enough that a world of 10^5 spreads over every thread.
// Small enough that the Snapshot of a world of 5,000, which the step refills
// after an edit and waits for, is taken on several threads.
inline constexpr int kSnapshotGrain = 1024;
inline constexpr int kExpiryGrain = 4096;
inline constexpr int kStrainGrain = 1024;
inline constexpr int kGridGrain = 8192;
inline constexpr int kIdIndexGrain = 16384;
inline constexpr int kDrawGrain = 4096;
inline constexpr int kPlacementGrain = 16384;
// Copying and comparing whole particles (200 bytes each).
inline constexpr int kRefillGrain = 8192;
// The step splits only worlds of this many particles, a few chunks per
// thread of at least the first and at most the second size.
inline constexpr int kStepParallelFrom = 2048;
inline constexpr int kStepMinGrain = 64;
inline constexpr int kStepMaxGrain = 1024;

// The threads the world's passes share (oneTBB workers), kept for the run so
// that a pass does not pay for setting them up. Every count gives the same bits.
class Workers {
 public:
  explicit Workers(int threads = UsableThreads());
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  int Threads() const { return threads_; }
  void SetThreads(int threads);

  // Wakes the threads for a pass the caller reaches after some work of its
  // own: a sleeping thread takes longer to wake than a small pass takes. They
  // wait, yielding, until the next pass begins, or half a millisecond at most.
  void WakeAhead();

 private:
  friend void ParallelChunks(Workers& workers, int count, int grain, const std::function<void(int, int, int)>& body);
  struct Arena;
  int threads_;
  std::unique_ptr<Arena> arena_;  // made on first use
};

// Splits 0 ... count - 1 into chunks of `grain` and runs body(chunk, begin,
// end) for each; chunk numbers run from 0 in order, so per-chunk results can
// be combined in order afterwards. With one thread, or a single chunk, it all
// runs on the caller's thread.
void ParallelChunks(Workers& workers, int count, int grain, const std::function<void(int, int, int)>& body);

// What each chunk of a pass found, kept per chunk so that the threads need not
// share a list; read in chunk order, it is in the order a walk would find it.
template <typename T>
class ChunkLists {
 public:
  explicit ChunkLists(int chunks) : lists_(static_cast<std::size_t>(chunks)) {}

  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const std::vector<T>& list : lists_) {
      for (const T& item : list) {
        visit(item);
      }
    }
  }

  // What chunk `chunk` found, for passes that go on chunk by chunk.
  int Chunks() const { return static_cast<int>(lists_.size()); }
  const std::vector<T>& Chunk(int chunk) const { return lists_[static_cast<std::size_t>(chunk)]; }

 private:
  template <typename U, typename Collect>
  friend ChunkLists<U> CollectChunks(Workers& workers, int count, int grain, Collect collect);
  std::vector<std::vector<T>> lists_;
};

// Runs collect(chunk, begin, end, found) for every chunk as ParallelChunks
// does, each appending what it finds to its own list.
template <typename T, typename Collect>
ChunkLists<T> CollectChunks(Workers& workers, int count, int grain, Collect collect) {
  ChunkLists<T> found(ChunkCount(count, grain));
  ParallelChunks(workers, count, grain, [&](int chunk, int begin, int end) {
    collect(chunk, begin, end, found.lists_[static_cast<std::size_t>(chunk)]);
  });
  return found;
}

}  // namespace brakovel
