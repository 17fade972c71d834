/*
 * Checks what placing a particle does to a world: which attributes it gets from its material,
 * which neighbours it links to and in which slots. The first tests pin down the catalogue, the
 * reach and the slot order on small hand-made scenes with written-out numbers. The last one builds
 * the same random scene in two fixtures, draws the same strokes through the editor's tools and
 * through ReferenceStroke, and wants the particles equal byte for byte after each stroke.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "editing/Placement.h"
#include "platform/Numbers.h"
#include "tests/editing/ReferencePlacement.h"
#include "tests/support/EditingFixture.h"
#include "tests/support/WorldEdits.h"
#include "world/Validate.h"

namespace brakovel {

// GoogleTest finds PrintTo through the namespace of the printed type, so this overload stands in
// brakovel and not in testing; without it a failed comparison would not name the fields.
void PrintTo(const ParticleDef& def, std::ostream* out) {
  *out << "{x " << def.x << ", y " << def.y << ", weight " << def.weight << ", fixed " << def.fixed << ", colour "
       << def.colour << ", cohesive " << def.cohesive << ", explosive " << def.explosive << ", lifetime "
       << def.lifetime << ", tolerance " << def.tolerance << ", vanishWhenFree " << def.vanishWhenFree << "}";
}

namespace testing {
namespace {

constexpr Colour kWhite = PackColour(255, 255, 255);

// Placement appends: the particle placed last stands at the end.
const Particle& Last(World& world) { return *world.particles.At(world.particles.Count() - 1); }

struct MaterialRow {
  const char* name;
  Colour colour;
  std::int32_t cohesive, autoLink, tolerance, vanishWhenFree, explosive, fixed;

  // What the row's particles are made of: every placed particle weighs 20.
  ParticleDef Def() const {
    // Position and lifetime are not named here and keep their defaults, so comparing with a
    // catalogue entry also requires the entry to leave them alone.
    return {.weight = 20,
            .fixed = fixed,
            .colour = colour,
            .cohesive = cohesive,
            .explosive = explosive,
            .tolerance = tolerance,
            .vanishWhenFree = vanishWhenFree};
  }
};

// The position in this table is the list row and the entry index, so the order is part of what is
// tested. The three rows with autoLink 1 are the ones whose particles link to their neighbours.
const MaterialRow kExpectedMaterials[] = {
    {"Flüssig", PackColour(0, 0, 255), 0, 0, 0, 0, 0, 0},
    {"Gummi", PackColour(200, 100, 0), 1, 0, 0, 0, 0, 0},
    {"Fest (Glas)", PackColour(200, 200, 255), 0, 1, 1, 0, 0, 0},
    {"Fest (Brüchig)", PackColour(200, 200, 200), 0, 1, 2, 0, 0, 0},
    {"Fest (Biegsam)", PackColour(200, 200, 150), 0, 1, 5, 0, 0, 0},
    {"Fixiert", PackColour(100, 100, 100), 0, 0, 5, 0, 0, 1},
    {"Sprengstoff", PackColour(255, 0, 0), 1, 0, 0, 0, 1, 0},
};

TEST(MaterialCatalogue, HoldsTheSevenMaterialsAsListRowsInOrder) {
  EditingFixture f;
  // The size checks are ASSERTs because the loop below indexes both containers up to 6.
  ASSERT_EQ(f.materials.size(), 7U);
  const auto& rows = f.toolkit.ControlAt(f.materialList).rows;
  ASSERT_EQ(rows.size(), 7U);
  EXPECT_EQ(f.toolkit.GetControlState(f.materialList), -1);
  for (int index = 0; index < 7; ++index) {
    const MaterialRow& expected = kExpectedMaterials[index];
    const MaterialEntry& entry = f.materials[static_cast<std::size_t>(index)];
    SCOPED_TRACE(expected.name);
    EXPECT_EQ(entry.index, index);
    EXPECT_EQ(entry.name, expected.name);
    EXPECT_EQ(rows[static_cast<std::size_t>(index)].text, expected.name);
    EXPECT_EQ(entry.particle, expected.Def());
    EXPECT_EQ(entry.autoLink, expected.autoLink);

    // A disc covering 1 ... 14 of the material's colour on white.
    const Image& icon = rows[static_cast<std::size_t>(index)].icon;
    ASSERT_EQ(icon.Width(), 16);
    ASSERT_EQ(icon.Height(), 16);
    // Points at the disc's four extremes and its middle: 1 and 14 are the outermost columns and
    // rows it may colour.
    for (const auto& [x, y] : {Point{8, 8}, Point{1, 8}, Point{14, 7}, Point{8, 1}, Point{7, 14}}) {
      EXPECT_EQ(icon.ColourAt(x, y), expected.colour) << x << ", " << y;
    }
    // (2, 2) lies inside the disc's bounding square but outside the disc: its pixel centre is 5.5
    // from the icon's middle on both axes, about 7.8 away, against a radius of 7. A filled square
    // would fail here.
    for (const auto& [x, y] : {Point{0, 0}, Point{15, 15}, Point{0, 8}, Point{15, 8}, Point{8, 0}, Point{2, 2}}) {
      EXPECT_EQ(icon.ColourAt(x, y), kWhite) << x << ", " << y;
    }
  }
}

struct NeighbourCase {
  std::string name;
  float x;
  float y;
  bool linked;
  float restLength;
};

// Parameters print as their case name.
void PrintTo(const NeighbourCase& c, std::ostream* out) { *out << c.name; }

class NeighbourRegion : public ::testing::TestWithParam<NeighbourCase> {};

// "Fest (Glas)" placed at (100, 100) next to one particle.
TEST_P(NeighbourRegion, LinksOnRoundedPositions) {
  const NeighbourCase& c = GetParam();
  EditingFixture f;
  // The neighbour is added first with no links of its own, so anything in its slot 0 afterwards
  // comes from the placement.
  const ParticleId other = AddParticle(f.world, c.x, c.y, 20, 0, 0, 0, 0, 0, 0, 0);
  f.toolkit.SelectRow(f.materialList, kGlass);
  PlaceParticle(f.world, f.Material(), 100, 100);
  const Particle& placed = Last(f.world);
  const Particle& neighbour = *f.world.particles.FindById(other);
  // A link is held by both particles, each with its own copy of the rest length, so both sides are
  // checked.
  if (c.linked) {
    EXPECT_EQ(placed.linkId[0], other);
    EXPECT_EQ(neighbour.linkId[0], placed.id);
    EXPECT_FLOAT_EQ(placed.restLength[0], c.restLength);
    EXPECT_FLOAT_EQ(neighbour.restLength[0], c.restLength);
  } else {
    EXPECT_EQ(placed.linkId[0], 0);
    EXPECT_EQ(neighbour.linkId[0], 0);
  }
}

// The reach is under 25 on each axis and under 29 in distance, both strict, after rounding. Offset
// (21, 20) gives sqrt(841) = 29 and stays out, (24, 16) gives 28.84 and links, (24, 17) gives
// 29.41 and does not. Halves round to the even number: 124.5 becomes 124 and 75.5 becomes 76, both
// 24 away from 100. The rest length comes from the rounded positions too, hence 24 and not 24.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, NeighbourRegion,
    ::testing::Values(NeighbourCase{"Across24", 124, 100, true, 24}, NeighbourCase{"Across25", 125, 100, false, 0},
                      NeighbourCase{"Across28", 72, 100, false, 0}, NeighbourCase{"Diagonal21_20", 121, 120, false, 0},
                      NeighbourCase{"Diagonal20_20", 80, 80, true, std::sqrt(800.0F)},
                      NeighbourCase{"Offset24_16", 124, 116, true, std::sqrt(832.0F)},
                      NeighbourCase{"Offset24_17", 124, 117, false, 0},
                      NeighbourCase{"Offset16_24", 84, 76, true, std::sqrt(832.0F)},
                      NeighbourCase{"OnTop", 100, 100, true, 0},
                      NeighbourCase{"HalfRoundsToEvenInside", 124.5F, 100, true, 24},
                      NeighbourCase{"HalfRoundsToEvenBelow", 75.5F, 100, true, 24},
                      NeighbourCase{"FractionRoundsIn", 124.4F, 99.6F, true, 24}),
    [](const ::testing::TestParamInfo<NeighbourCase>& info) { return info.param.name; });

TEST(MaterialCatalogue, SelectedEntryIsTheSelectedRowOrNone) {
  EditingFixture f;
  // The expected values are addresses inside the fixture's catalogue: SelectedEntry must point at
  // the entry itself, and rows on either side of 0 ... 6 give null.
  const struct {
    int row;
    const MaterialEntry* expected;
  } cases[] = {{-1, nullptr}, {0, &f.materials[0]}, {6, &f.materials[6]}, {7, nullptr}, {1000, nullptr}};
  for (const auto& c : cases) {
    EXPECT_EQ(SelectedEntry(f.materials, c.row), c.expected) << "row " << c.row;
  }
}

TEST(Placement, GivesEachMaterialItsAttributesAndLinksOnlySolids) {
  for (int index = 0; index < 7; ++index) {
    // A new fixture for each material keeps the ids and links of one round out of the next.
    EditingFixture f;
    const MaterialRow& expected = kExpectedMaterials[index];
    SCOPED_TRACE(expected.name);
    // Ten away and so well in reach: whether a link appears depends on the material's autoLink
    // alone.
    const ParticleId other = AddParticle(f.world, 110, 100, 10, 0, 0, 0, 0, 0, 0, 0);
    f.toolkit.SelectRow(f.materialList, index);
    PlaceParticle(f.world, f.Material(), 100, 100);
    const Particle& placed = Last(f.world);
    // Ids are consecutive, so the placed particle follows the neighbour directly.
    EXPECT_EQ(placed.id, other + 1);
    EXPECT_EQ(placed.x, 100.0F);
    EXPECT_EQ(placed.y, 100.0F);
    EXPECT_EQ(placed.vx, 0.0F);
    EXPECT_EQ(placed.weight, 20);
    EXPECT_EQ(placed.colour, expected.colour);
    EXPECT_EQ(placed.cohesive, expected.cohesive);
    EXPECT_EQ(placed.tolerance, expected.tolerance);
    EXPECT_EQ(placed.vanishWhenFree, expected.vanishWhenFree);
    EXPECT_EQ(placed.explosive, expected.explosive);
    EXPECT_EQ(placed.fixed, expected.fixed);
    EXPECT_EQ(placed.fuse, 0);
    EXPECT_EQ(placed.expiresAt, 0);
    EXPECT_EQ(placed.linkId[0], expected.autoLink == 1 ? other : 0);
    EXPECT_EQ(f.world.particles.FindById(other)->linkId[0], expected.autoLink == 1 ? placed.id : 0);
  }
}

TEST(Placement, WithoutASelectedMaterialPlacesNothing) {
  EditingFixture f;
  ResetWorld(f.world);
  const ParticleId nextId = f.world.nextId;
  // This point is 10 above the floor row, so a placement that went through by mistake would show
  // up as links on the floor particles as well as in the count of 59.
  PlaceParticle(f.world, f.Material(), 100, 580);
  EXPECT_EQ(f.world.nextId, nextId);
  EXPECT_EQ(f.world.particles.Count(), 59);
  for (const Particle& p : f.world.particles) {
    EXPECT_EQ(p.linkId[0], 0);
  }
}

TEST(Placement, AnchorsToTheFloorRow) {
  EditingFixture f;
  ResetWorld(f.world);
  f.toolkit.SelectRow(f.materialList, kFlexible);
  PlaceParticle(f.world, f.Material(), 100, 570);
  const Particle& placed = Last(f.world);
  // Floor particles sit at x = 10 * id: those at 80 ... 120 lie in reach.
  const ParticleId expected[] = {8, 9, 10, 11, 12, 0};
  // The outermost links, to x = 80 and x = 120, are 20 across and 20 down, about 28.3 away. The
  // sixth slot must still be 0, which shows that nothing beyond them was linked.
  for (int slot = 0; slot < 6; ++slot) {
    EXPECT_EQ(placed.linkId[slot], expected[slot]) << "slot " << slot;
  }
  // Slot 0 holds the particle at x = 80, 20 across and 20 down; slot 2 the one straight below.
  EXPECT_FLOAT_EQ(placed.restLength[0], std::sqrt(800.0F));
  EXPECT_FLOAT_EQ(placed.restLength[2], 20.0F);
}

// Fourteen particles in reach; two of them stand at the front of the sequence
// although they were added last, and one has no free slot.
TEST(Placement, FillsItsTwelveSlotsInSequenceOrderAndLinksTheRestOneSided) {
  EditingFixture f;
  std::vector<ParticleId> bySequence;
  // The twelve stand at x = 90 ... 101 and y = 95, at most 10 across and 5 down from (100, 100),
  // so reach excludes none of them and only the slot count limits the links.
  for (int k = 0; k < 12; ++k) {
    bySequence.push_back(AddParticle(f.world, 90.0F + static_cast<float>(k), 95.0F, 20, 0, 0, 0, 0, 0, 0, 0));
  }
  // Kept as an address, so the check at the end also shows that the inserts and the placement did
  // not move this particle in memory.
  const Particle* last = &Last(f.world);
  const ParticleId front1 = InsertParticle(f.world, 0, {.x = 100, .y = 110});
  const ParticleId front2 = InsertParticle(f.world, 1, {.x = 101, .y = 110});
  // After this the list matches the sequence: the two inserted ones at 0 and 1, then the twelve
  // from above at 2 ... 13.
  bySequence.insert(bySequence.begin(), {front1, front2});
  // The full one: twelve slots naming particles long gone.
  Particle& full = *f.world.particles.FindById(bySequence[13]);
  // A slot counts as free only when it is 0, so ids that no particle has still block it.
  for (int slot = 0; slot < kLinkSlots; ++slot) {
    full.linkId[slot] = 5000 + slot;
  }

  f.toolkit.SelectRow(f.materialList, kBrittle);
  PlaceParticle(f.world, f.Material(), 100, 100);
  const Particle& placed = Last(f.world);
  // The placed particle's slots go to positions 0 ... 11 of the sequence; 12 and 13 come too late.
  for (int slot = 0; slot < kLinkSlots; ++slot) {
    EXPECT_EQ(placed.linkId[slot], bySequence[static_cast<std::size_t>(slot)]) << "slot " << slot;
  }
  // Each side looks for its own free slot: the placed particle is full by now, yet this neighbour
  // still has room and records the link.
  EXPECT_EQ(f.world.particles.FindById(bySequence[12])->linkId[0], placed.id);  // one-sided
  EXPECT_EQ(f.world.particles.FindById(bySequence[13])->linkId[11], 5011);     // no room: nothing
  const int count = f.world.particles.Count();
  EXPECT_EQ(f.world.particles.At(count - 2), last);
  EXPECT_EQ(f.world.particles.At(count - 1), &placed);
}

TEST(Placement, AppendsAndLinksToWhatTheBatchPlacesLater) {
  EditingFixture f;
  ResetWorld(f.world);
  f.toolkit.SelectRow(f.materialList, kGlass);
  // Both particles go through one batch, so the second must find the first although it was placed
  // after the batch began.
  PlacementBatch batch(f.world, &f.materials[kGlass]);
  ASSERT_TRUE(batch.Place(50, 570));
  ASSERT_TRUE(batch.Place(70, 570));
  ASSERT_EQ(f.world.particles.Count(), 61);
  EXPECT_EQ(f.world.particles.At(60)->id, 61);
  // ResetWorld leaves 59 floor particles at positions 0 ... 58, so the batch's first particle is
  // at 59 with id 60. The second, 20 to its right, is in reach and takes its sixth slot.
  const Particle& first = *f.world.particles.At(59);
  EXPECT_EQ(first.id, 60);
  // Its neighbours in sequence order: floor particles 3 ... 7 (x 30 ... 70), then the particle placed after it.
  const ParticleId expected[] = {3, 4, 5, 6, 7, 61, 0};
  for (int slot = 0; slot < 7; ++slot) {
    EXPECT_EQ(first.linkId[slot], expected[slot]) << "slot " << slot;
  }
}

// --- The fast placement against the placement as first written ---

void ExpectSameWorlds(World& fast, World& reference) {
  // These ASSERTs leave only this helper, not the test that calls it, so the caller has to ask
  // HasFatalFailure before it goes on.
  ASSERT_EQ(ValidateWorld(fast), "");
  ASSERT_EQ(ValidateWorld(reference), "");
  ASSERT_EQ(fast.particles.Count(), reference.particles.Count());
  EXPECT_EQ(fast.nextId, reference.nextId);
  for (int position = 0; position < fast.particles.Count(); ++position) {
    const Particle* a = fast.particles.At(position);
    const Particle* b = reference.particles.At(position);
    // Compares raw bytes, so stale values in unused slots and the exact bits of the floats count
    // as well.
    ASSERT_EQ(std::memcmp(a, b, sizeof(Particle)), 0) << "particle at " << position << ", ids " << a->id << " and "
                                                      << b->id;
  }
}

// Clusters denser than twelve neighbours, fractional and coincident positions,
// mixed attributes, links, full slots, dangling slots after removals, and the
// particles in any order.
void BuildRandomScene(World& world, std::uint32_t seed) {
  // Every choice is drawn from this one generator, whose output the C++ standard fixes, so a seed
  // builds the same scene each time. Adding or reordering a draw changes all scenes that follow
  // from it.
  std::mt19937 random(seed);
  const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
  if (below(2) == 0) {
    ResetWorld(world);
  }
  // The halves exercise rounding to even, where a neighbour can fall just inside or outside the
  // reach.
  const float fractions[] = {0.0F, 0.5F, -0.5F, 0.25F, 0.7F, 1.5F};
  std::vector<std::pair<float, float>> positions;
  SequenceWalk walk(world.particles);
  walk.SelectIndex(world.particles.Count() - 1);
  const int count = 20 + below(220);
  for (int k = 0; k < count; ++k) {
    float x = 0;
    float y = 0;
    // About one particle in ten lands exactly on an earlier one, which gives neighbours at
    // distance 0.
    if (!positions.empty() && below(10) == 0) {
      std::tie(x, y) = positions[static_cast<std::size_t>(below(static_cast<int>(positions.size())))];
    } else {
      // Four cluster centres from (40, 60) to (280, 180), with particles spread -35 ... 34 around
      // them on each axis.
      const int cluster = below(4);
      const int spreadX = below(70) - 35;
      const int spreadY = below(70) - 35;
      x = static_cast<float>(40 + 80 * cluster + spreadX) + fractions[below(6)];
      y = static_cast<float>(60 + 40 * cluster + spreadY) + fractions[below(6)];
    }
    positions.emplace_back(x, y);
    // About once in six the insertion point jumps to the front or to a random index, so that
    // sequence order and id order part.
    if (below(6) == 0) {
      if (below(3) == 0) {
        walk.Rewind();
      } else {
        walk.SelectIndex(below(world.particles.Count() + 1));
      }
    }
    const std::int32_t fixed = below(5) == 0 ? 1 : 0;
    const Colour colour = PackColour(below(256), 0, 0);
    const std::int32_t cohesive = below(2);
    const std::int32_t explosive = below(4) == 0 ? 1 : 0;
    const std::int32_t tolerance = below(6);
    walk.AddAfterCurrent(world, {x, y, 20, fixed, colour, cohesive, explosive, 0, tolerance, 0});
  }
  // Links between near particles, as earlier placements would have made them.
  std::vector<ParticleId> ids;
  for (const Particle& p : world.particles) {
    ids.push_back(p.id);
  }
  // The ids were collected after the last insertion and nothing is erased until the final loop, so
  // FindById finds each of them here. The bound of 40 is wider than the placement's reach of 25
  // and allows longer links than a placement makes.
  for (int k = 0; k < 4 * count; ++k) {
    const ParticleId a = ids[static_cast<std::size_t>(below(static_cast<int>(ids.size())))];
    const ParticleId b = ids[static_cast<std::size_t>(below(static_cast<int>(ids.size())))];
    const Particle& pa = *world.particles.FindById(a);
    const Particle& pb = *world.particles.FindById(b);
    if (std::abs(pa.x - pb.x) < 40 && std::abs(pa.y - pb.y) < 40) {
      ConnectParticles(world, a, b);
    }
  }
  // Fills the free slots of some particles with ids far above those the scene hands out, so that
  // they have no room for a new link.
  for (int k = 0; k < count / 15; ++k) {
    Particle& full = *world.particles.FindById(ids[static_cast<std::size_t>(below(static_cast<int>(ids.size())))]);
    for (ParticleId& slot : full.linkId) {
      if (slot == 0) {
        slot = 900000 + below(1000);
      }
    }
  }
  // Must stay last, since the loops above look particles up by the collected ids. At most a tenth
  // of the count is erased, so the world never runs empty.
  for (int k = 0; k < count / 10; ++k) {
    world.particles.EraseAt(below(world.particles.Count()));
  }
}

TEST(FastPlacement, LeavesTheWorldsThePlacementAsFirstWrittenLeaves) {
  constexpr int kScenes = 300;
  for (std::uint32_t seed = 1; seed <= kScenes; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    EditingFixture fast;
    EditingFixture reference;
    BuildRandomScene(fast.world, seed);
    BuildRandomScene(reference.world, seed);
    ASSERT_EQ(ValidateWorld(fast.world), "");
    // Equal starting worlds are the premise: without this check a later difference could come from
    // the scene and not from the strokes.
    ASSERT_EQ(HashParticles(fast.world.particles), HashParticles(reference.world.particles));
    ReferenceStroke stroke{reference.world, nullptr};

    // A generator of its own, so the strokes do not repeat the draws that built the scene.
    std::mt19937 random(seed * 7919U);
    const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
    const int strokes = 1 + below(3);
    for (int s = 0; s < strokes; ++s) {
      // Mostly linking materials, sometimes none.
      const int material = below(10) < 6 ? kGlass + below(3) : below(8) - 1;
      const int toolRow = kLine + below(3);
      fast.Select(material, toolRow);
      stroke.material = SelectedEntry(reference.materials, material);
      // Starts reach from (-10, -10) to (309, 249) and ends lie up to 90 away on each axis, so
      // strokes cross the clusters as well as empty space.
      const int startX = below(320) - 10;
      const int startY = below(260) - 10;
      const int endX = startX + below(181) - 90;
      const int endY = startY + below(181) - 90;

      // Sets the state a finished drag would leave, without polling any passes, and then calls the
      // tool's action directly: one call with the button Released draws the whole stroke.
      fast.tool.dragStartX = startX;
      fast.tool.dragStartY = startY;
      fast.pointer.leftPhase = ButtonPhase::Released;
      fast.pointer.mouseX = endX;
      fast.pointer.mouseY = endY;
      fast.tools[static_cast<std::size_t>(toolRow)].action(fast.editor);
      if (toolRow == kLine) {
        stroke.Line(startX, startY, endX, endY);
      } else if (toolRow == kBox) {
        stroke.Box(startX, startY, endX, endY);
      } else {
        stroke.Circle(startX, startY, endX, endY);
      }
      // Compared after each stroke and not just at the end, since the next stroke links to what
      // this one left.
      ExpectSameWorlds(fast.world, reference.world);
      if (::testing::Test::HasFatalFailure()) {
        return;
      }
    }
  }
}

}  // namespace
}  // namespace testing
}  // namespace brakovel
