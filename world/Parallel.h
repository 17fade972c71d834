#pragma once

#include <functional>
#include <memory>

namespace brakovel {

// The hardware's thread count, at least one.
int HardwareThreads();

inline int ChunkCount(int count, int grain) { return count <= 0 ? 0 : (count + grain - 1) / grain; }

// The threads the world's passes share (oneTBB workers), kept for the run so
// that a pass does not pay for setting them up. Every count gives the same bits.
class Workers {
 public:
  explicit Workers(int threads = HardwareThreads());
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  int Threads() const { return threads_; }
  void SetThreads(int threads);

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

}  // namespace brakovel
