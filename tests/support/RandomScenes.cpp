/*
 * Builds varied particle worlds from a seed and reports the first difference found between two
 * worlds. BuildRandomScene adds whole groups of particles until the wanted count is reached, then
 * arms bombs and adds odd links over the finished set. The random choices made here come from one
 * Chance in sequence, so adding, removing or reordering a draw changes what follows for the same
 * seed. DifferenceBetween compares counts, particles, next id and random state before it turns to
 * the snapshots.
 */
#include "tests/support/RandomScenes.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "platform/Colour.h"
#include "tests/support/Scenes.h"
#include "tests/support/WorldEdits.h"
#include "world/Validate.h"

namespace brakovel::testing {
namespace {

// Bounds are inclusive: UpTo(5) picks among the six values of an array, and OneIn(4) asks whether
// a draw from 0 to 3 came out as 0.
class Chance {
 public:
  explicit Chance(std::uint64_t seed) : random_(seed) {}
  int UpTo(int n) { return random_.RandomUpTo(n); }
  bool OneIn(int n) { return random_.RandomUpTo(n - 1) == 0; }
  // Whole pixels mostly, tenths or odd fractions sometimes.
  float Coordinate(int lowest, int highest) {
    // The fraction is added after the whole part is drawn, so the result can pass highest by up to
    // 0.9.
    const auto whole = static_cast<float>(lowest + UpTo(highest - lowest));
    switch (UpTo(3)) {
      case 0:
        return whole + 0.5F;
      case 1:
        return whole + static_cast<float>(UpTo(9)) * 0.1F;
      default:
        return whole;
    }
  }
  // Nonzero speeds run from -2 to 2 in steps of 0.01.
  float Velocity() { return OneIn(3) ? 0.0F : static_cast<float>(UpTo(400) - 200) * 0.01F; }

