#pragma once

#include <functional>

namespace brakovel {

// Splits 0 ... count - 1 into chunks of `grain` and runs body(chunk, begin,
// end) for each, on up to `threads` threads; chunk numbers run from 0 in
// order, so per-chunk results can be combined in order afterwards. One
// thread, or a single chunk, runs on the caller's thread alone.
void ParallelChunks(int threads, int count, int grain, const std::function<void(int, int, int)>& body);

// The hardware's thread count, at least one.
int HardwareThreads();

inline int ChunkCount(int count, int grain) { return count <= 0 ? 0 : (count + grain - 1) / grain; }

}  // namespace brakovel
