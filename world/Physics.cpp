
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

// BRAKOVEL_SCALAR builds the portable branches instead, so that they too are
// tested against the reference.
#if defined(__SSE2__) && !defined(BRAKOVEL_SCALAR)
#define BRAKOVEL_SSE2 1
#include <emmintrin.h>
#endif

#include "platform/Memory.h"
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
// Just beyond the squares of the spring and repulsion ranges.
constexpr float kSpringReach = 901.0F;
constexpr float kRepulsionReach = 401.0F;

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

// An entry that may act: within the neighbour box and not at the same place,
// with its grid key, its id and its offsets.
struct Near {
  std::int32_t key;
  ParticleId id;
  float dx;
  float dy;
};

// The offsets of an entry, widened.
Double2 Offset(const Near& n) {
#if defined(BRAKOVEL_SSE2)
  return _mm_cvtps_pd(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&n.dx)));
#else
  return Widen(Float2{n.dx, n.dy});
#endif
}

// The SingleDistance of an entry's offsets, widened, in both lanes: the sum
// of the squares comes out the same either way round.
Double2 WideDistance(const Near& n) {
#if defined(BRAKOVEL_SSE2)
  const __m128 offset = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&n.dx));
  const Double2 squares = _mm_cvtps_pd(_mm_mul_ps(offset, offset));
#else
  const Float2 offset = {n.dx, n.dy};
  const Double2 squares = Widen(offset * offset);
#endif
  return Rounded(SquareRoot(squares + __builtin_shufflevector(squares, squares, 1, 0)));
}

struct StepInput {
  const SnapshotEntry* entries;
  const SpatialGrid& grid;
  std::int32_t gravityOn;
};

// The candidates of one particle, gathered from the grid's runs as near
// entries, one bit each in a mask; up to kBlock at a time.
constexpr int kBlock = 60;
struct Candidates {
  // Room for a last group of four begun at kBlock - 1.
  alignas(16) Near entries[kBlock + 3];
};

// Tests grid points against the reach of p at (px, py), leaving out those
// at the same place (d = 0: the float sum of their squares is zero), the
// particle's own entry among them, and those too far to act: beyond the
// spring range, or beyond the repulsion range when p holds no link. The
// limits on the float sum of the squares lie a little beyond the ranges'
// squares, so rounding never drops an entry that acts; the ranges themselves
// are tested on d later. The neighbour box needs no test of its own: an
// offset of 30 or more on one axis makes d at least 30, beyond every range.
class BoxFilter {
 public:
  BoxFilter(float px, float py, bool holdsLinks) {
#if defined(BRAKOVEL_SSE2)
    place_ = _mm_setr_ps(px, py, px, py);
    reach_ = _mm_set1_ps(holdsLinks ? kSpringReach : kRepulsionReach);
#else
    x_ = px;
    y_ = py;
    reach_ = holdsLinks ? kSpringReach : kRepulsionReach;
#endif
  }

  // Writes the four points of `run` from `from` on (its padding past the end
  // read alike) to the candidates at `at` as near entries; a bit for each
  // point that passes.
  unsigned Four(const SpatialGrid::Run& run, int from, Candidates& out, int at) const {
    // The float difference is the double one rounded (see SingleDifference).
#if defined(BRAKOVEL_SSE2)
    static_assert(sizeof(Near) == sizeof(SpatialGrid::Point) && offsetof(Near, dx) == offsetof(SpatialGrid::Point, x) &&
                  offsetof(Near, key) == offsetof(SpatialGrid::Point, key) &&
                  offsetof(Near, id) == offsetof(SpatialGrid::Point, id));
    const SpatialGrid::Point* const points = run.points + from;
    __m128 point[4];
    for (int lane = 0; lane < 4; ++lane) {
      point[lane] = _mm_load_ps(reinterpret_cast<const float*>(points + lane));
    }
    // The offsets of two points side by side, dx and dy each.
    const __m128 low = _mm_sub_ps(place_, _mm_shuffle_ps(point[0], point[1], _MM_SHUFFLE(3, 2, 3, 2)));
    const __m128 high = _mm_sub_ps(place_, _mm_shuffle_ps(point[2], point[3], _MM_SHUFFLE(3, 2, 3, 2)));
    // A point's key and id, then its offsets.
    float* const entries = reinterpret_cast<float*>(out.entries + at);
    _mm_store_ps(entries, _mm_movelh_ps(point[0], low));
    _mm_store_ps(entries + 4, _mm_shuffle_ps(point[1], low, _MM_SHUFFLE(3, 2, 1, 0)));
    _mm_store_ps(entries + 8, _mm_movelh_ps(point[2], high));
    _mm_store_ps(entries + 12, _mm_shuffle_ps(point[3], high, _MM_SHUFFLE(3, 2, 1, 0)));
    const __m128 dx = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 dy = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 sum = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
    const __m128 within = _mm_and_ps(_mm_cmpgt_ps(sum, _mm_setzero_ps()), _mm_cmplt_ps(sum, reach_));
    return static_cast<unsigned>(_mm_movemask_ps(within));
#else
    unsigned passed = 0;
    for (int lane = 0; lane < 4; ++lane) {
      const SpatialGrid::Point& point = run.points[from + lane];
      const Near entry{point.key, point.id, x_ - point.x, y_ - point.y};
      out.entries[at + lane] = entry;
      const float sum = entry.dx * entry.dx + entry.dy * entry.dy;
      passed |= static_cast<unsigned>(sum > 0.0F && sum < reach_) << lane;
    }
    return passed;
#endif
  }