 private:
  RandomSource random_;
};

ParticleId AddLoose(World& world, Chance& chance, float x, float y, std::int32_t cohesive, std::int32_t explosive) {
  const std::int32_t fixed = chance.OneIn(12) ? 1 : 0;
  const std::int32_t lifetime = chance.OneIn(8) ? chance.UpTo(3000) : 0;
  const std::int32_t vanishWhenFree = chance.OneIn(6) ? 1 : 0;
  const ParticleId id = AddParticle(world, x, y, 10 + chance.UpTo(90), fixed, PackColour(0, 0, 255), cohesive,
                                    explosive, lifetime, chance.UpTo(5), vanishWhenFree);
  // An id of 0 means there is no particle to look up, and then no velocity is drawn either.
  if (id != 0) {
    Particle& p = *world.particles.FindById(id);
    p.vx = chance.Velocity();
    p.vy = chance.Velocity();
  }
  return id;
}

void AddLiquid(World& world, Chance& chance, int count, std::int32_t cohesive) {
  const float left = chance.Coordinate(-200, 800);
  const float top = chance.Coordinate(-200, 700);
  const int perRow = 3 + chance.UpTo(20);
  const float spacing = cohesive == 1 ? 14.0F : 12.0F + static_cast<float>(chance.UpTo(8));
  for (int k = 0; k < count; ++k) {
    // Fills rows from the left, with up to 3 of jitter on each axis. With perRow 3 and spacing 14,
    // k = 7 lands in column 1 of row 2, at left + 14 and top + 28 before jitter.
    const float x = left + spacing * static_cast<float>(k % perRow) + static_cast<float>(chance.UpTo(30)) * 0.1F;
    const float y = top + spacing * static_cast<float>(k / perRow) + static_cast<float>(chance.UpTo(30)) * 0.1F;
    AddLoose(world, chance, x, y, cohesive, 0);
  }
}

// Explosive, cohesive particles 10 apart; a few lit, a few due in this very step.
void AddBombs(World& world, Chance& chance, int side) {
  const float left = chance.Coordinate(0, 600);
  const float top = chance.Coordinate(0, 600);
  for (int column = 0; column < side; ++column) {
    for (int row = 0; row < side; ++row) {
      const ParticleId id = AddLoose(world, chance, left + 10.0F * static_cast<float>(column),
                                     top + 10.0F * static_cast<float>(row), 1, 1);
      if (id != 0) {
        Particle& p = *world.particles.FindById(id);
        // A quarter of the bombs get a fuse from 13 to 17. A third of the others get 0 to 16, and
        // the remaining half of them all get 0.
        p.fuse = chance.OneIn(4) ? 13 + chance.UpTo(4) : (chance.OneIn(3) ? chance.UpTo(16) : 0);
      }
    }
  }
}

void AddFarAway(World& world, Chance& chance) {
  const float far[] = {3.0e6F, -7.5e6F, 1.0e9F, 1.0e30F, -3.0e38F, 16777216.0F};
  const float x = far[chance.UpTo(5)];
  const float y = chance.OneIn(2) ? far[chance.UpTo(5)] : chance.Coordinate(0, 600);
  // A pair close to each other far away, and one straight on top of another.
  AddLoose(world, chance, x, y, 0, chance.OneIn(2) ? 1 : 0);
  // Rounding decides what the offset does. Near 3.0e6 floats are 0.25 apart and the pair stays 10
  // apart; near 1.0e9 they are 64 apart, so x + 10 rounds back to x and the two coincide.
  AddLoose(world, chance, x + 10.0F, y, 0, 0);
  AddLoose(world, chance, x, y + 5.0F, 1, 0);
  AddLoose(world, chance, x, y, 0, 0);
}

void AddNonFinite(World& world, Chance& chance) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float odd[] = {nan, inf, -inf};
  const float x = odd[chance.UpTo(2)];
  const float y = chance.OneIn(2) ? odd[chance.UpTo(2)] : chance.Coordinate(0, 600);
  AddLoose(world, chance, x, y, chance.UpTo(1), chance.UpTo(1));
  // The odd value drawn for x is used as y here, so one particle is odd in y alone.
  AddLoose(world, chance, chance.Coordinate(0, 600), x, 0, 0);
}

// Links some particles one-sidedly, some to ids that no longer live.
void AddOddLinks(World& world, Chance& chance) {
  const int count = world.particles.Count();
  // Makes one attempt per twenty particles: 95 give 4, and fewer than 20 give none, which also
  // keeps the draws below from running on an empty world.
  for (int k = 0; k < count / 20; ++k) {
    Particle& holder = *world.particles.At(chance.UpTo(count - 1));
    const Particle& partner = *world.particles.At(chance.UpTo(count - 1));
    for (int slot = 0; slot < kLinkSlots; ++slot) {
      // Only the first free slot is used, and a particle is never linked to itself. The partner is
      // left unchanged, which makes the link one-sided.
      if (holder.linkId[slot] == 0 && &holder != &partner) {
        const bool dangling = chance.OneIn(3);
        // A dangling id lies at least 1000 past the next id to be given out.
        holder.linkId[slot] = dangling ? world.nextId + 1000 + chance.UpTo(1000) : partner.id;
        holder.restLength[slot] = static_cast<float>(chance.UpTo(300)) * 0.1F;
        bool duplicate = false;
        for (int other = 0; other < slot; ++other) {
          duplicate = duplicate || holder.linkId[other] == holder.linkId[slot];
        }
        // A partner already held in an earlier slot is dropped again by setting this slot back to
        // 0, the mark of a free one.
        if (duplicate) {
          holder.linkId[slot] = 0;
        }
        break;
      }
    }
  }
}

}  // namespace

