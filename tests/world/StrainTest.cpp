/*
 * Checks how UpdateLinkStrain colours a link by its deviation from the rest length and clears it
 * once that exceeds a tolerance. The tests fill slots with a colour the pass cannot give, link
 * particles, move some and read the slots back after a pass. Particles are visited in the order
 * they were added, so a test chooses by that order which end of a link is judged first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/Colour.h"
#include "tests/support/Scenes.h"
#include "tests/support/WorldEdits.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

using testing::AddParticle;
using testing::ConnectParticles;
using testing::WorldFixture;

constexpr Colour kUnwritten = 777;  // a colour no strain gives
constexpr Colour kAnyColour = -1;   // the side is coloured, but breaks anyway
constexpr Colour kGrey = PackColour(50, 50, 50);

class StrainTest : public ::testing::Test, protected WorldFixture {
 protected:
  // Marks every slot's colour as unwritten, so that a slot the pass skipped can be told from one
  // it coloured grey.
  ParticleId Add(float x, float y, std::int32_t tolerance) {
    const ParticleId id = AddParticle(world, x, y, 20, 0, 0, 0, 0, 0, tolerance, 0);
    for (Colour& colour : world.particles.FindById(id)->linkColour) {
      colour = kUnwritten;
    }
    return id;
  }
  // The id must belong to a live particle, since the lookup's result is dereferenced at once.
  Particle& Get(ParticleId id) { return *world.particles.FindById(id); }
};

struct PairCase {
  const char* name;
  std::int32_t toleranceA;
  std::int32_t toleranceB;
  float bx;  // A stands at 100, B was linked at 120 (rest length 20) and moved here
  bool bVisitedFirst;
  bool broken;
  Colour colourA;
  Colour colourB;
};

// The nearest floats above each limit: the smallest excess must already break the link.
const float kJustAbove21 = std::nextafter(121.0F, 200.0F);
const float kJustAbove20 = std::nextafter(120.0F, 200.0F);
// Comparisons with NaN are false, so a link may hold only if its deviation is shown to be within
// the tolerance.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// The first channel rises with stretch, the second with compression, by deviation x 200 /
// tolerance above 50. With tolerances 1 and 5 at 121.5, visiting B first gives it 50 + 1.5 x 40 =
// 110 before A breaks the link. Visiting A first clears both slots, so B stays unwritten.
const PairCase kPairCases[] = {
    {"at rest", 5, 5, 120.0F, false, false, kGrey, kGrey},
    {"tolerance 1 stretched by 0.5", 1, 1, 120.5F, false, false, PackColour(150, 50, 50), PackColour(150, 50, 50)},
    {"tolerance 1 compressed by 0.5", 1, 1, 119.5F, false, false, PackColour(50, 150, 50), PackColour(50, 150, 50)},
    {"tolerance 2 stretched by 0.5", 2, 2, 120.5F, false, false, PackColour(100, 50, 50), PackColour(100, 50, 50)},
    // 0.5625 x 200/3 is 87.5 exactly, but the factor is the float 66.666664.
    {"tolerance 3: the factor is a float", 3, 3, 120.5625F, false, false, PackColour(87, 50, 50),
     PackColour(87, 50, 50)},
    {"stretched by the tolerance survives", 1, 1, 121.0F, false, false, PackColour(250, 50, 50),
     PackColour(250, 50, 50)},
    {"compressed by the tolerance survives", 5, 5, 115.0F, false, false, PackColour(50, 250, 50),
     PackColour(50, 250, 50)},
    {"just above the tolerance breaks", 1, 1, kJustAbove21, false, true, PackColour(250, 50, 50), kUnwritten},
    {"tolerance 1 and 5, the 1 first", 1, 5, 121.5F, false, true, kAnyColour, kUnwritten},
    {"tolerance 1 and 5, the 5 first", 1, 5, 121.5F, true, true, kAnyColour, PackColour(110, 50, 50)},
    {"tolerance 5 and 1 within both", 5, 1, 120.5F, false, false, PackColour(70, 50, 50), PackColour(150, 50, 50)},
    {"tolerance 0 at rest", 0, 0, 120.0F, false, false, kGrey, kGrey},
    {"tolerance 0 with any deviation", 0, 5, kJustAbove20, false, true, kAnyColour, kUnwritten},
    {"tolerance 0 with any deviation, visited last", 0, 5, kJustAbove20, true, true, kAnyColour, kGrey},
    {"not a number", 5, 5, kNaN, false, true, kAnyColour, kUnwritten},
    {"infinitely far", 5, 5, kInfinity, false, true, kAnyColour, kUnwritten},
};

TEST_F(StrainTest, PairsAreColouredAndBrokenByTheirDeviation) {
  for (const PairCase& c : kPairCases) {
    world.particles.Clear();
    ParticleId a = 0;
    ParticleId b = 0;
    if (c.bVisitedFirst) {
      b = Add(120, 100, c.toleranceB);
      a = Add(100, 100, c.toleranceA);
    } else {
      a = Add(100, 100, c.toleranceA);
      b = Add(120, 100, c.toleranceB);
    }
    TakeSnapshot(world);
    ConnectParticles(world, a, b);
    ASSERT_EQ(Get(a).restLength[0], 20.0F);
    // Moved only after linking, so the rest length stays 20 and the whole shift counts as
    // deviation.
    Get(b).x = c.bx;

    UpdateLinkStrain(world);

    // Whichever end breaks the link, the slots on both sides are cleared.
    EXPECT_EQ(Get(a).linkId[0], c.broken ? 0 : b) << c.name;
    EXPECT_EQ(Get(b).linkId[0], c.broken ? 0 : a) << c.name;
    if (c.colourA != kAnyColour) {
      EXPECT_EQ(Get(a).linkColour[0], c.colourA) << c.name;
    } else {
      EXPECT_NE(Get(a).linkColour[0], kUnwritten) << c.name;
    }
    EXPECT_EQ(Get(b).linkColour[0], c.colourB) << c.name;
    EXPECT_EQ(world.snapshot.Count(), 2) << c.name;
  }
}

TEST_F(StrainTest, FreeAndDanglingSlotsAreLeftAloneAndTheWalkGoesOn) {
  const ParticleId a = Add(100, 100, 5);
  const ParticleId gone = Add(100, 80, 5);
  const ParticleId breaking = Add(120, 100, 5);
  const ParticleId kept = Add(100, 120, 5);
  TakeSnapshot(world);
  ConnectParticles(world, a, gone);      // slot 0, partner removed below
  ConnectParticles(world, a, breaking);  // slot 1
  ConnectParticles(world, a, kept);      // slot 2
  // A zero linkId alone marks a slot as free, so this length must not lead to a colour.
  Get(a).restLength[3] = 99.0F;          // a stale rest length in a free slot
  world.particles.EraseAt(1);
  Get(breaking).x = 130.0F;  // deviation 10
  Get(kept).y = 121.0F;      // stretched by 1

  UpdateLinkStrain(world);

  const Particle& p = Get(a);
  EXPECT_EQ(p.linkId[0], gone);
  EXPECT_EQ(p.linkColour[0], kUnwritten);
  EXPECT_EQ(p.linkId[1], 0);
  EXPECT_EQ(p.linkId[2], kept);
  // A stretch of 1 with tolerance 5 gives 50 + 1 x 40 = 90, and shows that the break in slot 1 did
  // not end the walk.
  EXPECT_EQ(p.linkColour[2], PackColour(90, 50, 50));
  EXPECT_EQ(p.linkColour[3], kUnwritten);
  EXPECT_EQ(Get(kept).linkColour[0], PackColour(90, 50, 50));
  EXPECT_EQ(Get(breaking).linkId[0], 0);
}

TEST_F(StrainTest, AOneSidedLinkIsColouredAndBrokenFromItsOneSide) {
  const ParticleId holder = Add(100, 100, 5);
  const ParticleId other = Add(120, 100, 5);
  // Written by hand, because ConnectParticles would fill a slot on both sides. Distance 20 against
  // rest length 18 gives 50 + 2 x 40 = 130.
  Get(holder).linkId[4] = other;
  Get(holder).restLength[4] = 18.0F;
  UpdateLinkStrain(world);
  EXPECT_EQ(Get(holder).linkColour[4], PackColour(130, 50, 50));
  EXPECT_EQ(Get(other).linkColour[0], kUnwritten);

  // Now 30 apart, which is 12 beyond the rest length and past the tolerance of 5.
  Get(other).x = 130.0F;
  UpdateLinkStrain(world);
  EXPECT_EQ(Get(holder).linkId[4], 0);
  for (const ParticleId partner : Get(other).linkId) {
    EXPECT_EQ(partner, 0);
  }
}

}  // namespace
}  // namespace brakovel
