
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// BRAKOVEL_SCALAR builds the portable branches instead, so that they too are
// tested against the reference.
#if defined(__SSE2__) && !defined(BRAKOVEL_SCALAR)
#define BRAKOVEL_SSE2 1
#include <emmintrin.h>
#endif

#include "platform/Numbers.h"
#include "world/Parallel.h"
#include "world/Simulation.h"
#include "world/SpatialGrid.h"

namespace brakovel {
namespace {

constexpr float kNeighbourBox = 30.0F;
constexpr float kSpringRange = 30.0F;
constexpr float kSpringStiffness = 0.4F;
constexpr float kRepulsionRange = 20.0F;
constexpr float kCohesiveNeutral = 16.0F;
constexpr float kRepulsionStrength = 0.2F;
constexpr float kDamping = 0.99F;
constexpr float kGravityFactor = 0.001F;
constexpr std::int32_t kFuseLimit = 15;

struct Motion {
  float x;
  float y;
  float vx;
  float vy;
};

// Within the neighbour box and not at the same place: the entry would act on a
// particle at (px, py), or at least be looked at.
bool Touches(float px, float py, const SnapshotEntry& s) {
  const float dx = ToSingle(static_cast<double>(px) - s.x);
  const float dy = ToSingle(static_cast<double>(py) - s.y);
  return std::fabs(dx) < kNeighbourBox && std::fabs(dy) < kNeighbourBox && SingleDistance(dx, dy) > 0.0F;
}

// Pairs of doubles and floats: each lane rounds as the scalar operation does,
// so an x and a y formula run side by side with the same bits.
using Double2 = double __attribute__((vector_size(16)));
using Float2 = float __attribute__((vector_size(8)));

Double2 Widen(Float2 value) { return __builtin_convertvector(value, Double2); }
Float2 Narrow(Double2 value) { return __builtin_convertvector(value, Float2); }

// Both lanes rounded to float, kept as doubles.
Double2 Rounded(Double2 value) {
#if defined(BRAKOVEL_SSE2)
  return _mm_cvtps_pd(_mm_cvtpd_ps(value));
#else
  return Widen(Narrow(value));
#endif
}

Double2 SquareRoot(Double2 value) {
#if defined(BRAKOVEL_SSE2)
  return _mm_sqrt_pd(value);
#else
  return Double2{std::sqrt(value[0]), std::sqrt(value[1])};
#endif
}

// An entry within the neighbour box, with its offsets and their SingleDistance.
struct Near {
  int index;
  float dx;
  float dy;
  float d;
};

// The offsets of an entry, widened.
Double2 Offset(const Near& n) {
#if defined(BRAKOVEL_SSE2)
  return _mm_cvtps_pd(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&n.dx)));
#else
  return Widen(Float2{n.dx, n.dy});
#endif
}

struct StepInput {
  const SnapshotEntry* entries;
  const SpatialGrid& grid;
  std::int32_t gravityOn;
};

// The candidates of one particle, gathered from the grid's runs, one bit
// each in a mask; up to kBlock at a time.
constexpr int kBlock = 60;
struct Candidates {
  // Room for a last group of four begun at kBlock - 1.
  std::int32_t points[kBlock + 3];
  float dxs[kBlock + 3];
  float dys[kBlock + 3];
};

// Tests grid points against the neighbour box of (px, py), leaving out `skip`.
class BoxFilter {
 public:
  BoxFilter(float px, float py, int skip) {
#if defined(BRAKOVEL_SSE2)
    x_ = _mm_set1_ps(px);
    y_ = _mm_set1_ps(py);
    box_ = _mm_set1_ps(kNeighbourBox);
    magnitude_ = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    skip_ = _mm_set1_epi32(skip);
#else
    x_ = px;
    y_ = py;
    skip_ = skip;
#endif
  }