void BuildRandomScene(World& world, std::uint64_t seed, const SceneMix& mix) {
  Chance chance(seed);
  // One time in four the world keeps what it held, and those particles count towards
  // mix.particles.
  if (!chance.OneIn(4)) {
    ResetWorld(world);
  }
  // Groups are added whole, so the final count may go past mix.particles.
  while (world.particles.Count() < mix.particles) {
    switch (chance.UpTo(mix.explosives ? 6 : 5)) {
      case 0:
      case 1: {
        if (!mix.links) {
          AddLiquid(world, chance, 5 + chance.UpTo(60), chance.UpTo(1));
          break;
        }
        const int columns = 1 + chance.UpTo(12);
        const int rows = 1 + chance.UpTo(12);
        AddLinkedGrid(world, columns, rows, chance.Coordinate(-100, 700), chance.Coordinate(-100, 600), chance.UpTo(5));
        break;
      }
      case 2:
        AddLiquid(world, chance, 5 + chance.UpTo(60), 0);
        break;
      case 3:
        AddLiquid(world, chance, 5 + chance.UpTo(60), 1);
        break;
      case 4: {
        // Coincident particles, fixed ones among them, or a dense stack.
        const float x = chance.Coordinate(0, 600);
        const float y = chance.Coordinate(0, 600);
        // When denseStacks is off the second test makes no draw, so mixes that differ in a flag
        // can part ways from here on under the same seed.
        if (mix.denseStacks && chance.OneIn(4)) {
          AddDenseStack(world, 50 + chance.UpTo(250), x, y, mix.links && chance.OneIn(2));
          break;
        }
        // The bound is drawn anew before each turn, so 2 to 5 particles share the point and 5 is
        // the rarest outcome. Drawing it once ahead of the loop would change the scenes.
        for (int k = 0; k < 2 + chance.UpTo(3); ++k) {
          AddLoose(world, chance, x, y, chance.UpTo(1), 0);
        }
        break;
      }
      default:
        AddBombs(world, chance, 2 + chance.UpTo(4));
        break;
    }
    if (mix.farAway && chance.OneIn(4)) {
      AddFarAway(world, chance);
    }
    if (mix.nonFinite && chance.OneIn(5)) {
      AddNonFinite(world, chance);
    }
  }
  // This waits until the groups are in, since more particles would change which place is last.
  if (mix.explosives && world.particles.Count() > 2) {
    // Bombs due now at the very first and the very last place.
    for (const int position : {0, world.particles.Count() - 1}) {
      Particle& p = *world.particles.At(position);
      p.fixed = 0;
      p.explosive = 1;
      p.fuse = 16;
    }
  }
  // Links come last so that they can join any of the particles, and so that no group added here
  // can take an id meant to dangle.
  if (mix.links) {
    AddOddLinks(world, chance);
  }
}

std::string DifferenceBetween(World& expected, World& actual) {
  std::ostringstream out;
  if (expected.particles.Count() != actual.particles.Count()) {
    out << "count " << expected.particles.Count() << " vs " << actual.particles.Count();
    return out.str();
  }
  for (int position = 0; position < expected.particles.Count(); ++position) {
    const Particle* a = expected.particles.At(position);
    const Particle* b = actual.particles.At(position);
    // Comparing bytes rather than values lets equal NaN patterns match, which scenes with
    // non-finite positions need, and tells 0.0 from -0.0.
    if (std::memcmp(a, b, sizeof(Particle)) != 0) {
      unsigned char bytesA[sizeof(Particle)];
      unsigned char bytesB[sizeof(Particle)];
      std::memcpy(bytesA, a, sizeof(Particle));
      std::memcpy(bytesB, b, sizeof(Particle));
      std::size_t at = 0;
      // The loop needs no bound because memcmp has already shown that some byte differs.
      while (bytesA[at] == bytesB[at]) {
        ++at;
      }
      out << "particle at " << position << " (id " << a->id << " vs " << b->id << ") differs from byte " << at << ": x "
          << a->x << " vs " << b->x << ", y " << a->y << " vs " << b->y << ", vx " << a->vx << " vs " << b->vx
          << ", vy " << a->vy << " vs " << b->vy << ", fuse " << a->fuse << " vs " << b->fuse;
      return out.str();
    }
  }
  if (expected.nextId != actual.nextId) {
    out << "next id " << expected.nextId << " vs " << actual.nextId;
    return out.str();
  }
  if (!(expected.random == actual.random)) {
    return "random state";
  }
  // A Snapshot may be read only while it lists the sequence as it is. One
  // that a step left current holds where the particles went, which
  // ValidateSnapshot checks; any other is as the reference's passes left theirs.
  if (actual.snapshot.TakenFrom() != actual.particles.Version() ||
      actual.snapshot.CurrentAt(actual.particles.Version(), actual.revision)) {
    return ValidateSnapshot(actual);
  }
  const auto& entriesA = expected.snapshot.Entries();
  const auto& entriesB = actual.snapshot.Entries();
  // The sizes are compared first so that memcmp reads the same length from both, and empty lists
  // skip it because their data() may be null.
  if (entriesA.size() != entriesB.size() ||
      (!entriesA.empty() &&
       std::memcmp(entriesA.data(), entriesB.data(), entriesA.size() * sizeof(SnapshotEntry)) != 0)) {
    return "snapshot entries";
  }
  return {};
}

}  // namespace brakovel::testing
