/*
 * Draws small hand-built scenes with RenderWorld and reads the result back from the image as
 * single pixels, colour counts and row spans. A test adds particles, fills their link slots and
 * calls Render, which takes a fresh snapshot and index before drawing. The order of adding
 * matters, because later particles paint over earlier ones. Within a test the world, its index and
 * the image live on between renders, so tests that loop over cases clear the particles first, and
 * the dangling link tests use what an earlier render left in the index.
 */
#include "render/RenderWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/Colour.h"
#include "platform/Image.h"
#include "tests/support/HeadlessToolkit.h"
#include "tests/support/Scenes.h"

namespace brakovel {
namespace {

constexpr Colour kBlack = PackColour(0, 0, 0);
constexpr Colour kGrey = PackColour(100, 100, 100);
constexpr Colour kRed = PackColour(255, 0, 0);
constexpr Colour kGreen = PackColour(0, 200, 0);
constexpr Colour kBlue = PackColour(0, 0, 255);
constexpr Colour kYellow = PackColour(255, 255, 0);
// The two link colours differ from the dot, text and background colours, so counting their pixels
// counts links alone.
constexpr Colour kLinkA = PackColour(10, 120, 250);
constexpr Colour kLinkB = PackColour(250, 60, 10);

class RenderWorldTest : public ::testing::Test {
 protected:
  // A free particle at the end; it stays valid while in the sequence.
  Particle& Add(float x, float y, Colour colour, std::int32_t fixed = 0) {
    const ParticleId id = AddParticle(scene.world, {.x = x, .y = y, .fixed = fixed, .colour = colour, .tolerance = 5});
    return *scene.world.particles.FindById(id);
  }

  // One side of a link, in the first free slot, as the strain pass leaves it coloured.
  static void Link(Particle& holder, ParticleId partner, Colour colour) {
    // An id of 0 marks a free slot, so links fill the slots in the order of the calls and none is
    // overwritten.
    for (int slot = 0; slot < kLinkSlots; ++slot) {
      if (holder.linkId[slot] == 0) {
        holder.linkId[slot] = partner;
        holder.linkColour[slot] = colour;
        return;
      }
    }
    // FAIL returns from this function only, so the calling test is marked as failed but runs on.
    FAIL() << "no free slot";
  }

  // Erases by position, not by id. The snapshot, the index and other particles' link slots are
  // left alone, which is how a test gets a link to a particle that is gone.
  void Remove(int position) {
    ASSERT_LT(position, scene.world.particles.Count());
    scene.world.particles.EraseAt(position);
  }

  // The Snapshot and its index as the passes before a render leave them.
  void Render(float fps = 0.0F, int panX = 0, int panY = 0) {
    TakeSnapshot(scene.world, &scene.world.snapshotIndex);
    RenderWorld(scene.world, image, toolkit, fps, panX, panY, ViewScale());
  }

  Colour At(int x, int y) const { return image.ColourAt(x, y); }

  // Matches the exact colour over the image's current size, so it also serves tests that swap in
  // an image of another size.
  int CountPixels(Colour colour) const {
    int count = 0;
    for (int y = 0; y < image.Height(); ++y) {
      for (int x = 0; x < image.Width(); ++x) {
        count += At(x, y) == colour ? 1 : 0;
      }
    }
    return count;
  }

  // Columns of the first and last pixel of `colour` in a row, -1 when none.
  std::pair<int, int> SpanOf(Colour colour, int y) const {
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.Width(); ++x) {
      if (At(x, y) == colour) {
        // The first hit is kept while the last moves on with each hit. Gaps in between go
        // unnoticed, so a test that needs an unbroken row must count pixels as well.
        first = first < 0 ? x : first;
        last = x;
      }
    }
    return {first, last};
  }

