#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Colour.h"
#include "platform/Numbers.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

constexpr int kRest = 50;

float Distance(const Particle& p, const SnapshotEntry& q) {
  const float dx = SingleDifference(p.x, q.x);
  const float dy = SingleDifference(p.y, q.y);
  return SingleDistance(dx, dy);
}

// A NaN deviation fails the comparison and breaks the link.
bool Breaks(std::int32_t tolerance, float restLength, float distance) {
  return !(static_cast<double>(tolerance) >= std::fabs(static_cast<double>(restLength) - distance));
}

struct Break {
  std::int32_t holder;  // Snapshot position
  std::int32_t slot;
  std::int32_t partner;  // Snapshot position
};

}  // namespace

bool UpdateLinkStrain(World& world) {
  const int count = world.particles.Count();
  const ParticleOrder nodes = world.particles.Ordered();
  std::vector<std::uint8_t> linked(static_cast<std::size_t>(ChunkCount(count, kStrainGrain)), 0);
  ParallelChunks(world.workers, count, kStrainGrain, [&](int chunk, int begin, int end) {
    int i = begin;
    while (i < end && !HoldsLink(*nodes[i])) {
      ++i;
    }
    linked[static_cast<std::size_t>(chunk)] = i < end ? 1 : 0;
  });
  // The pass leaves a Snapshot and its index behind for the renderer; the
  // index is built only when some particle has a partner to find, and is
  // otherwise empty, since nobody looks one up.
  if (std::find(linked.begin(), linked.end(), 1) == linked.end()) {
    TakeSnapshot(world);
    world.snapshotIndex.Clear();
    return false;
  }
  // Nothing moves in the pass, so a partner stands where its Snapshot entry
  // does; the entries give the positions contiguously and the index finds them.
  TakeSnapshot(world, &world.snapshotIndex);
  const IdPositions& positions = world.snapshotIndex;
  const std::vector<SnapshotEntry>& entries = world.snapshot.Entries();
  // Nothing moves in the pass, so each side's colour and break test depend
  // only on positions. What the walk's order adds: a side whose partner came
  // earlier and broke the link from its side is free by the time the walk
  // reaches it, so it is neither coloured nor tested.
  const ChunkLists<Break> breaks =
      CollectChunks<Break>(world.workers, count, kStrainGrain, [&](int, int begin, int end, std::vector<Break>& found) {
        // A copy of the order kept in registers: through the shared one, each
        // partner's look-up would read it again after every store.
        const ParticleOrder order = nodes;
        for (int i = begin; i < end; ++i) {
          Particle& p = *order[i];
          if (!HoldsLink(p)) {
            continue;
          }
          // Computed once per particle, as each side would compute it.
          const float factor = p.tolerance != 0 ? SingleQuotient(200.0, p.tolerance) : 0.0F;
          for (int slot = 0; slot < kLinkSlots; ++slot) {
            const ParticleId partner = p.linkId[slot];
            if (partner == 0) {
              continue;
            }
            const std::int32_t at = positions.Find(partner);
            if (at < 0) {
              continue;  // dangling: its partner is gone
            }
            const float d = Distance(p, entries[static_cast<std::size_t>(at)]);
            if (at < i) {
              const Particle& q = *order[at];
              const int back = SlotHolding(q, p.id);
              if (back >= 0 && Breaks(q.tolerance, q.restLength[back], d)) {
                continue;  // freed when the walk was at the partner
              }
            }
            const float restLength = p.restLength[slot];
            if (p.tolerance == 0) {
              p.linkColour[slot] = PackColour(kRest, kRest, kRest);
            } else {
              const double deviation = static_cast<double>(d) - restLength;
              p.linkColour[slot] = restLength < d ? PackColour(RoundToInt(deviation * factor + kRest), kRest, kRest)
                                                  : PackColour(kRest, RoundToInt(-deviation * factor + kRest), kRest);
            }
            if (Breaks(p.tolerance, restLength, d)) {
              found.push_back({i, slot, at});
            }
          }
        }
      });
  // Each link breaks from one side only, so the order of the breaks does not matter.
  bool broke = false;
  breaks.ForEach([&](const Break& b) {
    broke = true;
    Particle& holder = *nodes[b.holder];
    Particle& partner = *nodes[b.partner];
    const int back = SlotHolding(partner, holder.id);
    holder.linkId[b.slot] = 0;
    if (back >= 0) {
      partner.linkId[back] = 0;
    }
  });
  return broke;
}

}  // namespace brakovel
