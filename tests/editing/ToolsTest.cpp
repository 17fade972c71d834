/*
 * Drives the six editing tools pass by pass through EditingFixture and checks the particles they
 * place, the preview pixels they draw, the particle they grab and the fuse they light. A press
 * goes through the phases Pressed, Held and Released: drawing tools preview while Held and place
 * on Released, grab chooses on Pressed and pulls on Held, and ignite acts on Pressed. Most tests
 * feed pointer passes; others set phase, pan and pointer themselves and call the tool's action
 * once. Listed points pin the rules for small strokes, while random rounds compare the tools with
 * plain loops and walks that visit every point or particle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/Numbers.h"
#include "tests/support/EditingFixture.h"
#include "tests/support/RandomScenes.h"
#include "tests/support/Scenes.h"
#include "tests/support/StrokeOracles.h"
#include "tests/support/WorldEdits.h"

namespace brakovel::testing {
namespace {

constexpr Colour kWhite = PackColour(255, 255, 255);
constexpr Colour kBlack = PackColour(0, 0, 0);
constexpr Colour kYellow = PackColour(255, 255, 0);

int CountPixels(const Image& image, Colour colour) {
  int count = 0;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      count += image.ColourAt(x, y) == colour ? 1 : 0;
    }
  }
  return count;
}

// A tool's index is also its row in the list, and the constants kPoint to kIgnite are used for
// both, so names, actions and rows must keep one order.
TEST(ToolCatalogue, HoldsTheSixToolsAsListRowsInOrder) {
  EditingFixture f;
  const char* names[] = {"Punkt", "Linie", "gefüllte Box", "gefüllter Kreis", "markieren / schieben", "zünden"};
  const ToolAction actions[] = {PointToolAction, LineToolAction, BoxToolAction,
                                CircleToolAction, GrabToolAction, IgniteToolAction};
  const auto& rows = f.toolkit.ControlAt(f.toolList).rows;
  // These two sizes are asserted, not just expected, because the loop below indexes six entries of
  // each and would read past the end of a shorter list.
  ASSERT_EQ(f.tools.size(), 6U);
  ASSERT_EQ(rows.size(), 6U);
  // -1 means that no row is selected at the start, so no tool runs until one is picked.
  EXPECT_EQ(f.toolkit.GetControlState(f.toolList), -1);
  for (std::size_t index = 0; index < 6; ++index) {
    EXPECT_EQ(f.tools[index].index, static_cast<int>(index));
    EXPECT_EQ(f.tools[index].name, names[index]);
    EXPECT_EQ(rows[index].text, names[index]);
    EXPECT_EQ(f.tools[index].action, actions[index]);
    EXPECT_EQ(rows[index].icon.Width(), 16);
    EXPECT_EQ(rows[index].icon.Height(), 16);
  }
}

// The two lists are samples that must have the given colour; blackCount, where given, also rules
// out black pixels that are not listed.
struct IconCase {
  int tool;
  std::vector<Point> black;
  std::vector<Point> white;
  int blackCount;  // -1: not checked
};

// Both ends are included: Column(1, 1, 12) gives 12 points. With fromY above toY the result is
// empty.
std::vector<Point> Column(int x, int fromY, int toY) {
  std::vector<Point> points;
  for (int y = fromY; y <= toY; ++y) {
    points.emplace_back(x, y);
  }
  return points;
}

// Both ends are included, so Diagonal(1, 14) gives the 14 points that the line icon's count asks
// for.
std::vector<Point> Diagonal(int from, int to) {
  std::vector<Point> points;
  for (int k = from; k <= to; ++k) {
    points.emplace_back(k, k);
  }
  return points;
}

// Keeps the order and any duplicates. The grab icon's column and diagonal both hold (1, 1), which
// only means that this pixel is checked twice.
std::vector<Point> Join(std::vector<std::vector<Point>> parts) {
  std::vector<Point> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

TEST(ToolCatalogue, IconsAreDrawnAsGiven) {
  EditingFixture f;
  // Where the black samples number as many as blackCount, as for point, line and ignite, the
  // picture is fixed completely. The box is black all over and so has no white samples. The circle
  // and grab icons are only sampled.
  const IconCase cases[] = {
      {kPoint, {{8, 8}, {9, 8}, {8, 9}, {9, 9}}, {{7, 7}, {10, 10}, {0, 0}}, 4},
      {kLine, Diagonal(1, 14), {{0, 0}, {15, 15}, {2, 1}}, 14},
      {kBox, {{0, 0}, {8, 8}, {15, 15}}, {}, 256},
      {kCircle, {{1, 8}, {14, 8}, {8, 1}, {8, 14}, {8, 8}}, {{0, 8}, {15, 8}, {8, 0}, {8, 15}, {0, 0}, {15, 15}}, -1},
      {kGrab,
       Join({Column(1, 1, 12), Diagonal(1, 8), {{7, 9}, {8, 9}, {9, 9}, {1, 13}, {2, 12}, {3, 11}, {6, 9}, {4, 10},
                                                {7, 15}}}),
       {{0, 0}, {15, 15}, {1, 14}, {10, 10}, {12, 3}},
       -1},
      {kIgnite, Column(1, 1, 12), {{1, 0}, {1, 13}, {2, 5}, {0, 5}}, 12},
  };
  for (const IconCase& c : cases) {
    const Image& icon = f.toolkit.ControlAt(f.toolList).rows[static_cast<std::size_t>(c.tool)].icon;
    SCOPED_TRACE(f.tools[static_cast<std::size_t>(c.tool)].name);
    for (const auto& [x, y] : c.black) {
      EXPECT_EQ(icon.ColourAt(x, y), kBlack) << x << ", " << y;
    }
    for (const auto& [x, y] : c.white) {
      EXPECT_EQ(icon.ColourAt(x, y), kWhite) << x << ", " << y;
    }
    // Both counts together make up the 16 x 16 = 256 pixels, so a pixel of a third colour fails as
    // well.
    if (c.blackCount >= 0) {
      EXPECT_EQ(CountPixels(icon, kBlack), c.blackCount);
      EXPECT_EQ(CountPixels(icon, kWhite), 256 - c.blackCount);
    }
  }
}

// --- Point sets of the drawing tools, dragged from (100, 100) without pan ---

struct StrokeCase {
  // Becomes the last part of the test's name, so it must be unique within its suite and hold only
  // letters, digits and underscores.
  std::string name;
  int tool;
  Point end;
  // Compared as a sequence: the order in which points are placed decides the order of the particle
  // ids and is part of the rule.
  std::vector<Point> placed;
};

// Parameters print as their case name.
void PrintTo(const StrokeCase& c, std::ostream* out) { *out << c.name; }

class StrokePoints : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(StrokePoints, PlacesThePointsInOrder) {
  const StrokeCase& c = GetParam();
  EditingFixture f;
  f.Select(kFluid, c.tool);
  f.Drag({100, 100}, c.end);
  EXPECT_EQ(f.PlacedSince(1), c.placed);
}

// Points lie 20 apart along the line, and the end is placed only when a step falls on it.
// Slanted50 covers (30, 40), length 50, so each step is (12, 16); a third step would be at 60,
// past the end. Backwards40 fits two whole steps and so includes its end. A line shorter than 20
// still places its start.
INSTANTIATE_TEST_SUITE_P(
    Lines, StrokePoints,
    ::testing::Values(StrokeCase{"Across45", kLine, {145, 100}, {{100, 100}, {120, 100}, {140, 100}}},
                      StrokeCase{"Slanted50", kLine, {130, 140}, {{100, 100}, {112, 116}, {124, 132}}},
                      StrokeCase{"Backwards40", kLine, {100, 60}, {{100, 100}, {100, 80}, {100, 60}}},
                      StrokeCase{"Under20", kLine, {110, 112}, {{100, 100}}},
                      StrokeCase{"ZeroLength", kLine, {100, 100}, {{100, 100}}}),
    [](const ::testing::TestParamInfo<StrokeCase>& info) { return info.param.name; });

// The grid starts at the drag start and runs towards the pointer in steps of 20, column by column.
// LeftAndDown is 45 wide and 30 high: x takes 100, 80, 60 and y takes 100, 120. A side of length
// zero still gives one column or row.
INSTANTIATE_TEST_SUITE_P(
    Boxes, StrokePoints,
    ::testing::Values(
        StrokeCase{"LeftAndDown",
                   kBox,
                   {55, 130},
                   {{100, 100}, {100, 120}, {80, 100}, {80, 120}, {60, 100}, {60, 120}}},
        StrokeCase{"RightAndUp",
                   kBox,
                   {141, 59},
                   {{100, 100}, {100, 80}, {100, 60}, {120, 100}, {120, 80}, {120, 60}, {140, 100}, {140, 80},
                    {140, 60}}},
        StrokeCase{"ZeroWidth", kBox, {100, 150}, {{100, 100}, {100, 120}, {100, 140}}},
        StrokeCase{"ZeroHeight", kBox, {60, 100}, {{100, 100}, {80, 100}, {60, 100}}},
        StrokeCase{"ZeroWidthAndHeight", kBox, {100, 100}, {{100, 100}}}),
    [](const ::testing::TestParamInfo<StrokeCase>& info) { return info.param.name; });

// The radius is the distance from the centre to the pointer, and only points strictly closer than
// that are placed. Radius25 takes the four neighbours at 20 but not the diagonal ones at about
// 28.3. With Radius20 the neighbours lie exactly on the radius and drop out. At radius 0 not even
// the centre is closer, so nothing is placed.
INSTANTIATE_TEST_SUITE_P(
    Discs, StrokePoints,
    ::testing::Values(
        StrokeCase{"Radius25", kCircle, {115, 120}, {{80, 100}, {100, 80}, {100, 100}, {100, 120}, {120, 100}}},
        StrokeCase{"Radius20", kCircle, {100, 120}, {{100, 100}}},
        StrokeCase{"Radius1", kCircle, {101, 100}, {{100, 100}}},
        StrokeCase{"AtTheCentre", kCircle, {100, 100}, {}}),
    [](const ::testing::TestParamInfo<StrokeCase>& info) { return info.param.name; });

TEST(DiscTool, LeavesOutGridPointsOnTheRadius) {
  EditingFixture f;
  f.Select(kFluid, kCircle);
  // The offset (60, 80) gives a radius of exactly 100, so some grid points fall precisely on the
  // circle.
  f.Drag({100, 100}, {160, 180});  // 100 pixels: 5 steps
  std::vector<Point> expected;
  for (int i = -5; i <= 5; ++i) {
    for (int j = -5; j <= 5; ++j) {
      // Whole-number arithmetic in grid steps decides this without rounding: (3, 4) gives 25 and
      // is left out, (4, 2) gives 20 and stays.
      if (i * i + j * j < 25) {
        expected.emplace_back(100 + 20 * i, 100 + 20 * j);
      }
    }
  }
  const std::vector<Point> placed = f.PlacedSince(1);
  // 81 grid points satisfy i * i + j * j <= 25, and 12 of them lie on the circle itself, which
  // leaves 69.
  EXPECT_EQ(placed.size(), 69U);
  EXPECT_EQ(placed, expected);
  // These all lie exactly on the radius, the first being the pointer's own position.
  for (const Point& left : {Point{160, 180}, Point{200, 100}, Point{0, 100}, Point{100, 200}}) {
    EXPECT_EQ(std::count(placed.begin(), placed.end(), left), 0);
  }
}

// --- Phases ---

TEST(ToolPhases, OneSamplePressPlacesNothingButGrabsAndIgnites) {
  // Down for a single pass means that Held is not reached, and without it the following up pass
  // does not become Released, the phase in which these four place.
  for (const int toolRow : {kPoint, kLine, kBox, kCircle}) {
    EditingFixture f;
    f.Select(kFluid, toolRow);
    f.Pass(true, {100, 100});
    f.Pass(false, {130, 130});
    f.Pass(false, {130, 130});
    EXPECT_EQ(f.world.particles.Count(), 0) << "tool " << toolRow;
  }
  EditingFixture f;
  // Five units from the pointer, which is within the reach of both the grab tool (20) and the
  // ignite tool (30).
  const ParticleId near = AddParticle(f.world, 105, 100, 20, 0, 0, 1, 1, 0, 0, 0);
  f.Select(kFluid, kGrab);
  f.Pass(true, {100, 100});
  f.Pass(false, {100, 100});
  // The grabbed id outlasts the release; it changes at the next press.
  EXPECT_EQ(f.tool.grabbedId, near);
  f.Select(kFluid, kIgnite);
  f.Pass(true, {100, 100});
  f.Pass(false, {100, 100});
  EXPECT_EQ(f.world.particles.FindById(near)->fuse, 1);
}

// The press position does not matter to this tool, so (100, 100) stays empty.
TEST(ToolPhases, PointToolPlacesWhereTheButtonIsReleased) {
  EditingFixture f;
  f.Select(kFluid, kPoint);
  f.Drag({100, 100}, {250, 300});
  EXPECT_EQ(f.PlacedSince(1), (std::vector<Point>{{250, 300}}));
}

// A press first seen right after the release keeps the phase at Released:
// each of those passes places again, at that pass's position.
TEST(ToolPhases, ALongReleasedPhasePlacesOnEachPass) {
  struct Case {
    int tool;
    std::vector<Point> placed;
  };
  // After the up pass at 120 the phase is Released and stays so while the button is down at 140
  // and 160. The box is laid again in full each time from its start: first 100 and 120, then 100,
  // 120 and 140, so some places get a second particle.
  const Case cases[] = {
      {kPoint, {{120, 100}, {140, 100}, {160, 100}}},
      {kBox, {{100, 100}, {120, 100}, {100, 100}, {120, 100}, {140, 100}}},
  };
  for (const Case& c : cases) {
    EditingFixture f;
    f.Select(kFluid, c.tool);
    f.Pass(true, {100, 100});
    f.Pass(true, {100, 100});
    f.Pass(false, {120, 100});
    f.Pass(true, {140, 100});
    // Only the point tool gets this third placing pass; the box's list ends with the pass at 140.
    if (c.tool == kPoint) {
      f.Pass(true, {160, 100});
    }
    // Nothing is expected at 180: with the button up again, the long Released phase is over.
    f.Pass(false, {180, 100});
    f.Pass(false, {180, 100});
    EXPECT_EQ(f.PlacedSince(1), c.placed) << "tool " << c.tool;
  }
}

TEST(ToolPhases, DragFromOutsideUsesThePreviousDragStart) {
  EditingFixture f;
  f.Select(kFluid, kBox);
  f.Drag({100, 100}, {120, 100});
  // Taken before the second drag, this id lets PlacedSince leave out the two particles of the
  // first one.
  const ParticleId next = f.world.nextId;
  // The Pressed phase passes while the pointer is outside, where the tool does not run, so the
  // drag start is not set and stays at (100, 100).
  f.PassOutside(true);
  f.PassOutside(true);
  f.Pass(true, {160, 120});
  EXPECT_EQ(f.pointer.leftPhase, ButtonPhase::Held);
  // Released now lays a box from the old start (100, 100) to (160, 120): four columns of two.
  f.Pass(false, {160, 120});
  f.Pass(false, {160, 120});
  EXPECT_EQ(f.PlacedSince(next), (std::vector<Point>{{100, 100},
                                                     {100, 120},
                                                     {120, 100},
                                                     {120, 120},
                                                     {140, 100},
                                                     {140, 120},
                                                     {160, 100},
                                                     {160, 120}}));
}

TEST(ToolPhases, DragReleasedOutsidePlacesNothing) {
  EditingFixture f;
  f.Select(kFluid, kBox);
  f.Pass(true, {100, 100});
  f.Pass(true, {150, 150});
  // The Released phase is spent outside, where no tool runs. By the time the pointer is back
  // inside at (150, 150), the phase has moved on and the stroke is lost.
  f.PassOutside(false);
  f.PassOutside(false);
  f.Pass(false, {150, 150});
  EXPECT_EQ(f.world.particles.Count(), 0);
}

TEST(ToolSlot, RunsOnlyWithAToolSelectedAndThePointerInside) {
  {
    EditingFixture f;
    // Only a material is chosen here; without a selected tool row the drag has nothing to run.
    f.toolkit.SelectRow(f.materialList, kFluid);
    f.Drag({100, 100}, {100, 100});
    EXPECT_EQ(f.world.particles.Count(), 0);
  }
  {
    EditingFixture f;
    const ParticleId bomb = AddParticle(f.world, 100, 100, 20, 0, 0, 1, 1, 0, 0, 0);
    f.Select(kFluid, kIgnite);
    // Pressed falls on this pass, outside, and ignite acts in no other phase.
    f.PassOutside(true);
    f.Pass(true, {100, 100});  // Held: too late for the ignite tool
    EXPECT_EQ(f.world.particles.FindById(bomb)->fuse, 0);
  }
  {
    // Over the control column the tools act as anywhere else.
    EditingFixture f;
    f.Select(kFluid, kPoint);
    // The control column lies at negative x, left of the view's own pixels.
    f.Drag({-60, 200}, {-110, 200});
    EXPECT_EQ(f.PlacedSince(1), (std::vector<Point>{{-110, 200}}));
  }
}

TEST(ToolPhases, PreviewsWithoutAMaterialButPlacesNothing) {
  EditingFixture f;
  // -1 leaves the material list without a selection.
  f.Select(-1, kBox);
  f.Drag({100, 100}, {140, 100});
  EXPECT_EQ(f.world.particles.Count(), 0);
  for (const int x : {100, 120, 140}) {
    EXPECT_EQ(f.worldImage.ColourAt(x, 100), kYellow) << x;
  }
  // Halfway between two discs, which reach only about 5 pixels from their centres.
  EXPECT_EQ(f.worldImage.ColourAt(110, 100), kBlack);
}

// The tool slot runs before the pan slot: each preview uses the pan of the
// previous pass, and the drag start stays where it was in the world.
TEST(ToolPhases, PanningDuringADrag) {
  EditingFixture f;
  f.Select(kFluid, kBox);
  f.Pass(true, {100, 100}, true);
  f.Pass(true, {130, 100}, true);
  // Pan has changed only after the tool ran, so the preview of this pass was still drawn with pan
  // 0.
  EXPECT_EQ(f.pan.panX, 30);
  // A fresh image holds the next pass's discs alone. The pass before drew one at the unpanned
  // start (100, 100), which is expected to be black below.
  f.worldImage = NewImage(600, 600);
  f.Pass(true, {160, 100}, true);
  EXPECT_EQ(f.pan.panX, 60);
  EXPECT_EQ(f.worldImage.ColourAt(130, 100), kYellow);  // drag start + pan 30
  // The preview runs from 130 towards the pointer at 160, which gives discs at 130 and 150; the
  // next grid point, 170, is past the pointer.
  EXPECT_EQ(f.worldImage.ColourAt(150, 100), kYellow);
  EXPECT_EQ(f.worldImage.ColourAt(100, 100), kBlack);
  EXPECT_EQ(f.worldImage.ColourAt(160, 100), kBlack);
  f.Pass(false, {200, 140}, true);  // released at world (140, 140)
  f.Pass(false, {200, 140}, false);
  // The drag start is kept in world units, so the 60 pixels of pan have not moved it.
  EXPECT_EQ(f.tool.dragStartX, 100);
  EXPECT_EQ(f.PlacedSince(1), (std::vector<Point>{{100, 100},
                                                  {100, 120},
                                                  {100, 140},
                                                  {120, 100},
                                                  {120, 120},
                                                  {120, 140},
                                                  {140, 100},
                                                  {140, 120},
                                                  {140, 140}}));
}

TEST(LinePreview, DrawsYellowDiscsAtThePoints) {
  EditingFixture f;
  f.Select(kFluid, kLine);
  // With this pan the start (80, 100) shows at (100, 90). The pointer is 45 to its right, so discs
  // are due at 100, 120 and 140.
  f.pan = {20, -10};
  f.tool.dragStartX = 80;  // view (100, 90)
  f.tool.dragStartY = 100;
  f.pointer.leftPhase = ButtonPhase::Held;
  f.pointer.mouseX = 145;
  f.pointer.mouseY = 90;
  LineToolAction(f.editor);
  for (const int x : {100, 120, 140}) {
    EXPECT_EQ(f.worldImage.ColourAt(x, 90), kYellow) << x;
    EXPECT_EQ(f.worldImage.ColourAt(x - 5, 90), kYellow) << x;
    EXPECT_EQ(f.worldImage.ColourAt(x + 4, 85), kBlack) << x;
  }
  // The pointer itself gets no mark: the line's last point is at 140, and its disc stops short of
  // 145.
  EXPECT_EQ(f.worldImage.ColourAt(145, 90), kBlack);
  // A disc has 80 pixels, and at 20 apart the three do not overlap, so the total is exact and
  // shows any stray pixel.
  EXPECT_EQ(CountPixels(f.worldImage, kYellow), 3 * 80);
}

// --- Previews against their loops over every grid point ---

// Draws a preview disc at each point it is given.
auto PreviewDiscsOn(Image& image) {
  // The lambda keeps a reference to the image, which must therefore outlive it. Radius 5 is the
  // size of the tools' discs at 1:1.
  return [&image](int x, int y) { FillCircle(image, x, y, 5, kYellow); };
}

// The line preview skips drawing the points whose discs miss the image and
// stops once the line has left it for good; the pixels stay the same.
TEST(Previews, LineDrawsTheSamePixelsAsALoopOverEveryPoint) {
  // A fixed seed gives the same rounds on every run, so a failing round can be repeated.
  std::mt19937 random(7);
  const auto between = [&random](int low, int high) {
    // Both ends are included. The remainder gives the same numbers with every standard library,
    // which uniform_int_distribution does not promise.
    return low + static_cast<int>(random() % static_cast<std::uint32_t>(high - low + 1));
  };
  for (int round = 0; round < 300; ++round) {
    EditingFixture f;
    f.Select(kFluid, kLine);
    // Every third round may start up to 20000 units off, so that long stretches of the line miss
    // the image; the others start near the view.
    const int spread = round % 3 == 0 ? 20000 : 700;
    f.tool.dragStartX = between(-spread, spread + 600);
    f.tool.dragStartY = between(-spread, spread + 600);
    f.pointer.leftPhase = ButtonPhase::Held;
    f.pointer.mouseX = between(-110, 599);
    f.pointer.mouseY = between(0, 599);
    LineToolAction(f.editor);

    Image expected = NewImage(600, 600);
    // Pan is zero here, so world and view coordinates agree. The start goes in as a float because
    // the line is stepped in floats, and the pixels match only if both round alike.
    ForEachLinePoint(static_cast<float>(f.tool.dragStartX), static_cast<float>(f.tool.dragStartY), f.pointer.mouseX,
                     f.pointer.mouseY, PreviewDiscsOn(expected));
    // Differences are counted and checked once per round, as a check on each of the 360000 pixels
    // would bury the message that names the round.
    int differing = 0;
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 600; ++x) {
        differing += expected.ColourAt(x, y) != f.worldImage.ColourAt(x, y) ? 1 : 0;
      }
    }
    ASSERT_EQ(differing, 0) << "round " << round << " from " << f.tool.dragStartX << ", " << f.tool.dragStartY
                            << " to " << f.pointer.mouseX << ", " << f.pointer.mouseY;
  }
}

TEST(Previews, DrawTheSamePixelsAsLoopsOverEveryGridPoint) {
  std::mt19937 random(99);
  const auto between = [&random](int low, int high) {
    return low + static_cast<int>(random() % static_cast<std::uint32_t>(high - low + 1));
  };
  for (int round = 0; round < 120; ++round) {
    EditingFixture f;
    // Tools alternate by twos and the spread by threes, so over six rounds both tools meet both
    // spreads.
    const bool box = round % 2 == 0;
    f.Select(kFluid, box ? kBox : kCircle);
    // Near the view mostly, sometimes far off, so that the grid is cut on every side.
    const int spread = round % 3 == 0 ? 1500 : 300;
    f.tool.dragStartX = between(-spread, spread + 600);
    f.tool.dragStartY = between(-spread, spread + 600);
    f.pan = {between(-400, 400), between(-400, 400)};
    f.pointer.leftPhase = ButtonPhase::Held;
    f.pointer.mouseX = between(-110, 599);
    f.pointer.mouseY = between(0, 599);
    f.tools[static_cast<std::size_t>(box ? kBox : kCircle)].action(f.editor);

    Image expected = NewImage(600, 600);
    // Start plus pan is the start's place in the view; for the disc this point is the centre, not
    // a corner.
    const int cornerX = f.tool.dragStartX + f.pan.panX;
    const int cornerY = f.tool.dragStartY + f.pan.panY;
    if (box) {
      ForEachBoxPoint(cornerX, cornerY, f.pointer.mouseX, f.pointer.mouseY, PreviewDiscsOn(expected));
    } else {
      ForEachDiscPoint(cornerX, cornerY, f.pointer.mouseX, f.pointer.mouseY, PreviewDiscsOn(expected));
    }
    int differing = 0;
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 600; ++x) {
        differing += expected.ColourAt(x, y) != f.worldImage.ColourAt(x, y) ? 1 : 0;
      }
    }
    ASSERT_EQ(differing, 0) << "round " << round << (box ? " box" : " disc") << " from " << cornerX << ", "
                            << cornerY << " to " << f.pointer.mouseX << ", " << f.pointer.mouseY;
  }
}

// Panned about 10^9 pixels during the drag: the grid has some 10^16 points.
TEST(Previews, StayBoundedForDragsAcrossAnyDistance) {
  {
    EditingFixture f;
    // The drag start is at world 0 and this pan is a multiple of 20, so grid points show at
    // multiples of 20 in the view. The distance to the pointer, 2000000280, still fits a 32-bit
    // int.
    f.pan = {-1999999980, -1999999980};
    f.pointer.leftPhase = ButtonPhase::Held;
    f.pointer.mouseX = 300;
    f.pointer.mouseY = 300;
    BoxToolAction(f.editor);
    EXPECT_EQ(f.worldImage.ColourAt(300, 300), kYellow);
    EXPECT_EQ(f.worldImage.ColourAt(0, 0), kYellow);
    EXPECT_EQ(f.worldImage.ColourAt(280, 0), kYellow);
    EXPECT_EQ(f.worldImage.ColourAt(10, 10), kBlack);
    EXPECT_EQ(f.worldImage.ColourAt(305, 300), kBlack);  // the grid ends at the pointer
    EXPECT_EQ(f.worldImage.ColourAt(400, 400), kBlack);
  }
  {
    EditingFixture f;
    // The centre lies far beyond the top left corner and the pointer is at the bottom right pixel.
    // The whole view is thus closer to the centre than the pointer is, and every grid point in it
    // gets a disc.
    f.pan = {-19999980, -19999980};
    f.pointer.leftPhase = ButtonPhase::Held;
    f.pointer.mouseX = 599;
    f.pointer.mouseY = 599;
    CircleToolAction(f.editor);
    EXPECT_EQ(f.worldImage.ColourAt(0, 0), kYellow);
    EXPECT_EQ(f.worldImage.ColourAt(300, 300), kYellow);
    EXPECT_EQ(f.worldImage.ColourAt(10, 10), kBlack);
    EXPECT_EQ(f.worldImage.ColourAt(310, 300), kBlack);
  }
}

// Once no particle can be added, a stroke ends instead of walking its
// remaining points; without a material it does not walk them at all.
TEST(Strokes, EndOnceNothingCanBePlaced) {
  for (const int toolRow : {kLine, kBox, kCircle}) {
    // The int{} around the constants gives the list a single element type together with -1.
    for (const int material : {int{kFluid}, int{kGlass}, -1}) {
      EditingFixture f;
      f.Select(material, toolRow);
      // Leaves ids for five more particles, the number expected below: the largest value itself is
      // not handed out.
      f.world.nextId = std::numeric_limits<ParticleId>::max() - 5;
      // Puts the stroke's end about 10^9 units from its start, some 5 * 10^7 steps along each
      // axis, so a stroke that kept walking would not finish in reasonable time.
      f.pan = {-1000000000, -1000000000};
      f.pointer.leftPhase = ButtonPhase::Released;
      f.pointer.mouseX = 599;
      f.pointer.mouseY = 599;
      f.tools[static_cast<std::size_t>(toolRow)].action(f.editor);
      EXPECT_EQ(f.world.particles.Count(), material < 0 ? 0 : 5) << "tool " << toolRow << ", material " << material;
    }
  }
}

// Far out, where a step falls below half the spacing of floats in both axes,
// every later point of a line would land where the last one did: the stroke
// ends there, with the line's points up to it, each once.
TEST(Strokes, ALineEndsWhereItsStepNoLongerMovesIt) {
  // In the first case floats just under 2^30 are 64 apart, so a step of at most 20 is lost at once
  // and only the start remains. In the second each step adds about 14.1 per axis. Below 2^28
  // floats are 16 apart and each step moves by 16: 268435360 reaches 268435456 after six steps,
  // which makes seven points. From there the spacing is 32 and the step is lost.
  const struct {
    const char* name;
    Point start;  // world
    ViewPan pan;
    std::size_t points;
  } cases[] = {
      {"from the pan's limit towards the view", {1'073'740'659, -1'073'740'908}, {-62'814'682, 1'073'741'691}, 1},
      {"outwards across 2^28", {268'435'356, 268'435'356}, {-(1 << 29), -(1 << 29)}, 7},
  };
  for (const auto& c : cases) {
    EditingFixture f;
    f.Select(kFluid, kLine);
    f.pan = c.pan;
    f.tool.dragStartX = c.start.first;
    f.tool.dragStartY = c.start.second;
    f.pointer.leftPhase = ButtonPhase::Released;
    f.pointer.mouseX = 300;
    f.pointer.mouseY = 300;
    LineToolAction(f.editor);

    std::vector<Point> expected;
    ForEachLinePoint(static_cast<float>(c.start.first), static_cast<float>(c.start.second), 300 - c.pan.panX,
                     300 - c.pan.panY, [&expected](int x, int y) {
                       // The plain loop goes on repeating the point where it got stuck; only
                       // repeats that directly follow each other are dropped.
                       if (expected.empty() || expected.back() != Point{x, y}) {
                         expected.emplace_back(x, y);
                       }
                     });
    // Checks the case itself: its numbers must really bring the line to a halt after that many
    // points.
    EXPECT_EQ(expected.size(), c.points) << c.name;
    EXPECT_EQ(f.PlacedSince(1), expected) << c.name;
  }
}

// --- Grab ---

struct GrabCase {
  std::string name;
  std::vector<Point> particlesTimesTen;  // in sequence order, coordinates x 10
  // An index into the list above, not an id; the test turns it into one.
  int grabbed;                           // position in the sequence, -1 for none
};

void PrintTo(const GrabCase& c, std::ostream* out) { *out << c.name; }

class GrabReach : public ::testing::TestWithParam<GrabCase> {};

// The particles are added back to front, so sequence order is not id order.
TEST_P(GrabReach, TakesTheNearestCloserThanTwenty) {
  const GrabCase& c = GetParam();
  EditingFixture f;
  std::vector<ParticleId> ids(c.particlesTimesTen.size());
  // The condition is tested before the decrement, so k runs from the last index down to 0 and an
  // empty list is skipped, without the unsigned index wrapping inside the loop.
  for (std::size_t k = c.particlesTimesTen.size(); k-- > 0;) {
    // Inserting at position 0 each time leaves the list in its written order, while the first
    // entry gets the latest id. That entry is also fixed, which must not keep it from being
    // grabbed.
    ids[k] = InsertParticle(f.world, 0,
                            {.x = static_cast<float>(c.particlesTimesTen[k].first) / 10.0F,
                             .y = static_cast<float>(c.particlesTimesTen[k].second) / 10.0F,
                             .fixed = k == 0 ? 1 : 0});
  }
  // A leftover id that no particle here has: a press with nothing in reach must set it back to 0.
  f.tool.grabbedId = 77;
  f.Select(kFluid, kGrab);
  f.Pass(true, {100, 100});
  EXPECT_EQ(f.tool.grabbedId, c.grabbed < 0 ? 0 : ids[static_cast<std::size_t>(c.grabbed)]);
}

// Coordinates are ten times the real ones: 1199 is 119.9, a distance of 19.9. In NearestWins the
// distances are 10, 5 and 12, so the second is taken. In the tie both are 10 away.
INSTANTIATE_TEST_SUITE_P(Cases, GrabReach,
                         ::testing::Values(GrabCase{"ExactlyTwentyIsOutOfReach", {{1200, 1000}}, -1},
                                           GrabCase{"JustInsideEvenFixed", {{1199, 1000}}, 0},
                                           GrabCase{"NearestWins", {{1100, 1000}, {1000, 1050}, {880, 1000}}, 1},
                                           GrabCase{"TieGoesToTheEarlier", {{1100, 1000}, {900, 1000}}, 0},
                                           GrabCase{"NothingNear", {{1000, 1250}}, -1}),
                         [](const ::testing::TestParamInfo<GrabCase>& info) { return info.param.name; });

TEST(Grab, PullsByATenthOfTheOffsetOnEachHeldPass) {
  EditingFixture f;
  const ParticleId other = AddParticle(f.world, 300, 300, 20, 0, 0, 0, 0, 0, 0, 0);
  const ParticleId grabbed = AddParticle(f.world, 100.5F, 100, 20, 0, 0, 0, 0, 0, 0, 0);
  AddParticle(f.world, 400, 400, 20, 0, 0, 0, 0, 0, 0, 0);
  Particle& particle = *f.world.particles.FindById(grabbed);
  // A starting speed shows that the pull is added to the velocity and does not replace it.
  particle.vx = 0.25F;
  f.Select(kFluid, kGrab);
  f.Pass(true, {100, 100});
  ASSERT_EQ(f.tool.grabbedId, grabbed);
  float vx = 0.25F;
  float vy = 0.0F;
  for (int pass = 0; pass < 3; ++pass) {
    f.Pass(true, {110, 95});
    // The position stays the same, so each pass adds about 0.95 to vx and takes 0.5 from vy. The
    // comparison is exact, so the factor must be 0.1F widened to double; a plain 0.1 is a slightly
    // different number.
    vx = SingleSum(vx, (110.0 - 100.5) * static_cast<double>(0.1F));
    vy = SingleSum(vy, (95.0 - 100.0) * static_cast<double>(0.1F));
    EXPECT_EQ(particle.vx, vx) << "pass " << pass;
    EXPECT_EQ(particle.vy, vy) << "pass " << pass;
  }
  EXPECT_EQ(particle.x, 100.5F);  // pulling moves nothing itself
  // The release pass adds no pull, though the id stays set.
  f.Pass(false, {110, 95});
  EXPECT_EQ(particle.vx, vx);
  EXPECT_EQ(f.tool.grabbedId, grabbed);
  EXPECT_EQ(f.world.particles.FindById(other)->vx, 0.0F);
}

TEST(Grab, AGoneParticleIsNotPulled) {
  EditingFixture f;
  AddParticle(f.world, 100, 100, 20, 0, 0, 0, 0, 0, 0, 0);
  f.Select(kFluid, kGrab);
  f.Pass(true, {100, 100});
  // The tool still holds the id of the erased particle. The next one added gets a new id, so the
  // held pass finds no match and must leave it alone.
  f.world.particles.EraseAt(0);
  const ParticleId other = AddParticle(f.world, 50, 50, 20, 0, 0, 0, 0, 0, 0, 0);
  f.Pass(true, {110, 100});
  EXPECT_EQ(f.world.particles.FindById(other)->vx, 0.0F);
}

// The grab and ignite tools as first written: a walk of the whole sequence on every pass.
void WalkingGrab(World& world, const PointerState& pointer, ToolState& tool) {
  SequenceWalk particles(world.particles);
  if (pointer.leftPhase == ButtonPhase::Pressed) {
    // Serves as both reach and best distance so far. The strict comparison below leaves out a
    // particle at exactly 20 and lets the earlier of two equally near ones win.
    float best = 20.0F;
    tool.grabbedId = 0;
    particles.Rewind();
    while (particles.Advance()) {
      const Particle& particle = *particles.Current();
      // The pointer is used directly as a world position, which holds only at 1:1 without pan, as
      // in the test below.
      const float distance =
          SingleDistance(SingleDifference(particle.x, pointer.mouseX), SingleDifference(particle.y, pointer.mouseY));
      if (distance < best) {
        best = distance;
        tool.grabbedId = particle.id;
      }
    }
    return;
  }
  // Any phase but Pressed ends up here and pulls; the test calls this with Pressed and Held only.
  particles.Rewind();
  while (particles.Advance()) {
    Particle& particle = *particles.Current();
    if (particle.id == tool.grabbedId) {
      particle.vx = SingleSum(particle.vx, (static_cast<double>(pointer.mouseX) - particle.x) * 0.1F);
      particle.vy = SingleSum(particle.vy, (static_cast<double>(pointer.mouseY) - particle.y) * 0.1F);
      return;
    }
  }
}

// Does not look at the phase, so the caller must set it to Pressed for a fair comparison.
void WalkingIgnite(World& world, const PointerState& pointer) {
  SequenceWalk particles(world.particles);
  particles.Rewind();
  while (particles.Advance()) {
    Particle& particle = *particles.Current();
    // The difference is taken in 64 bits, since a far-away particle's rounded position minus the
    // pointer can go beyond 32 bits.
    const std::int64_t dx = std::int64_t{RoundToInt(particle.x)} - pointer.mouseX;
    const std::int64_t dy = std::int64_t{RoundToInt(particle.y)} - pointer.mouseY;
    // The first match in sequence order ends the walk, even if a later particle is nearer.
    if (particle.explosive == 1 && SingleDistance(static_cast<float>(dx), static_cast<float>(dy)) < 30.0F) {
      particle.fuse = 1;
      return;
    }
  }
}

// Presses near random particles (ties of coincident ones included), holds
// with ids live, dead and never given, and ignitions, on random scenes.
TEST(GrabAndIgnite, FindWhatAWalkOfTheSequenceFinds) {
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    EditingFixture f;
    // Built from the same seed, this world holds the same particles with the same ids, so ids and
    // hashes can be compared directly.
    WorldFixture reference;
    BuildRandomScene(f.world, seed, SceneMix{});
    BuildRandomScene(reference.world, seed, SceneMix{});
    ToolState walked;
    std::mt19937 random(static_cast<std::uint32_t>(seed));
    for (int action = 0; action < 40; ++action) {
      const int count = f.world.particles.Count();
      const Particle& near = *f.world.particles.At(static_cast<int>(random() % static_cast<std::uint32_t>(count)));
      // From -20 to 20, applied with opposite signs to x and y. The pointer is up to about 28
      // units from the chosen particle, so presses fall on both sides of the grab reach.
      const int offset = static_cast<int>(random() % 41U) - 20;
      // Near the particle; far-away and non-finite ones leave the pointer at the edge of its reach.
      const auto around = [](float at, int by) {
        // Non-finite positions count as 0, and the sum is formed in 64 bits so that it cannot
        // overflow before it is clamped.
        const std::int64_t rounded = std::isfinite(at) ? std::int64_t{RoundToInt(at)} : 0;
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(rounded + by, -100000, 100000));
      };
      f.pointer.mouseX = around(near.x, offset);
      f.pointer.mouseY = around(near.y, -offset);
      f.pointer.leftPhase = random() % 3U == 0 ? ButtonPhase::Pressed : ButtonPhase::Held;
      // Requiring more than one particle keeps at least one in the world; the choice of a particle
      // above would otherwise divide by zero.
      if (f.pointer.leftPhase == ButtonPhase::Held && count > 1 && random() % 4U == 0) {
        // Held on a particle gone meanwhile, or on an id never given.
        const int victim = static_cast<int>(random() % static_cast<std::uint32_t>(count));
        const ParticleId gone = f.world.particles.At(victim)->id;
        // Erased at the same position in both worlds, so the two sequences stay alike.
        for (World* world : {&f.world, &reference.world}) {
          world->particles.EraseAt(victim);
        }
        // Nothing is added during the actions, so nextId + 5 stays an id without a particle.
        f.tool.grabbedId = random() % 2U == 0 ? gone : f.world.nextId + 5;
        walked.grabbedId = f.tool.grabbedId;
      }
      const bool ignite = random() % 4U == 0;
      if (ignite) {
        // Ignite acts only on a press, whatever phase was drawn above.
        f.pointer.leftPhase = ButtonPhase::Pressed;
        IgniteToolAction(f.editor);
        WalkingIgnite(reference.world, f.pointer);
      } else {
        GrabToolAction(f.editor);
        WalkingGrab(reference.world, f.pointer, walked);
        ASSERT_EQ(f.tool.grabbedId, walked.grabbedId) << "action " << action;
      }
      ASSERT_EQ(HashParticles(f.world.particles), HashParticles(reference.world.particles)) << "action " << action;
    }
  }
}

// --- Ignite ---

struct IgniteParticle {
  float x;
  float y;
  int explosive;
  int fuse;
};

// fuses holds the values expected after the press, index by index for the particles above.
struct IgniteCase {
  std::string name;
  std::vector<IgniteParticle> particles;  // in sequence order
  std::vector<int> fuses;
};

void PrintTo(const IgniteCase& c, std::ostream* out) { *out << c.name; }

class IgniteReach : public ::testing::TestWithParam<IgniteCase> {};

// The pointer is at (100, 100); particles are added back to front.
TEST_P(IgniteReach, LightsTheFirstExplosiveInReach) {
  const IgniteCase& c = GetParam();
  EditingFixture f;
  std::vector<ParticleId> ids(c.particles.size());
  for (std::size_t k = c.particles.size(); k-- > 0;) {
    ids[k] = InsertParticle(
        f.world, 0,
        {.x = c.particles[k].x, .y = c.particles[k].y, .cohesive = 1, .explosive = c.particles[k].explosive});
    // Set after the insertion, so that a case can start with a particle already burning.
    f.world.particles.FindById(ids[k])->fuse = c.particles[k].fuse;
  }
  f.Select(kFluid, kIgnite);
  f.Pass(true, {100, 100});
  // If Held lit fuses too, this pass would show it wherever a particle was expected to stay unlit.
  f.Pass(true, {100, 100});  // Held: nothing more
  for (std::size_t k = 0; k < ids.size(); ++k) {
    EXPECT_EQ(f.world.particles.FindById(ids[k])->fuse, c.fuses[k]) << "particle " << k;
  }
}

// (118, 124) is (18, 24) from the pointer, exactly 30, and stays unlit. 117.4 rounds to 117, which
// gives about 29.4 and is lit. In EarlierWinsOverNearer the first particle is 25 away and wins
// over one at distance 1. A fuse already at 9 goes back to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, IgniteReach,
    ::testing::Values(IgniteCase{"ExactlyThirtyIsOutOfReach", {{118, 124, 1, 0}}, {0}},
                      IgniteCase{"RoundedPositionDecides", {{117.6F, 124.4F, 1, 0}}, {0}},
                      IgniteCase{"JustInside", {{117.4F, 124, 1, 0}}, {1}},
                      IgniteCase{"EarlierWinsOverNearer", {{125, 100, 1, 0}, {101, 100, 1, 0}}, {1, 0}},
                      IgniteCase{"OnlyExplosivesCount", {{100, 100, 0, 0}, {110, 100, 1, 0}}, {0, 1}},
                      IgniteCase{"BurningRestarts", {{100, 100, 1, 9}}, {1}}),
    [](const ::testing::TestParamInfo<IgniteCase>& info) { return info.param.name; });

}  // namespace
}  // namespace brakovel::testing