  testing::WorldFixture scene;
  testing::HeadlessToolkit toolkit;
  Image image = NewImage(600, 600);
};

// The image starts out green, so a pixel missed by the clear is caught by the final count. The dot
// at (20, 6) lies inside the 60 by 12 text box and (50, 6) beside the dot in the same box, so the
// two pixels together settle the order of text and particles.
TEST_F(RenderWorldTest, ClearsToBlackThenTextThenParticles) {
  FillBox(image, 0, 0, 600, 600, kGreen);  // last frame's leftovers and tool previews
  toolkit.PaintTextAsBox(60, 12);
  Add(20.0F, 6.0F, kBlue);

  Render();

  EXPECT_EQ(At(300, 300), kBlack);
  EXPECT_EQ(At(599, 599), kBlack);
  EXPECT_EQ(At(50, 6), PackColour(255, 255, 255)) << "text box painted after the background";
  EXPECT_EQ(At(20, 6), kBlue) << "particles paint over the text";
  EXPECT_EQ(CountPixels(kGreen), 0);
}

// One size is larger and one smaller than the usual 600 by 600, so a clear bound to a fixed size
// would leave green behind in the larger image.
TEST_F(RenderWorldTest, ClearsTheWholeImageItIsGivenWhateverItsSize) {
  for (const auto& [width, height] : {std::pair{800, 650}, std::pair{300, 200}}) {
    image = NewImage(width, height);
    FillBox(image, 0, 0, width, height, kGreen);
    Render();
    EXPECT_EQ(CountPixels(kGreen), 0) << width << " x " << height;
    EXPECT_EQ(At(width - 1, height - 1), kBlack) << width << " x " << height;
  }
}

TEST_F(RenderWorldTest, FrameRateTextAtTopLeftWithOneDecimal) {
  const struct {
    float fps;
    std::string text;
  } cases[] = {{0.0F, "FPS: 0.0"}, {2.0F, "FPS: 2.0"}, {102.0F, "FPS: 102.0"}, {12.34F, "FPS: 12.3"}};
  for (const auto& c : cases) {
    Render(c.fps);
    // Calling back() on an empty list is undefined, so the test has to stop here if no text was
    // drawn.
    ASSERT_FALSE(toolkit.TextCalls().empty());
    const auto& call = toolkit.TextCalls().back();
    EXPECT_EQ(call.text, c.text);
    EXPECT_EQ(call.x, 0);
    EXPECT_EQ(call.y, 0);
    EXPECT_EQ(call.textColour, PackColour(255, 255, 255));
    EXPECT_EQ(call.backgroundColour, kBlack);
  }
  // The toolkit counts over the whole test, so four cases with one render each give 4.
  EXPECT_EQ(toolkit.CountCalls("DrawTextAt"), 4) << "one text call per frame";
}

// The value 7 shows that fixed is tested for being non-zero rather than for being 1, and the fixed
// case with colour 0 shows that grey does not depend on the particle's own colour.
TEST_F(RenderWorldTest, DotIsGreyWhenFixedWhateverItsColour) {
  const struct {
    std::int32_t fixed;
    Colour colour;
    Colour shown;
  } cases[] = {{1, kRed, kGrey}, {1, 0, kGrey}, {7, kYellow, kGrey}, {0, kRed, kRed}, {0, kBlue, kBlue}};
  float x = 20.0F;
  for (const auto& c : cases) {
    Add(x, 50.0F, c.colour, c.fixed);
    x += 20.0F;
  }
  Render();
  x = 20;
  for (const auto& c : cases) {
    const int cx = static_cast<int>(x);
    // A radius-2 disc covers x - 2 ... x + 1.
    EXPECT_EQ(At(cx - 1, 49), c.shown) << "at x " << cx;
    EXPECT_EQ(At(cx, 50), c.shown) << "at x " << cx;
    EXPECT_EQ(At(cx - 2, 49), c.shown) << "at x " << cx;
    EXPECT_EQ(At(cx + 2, 50), kBlack) << "at x " << cx;
    x += 20;
  }
}

// At x = -1 the disc spans -3 ... 0, so only column 0 shows, while at -2 it ends at -1 and nothing
// is left. On the far side 601 spans 599 ... 602, and 602 starts at 600, just outside.
TEST_F(RenderWorldTest, DotsAcrossTheImageEdgeAreClippedNotDropped) {
  // A radius-2 dot at x covers x - 2 ... x + 1.
  const struct {
    float x;
    float y;
    int seenX;  // -1: nothing of it lies in the image
    int seenY;
  } cases[] = {{-1.0F, 300.0F, 0, 300},  {601.0F, 300.0F, 599, 300}, {300.0F, -1.0F, 300, 0},
               {300.0F, 601.0F, 300, 599}, {-2.0F, 300.0F, -1, -1},   {602.0F, 300.0F, -1, -1}};
  for (const auto& c : cases) {
    scene.world.particles.Clear();
    Add(c.x, c.y, kBlue);
    Render();
    SCOPED_TRACE(::testing::Message() << "dot at " << c.x << ", " << c.y);
    if (c.seenX < 0) {
      EXPECT_EQ(CountPixels(kBlue), 0);
    } else {
      EXPECT_EQ(At(c.seenX, c.seenY), kBlue);
      EXPECT_EQ(CountPixels(kBlue), 2) << "the disc's outermost two pixels";
    }
  }
}

// Ends at 599.4 round to 599 and ends at -0.4 round to 0, so each line runs exactly along an
// outermost row or column. The pixel looked at is halfway along, clear of the dots at both ends.
TEST_F(RenderWorldTest, LinksAlongTheImageEdgeAreDrawn) {
  const struct {
    float x1, y1, x2, y2;
    int seenX, seenY;
  } cases[] = {{599.4F, 100.0F, 599.4F, 200.0F, 599, 150},
               {-0.4F, 100.0F, -0.4F, 200.0F, 0, 150},
               {100.0F, -0.4F, 200.0F, -0.4F, 150, 0},
               {100.0F, 599.4F, 200.0F, 599.4F, 150, 599}};
  for (const auto& c : cases) {
    scene.world.particles.Clear();
    Particle& a = Add(c.x1, c.y1, kGreen);
    const Particle& b = Add(c.x2, c.y2, kGreen);
    Link(a, b.id, kLinkA);
    Render();
    EXPECT_EQ(At(c.seenX, c.seenY), kLinkA) << "line through " << c.seenX << ", " << c.seenY;
  }
}

// Each particle paints its dot, then its fuse disc, then its links before the next one's turn. The
// pixels below are picked where two of these overlap, so a change in that order shows up as a
// wrong colour.
TEST_F(RenderWorldTest, FuseDiscCoversEarlierDotsButNotItsOwnLinksOrLaterDots) {
  Particle& below = Add(300.0F, 400.0F, kGreen);
  Add(290.0F, 292.0F, kGreen);  // earlier, inside the disc
  Particle& burning = Add(300.0F, 300.0F, kBlue);
  burning.fuse = 3;
  Link(burning, below.id, kLinkA);  // one-sided, drawn from the burning side only
  Add(320.0F, 290.0F, kYellow);     // later, inside the disc

  Render();

  EXPECT_EQ(At(289, 291), kRed) << "earlier dot covered";
  EXPECT_EQ(At(299, 299), kRed) << "its own dot covered";
  EXPECT_EQ(At(310, 310), kRed);
  EXPECT_EQ(At(300, 320), kLinkA) << "its link lies on its disc";
  EXPECT_EQ(At(319, 289), kYellow) << "a later dot lies on the disc";
  EXPECT_EQ(At(270, 300), kRed) << "radius 30 reaches x - 30";
  EXPECT_EQ(At(269, 300), kBlack);
  // The partner's dot, centred on row 400, begins at row 398, so here the link lies over the dot
  // of an earlier particle.
  EXPECT_EQ(At(300, 398), kLinkA) << "line drawn down to the partner";
}

// Both sides draw the same line, and the second one wins. Swapping the ends shows that the order
// in the sequence decides, not which end lies to the left. No pixel of the first colour may
// remain, so the line must cover the same pixels in both directions.
TEST_F(RenderWorldTest, LinkHeldByBothSidesShowsTheLaterParticlesColour) {
  for (const bool leftFirst : {true, false}) {
    scene.world.particles.Clear();
    Particle& first = Add(leftFirst ? 100.0F : 200.0F, 100.0F, kGreen);
    Particle& second = Add(leftFirst ? 200.0F : 100.0F, 100.0F, kGreen);
    Link(first, second.id, kLinkA);
    Link(second, first.id, kLinkB);
    Render();
    EXPECT_EQ(At(150, 100), kLinkB) << (leftFirst ? "left first" : "right first");
    EXPECT_EQ(CountPixels(kLinkA), 0);
  }
}

// A slot naming a removed particle: the table still holds a stale position.
class DanglingSlotTest : public RenderWorldTest {
 protected:
  void SetUp() override {
    holder = &Add(100.0F, 100.0F, kGreen);
    Particle& live = Add(100.0F, 200.0F, kGreen);
    Particle& doomed = Add(300.0F, 300.0F, kGreen);
    doomedId = doomed.id;
    Link(*holder, live.id, kLinkB);
    Link(*holder, doomedId, kLinkA);
    Render();  // the table now holds position 2 for the doomed id
    // The doomed particle was added last, so the holder and the live partner keep positions 0 and
    // 1, and the holder pointer stays valid.
    Remove(2);
  }