 private:
#if defined(BRAKOVEL_SSE2)
  __m128 place_;  // px, py, px, py
  __m128 reach_;
#else
  float x_;
  float y_;
  float reach_;
#endif
};

// The candidates of a particle that pass, appended to a list.
class Collector {
 public:
  Collector(const SpatialGrid& grid, float px, float py, bool holdsLinks, std::vector<Near>& list, std::size_t start)
      : grid_(grid), filter_(px, py, holdsLinks), list_(list), end_(start) {}

  // The candidates of every run around (px, py), the particle's place.
  void AddAround(float px, float py) {
    // Kept in locals through the array's runs, as the stores might otherwise
    // be taken to reach the members; a run too long for the block goes
    // through them.
    std::uint64_t keep = keep_;
    int base = base_;
    grid_.ForEachArrayRun(px, py, [&](const SpatialGrid::Run& run) {
      if (base + run.count <= kBlock) [[likely]] {
        keep = Test(run, 0, run.count, base, keep);
        base += run.count;
        return;
      }
      keep_ = keep;
      base_ = base;
      // A copy, so that the runs of this visit need not lie in memory.
      const SpatialGrid::Run whole = run;
      AddLong(whole);
      keep = keep_;
      base = base_;
    });
    keep_ = keep;
    base_ = base;
    grid_.ForEachListedRun(px, py, [&](const SpatialGrid::Run& run) { Add(run); });
  }

  // The end of the list.
  std::size_t Finish() {
    Flush();
    return end_;
  }

 private:
  void Add(const SpatialGrid::Run& run) {
    if (base_ + run.count > kBlock) {
      AddLong(run);
      return;
    }
    AddPiece(run, 0, run.count);
  }

  // `keep` with the bits of the `size` points of `run` from `first` on,
  // tested into the block from `base` on.
  std::uint64_t Test(const SpatialGrid::Run& run, int first, int size, int base, std::uint64_t keep) {
    for (int j = 0; j < size; j += 4) {
      keep |= std::uint64_t{filter_.Four(run, first + j, candidates_, base + j)} << (base + j);
    }
    // The lanes past the piece are overwritten by the next.
    return keep & ((std::uint64_t{1} << (base + size)) - 1);
  }

  void AddPiece(const SpatialGrid::Run& run, int first, int size) {
    keep_ = Test(run, first, size, base_, keep_);
    base_ += size;
  }

  // A run that does not fit what is left of the block. Only such a run may
  // hold stretches of identical points worth testing once each: a shorter
  // one costs no more than a block.
  [[gnu::noinline]] void AddLong(const SpatialGrid::Run& run) {
    const std::int32_t* const stretches = grid_.StretchesOf(run);
    if (stretches == nullptr) {
      AddBlocks(run, 0, run.count);
      return;
    }
    for (int first = 0; first < run.count;) {
      const int plain = std::min(run.count - first, stretches[first]);
      AddBlocks(run, first, plain);
      first += plain;
      if (first < run.count && stretches[first] == 0) {
        const int length = stretches[first + 1];
        AddStretch(run, first, length);
        first += length;
      }
    }
  }

  // Points from `first` on, a block at a time.
  void AddBlocks(const SpatialGrid::Run& run, int first, int size) {
    for (const int end = first + size; first < end;) {
      if (base_ == kBlock) {
        Flush();
      }
      const int part = std::min(end - first, kBlock - base_);
      AddPiece(run, first, part);
      first += part;
    }
  }

  // Identical points pass or fail alike, so the first decides for all.
  void AddStretch(const SpatialGrid::Run& run, int first, int length) {
    if (base_ == kBlock) {
      Flush();
    }
    // Tested in the lanes past the block's candidates, which the next piece overwrites.
    if ((filter_.Four(run, first, candidates_, base_) & 1U) == 0) {
      return;
    }
    const float dx = candidates_.entries[base_].dx;
    const float dy = candidates_.entries[base_].dy;
    Flush();
    if (list_.size() < end_ + static_cast<std::size_t>(length)) {
      list_.resize(2 * (end_ + static_cast<std::size_t>(length)));
    }
    Near* const list = list_.data();
    std::size_t end = end_;
    for (int j = first; j < first + length; ++j) {
      list[end++] = {run.points[j].key, run.points[j].id, dx, dy};
    }
    end_ = end;
  }

  // Appends the kept candidates.
  void Flush() {
    if (list_.size() < end_ + kBlock) {
      list_.resize(2 * (end_ + kBlock));
    }
    Near* const list = list_.data();
    Near* end = list + end_;
    for (std::uint64_t keep = keep_; keep != 0; keep &= keep - 1) {
      *end++ = candidates_.entries[std::countr_zero(keep)];
    }
    end_ = static_cast<std::size_t>(end - list);
    keep_ = 0;
    base_ = 0;
  }

