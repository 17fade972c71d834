/*
 * Builds worlds of known make-up and hashes their content. The Add functions put particles into
 * the world as it stands, while the Build functions reset it first and then fill it through them,
 * counting the particles to know when to stop. Chance comes from a RandomSource passed in or
 * seeded here, so layouts can be repeated.
 */
#include "tests/support/Scenes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/Colour.h"
#include "tests/support/WorldEdits.h"

namespace brakovel::testing {

void AddLinkedGrid(World& world, int columns, int rows, float left, float top, std::int32_t tolerance) {
  std::vector<ParticleId> ids(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
  // Ids are stored column by column, matching the order of placement: with 30 rows, column 2, row
  // 3 is element 63.
  const auto at = [&](int column, int row) -> ParticleId& {
    return ids[static_cast<std::size_t>(column) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(row)];
  };
  for (int column = 0; column < columns; ++column) {
    for (int row = 0; row < rows; ++row) {
      const ParticleId id = AddParticle(world, left + 20.0F * static_cast<float>(column),
                                        top + 20.0F * static_cast<float>(row), 20, 0, PackColour(200, 200, 150), 0,
                                        0, 0, tolerance, 0);
      at(column, row) = id;
      // Earlier grid neighbours in sequence order, as placement visits them.
      const int neighbours[4][2] = {{column - 1, row - 1}, {column - 1, row}, {column - 1, row + 1}, {column, row - 1}};
      for (const auto& neighbour : neighbours) {
        if (neighbour[0] >= 0 && neighbour[1] >= 0 && neighbour[1] < rows) {
          // Connecting works in both directions, so looking back at four neighbours links each
          // pair once and gives an inner particle its eight. None lies to the right, so the column
          // needs no upper check.
          ConnectParticles(world, id, at(neighbour[0], neighbour[1]));
        }
      }
    }
  }
}

void AddLooseLiquid(World& world, int count, float left, float top, int perRow, RandomSource& random) {
  for (int k = 0; k < count; ++k) {
    // x is drawn before y, each in its own statement, so the jitter follows the random source in a
    // fixed order. `perRow` must not be zero.
    const float x = left + 15.0F * static_cast<float>(k % perRow) + static_cast<float>(random.RandomUpTo(40)) * 0.1F;
    const float y = top + 15.0F * static_cast<float>(k / perRow) + static_cast<float>(random.RandomUpTo(40)) * 0.1F;
    AddParticle(world, x, y, 20, 0, PackColour(0, 0, 255), 0, 0, 0, 0, 0);
  }
}

void AddExplosiveCluster(World& world, int side, float left, float top) {
  for (int column = 0; column < side; ++column) {
    for (int row = 0; row < side; ++row) {
      const ParticleId id =
          AddParticle(world, left + 10.0F * static_cast<float>(column), top + 10.0F * static_cast<float>(row), 20, 0,
                      PackColour(255, 0, 0), 1, 1, 0, 0, 0);
      if (column == 0 && row == 0 && id != 0) {
        world.particles.FindById(id)->fuse = 1;
      }
    }
  }
}

void AddDenseStack(World& world, int count, float x, float y, bool linked) {
  const int first = world.particles.Count();
  for (int k = 0; k < count; ++k) {
    if (AddParticle(world, {.x = x, .y = y, .colour = PackColour(200, 200, 150), .tolerance = 5}) == 0) {
      return;
    }
    const int position = world.particles.Count() - 1;
    // Runs from the nearest particle backwards. `first` keeps the links inside this stack when the
    // world already held particles, and the first particle of the stack finds nothing to link.
    for (int before = position - 1; linked && before >= std::max(first, position - kLinkSlots); --before) {
      ConnectParticles(*world.particles.At(position), *world.particles.At(before));
    }
  }
}

void BuildWorldOf(World& world, int count) {
  ResetWorld(world);
  constexpr int kGridSide = 30;
  for (int grid = 0; world.particles.Count() < count; ++grid) {
    const int remaining = count - world.particles.Count();
    // Rounds up to whole columns: 100 remaining particles give 4 columns and 120 particles, so the
    // world may end slightly above `count`. The world must have room for them, as the loop ends
    // only when the count is reached.
    const int columns = std::min(kGridSide, (remaining + kGridSide - 1) / kGridSide);
    // The first grid stands in the view; the rest march off to the right.
    AddLinkedGrid(world, columns, kGridSide, 100.0F + 700.0F * static_cast<float>(grid), -40.0F, 5);
  }
}

void ShuffleSequence(World& world, std::uint64_t seed, int reach) {
  std::vector<Particle> records;
  records.reserve(static_cast<std::size_t>(world.particles.Count()));
  for (const Particle& p : world.particles) {
    records.push_back(p);
  }
  RandomSource random(seed);
  for (std::size_t k = records.size(); k > 1; --k) {
    // Swaps from the end downwards. With a reach of 5, index 99 trades with nothing below index
    // 94. A particle swapped down can be moved again when its new place has its turn, so its total
    // shift may exceed the reach.
    const int lowest = reach > 0 ? std::max(0, static_cast<int>(k) - 1 - reach) : 0;
    const int other = lowest + random.RandomUpTo(static_cast<int>(k) - 1 - lowest);
    std::swap(records[k - 1], records[static_cast<std::size_t>(other)]);
  }
  world.particles.Clear();
  for (const Particle& record : records) {
    Particle& particle = world.particles.Append();
    particle = record;
    // The id is known only once the record is copied in, so indexing comes last.
    world.particles.IndexId(particle);
  }
}

void AddStragglers(World& world) {
  AddParticle(world, {.x = 3.0e6F, .y = 250.0F});
  AddParticle(world, {.x = -7.5e6F, .y = 4.0e6F});
  // Floats near 7.5 million are half a pixel apart, so the offset of 10 survives exactly and the
  // two particles interact.
  AddParticle(world, {.x = -7.5e6F + 10.0F, .y = 4.0e6F});
  AddParticle(world, {.x = 2.5e9F, .y = -300.0F});
}

void BuildSlabsAndLiquid(World& world, int count, std::uint64_t seed) {
  ResetWorld(world);
  RandomSource random(seed);
  constexpr int kSlabs = 8;
  // Sized so that the slabs hold about a quarter of the particles: a count of 6400 gives side 20
  // and 8 slabs of 10 x 20, or 1600. Liquid makes up the rest.
  const int side = std::max(4, static_cast<int>(std::sqrt(count / (2.0 * kSlabs))));
  for (int slab = 0; slab < kSlabs; ++slab) {
    AddLinkedGrid(world, side / 2, side, 40.0F * static_cast<float>(side) * static_cast<float>(slab), 0.0F, 5);
  }
  // Each pour, a row as wide as the slab is high, lands on the liquid of a
  // random gap, so the sequence goes from gap to gap.
  std::vector<int> rows(kSlabs - 1, 0);
  while (world.particles.Count() < count) {
    const auto gap = static_cast<std::size_t>(random.RandomUpTo(kSlabs - 2));
    const float left = 40.0F * static_cast<float>(side) * static_cast<float>(gap) + 12.0F * static_cast<float>(side);
    const float top = 15.0F * static_cast<float>(side - 1 - rows[gap]);
    AddLooseLiquid(world, std::min(side, count - world.particles.Count()), left, top, side, random);
    ++rows[gap];
  }
}

// Hashes the raw bytes, so 0.0 and -0.0 differ and the result depends on the machine's byte order.
// Values left behind in freed link slots count as well.
std::uint64_t HashParticles(ParticleSequence& particles) {
  std::uint64_t hash = 1469598103934665603ULL;
  const auto add = [&](const auto& field) {
    unsigned char bytes[sizeof field];
    std::memcpy(bytes, &field, sizeof field);
    for (unsigned char byte : bytes) {
      hash = (hash ^ byte) * 1099511628211ULL;
    }
  };
  // Field by field in a fixed order, so that a hash taken once stays valid
  // whatever the record's layout.
  for (const Particle& p : particles) {
    add(p.id);
    add(p.x);
    add(p.y);
    add(p.vx);
    add(p.vy);
    add(p.weight);
    add(p.fixed);
    add(p.cohesive);
    add(p.colour);
    add(p.linkId);
    add(p.restLength);
    add(p.linkColour);
    add(p.tolerance);
    add(p.vanishWhenFree);
    add(p.fuse);
    add(p.explosive);
    add(p.expiresAt);
  }
  return hash;
}

}  // namespace brakovel::testing