  Particle* holder = nullptr;
  ParticleId doomedId = 0;
};

// Only two particles are left, so position 2 lies past the end of the new snapshot and must not be
// read.
TEST_F(DanglingSlotTest, StalePositionBeyondTheSnapshotIsNotDrawn) {
  Render();
  EXPECT_EQ(CountPixels(kLinkA), 0);
  EXPECT_GT(CountPixels(kLinkB), 0) << "the live link is drawn";
}

// The newcomer now stands where the doomed particle was. A lookup that went by position alone
// would draw the link to (500, 400).
TEST_F(DanglingSlotTest, StalePositionNowHoldingAnotherParticleIsNotDrawn) {
  Add(500.0F, 400.0F, kGreen);  // takes position 2
  Render();
  EXPECT_EQ(scene.world.snapshotIndex.Find(doomedId), -1) << "dead ids are not held";
  EXPECT_EQ(CountPixels(kLinkA), 0);
  EXPECT_GT(CountPixels(kLinkB), 0);
}

// The link to the doomed particle is still held and has the same colour, so the count covers both
// dangling ids.
TEST_F(DanglingSlotTest, IdNeverSeenIsNotDrawn) {
  Link(*holder, 777, kLinkA);  // the table holds 0 for it: the holder's own position
  Render();
  EXPECT_EQ(CountPixels(kLinkA), 0);
}

// The pan is added before rounding: -0.5 + 41 = 40.5 goes to 40, whereas rounding first would give
// 0 + 41 = 41. Likewise 1.5 + 30 = 31.5 goes to 32.
TEST_F(RenderWorldTest, ViewPositionsRoundHalvesToEven) {
  const struct {
    float x;
    int panX;
    int view;
  } cases[] = {{10.5F, 0, 10}, {11.5F, 0, 12}, {0.5F, 30, 30}, {1.5F, 30, 32}, {-0.5F, 41, 40}, {40.25F, 0, 40}};
  for (const auto& c : cases) {
    scene.world.particles.Clear();
    Particle& partner = Add(c.x, 300.0F, kGreen);
    // Taking the pan off keeps the holder at view column 300 in each case, so only the partner's
    // end moves. The holder comes second, so its link lies over the partner's dot on row 300, and
    // the dot is measured on row 299 instead.
    Particle& holder = Add(300.0F - static_cast<float>(c.panX), 300.0F, kBlue);
    Link(holder, partner.id, kLinkA);
    Render(0.0F, c.panX, 0);
    SCOPED_TRACE(::testing::Message() << "x " << c.x << " pan " << c.panX);
    EXPECT_EQ(SpanOf(kGreen, 299), std::make_pair(c.view - 2, c.view + 1)) << "dot";
    EXPECT_EQ(SpanOf(kLinkA, 300).first, c.view) << "line end at the partner";
  }
}

TEST_F(RenderWorldTest, PanShiftsEverything) {
  const auto build = [this] {
    scene.world.particles.Clear();
    Particle& a = Add(120.0F, 140.0F, kGreen, 1);
    Particle& b = Add(260.5F, 180.0F, kBlue);
    Particle& c = Add(200.0F, 330.25F, kYellow);
    c.fuse = 1;
    Link(a, b.id, kLinkA);
    Link(b, c.id, kLinkB);
    Link(c, a.id, kLinkA);
  };
  build();
  Render();
  const Image unpanned = image;
  // Particle b goes from 260.5, drawn at 260, to 296.5, drawn at 296, a shift of exactly 36. With
  // a pan of 35 it would go to 295.5, drawn at 296, and be one pixel off.
  constexpr int kPanX = 36;  // even, so that b's half stays a half rounded the same way
  constexpr int kPanY = -21;
  build();
  Render(0.0F, kPanX, kPanY);

  int differing = 0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 600; ++x) {
      differing += unpanned.ColourAt(x, y) != At(x, y) ? 1 : 0;
      // Pixels that the pan moves out of the image have no counterpart and are skipped.
      if (image.Contains(x + kPanX, y + kPanY)) {
        ASSERT_EQ(At(x + kPanX, y + kPanY), unpanned.ColourAt(x, y)) << x << ", " << y;
      }
    }
  }
  // Two blank pictures would pass the loop above, so something must have moved.
  EXPECT_GT(differing, 0);
}

