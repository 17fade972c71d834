// The zoom as the user reaches it: the wheel over the view, its keys, the
// label, scene files and undo, driven through the main loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/MainWindowLayout.h"
#include "app/Program.h"
#include "platform/ViewScale.h"
#include "tests/support/Files.h"
#include "tests/support/HeadlessToolkit.h"

namespace brakovel {
namespace {

// Drives a whole program on a headless toolkit, without a real window, to check how the zoom
// level, its label, the pan and the drawn picture change together. Each input helper first leaves
// its input with the toolkit and then runs a pass of the loop, so a test can read the result as
// soon as the helper returns. Both the toolkit and the random source are declared before the
// program that is built on them, so they outlive it.
class ZoomTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(program.StartUp()); }

  void Run(int passes) {
    for (int pass = 0; pass < passes; ++pass) {
      // A failed pass ends only this helper: the calling test goes on with its next line.
      ASSERT_TRUE(program.RunPass());
    }
  }
  void Wheel(int notches, int viewX, int viewY) {
    toolkit.TurnWheel(program.main.worldView, notches, viewX, viewY);
    Run(1);
  }
  // "Fest (Biegsam)" placed with the tool row: pressed at one view point,
  // held and released at the other.
  void Place(int toolRow, int fromX, int fromY, int toX, int toY) {
    toolkit.SelectRow(program.main.materialList, 4);
    toolkit.SelectRow(program.main.toolList, toolRow);
    const struct {
      int x;
      int y;
      bool down;
    } samples[] = {{fromX, fromY, true}, {toX, toY, true}, {toX, toY, false}, {toX, toY, false}};
    // One pass per sample, so the loop sees the press, the hold at the far point and the release
    // one after another.
    for (const auto& sample : samples) {
      // The pointer is set in window coordinates, so the view's left edge is added; the wheel
      // helper passes view coordinates as they are.
      toolkit.SetPointer(kWorldViewLeft + sample.x, sample.y);
      toolkit.SetButtons(sample.down, false);
      Run(1);
    }
  }
  void Key(const std::string& name) {
    toolkit.PressKey(name);
    Run(1);
  }
  std::int32_t Level() const { return program.app.zoom.Level(); }
  const std::string& Label() const { return toolkit.ControlAt(program.main.zoomLabel).text; }
  // The world point a view pixel names now.
  std::pair<std::int32_t, std::int32_t> WorldAt(int viewX, int viewY) const {
    return {program.app.zoom.ToWorld(viewX, program.app.pan.panX), program.app.zoom.ToWorld(viewY, program.app.pan.panY)};
  }
  // Returns a copy of the pixels, so a picture kept from earlier stays as it was when later passes
  // draw.
  std::vector<std::uint32_t> Picture() const {
    const Image& image = program.main.worldImage;
    return {image.Data(), image.Data() + static_cast<std::ptrdiff_t>(image.Width()) * image.Height()};
  }

  testing::HeadlessToolkit toolkit;
  RandomSource random{13};
  Program program{toolkit, random};
};

TEST_F(ZoomTest, StartsAtActualSizeWithItsLabelInTheFreeBandBelowTheTools) {
  const auto& label = toolkit.ControlAt(program.main.zoomLabel);
  EXPECT_EQ(label.kind, ControlKind::Label);
  EXPECT_EQ(label.x, 10);
  EXPECT_EQ(label.y, 382);
  EXPECT_EQ(label.width, 98);
  EXPECT_EQ(label.height, 18);
  EXPECT_EQ(label.text, "Zoom 1:1");
  EXPECT_EQ(Level(), 0);
  EXPECT_EQ(program.app.pan.panX, 0);
  EXPECT_EQ(program.app.pan.panY, 0);
}

TEST_F(ZoomTest, EachNotchStepsOneLevelAndTheWorldPointUnderThePointerStays) {
  const struct {
    int notches;
    int x;
    int y;
    std::int32_t level;
    const char* label;
  } turns[] = {{-1, 250, 350, -1, "Zoom 1:2"}, {-1, 17, 590, -2, "Zoom 1:4"},  {-3, 599, 0, -5, "Zoom 1:32"},
               {-1, 300, 300, -6, "Zoom 1:64"}, {-1, 300, 300, -6, "Zoom 1:64"}, {4, 123, 456, -2, "Zoom 1:4"},
               {2, 1, 2, 0, "Zoom 1:1"},        {1, 333, 444, 1, "Zoom 2:1"},    {5, 580, 20, 2, "Zoom 4:1"},
               {-1, 580, 20, 1, "Zoom 2:1"}};
  // Each turn starts from the level the one before left. Level n shows 2^n to 1, held within -6
  // and 2: five notches in from level 1 stop at 2, and a notch out at -6 changes nothing.
  for (const auto& turn : turns) {
    SCOPED_TRACE(::testing::Message() << turn.notches << " at " << turn.x << ", " << turn.y);
    const auto before = WorldAt(turn.x, turn.y);
    Wheel(turn.notches, turn.x, turn.y);
    EXPECT_EQ(Level(), turn.level);
    EXPECT_EQ(Label(), turn.label);
    EXPECT_EQ(WorldAt(turn.x, turn.y), before);
  }
}