  const SpatialGrid& grid_;
  BoxFilter filter_;
  std::vector<Near>& list_;
  std::size_t end_;
  Candidates candidates_;
  std::uint64_t keep_ = 0;
  int base_ = 0;
};

// Groups of four link slots, from the first, that hold every id p holds:
// the slots past them hold none, so an entry's id need not be compared there.
int LinkGroups(const Particle& p) {
  static_assert(kLinkSlots % 4 == 0 && sizeof(ParticleId) == 4);
  int groups = kLinkSlots / 4;
  for (; groups > 0; --groups) {
    std::uint64_t words[2];
    std::memcpy(words, p.linkId + 4 * (groups - 1), sizeof words);
    if ((words[0] | words[1]) != 0) {
      break;
    }
  }
  return groups;
}

// The slots of p among the first kGroups groups of four that hold an id, one
// bit each; all compared at once, so that no branch guesses which.
template <int kGroups>
class LinkSlots {
 public:
  explicit LinkSlots(const Particle& p) {
#if defined(BRAKOVEL_SSE2)
    for (int group = 0; group < kGroups; ++group) {
      groups_[group] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.linkId + 4 * group));
    }
#else
    std::copy(p.linkId, p.linkId + 4 * kGroups, ids_);
#endif
  }

  unsigned Holding(ParticleId id) const {
    unsigned held = 0;
#if defined(BRAKOVEL_SSE2)
    const __m128i wanted = _mm_set1_epi32(id);
    for (int group = 0; group < kGroups; ++group) {
      held |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(groups_[group], wanted))))
              << (4 * group);
    }
#else
    for (int slot = 0; slot < 4 * kGroups; ++slot) {
      held |= static_cast<unsigned>(ids_[slot] == id) << slot;
    }
#endif
    return held;
  }

 private:
#if defined(BRAKOVEL_SSE2)
  __m128i groups_[kGroups];
#else
  ParticleId ids_[4 * kGroups];
#endif
};

// A particle that holds no link.
template <>
class LinkSlots<0> {
 public:
  explicit LinkSlots(const Particle&) {}

  unsigned Holding(ParticleId) const { return 0; }
};

// The forces of the entries near p, summed.
template <int kGroups>
class Forces {
 public:
  explicit Forces(const Particle& p) : p_(p), slots_(p), cohesive_(IsCohesive(p.cohesive)) {}

  // Adds the force of every entry to v, each sum rounded to float.
  void AddAll(const Near* near, std::size_t count, Double2& v) const {
    for (const Near* n = near; n < near + count; ++n) {
      Add(*n, v);
    }
  }

  // As AddAll while the keys ascend; false once one falls. An entry is added
  // once the next key is known to lie above its own, so that a list out of
  // order from its start has cost no sum.
  bool AddAscending(const Near* near, std::size_t count, Double2& v) const {
    if (count == 0) {
      return true;
    }
    const Near* const last = near + count - 1;
    for (const Near* n = near; n < last; ++n) {
      if (n[1].key <= n[0].key) {
        return false;
      }
      Add(*n, v);
    }
    Add(*last, v);
    return true;
  }

 private:
  void Add(const Near& n, Double2& v) const {
    const Double2 d = WideDistance(n);
    float force = 0.0F;
    const unsigned held = slots_.Holding(n.id);
    if (held != 0 && d[0] < kSpringRange) {
      // The first slot that holds it.
      const float restLength = p_.restLength[std::countr_zero(held)];
      force = ToSingle((static_cast<double>(restLength) - d[0]) * kSpringStiffness);
    } else if (d[0] < kRepulsionRange) {
      const float neutral = cohesive_ && SpatialGrid::CohesiveKey(n.key) ? kCohesiveNeutral : kRepulsionRange;
      force = ToSingle((static_cast<double>(neutral) - d[0]) * kRepulsionStrength);
    } else {
      return;
    }
    // v + (offset / d) * force, x and y at once.
    v = Rounded(v + (Offset(n) / d) * static_cast<double>(force));
  }

  const Particle& p_;
  const LinkSlots<kGroups> slots_;
  const bool cohesive_;
};