  // Copies the four points of `run` from `from` on (its padding past the end
  // read alike) to the candidates at `at`, with their offsets; a bit for
  // each point that passes.
  unsigned Four(const SpatialGrid::Run& run, int from, Candidates& out, int at) const {
    // The float difference is the double one rounded (see SingleDifference).
#if defined(BRAKOVEL_SSE2)
    const __m128i points = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.points + from));
    const __m128 dx = _mm_sub_ps(x_, _mm_loadu_ps(run.xs + from));
    const __m128 dy = _mm_sub_ps(y_, _mm_loadu_ps(run.ys + from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.points + at), points);
    _mm_storeu_ps(out.dxs + at, dx);
    _mm_storeu_ps(out.dys + at, dy);
    const __m128 near =
        _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(dx, magnitude_), box_), _mm_cmplt_ps(_mm_and_ps(dy, magnitude_), box_));
    const __m128 own = _mm_castsi128_ps(_mm_cmpeq_epi32(points, skip_));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_andnot_ps(own, near)));
#else
    unsigned passed = 0;
    for (int lane = 0; lane < 4; ++lane) {
      out.points[at + lane] = run.points[from + lane];
      out.dxs[at + lane] = x_ - run.xs[from + lane];
      out.dys[at + lane] = y_ - run.ys[from + lane];
      const bool near = std::fabs(out.dxs[at + lane]) < kNeighbourBox && std::fabs(out.dys[at + lane]) < kNeighbourBox;
      passed |= static_cast<unsigned>(near && out.points[at + lane] != skip_) << lane;
    }
    return passed;
#endif
  }

 private:
#if defined(BRAKOVEL_SSE2)
  __m128 x_;
  __m128 y_;
  __m128 box_;
  __m128 magnitude_;
  __m128i skip_;
#else
  float x_;
  float y_;
  int skip_;
#endif
};

// The candidates of a particle that pass, appended to a list in ascending
// Snapshot order. The entry before the list's start is a sentinel with an
// index below all others.
class Collector {
 public:
  Collector(float px, float py, int skip, std::vector<Near>& list, std::size_t start)
      : filter_(px, py, skip), list_(list), end_(start) {}

  void Add(const SpatialGrid::Run& run) {
    if (base_ + run.count > kBlock) {
      AddLong(run);
      return;
    }
    AddPiece(run, 0, run.count);
  }

  // The end of the list.
  std::size_t Finish() {
    Flush();
    return end_;
  }

 private:
  // Kept in locals while working, as the stores might otherwise be taken to
  // reach the members.
  void AddPiece(const SpatialGrid::Run& run, int first, int size) {
    std::uint64_t keep = keep_;
    const int base = base_;
    for (int j = 0; j < size; j += 4) {
      keep |= std::uint64_t{filter_.Four(run, first + j, candidates_, base + j)} << (base + j);
    }
    base_ = base + size;
    // The lanes past the piece are overwritten by the next.
    keep_ = keep & ((std::uint64_t{1} << base_) - 1);
  }

  // A run that does not fit what is left of the block.
  void AddLong(const SpatialGrid::Run& run) {
    for (int first = 0; first < run.count;) {
      if (base_ == kBlock) {
        Flush();
      }
      const int size = std::min(run.count - first, kBlock - base_);
      AddPiece(run, first, size);
      first += size;
    }
  }

  // Inserts the kept candidates in their places.
  void Flush() {
    if (list_.size() < end_ + kBlock) {
      list_.resize(2 * (end_ + kBlock));
    }
    Near* const list = list_.data();
    std::size_t end = end_;
    for (std::uint64_t keep = keep_; keep != 0; keep &= keep - 1) {
      const int j = std::countr_zero(keep);
      const int index = candidates_.points[j];
      std::size_t at = end++;
      for (; list[at - 1].index > index; --at) {
        list[at] = list[at - 1];
      }
      list[at] = {index, candidates_.dxs[j], candidates_.dys[j], 0.0F};
    }
    end_ = end;
    keep_ = 0;
    base_ = 0;
  }

  BoxFilter filter_;
  std::vector<Near>& list_;
  std::size_t end_;
  Candidates candidates_;
  std::uint64_t keep_ = 0;
  int base_ = 0;
};

// SingleDistance of every entry's offsets, two entries at a time.
void Distances(Near* near, std::size_t count) {
  std::size_t j = 0;
  for (; j + 1 < count; j += 2) {
    const Float2 dx = {near[j].dx, near[j + 1].dx};
    const Float2 dy = {near[j].dy, near[j + 1].dy};
    const Float2 d = Narrow(SquareRoot(Widen(dx * dx) + Widen(dy * dy)));
    near[j].d = d[0];
    near[j + 1].d = d[1];
  }
  if (j < count) {
    near[j].d = SingleDistance(near[j].dx, near[j].dy);
  }
}