TEST_F(RenderWorldTest, IdsPastTheFirstMillionAreFoundAndDrawn) {
  // Setting the next id forward reaches high ids with just four particles: three around 1,000,000
  // and one far beyond.
  scene.world.nextId = 999'999;
  Particle& a = Add(100.0F, 100.0F, kGreen);  // 999,999
  Particle& b = Add(300.0F, 100.0F, kGreen);  // 1,000,000
  Particle& c = Add(100.0F, 300.0F, kGreen);  // 1,000,001
  scene.world.nextId = 2'500'000;
  Particle& d = Add(300.0F, 300.0F, kGreen);
  Link(a, b.id, kLinkA);
  Link(b, d.id, kLinkA);
  Link(c, d.id, kLinkB);
  Link(a, 3'000'000, kBlue);  // never existed, beyond every table entry

  Render();

  EXPECT_EQ(At(200, 100), kLinkA);
  EXPECT_EQ(At(300, 200), kLinkA);
  EXPECT_EQ(At(200, 300), kLinkB);
  EXPECT_EQ(CountPixels(kBlue), 0);
  // Positions follow the order of adding, however far apart the ids are, so c is found at 2 and d
  // at 3.
  for (const auto& [id, position] : {std::pair{c.id, 2}, std::pair{d.id, 3}}) {
    EXPECT_EQ(scene.world.snapshotIndex.Find(id), position) << id;
  }
  ASSERT_EQ(scene.world.snapshot.Count(), 4);
  EXPECT_EQ(scene.world.snapshot.Entries()[3].Id(), 2'500'000);
}