// Ranks up to kRanked entries of distinct keys by counting the smaller ones,
// which takes the same steps in any order: each entry lands at its rank.
constexpr std::size_t kRanked = 16;
#if defined(BRAKOVEL_SSE2)
// The keys are gathered straight into registers: stored one by one and read
// four at a time, they would wait on the stores.
template <std::size_t kGroups>
void RankGroups(const Near* near, std::size_t count, Near* ranked) {
  // Past the count, keys above all others.
  const auto key = [&](std::size_t j) { return j < count ? near[j].key : std::numeric_limits<std::int32_t>::max(); };
  __m128i group[kGroups];
  __m128i below[kGroups];
  for (std::size_t g = 0; g < kGroups; ++g) {
    group[g] = _mm_setr_epi32(key(4 * g), key(4 * g + 1), key(4 * g + 2), key(4 * g + 3));
    below[g] = _mm_setzero_si128();
  }
  // Each lane counts the keys below its own (a true comparison is -1): every
  // group against each group turned by 0 to 3 lanes, the same steps for any
  // count.
  for (std::size_t h = 0; h < kGroups; ++h) {
    const __m128i turned[4] = {group[h], _mm_shuffle_epi32(group[h], _MM_SHUFFLE(0, 3, 2, 1)),
                               _mm_shuffle_epi32(group[h], _MM_SHUFFLE(1, 0, 3, 2)),
                               _mm_shuffle_epi32(group[h], _MM_SHUFFLE(2, 1, 0, 3))};
    for (std::size_t g = 0; g < kGroups; ++g) {
      for (const __m128i& other : turned) {
        below[g] = _mm_sub_epi32(below[g], _mm_cmpgt_epi32(group[g], other));
      }
    }
  }
  alignas(16) std::int32_t rank[4 * kGroups];
  for (std::size_t g = 0; g < kGroups; ++g) {
    _mm_store_si128(reinterpret_cast<__m128i*>(rank + 4 * g), below[g]);
  }
  for (std::size_t j = 0; j < count; ++j) {
    ranked[rank[j]] = near[j];
  }
}
#endif

void RankKeys(const Near* near, std::size_t count, Near* ranked) {
#if defined(BRAKOVEL_SSE2)
  if (count <= kRanked / 2) {
    RankGroups<kRanked / 8>(near, count, ranked);
  } else {
    RankGroups<kRanked / 4>(near, count, ranked);
  }
#else
  for (std::size_t j = 0; j < count; ++j) {
    std::size_t rank = 0;
    for (std::size_t other = 0; other < count; ++other) {
      rank += near[other].key < near[j].key ? 1 : 0;
    }
    ranked[rank] = near[j];
  }
#endif
}

// The entries in ascending key order, in `scratch`.
const Near* InOrder(const Near* near, std::size_t count, std::vector<Near>& scratch) {
  if (scratch.size() < count) {
    scratch.resize(2 * count);
  }
  Near* const ranked = scratch.data();
  if (count <= kRanked) {
    RankKeys(near, count, ranked);
  } else {
    std::copy(near, near + count, ranked);
    std::sort(ranked, ranked + count, [](const Near& a, const Near& b) { return a.key < b.key; });
  }
  return ranked;
}

// The velocity of p under the entries near it, added in ascending Snapshot
// order, each sum rounded to float. Most lists are in order already: they
// are summed as they stand until a key falls, and only then put in order and
// summed again.
template <int kGroups, bool kOrderless>
Float2 Accelerate(const Particle& p, const Near* near, std::size_t count, Float2 start, std::vector<Near>& scratch) {
  const Forces<kGroups> forces(p);
  // Each sum rounded to float, held widened for the next.
  Double2 v = Widen(start);
  if (kOrderless || !forces.AddAscending(near, count, v)) {
    v = Widen(start);
    forces.AddAll(InOrder(near, count, scratch), count, v);
  }
  return Narrow(v);
}

// `groups`: LinkGroups(p). With kOrderless the lists are taken to be in no
// order, as a shuffled world's are cell by cell, and are put in order first.
template <bool kOrderless>
Float2 Accelerate(const Particle& p, int groups, const Near* near, std::size_t count, Float2 start,
                  std::vector<Near>& scratch) {
  switch (groups) {
    case 0:
      return Accelerate<0, kOrderless>(p, near, count, start, scratch);
    case 1:
      return Accelerate<1, kOrderless>(p, near, count, start, scratch);
    case 2:
      return Accelerate<2, kOrderless>(p, near, count, start, scratch);
    default:
      return Accelerate<3, kOrderless>(p, near, count, start, scratch);
  }
}

// The near lists of a batch of particles, gathered before any of them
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

  // The entries that may act on p at its Snapshot entry's place (px, py).
  void Add(const SpatialGrid& grid, const Particle& p, float px, float py) {
    starts_[lists_] = used_;
    // Read once for the reach and again for the sums.
    const int groups = LinkGroups(p);
    linkGroups_[lists_] = groups;
    Collector collector(grid, px, py, groups > 0, near_, used_);
    collector.AddAround(px, py);
    used_ = collector.Finish();
    ends_[lists_++] = used_;
  }

  // Leaves the entry of point `skip` out of the last list.
  void Drop(int skip) {
    Near* const list = near_.data() + starts_[lists_ - 1];
    Near* const end = near_.data() + used_;
    Near* const kept = std::remove_if(list, end, [skip](const Near& n) { return SpatialGrid::PointOf(n.key) == skip; });
    used_ -= static_cast<std::size_t>(end - kept);
    ends_[lists_ - 1] = used_;
  }

  const Near* List(std::size_t list) const { return near_.data() + starts_[list]; }
  std::size_t Count(std::size_t list) const { return ends_[list] - starts_[list]; }
  // LinkGroups of the list's particle.
  int LinkGroupsOf(std::size_t list) const { return linkGroups_[list]; }
  // Room for putting one list in order.
  std::vector<Near>& Scratch() { return ordered_; }

 private:
  std::vector<Near> near_;
  std::vector<Near> ordered_;
  std::size_t starts_[kLists] = {};
  std::size_t ends_[kLists] = {};
  int linkGroups_[kLists] = {};
  std::size_t lists_ = 0;
  std::size_t used_ = 0;
};