// The velocity v of p under the entries near it, in their order.
Float2 Accelerate(const SnapshotEntry* entries, const Particle& p, const Near* near, std::size_t count, Float2 start) {
  // Each sum rounded to float, held widened for the next.
  Double2 v = Widen(start);
  for (std::size_t j = 0; j < count; ++j) {
    const Near& n = near[j];
    const float d = n.d;
    if (!(d > 0.0F)) {
      continue;
    }
    const SnapshotEntry& s = entries[n.index];
    float force = 0.0F;
    bool acts = false;
    if (d < kSpringRange) {
      const int slot = SlotHolding(p, s.id);
      if (slot >= 0) {
        force = ToSingle((static_cast<double>(p.restLength[slot]) - d) * kSpringStiffness);
        acts = true;
      }
    }
    if (d < kRepulsionRange && !acts) {
      const float neutral = IsCohesive(p.cohesive) && IsCohesive(s.cohesive) ? kCohesiveNeutral : kRepulsionRange;
      force = ToSingle((static_cast<double>(neutral) - d) * kRepulsionStrength);
      acts = true;
    }
    if (acts) {
      // v + (offset / d) * force, x and y at once.
      v = Rounded(v + (Offset(n) / static_cast<double>(d)) * static_cast<double>(force));
    }
  }
  return Narrow(v);
}

// The sorted near lists of a batch of particles, gathered before any of them
// moves, so that one particle's work overlaps the next's rather than waiting
// on it.
class NearBatch {
 public:
  // At most this many lists.
  static constexpr std::size_t kLists = 16;

  void Clear() {
    used_ = 0;
    lists_ = 0;
  }

  // The entries in the box of (px, py) but `skip`, in ascending Snapshot order.
  void Add(const SpatialGrid& grid, float px, float py, int skip) {
    if (near_.size() <= used_) {
      near_.resize(2 * used_ + 1);
    }
    near_[used_++] = {std::numeric_limits<int>::min(), 0.0F, 0.0F, 0.0F};
    starts_[lists_] = used_;
    Collector collector(px, py, skip, near_, used_);
    grid.ForEachNearRun(px, py, [&](const SpatialGrid::Run& run) { collector.Add(run); });
    used_ = collector.Finish();
    ends_[lists_++] = used_;
  }

  // Works out the distances of all lists at once (the sentinels' too).
  void Measure() { Distances(near_.data(), used_); }

  const Near* List(std::size_t list) const { return near_.data() + starts_[list]; }
  std::size_t Count(std::size_t list) const { return ends_[list] - starts_[list]; }

 private:
  std::vector<Near> near_;
  std::size_t starts_[kLists] = {};
  std::size_t ends_[kLists] = {};
  std::size_t lists_ = 0;
  std::size_t used_ = 0;
};

// Particles gathered per batch.
constexpr int kBatch = static_cast<int>(NearBatch::kLists);

// The motion of p, starting at (px, py) with velocity (vx, vy), under the
// near entries, added in their order.
Motion Finish(const StepInput& in, const Particle& p, float px, float py, float vx, float vy, const Near* near,
              std::size_t count) {
  const Float2 v = Accelerate(in.entries, p, near, count, Float2{vx, vy});
  vx = v[0];
  vy = v[1];
  Motion m{};
  m.x = ToSingle(static_cast<double>(px) + vx);
  m.y = ToSingle(static_cast<double>(py) + vy);
  vx = ToSingle(static_cast<double>(vx) * kDamping);
  vy = ToSingle(static_cast<double>(vy) * kDamping);
  m.vx = vx;
  m.vy = ToSingle(vy + static_cast<double>(p.weight) * static_cast<double>(in.gravityOn) * kGravityFactor);
  return m;
}

