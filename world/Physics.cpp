
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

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
constexpr float kBlastRange = 30.0F;
// Below this many particles a step is cheaper than waking the other threads.
constexpr int kParallelFrom = 2048;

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

// An entry within the neighbour box, with its offsets.
struct Near {
  int index;
  float dx;
  float dy;
};

struct StepInput {
  const SnapshotEntry* entries;
  const SpatialGrid& grid;
  std::int32_t gravityOn;
};

// The motion of p, starting at (px, py) with velocity (vx, vy), under every
// Snapshot entry in its box but `skip`, added in ascending Snapshot order as
// the all-pairs walk adds them.
Motion Move(const StepInput& in, const Particle& p, float px, float py, float vx, float vy, int skip,
            std::vector<Near>& near) {
  near.clear();
  in.grid.ForEachNear(px, py, [&](int k) {
    const SnapshotEntry& s = in.entries[k];
    const float dx = ToSingle(static_cast<double>(px) - s.x);
    const float dy = ToSingle(static_cast<double>(py) - s.y);
    if (std::fabs(dx) < kNeighbourBox && std::fabs(dy) < kNeighbourBox && k != skip) {
      near.push_back({k, dx, dy});
    }
  });
  for (std::size_t a = 1; a < near.size(); ++a) {
    const Near moving = near[a];
    std::size_t b = a;
    for (; b > 0 && near[b - 1].index > moving.index; --b) {
      near[b] = near[b - 1];
    }
    near[b] = moving;
  }
  for (const Near& n : near) {
    const float dx = n.dx;
    const float dy = n.dy;
    const float d = SingleDistance(dx, dy);
    if (!(d > 0.0F)) {
      continue;
    }
    const SnapshotEntry& s = in.entries[n.index];
    bool linked = false;
    if (d < kSpringRange) {
      const int slot = SlotHolding(p, s.id);
      if (slot >= 0) {
        const float force = ToSingle((static_cast<double>(p.restLength[slot]) - d) * kSpringStiffness);
        vx = ToSingle(vx + (static_cast<double>(dx) / d) * force);
        vy = ToSingle(vy + (static_cast<double>(dy) / d) * force);
        linked = true;
      }
    }
    if (d < kRepulsionRange && !linked) {
      const float neutral = p.cohesive == 1 && s.cohesive == 1 ? kCohesiveNeutral : kRepulsionRange;
      const float force = ToSingle((static_cast<double>(neutral) - d) * kRepulsionStrength);
      vx = ToSingle(vx + (static_cast<double>(dx) / d) * force);
      vy = ToSingle(vy + (static_cast<double>(dy) / d) * force);
    }
  }
  Motion m{};
  m.x = ToSingle(static_cast<double>(px) + vx);
  m.y = ToSingle(static_cast<double>(py) + vy);
  vx = ToSingle(static_cast<double>(vx) * kDamping);
  vy = ToSingle(static_cast<double>(vy) * kDamping);
  m.vx = vx;
  m.vy = ToSingle(vy + static_cast<double>(p.weight) * static_cast<double>(in.gravityOn) * kGravityFactor);
  return m;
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
      if (nodes[static_cast<std::size_t>(k)]->explosive == 1) {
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
    std::vector<Near> near;
    int shift = 0;
    for (int i = 0; i < count; ++i) {
      Particle& p = *nodes_[static_cast<std::size_t>(i)];
      if (p.fixed != 0) {
        continue;
      }
      const SnapshotEntry& own = in_.entries[i];
      const int skip = i + shift;
      if (shift != 0 && skip < count && Touches(own.x, own.y, in_.entries[skip])) {
        Store(p, Move(in_, p, own.x, own.y, startVelocity_[2 * static_cast<std::size_t>(i)],
                      startVelocity_[2 * static_cast<std::size_t>(i) + 1], skip, near));
        if (p.explosive == 1) {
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

  static bool InBlast(float cx, float cy, float x, float y) {
    const float dx = ToSingle(static_cast<double>(cx) - x);
    const float dy = ToSingle(static_cast<double>(cy) - y);
    return std::fabs(dx) < kBlastRange && std::fabs(dy) < kBlastRange && SingleDistance(dx, dy) < kBlastRange;
  }

  // Every explosive particle but the detonating one within the blast, where it stands now.
  void Light(int detonating, float cx, float cy) {
    const auto light = [&](int q, float x, float y) {
      if (InBlast(cx, cy, x, y)) {
        nodes_[static_cast<std::size_t>(q)]->fuse = 1;
      }
    };
    beforeGrid_.ForEachNear(cx, cy, [&](int e) {
      const int q = explosives_[static_cast<std::size_t>(e)];
      if (q > detonating || nodes_[static_cast<std::size_t>(q)]->fixed != 0) {
        light(q, before_[static_cast<std::size_t>(e)].x, before_[static_cast<std::size_t>(e)].y);
      }
    });
    afterGrid_.ForEachNear(cx, cy, [&](int e) {
      const int q = explosives_[static_cast<std::size_t>(e)];
      if (q < detonating && nodes_[static_cast<std::size_t>(q)]->fixed == 0 &&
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
  const int grain = count >= kParallelFrom ? std::clamp(count / (4 * workers.Threads()), 64, 1024) : count;
  // All forces at once, each particle's start velocity kept. Without a
  // detonation nothing but the Snapshot links one particle's step to
  // another's, and only the fuses are left to count. Otherwise the walk below
  // counts them, and may move a particle again from where it started.
  std::vector<float>& startVelocity = world.startVelocity;
  startVelocity.resize(2 * static_cast<std::size_t>(count));
  const int chunks = ChunkCount(count, grain);
  std::vector<unsigned char> duePerChunk(static_cast<std::size_t>(chunks), 0);
  std::vector<std::vector<std::int32_t>> burning(static_cast<std::size_t>(chunks));
  ParallelChunks(workers, count, grain, [&](int chunk, int begin, int end) {
    std::vector<Near> near;
    for (int i = begin; i < end; ++i) {
      Particle& p = *nodes[i];
      if (p.fixed != 0) {
        continue;
      }
      if (p.fuse > kFuseLimit) {
        duePerChunk[static_cast<std::size_t>(chunk)] = 1;
      } else if (p.fuse > 0) {
        burning[static_cast<std::size_t>(chunk)].push_back(i);
      }
      startVelocity[2 * static_cast<std::size_t>(i)] = p.vx;
      startVelocity[2 * static_cast<std::size_t>(i) + 1] = p.vy;
      Store(p, Move(in, p, p.x, p.y, p.vx, p.vy, i, near));
    }
  });
  const bool due = std::find(duePerChunk.begin(), duePerChunk.end(), 1) != duePerChunk.end();
  if (!due) {
    for (const std::vector<std::int32_t>& chunk : burning) {
      for (const std::int32_t i : chunk) {
        ++nodes[i]->fuse;
      }
    }
    return;
  }
  // The walk changes the sequence, so it keeps its own list of the particles.
  const std::vector<Particle*> walked(nodes, nodes + count);
  DetonatingWalk(world, in, walked, startVelocity, workers).Run();
  // The walk ends on the last particle, as a full walk does.
  world.particles.SelectIndex(world.particles.Count() - 1);
}

}  // namespace brakovel