// Particles gathered per batch.
constexpr int kBatch = static_cast<int>(NearBatch::kLists);

// The motion of p, starting at (px, py) with velocity (vx, vy), under the
// near entries, added in their order. Inlined into each force pass, which
// GCC would otherwise call for every particle.
template <bool kOrderless = false>
[[gnu::always_inline]] inline Motion Finish(const StepInput& in, const Particle& p, float px, float py, float vx,
                                            float vy, NearBatch& batch, std::size_t list) {
  const Float2 v = Accelerate<kOrderless>(p, batch.LinkGroupsOf(list), batch.List(list), batch.Count(list),
                                          Float2{vx, vy}, batch.Scratch());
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
  batch.Add(in.grid, p, px, py);
  batch.Drop(skip);
  return Finish(in, p, px, py, vx, vy, batch, 0);
}

void Store(Particle& p, const Motion& m) {
  p.x = m.x;
  p.y = m.y;
  p.vx = m.vx;
  p.vy = m.vy;
}

// A particle the fuses concern: one that burns, or an explosive one, which a
// blast can light.
struct Fused {
  Particle* particle;
  std::int32_t position;
  bool burning;
  bool due;
  bool explosive;
  bool fixed;
};

// Cell by cell, each particle's near lists lie beside the last one's in the
// grid whatever the sequence's order; its record, once the records are
// arranged in the grid's order, beside the last one's too. That pays where
// the sequence's order has left space (Scattered) and the grid no longer
// fits in the nearest caches; in a world whose order follows space, the
// near lists come from the caches in sequence order too.
constexpr int kCellByCellFrom = 1 << 13;

// Stretches of 256 spread over `count` places (at least 256): whether
// inStretch(first, last) holds for most of 16 of them.
constexpr int kStretch = 256;
template <class InStretch>
bool InMostStretches(int count, InStretch inStretch) {
  constexpr int kStretches = 16;
  int held = 0;
  for (int stretch = 0; stretch < kStretches; ++stretch) {
    const auto first = static_cast<int>(std::int64_t{count - kStretch} * stretch / kStretches);
    held += inStretch(first, first + kStretch) ? 1 : 0;
  }
  return 2 * held > kStretches;
}

// Told from a few stretches of the sequence: in most, the particles one
// after another lie mostly further apart than the cells around each reach,
// as no tool places them and a shuffle leaves them, and over a box many
// times the area they would fill 20 apart. A few inserted ones, such as a
// blast's debris, leave a stretch's neighbours as they were; a liquid that
// has flowed a little lies in a thin band per stretch, and cell by cell its
// Snapshot entries would be written row after row, by every thread at once.
bool Scattered(const SnapshotEntry* entries, int count) {
  constexpr float kApart = 120.0F;
  constexpr double kSpread = 16.0 * kStretch * 20.0 * 20.0;
  return InMostStretches(count, [entries](int first, int last) {
    int apart = 0;
    float minX = entries[first].x;
    float maxX = minX;
    float minY = entries[first].y;
    float maxY = minY;
    for (int k = first + 1; k < last; ++k) {
      const float distance = std::fabs(entries[k].x - entries[k - 1].x) + std::fabs(entries[k].y - entries[k - 1].y);
      apart += distance > kApart ? 1 : 0;
      minX = std::min(minX, entries[k].x);
      maxX = std::max(maxX, entries[k].x);
      minY = std::min(minY, entries[k].y);
      maxY = std::max(maxY, entries[k].y);
    }
    const double area = (static_cast<double>(maxX) - minX) * (static_cast<double>(maxY) - minY);
    return 2 * apart > kStretch && area > kSpread;
  });
}

// Whether the records lie far from the grid's order, told from a few
// stretches of it: in most, many neighbours' records lie further apart than
// a sixteenth of the world, or 800 KB. Arranged, neighbours are numbered one
// after another, and a particle that has since moved into the next column of
// cells lies about a column's particles away, which the caches still hold.
bool RecordsScattered(const ParticleSequence& particles, const SpatialGrid::Run& placed) {
  if (placed.count < kStretch) {
    return false;
  }
  const auto near = std::min<std::size_t>(4096, static_cast<std::size_t>(placed.count) / 16);
  return InMostStretches(placed.count, [&](int first, int last) {
    int jumps = 0;
    std::size_t previous = particles.NumberAt(SpatialGrid::PointOf(placed.points[first].key));
    for (int k = first + 1; k < last; ++k) {
      const std::size_t number = particles.NumberAt(SpatialGrid::PointOf(placed.points[k].key));
      jumps += (number > previous ? number - previous : previous - number) > near ? 1 : 0;
      previous = number;
    }
    return 4 * jumps > kStretch;
  });
}

// Numbers the particles' records in the grid's order.
void ArrangeAlong(ParticleSequence& particles, const SpatialGrid& grid, Workers& workers) {
  std::vector<int> positions(static_cast<std::size_t>(grid.Placed().count));
  grid.PlacedNumbers(positions.data(), workers);
  particles.Arrange(positions, workers);
}