// In the huge pan case the holder lands on -2,000,000,000 + 2,000,000,300 = 300. Floats of that
// size are 128 apart, so a pan turned into a float would become 2,000,000,256 and put the holder
// at 256.
TEST_F(RenderWorldTest, FarAwayEndsDrawTheLineUpToTheImageEdge) {
  const struct {
    const char* name;
    float holderX;
    float partnerX;
    int panX;
    int from;
    int to;
  } cases[] = {
      {"far partner", 300.0F, 1.0e12F, 0, 300, 599},
      {"far holder", -1.0e12F, 300.0F, 0, 0, 300},
      {"partner pushed out by a huge pan", -2.0e9F, 0.0F, 2'000'000'300, 300, 599},
      {"both far on either side", -1.0e12F, 1.0e12F, 0, 0, 599},
  };
  for (const auto& c : cases) {
    scene.world.particles.Clear();
    Particle& partner = Add(c.partnerX, 300.0F, kGreen);
    Particle& holder = Add(c.holderX, 300.0F, kGreen);
    Link(holder, partner.id, kLinkA);
    Render(0.0F, c.panX, 0);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SpanOf(kLinkA, 300), std::make_pair(c.from, c.to));
    EXPECT_EQ(CountPixels(kLinkA), c.to - c.from + 1) << "one straight row";
  }
}