TEST_F(ZoomTest, AtEitherEndTheWheelLeavesTheViewAsItIs) {
  Wheel(2, 301, 299);
  Wheel(1, 77, 99);
  const ViewPan in = program.app.pan;
  // Two notches had already reached the top level, so this one has no effect; its new pixel would
  // show up in the pan if the view still moved about the pointer.
  Wheel(1, 13, 501);
  EXPECT_EQ(Level(), 2);
  EXPECT_EQ(program.app.pan.panX, in.panX);
  EXPECT_EQ(program.app.pan.panY, in.panY);
}

TEST_F(ZoomTest, PageKeysStepAboutTheViewsCentreAndHomeGoesBack) {
  const auto centre = WorldAt(300, 300);
  Key("PgDown");
  Key("PgDown");
  EXPECT_EQ(Level(), -2);
  EXPECT_EQ(WorldAt(300, 300), centre);
  Key("PgUp");
  EXPECT_EQ(Level(), -1);
  EXPECT_EQ(Label(), "Zoom 1:2");
  EXPECT_EQ(WorldAt(300, 300), centre);
  // This already gives level 0, but about an off-centre pixel: world x -220 lies at pixel 40, a
  // shift of 260. Home therefore has a pan to reset, not just a level.
  Wheel(1, 40, 500);
  Key("Home");
  EXPECT_EQ(Level(), 0);
  EXPECT_EQ(Label(), "Zoom 1:1");
  EXPECT_EQ(program.app.pan.panX, 0);
  EXPECT_EQ(program.app.pan.panY, 0);
}

TEST_F(ZoomTest, BackAtActualSizeThePictureIsTheOneBefore) {
  Place(2, 200, 300, 300, 400);  // a box
  Run(1);
  const std::vector<std::uint32_t> before = Picture();
  // Out and in again about the same pixels, and a pan that is undone.
  Wheel(-3, 257, 333);
  Wheel(3, 257, 333);
  // Now in to 2:1 and back about the centre, the other direction from level 0.
  Key("PgUp");
  Key("PgDown");
  Run(1);
  EXPECT_EQ(program.app.pan.panX, 0);
  EXPECT_EQ(program.app.pan.panY, 0);
  EXPECT_EQ(Picture(), before);
}

TEST_F(ZoomTest, ZoomAndPanAreNoUndoSteps) {
  Place(0, 100, 100, 100, 100);  // a point
  const int placed = program.world.particles.Count();
  Wheel(-2, 100, 100);
  Key("Ctrl+Z");
  // Counted against the number after placing, as the world may hold other particles. Were the zoom
  // a step of its own, this first undo would take it back and leave the particle.
  EXPECT_EQ(program.world.particles.Count(), placed - 1) << "the particle's step is undone";
  EXPECT_EQ(Level(), -2) << "not the zoom";
  Key("Ctrl+Z");
  EXPECT_EQ(Level(), -2);
}

TEST_F(ZoomTest, ASceneKeepsTheZoomWithThePan) {
  testing::TemporaryFolder folder;
  const std::string path = folder.Path("weit.brakovel");
  Wheel(-3, 410, 120);
  const ViewPan pan = program.app.pan;
  // The answer must be ready before the key, whose pass opens the dialog.
  toolkit.AnswerFileDialog(path);
  Key("Ctrl+S");
  // Takes level and pan back to 0, so the values checked below can come only from the opened file.
  Key("Home");
  toolkit.AnswerFileDialog(path);
  Key("Ctrl+O");
  EXPECT_EQ(Level(), -3);
  EXPECT_EQ(Label(), "Zoom 1:8");
  EXPECT_EQ(program.app.pan.panX, pan.panX);
  EXPECT_EQ(program.app.pan.panY, pan.panY);
}

}  // namespace
}  // namespace brakovel