// What a force pass reads and writes besides the particles.
struct ForcePass {
  const StepInput& in;
  const ParticleOrder& nodes;
  // Unless null, each particle's entry is moved to where it went.
  SnapshotEntry* entries;
  // Unless null, each particle's velocity before the pass: vx, vy by position.
  float* startVelocity;
};

// Moves every free particle under the Snapshot entries near it, and lists
// those the fuses concern. Cell by cell, each particle's near lists lie
// beside the last one's whatever the sequence's order, but its record may
// lie anywhere, so it is fetched ahead; the list is then in no order.
template <bool kCellByCell>
ChunkLists<Fused> MoveAll(const ForcePass& pass, int count, int grain, Workers& workers) {
  const SpatialGrid::Run placed = pass.in.grid.Placed();
  const ParticleOrder& nodes = pass.nodes;
  return CollectChunks<Fused>(workers, count, grain, [&](int, int begin, int end, std::vector<Fused>& found) {
    // Kept in locals, as the stores to the particles might otherwise be taken to change them.
    SnapshotEntry* const entries = pass.entries;
    float* const startVelocity = pass.startVelocity;
    const SpatialGrid& grid = pass.in.grid;
    NearBatch batch;
    // The batch's particles and their positions, found once.
    Particle* batched[kBatch];
    int positions[kBatch];
    // Records fetched so many particles ahead, their order array's slots twice as far.
    constexpr int kAhead = kBatch / 2;
    for (int first = begin; first < end; first += kBatch) {
      const int last = std::min(end, first + kBatch);
      batch.Clear();
      for (int j = first; j < last; ++j) {
        if constexpr (kCellByCell) {
          // Written out here: GCC drops a call that only prefetches.
          if (j + 2 * kAhead < end) {
            __builtin_prefetch(nodes.NameOf(SpatialGrid::PointOf(placed.points[j + 2 * kAhead].key)));
          }
          if (j + kAhead < end) {
            const char* const ahead =
                reinterpret_cast<const char*>(nodes[SpatialGrid::PointOf(placed.points[j + kAhead].key)]);
            static_assert(sizeof(Particle) <= 4 * 64);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
            __builtin_prefetch(ahead + 128);
            __builtin_prefetch(ahead + 192);
          }
        }
        const int i = kCellByCell ? SpatialGrid::PointOf(placed.points[j].key) : j;
        if constexpr (kCellByCell) {
          positions[j - first] = i;
        }
        Particle& p = *(batched[j - first] = nodes[i]);
        // Fixed explosives too: a blast lights them.
        const bool burning = !IsFixed(p) && p.fuse > 0;
        if (burning || IsExplosive(p)) {
          found.push_back({&p, i, burning, DueToDetonate(p), IsExplosive(p), IsFixed(p)});
        }
        if (IsFixed(p)) {
          continue;
        }
        if (startVelocity != nullptr) {
          startVelocity[2 * static_cast<std::size_t>(i)] = p.vx;
          startVelocity[2 * static_cast<std::size_t>(i) + 1] = p.vy;
        }
        batch.Add(grid, p, p.x, p.y);
      }
      std::size_t list = 0;
      for (int j = first; j < last; ++j) {
        Particle& p = *batched[j - first];
        if (IsFixed(p)) {
          continue;
        }
        Store(p, Finish<kCellByCell>(pass.in, p, p.x, p.y, p.vx, p.vy, batch, list));
        if (entries != nullptr) {
          const int i = kCellByCell ? positions[j - first] : j;
          entries[i].x = p.x;
          entries[i].y = p.y;
        }
        ++list;
      }
    }
  });
}

// The walk of a step in which particles detonate. Their forces are already
// stored as if nothing detonated; what a detonation changes for the particles
// after it is the entry the own-entry rule skips (five places further on per
// detonation), so only a particle whose skipped entry would have acted on it
// is moved again. Only explosive and burning particles can change what the
// walk does later, so it visits those alone, in order; the rest are moved
// again afterwards on all threads, each by the shift of its place, which also
// leads from its Snapshot place to where it now stands in the sequence. Explosive
// neighbours are found by their Snapshot place while the walk has not reached
// them, by their new place once it has: on two grids when many may detonate,
// by a look at every explosive when only a few can.
class DetonatingWalk {
 public:
  DetonatingWalk(World& world, const StepInput& in, int count, const std::vector<float>& startVelocity,
                 const ChunkLists<Fused>& fused, Workers& workers)
      : world_(world), in_(in), count_(count), startVelocity_(startVelocity), workers_(workers) {
    int due = 0;
    fused.ForEach([&](const Fused& f) {
      int explosive = kNotExplosive;
      if (f.explosive) {
        const int k = f.position;
        explosive = static_cast<int>(explosives_.size());
        explosives_.push_back({k, f.particle});
        state_.push_back(f.fixed ? kFixed : 0);
        before_.push_back({in.entries[k].x, in.entries[k].y});
        after_.push_back({f.particle->x, f.particle->y});
      }
      if (!f.fixed) {
        visits_.push_back({f.position, explosive, f.burning, f.particle});
        due += f.due ? 1 : 0;
      }
    });
    const int explosives = static_cast<int>(explosives_.size());
    gridded_ = due > kScannedDetonations && explosives > 0;
    if (gridded_) {
      beforeGrid_.Build(before_.data(), explosives, workers);
      afterGrid_.Build(after_.data(), explosives, workers);
    }
  }