TEST_F(RenderWorldTest, FarPartnerKeepsTheLinesSlope) {
  // Saturating the far end to the integer range would bend this line to 45 degrees.
  Particle& partner = Add(300.0F + 3.0e12F, 300.0F + 1.0e12F, kGreen);
  Particle& holder = Add(300.0F, 300.0F, kBlue);
  Link(holder, partner.id, kLinkA);
  Render();
  for (int k = 0; k < 300; ++k) {
    // For k = 2 this gives 7 / 6 = 1, as 0.67 rounds up, and for k = 4 it gives 11 / 6 = 1, as
    // 1.33 rounds down.
    const int y = 300 + (2 * k + 3) / 6;  // k / 3 rounded, never a half
    ASSERT_EQ(At(300 + k, y), kLinkA) << "step " << k;
  }
  // The line drops only about 100 rows by the right edge, so it leaves there, with one pixel in
  // each of the columns 300 ... 599.
  EXPECT_EQ(CountPixels(kLinkA), 300);
}

// For a run of 20 by 1 the line is exactly half a row off at step 10. If such ties were settled by
// the direction of drawing, the two sides would pick different pixels and the first colour would
// show.
TEST_F(RenderWorldTest, SlopedLinkHeldByBothSidesShowsOnlyTheLaterParticlesColour) {
  // Runs of twice or twenty times the rise: the lines pass exact halfway points.
  const struct {
    float dx;
    float dy;
  } runs[] = {{20.0F, 1.0F}, {1.0F, 20.0F}, {20.0F, -1.0F}, {-1.0F, 20.0F}, {40.0F, 20.0F}, {-20.0F, 40.0F}};
  for (const auto& run : runs) {
    for (const bool startFirst : {true, false}) {
      scene.world.particles.Clear();
      Particle& first = Add(startFirst ? 300.0F : 300.0F + run.dx, startFirst ? 300.0F : 300.0F + run.dy, kGreen);
      Particle& second = Add(startFirst ? 300.0F + run.dx : 300.0F, startFirst ? 300.0F + run.dy : 300.0F, kGreen);
      Link(first, second.id, kLinkA);
      Link(second, first.id, kLinkB);
      Render();
      SCOPED_TRACE(::testing::Message() << "run " << run.dx << ", " << run.dy << (startFirst ? ", start first" : ""));
      EXPECT_EQ(CountPixels(kLinkA), 0) << "the earlier particle's colour shows through";
      const float along = run.dx < 0.0F ? -run.dx : run.dx;
      const float across = run.dy < 0.0F ? -run.dy : run.dy;
      // A line has one pixel per step along its longer axis plus the starting one, so a run of 40
      // by 20 has 41.
      const int steps = static_cast<int>(along > across ? along : across);
      EXPECT_EQ(CountPixels(kLinkB), steps + 1) << "the whole line in the later colour";
    }
  }
}

}  // namespace
}  // namespace brakovel