// The motion of p, starting at (px, py) with velocity (vx, vy), under every
// Snapshot entry in its box but `skip`, added in ascending Snapshot order as
// the all-pairs walk adds them.
Motion Move(const StepInput& in, const Particle& p, float px, float py, float vx, float vy, int skip,
            NearBatch& batch) {
  batch.Clear();
  batch.Add(in.grid, px, py, skip);
  batch.Measure();
  return Finish(in, p, px, py, vx, vy, batch.List(0), batch.Count(0));
}

void Store(Particle& p, const Motion& m) {
  p.x = m.x;
  p.y = m.y;
  p.vx = m.vx;
  p.vy = m.vy;
}

// The walk of a step in which particles detonate. Their forces are already
// stored as if nothing detonated; what a detonation changes for the particles
// after it is the entry the own-entry rule skips (five places further on per
// detonation), so only a particle whose skipped entry would have acted on it
// is moved again. Explosive neighbours are found on two grids: by their
// Snapshot place while the walk has not reached them, by their new place
// once it has.
class DetonatingWalk {
 public:
  DetonatingWalk(World& world, const StepInput& in, const std::vector<Particle*>& nodes,
                 const std::vector<float>& startVelocity, Workers& workers)
      : world_(world), in_(in), nodes_(nodes), startVelocity_(startVelocity), state_(nodes.size(), 0) {
    const int count = static_cast<int>(nodes.size());
    for (int k = 0; k < count; ++k) {
      if (IsExplosive(*nodes[static_cast<std::size_t>(k)])) {
        explosives_.push_back(k);
        const Particle& q = *nodes[static_cast<std::size_t>(k)];
        before_.push_back({in.entries[k].x, in.entries[k].y});
        after_.push_back({q.x, q.y});
      }
    }
    const int found = static_cast<int>(explosives_.size());
    if (found > 0) {
      beforeGrid_.Build(found, &before_[0].x, &before_[0].y, sizeof(Point), workers);
      afterGrid_.Build(found, &after_[0].x, &after_[0].y, sizeof(Point), workers);
    }
  }

  void Run() {
    const int count = static_cast<int>(nodes_.size());
    NearBatch batch;
    int shift = 0;
    for (int i = 0; i < count; ++i) {
      Particle& p = *nodes_[static_cast<std::size_t>(i)];
      if (IsFixed(p)) {
        continue;
      }
      const SnapshotEntry& own = in_.entries[i];
      const int skip = i + shift;
      if (shift != 0 && skip < count && Touches(own.x, own.y, in_.entries[skip])) {
        Store(p, Move(in_, p, own.x, own.y, startVelocity_[2 * static_cast<std::size_t>(i)],
                      startVelocity_[2 * static_cast<std::size_t>(i) + 1], skip, batch));
        if (IsExplosive(p)) {
          state_[static_cast<std::size_t>(i)] |= kMovedAgain;
          movedAgain_.push_back(i);
        }
      }
      if (p.fuse > kFuseLimit) {
        const float cx = p.x;
        const float cy = p.y;
        Light(i, cx, cy);
        state_[static_cast<std::size_t>(i)] |= kGone;
        const int before = world_.particles.Count();
        ReplaceWithDebris(world_, i + shift, cx, cy);
        shift += world_.particles.Count() - before;
      } else if (p.fuse > 0) {
        ++p.fuse;
      }
    }
  }

 private:
  struct Point {
    float x;
    float y;
  };
  static constexpr unsigned char kMovedAgain = 1;
  static constexpr unsigned char kGone = 2;

  // Every explosive particle but the detonating one within the blast, where it stands now.
  void Light(int detonating, float cx, float cy) {
    const auto light = [&](int q, float x, float y) {
      if (InBlast(cx, cy, x, y)) {
        nodes_[static_cast<std::size_t>(q)]->fuse = 1;
      }
    };
    beforeGrid_.ForEachNear(cx, cy, [&](int e) {
      const int q = explosives_[static_cast<std::size_t>(e)];
      if (q > detonating || IsFixed(*nodes_[static_cast<std::size_t>(q)])) {
        light(q, before_[static_cast<std::size_t>(e)].x, before_[static_cast<std::size_t>(e)].y);
      }
    });
    afterGrid_.ForEachNear(cx, cy, [&](int e) {
      const int q = explosives_[static_cast<std::size_t>(e)];
      if (q < detonating && !IsFixed(*nodes_[static_cast<std::size_t>(q)]) &&
          state_[static_cast<std::size_t>(q)] == 0) {
        light(q, after_[static_cast<std::size_t>(e)].x, after_[static_cast<std::size_t>(e)].y);
      }
    });
    for (const int q : movedAgain_) {
      if (q < detonating && (state_[static_cast<std::size_t>(q)] & kGone) == 0) {
        light(q, nodes_[static_cast<std::size_t>(q)]->x, nodes_[static_cast<std::size_t>(q)]->y);
      }
    }
  }