  void Run() {
    NearBatch batch;
    int shift = 0;
    for (const Visit& visit : visits_) {
      const int i = visit.position;
      const bool actedOn = SkipsAnActingEntry(i, shift);
      if (!actedOn && !visit.burning && (state_[static_cast<std::size_t>(visit.explosive)] & kLit) == 0) {
        continue;  // an explosive that stays as the force pass left it, unlit
      }
      Particle& p = *visit.particle;
      if (actedOn) {
        MoveAgain(p, i, shift, batch);
        if (visit.explosive != kNotExplosive) {
          state_[static_cast<std::size_t>(visit.explosive)] |= kMovedAgain;
          movedAgain_.push_back(visit.explosive);
        }
      }
      if (p.fuse > kFuseLimit) {
        const float cx = p.x;
        const float cy = p.y;
        Light(i, cx, cy);
        if (visit.explosive != kNotExplosive) {
          state_[static_cast<std::size_t>(visit.explosive)] |= kGone;
        }
        const int before = world_.particles.Count();
        ReplaceWithDebris(world_, i + shift, cx, cy);
        shift += world_.particles.Count() - before;
        detonations_.push_back({i, shift});
      } else if (p.fuse > 0) {
        ++p.fuse;
      }
    }
    if (!detonations_.empty()) {
      MoveTheRest();
    }
  }

 private:
  // Up to so many detonations each look at every explosive.
  static constexpr int kScannedDetonations = 8;
  // Particles per chunk of the look for those to move again: a few chunks
  // even at 5,000, as the threads are still awake from the force pass.
  static constexpr int kScanGrain = 1024;
  static constexpr int kNotExplosive = -1;
  static constexpr unsigned char kMovedAgain = 1;
  static constexpr unsigned char kGone = 2;
  static constexpr unsigned char kFixed = 4;
  static constexpr unsigned char kLit = 8;

  // A place the walk visits; `explosive` numbers it among the explosives.
  struct Visit {
    int position;
    int explosive;
    bool burning;
    Particle* particle;
  };
  struct Explosive {
    int position;
    Particle* particle;
  };
  // A place and its shift; at a detonation, the shift of every place after
  // it up to the next one.
  struct Shifted {
    int position;
    int shift;
  };

  // The entry that the particle at Snapshot position i skips, `shift`
  // places on, would have acted on it.
  bool SkipsAnActingEntry(int i, int shift) const {
    const int skip = i + shift;
    return shift != 0 && skip < count_ &&
           Touches(in_.entries[i].x, in_.entries[i].y, in_.entries[skip]);
  }

  // Moves p, at Snapshot position i, again from where it started.
  void MoveAgain(Particle& p, int i, int shift, NearBatch& batch) const {
    const SnapshotEntry& own = in_.entries[i];
    Store(p, Move(in_, p, own.x, own.y, startVelocity_[2 * static_cast<std::size_t>(i)],
                  startVelocity_[2 * static_cast<std::size_t>(i) + 1], i + shift, batch));
  }

  // The particles after the first detonation that the walk did not visit:
  // none of them changes what another does. Few skip an entry that acts on
  // them, found by a look at two Snapshot entries each; each chunk of the
  // look moves those it finds.
  void MoveTheRest() {
    const int first = detonations_.front().position + 1;
    ParallelChunks(workers_, count_ - first, kScanGrain, [&](int, int begin, int end) {
      begin += first;
      end += first;
      auto visit = std::lower_bound(visits_.begin(), visits_.end(), begin,
                                    [](const Visit& v, int position) { return v.position < position; });
      auto next = std::lower_bound(detonations_.begin(), detonations_.end(), begin,
                                   [](const Shifted& d, int position) { return d.position < position; });
      int shift = (next - 1)->shift;
      NearBatch batch;
      for (int i = begin; i < end; ++i) {
        if (next != detonations_.end() && next->position < i) {
          shift = (next++)->shift;
        }
        if (visit != visits_.end() && visit->position == i) {
          ++visit;
          continue;
        }
        if (SkipsAnActingEntry(i, shift)) {
          Particle& p = *world_.particles.At(i + shift);
          if (!IsFixed(p)) {
            MoveAgain(p, i, shift, batch);
          }
        }
      }
    });
  }