  World& world_;
  const StepInput& in_;
  const std::vector<Particle*>& nodes_;
  const std::vector<float>& startVelocity_;  // vx, vy per Snapshot position
  std::vector<unsigned char> state_;
  std::vector<int> explosives_;
  std::vector<Point> before_;
  std::vector<Point> after_;
  std::vector<int> movedAgain_;
  SpatialGrid beforeGrid_;
  SpatialGrid afterGrid_;
};

}  // namespace

void StepPhysics(World& world, std::int32_t gravityOn) {
  world.steps += 1;
  TakeSnapshot(world);
  const int count = world.particles.Count();
  if (count == 0) {
    return;
  }
  // Valid until a detonation changes the sequence.
  Particle* const* nodes = world.particles.Ordered();
  const SnapshotEntry* entries = world.snapshot.Entries().data();
  Workers& workers = world.workers;
  SpatialGrid& grid = world.grid;
  grid.Build(count, &entries[0].x, &entries[0].y, sizeof(SnapshotEntry), workers);
  const StepInput in{entries, grid, gravityOn};
  // A small world is stepped on one thread: waking the others costs more.
  // Otherwise a few chunks per thread, so that the threads finish together.
  const int grain =
      count >= kStepParallelFrom ? std::clamp(count / (4 * workers.Threads()), kStepMinGrain, kStepMaxGrain) : count;
  // All forces at once, each particle's start velocity kept. Without a
  // detonation nothing but the Snapshot links one particle's step to
  // another's, and only the fuses are left to count. Otherwise the walk below
  // counts them, and may move a particle again from where it started.
  std::vector<float>& startVelocity = world.startVelocity;
  startVelocity.resize(2 * static_cast<std::size_t>(count));
  const int chunks = ChunkCount(count, grain);
  std::vector<unsigned char> duePerChunk(static_cast<std::size_t>(chunks), 0);
  const ChunkLists<std::int32_t> burning = CollectChunks<std::int32_t>(
      workers, count, grain, [&](int chunk, int begin, int end, std::vector<std::int32_t>& lit) {
        NearBatch batch;
        for (int first = begin; first < end; first += kBatch) {
          const int last = std::min(end, first + kBatch);
          batch.Clear();
          for (int i = first; i < last; ++i) {
            Particle& p = *nodes[i];
            if (IsFixed(p)) {
              continue;
            }
            if (p.fuse > kFuseLimit) {
              duePerChunk[static_cast<std::size_t>(chunk)] = 1;
            } else if (p.fuse > 0) {
              lit.push_back(i);
            }
            startVelocity[2 * static_cast<std::size_t>(i)] = p.vx;
            startVelocity[2 * static_cast<std::size_t>(i) + 1] = p.vy;
            batch.Add(grid, p.x, p.y, i);
          }
          batch.Measure();
          std::size_t list = 0;
          for (int i = first; i < last; ++i) {
            Particle& p = *nodes[i];
            if (IsFixed(p)) {
              continue;
            }
            Store(p, Finish(in, p, p.x, p.y, p.vx, p.vy, batch.List(list), batch.Count(list)));
            ++list;
          }
        }
      });
  const bool due = std::find(duePerChunk.begin(), duePerChunk.end(), 1) != duePerChunk.end();
  if (!due) {
    burning.ForEach([&](std::int32_t i) { ++nodes[i]->fuse; });
    return;
  }
  // The walk changes the sequence, so it keeps its own list of the particles.
  const std::vector<Particle*> walked(nodes, nodes + count);
  DetonatingWalk(world, in, walked, startVelocity, workers).Run();
}

}  // namespace brakovel