  // Every explosive particle but the detonating one within the blast, where it stands now.
  void Light(int detonating, float cx, float cy) {
    const auto light = [&](int e, float x, float y) {
      if (InBlast(cx, cy, x, y)) {
        explosives_[static_cast<std::size_t>(e)].particle->fuse = 1;
        state_[static_cast<std::size_t>(e)] |= kLit;
      }
    };
    const auto lightBefore = [&](int e) {
      const int q = explosives_[static_cast<std::size_t>(e)].position;
      if (q > detonating || (state_[static_cast<std::size_t>(e)] & kFixed) != 0) {
        light(e, before_[static_cast<std::size_t>(e)].x, before_[static_cast<std::size_t>(e)].y);
      }
    };
    const auto lightAfter = [&](int e) {
      const int q = explosives_[static_cast<std::size_t>(e)].position;
      if (q < detonating && (state_[static_cast<std::size_t>(e)] & (kFixed | kMovedAgain | kGone)) == 0) {
        light(e, after_[static_cast<std::size_t>(e)].x, after_[static_cast<std::size_t>(e)].y);
      }
    };
    if (gridded_) {
      beforeGrid_.ForEachNear(cx, cy, lightBefore);
      afterGrid_.ForEachNear(cx, cy, lightAfter);
    } else {
      for (int e = 0; e < static_cast<int>(explosives_.size()); ++e) {
        lightBefore(e);
        lightAfter(e);
      }
    }
    for (const int e : movedAgain_) {
      const int q = explosives_[static_cast<std::size_t>(e)].position;
      if (q < detonating && (state_[static_cast<std::size_t>(e)] & kGone) == 0) {
        const Particle& moved = *explosives_[static_cast<std::size_t>(e)].particle;
        light(e, moved.x, moved.y);
      }
    }
  }

  World& world_;
  const StepInput& in_;
  const int count_;  // Snapshot entries
  const std::vector<float>& startVelocity_;  // vx, vy per Snapshot position
  Workers& workers_;
  std::vector<Visit> visits_;
  std::vector<Shifted> detonations_;
  // Explosive particles by number: their Snapshot places and the particles,
  // where they stood and where they stand.
  std::vector<Explosive> explosives_;
  std::vector<unsigned char> state_;
  std::vector<SnapshotEntry> before_;
  std::vector<SnapshotEntry> after_;
  std::vector<int> movedAgain_;
  bool gridded_ = false;
  SpatialGrid beforeGrid_;
  SpatialGrid afterGrid_;
};

}  // namespace

void StepPhysics(World& world, std::int32_t gravityOn) {
  world.steps += 1;
  const bool due = TakeSnapshot(world);
  ++world.revision;
  const int count = world.particles.Count();
  if (count == 0) {
    return;
  }
  // Without a detonation nothing reads the entries once the grid holds them,
  // so the force pass moves each to where its particle went: the next step
  // finds the Snapshot taken.
  SnapshotEntry* const entries = world.snapshot.EntriesToUpdate();
  Workers& workers = world.workers;
  // Below kGridGrain the grid is built on this thread alone, and the force
  // pass would find the others asleep.
  if (count >= kStepParallelFrom && count <= kGridGrain) {
    workers.WakeAhead();
  }
  // Not while the walk needs the fuses in sequence order.
  const World::StepOrder order = world.stepOrder;
  const bool scattered =
      !due && (order != World::StepOrder::kChosen || (count >= kCellByCellFrom && Scattered(entries, count)));
  // The grid the last step went by holds these very particles in an order
  // that follows space, which the build takes them in.
  const std::uint64_t version = world.particles.Version();
  SpatialGrid& grid = world.grid;
  grid.Build(entries, count, workers, scattered && world.cellByCellAt == version);
  const StepInput in{entries, grid, gravityOn};
  // A small world is stepped on one thread: waking the others costs more.
  // Otherwise a few chunks per thread, so that the threads finish together.
  const int grain =
      count >= kStepParallelFrom ? std::clamp(count / (4 * workers.Threads()), kStepMinGrain, kStepMaxGrain) : count;
  // All forces at once. Without a detonation nothing but the Snapshot links
  // one particle's step to another's, and only the fuses are left to count.
  // Otherwise the walk below counts them, and may move a particle again from
  // where it started: only then are start velocities kept.
  std::vector<float>& startVelocity = world.startVelocity;
  if (due) {
    startVelocity.resize(2 * static_cast<std::size_t>(count));
  } else if (startVelocity.capacity() != 0) {
    startVelocity = std::vector<float>();
    ReturnFreedMemory();
  }
  // Not when some particle lies in no cell.
  const bool cellByCell = scattered && grid.Placed().count == count;
  world.cellByCellAt = cellByCell ? std::optional<std::uint64_t>(version) : std::nullopt;
  // Cell by cell, records read in the grid's order, once they lie in it.
  if (cellByCell && (order == World::StepOrder::kArranged || RecordsScattered(world.particles, grid.Placed()))) {
    ArrangeAlong(world.particles, grid, workers);
  }
  // Valid until a detonation changes the sequence.
  const ParticleOrder nodes = world.particles.Ordered();
  const ForcePass pass{in, nodes, due ? nullptr : entries, due ? startVelocity.data() : nullptr};
  const ChunkLists<Fused> fused =
      cellByCell ? MoveAll<true>(pass, count, grain, workers) : MoveAll<false>(pass, count, grain, workers);
  if (!due) {
    bool dueNext = false;
    fused.ForEach([&](const Fused& f) {
      if (f.burning) {
        dueNext = ++f.particle->fuse > kFuseLimit || dueNext;
      }
    });
    world.snapshot.MarkCurrent(world.revision, dueNext);
    return;
  }
  DetonatingWalk(world, in, count, startVelocity, fused, workers).Run();
}

}  // namespace brakovel
