/*
 * Starts the program on the headless toolkit and reads back what start-up left behind: the log of
 * toolkit calls, the controls, the floor row and the calibrated clock. The fixture builds the
 * program but leaves StartUp to the tests, so that one of them can make the window fail first. The
 * clock tests need no program and work on a MainLoopState with a counter rate they set themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MainWindowLayout.h"
#include "app/Program.h"
#include "tests/support/Checks.h"
#include "tests/support/HeadlessToolkit.h"

namespace brakovel {
namespace {

// GoogleTest makes a new fixture object for each test, so call logs and handles start afresh.
class StartUpTest : public ::testing::Test {
 protected:
  // The order of these members matters: the program is constructed from the toolkit and the random
  // source, so both must be declared before it, and they are destroyed after it.
  testing::HeadlessToolkit toolkit;
  RandomSource random{3};
  Program program{toolkit, random};
};

TEST_F(StartUpTest, CalibratesBeforeOpeningTheWindowAndCreatesTheControlsInOrder) {
  ASSERT_TRUE(program.StartUp());
  const std::vector<std::string> expected = {
      "Sleep 1000", "NewWindow Brakovel v 1.07", "AddImageView", "AddButton Start", "AddIconList Material",
      "AddIconList Werkzeug", "AddFrame Welt", "AddButton Leeren", "AddCheckBox Schwerkraft",
      // The additions follow the specified controls.
      "AddButton Schritt", "AddLabel Tempo", "AddChoiceBox max 960/s 480/s 240/s 120/s 60/s 30/s 15/s",
      "AddLabel Teilchen: 0", "AddLabel Schritte: 0", "AddLabel Zoom 1:1", "AddAction", "AddAction", "AddAction",
      "AddAction", "AddAction", "AddAction", "AddAction",
      "AddAction"};
  const auto& calls = toolkit.Calls();
  // Guards the iterator sum below, which would run past the end of a shorter log. Only the
  // beginning of the log is compared, so calls after the last control are free to change.
  ASSERT_GE(calls.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected);
  // The window, the 7 specified controls, the 6 additions and the 8 actions make 22. Actions count
  // as controls and take handles like the rest.
  EXPECT_EQ(toolkit.ControlCount(), 22);
  EXPECT_EQ(toolkit.CountCalls("PollEvent"), 0) << "start-up takes no events";
  EXPECT_EQ(program.loop.ticksPerMillisecond, 1000);
}

TEST_F(StartUpTest, WindowAndControlsHaveTheirGeometryAndCaptions) {
  ASSERT_TRUE(program.StartUp());
  const MainWindow& main = program.main;
  const MainWindowLayout& layout = kMainWindowLayout;
  const auto& window = toolkit.ControlAt(main.window);
  EXPECT_EQ(window.kind, ControlKind::Window);
  EXPECT_EQ(window.text, "Brakovel v 1.07");
  EXPECT_EQ(window.width, kMainWindowLayout.clientWidth);
  EXPECT_EQ(window.height, kMainWindowLayout.clientHeight);

  const struct {
    const char* field;
    ControlHandle handle;
    ControlKind kind;
    ControlBox box;
    std::string text;
  } cases[] = {
      {"worldView", main.worldView, ControlKind::ImageView, layout.worldView, ""},
      {"startStopButton", main.startStopButton, ControlKind::Button, layout.startStopButton, "Start"},
      {"materialList", main.materialList, ControlKind::IconList, layout.materialList, "Material"},
      {"toolList", main.toolList, ControlKind::IconList, layout.toolList, "Werkzeug"},
      {"worldFrame", main.worldFrame, ControlKind::Frame, layout.worldFrame, "Welt"},
      {"clearButton", main.clearButton, ControlKind::Button, layout.clearButton, "Leeren"},
      {"gravityCheckBox", main.gravityCheckBox, ControlKind::CheckBox, layout.gravityCheckBox, "Schwerkraft"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // Handles count from 1, so 0 means the control was not created; the assertion ends the test
    // before ControlAt is asked for it.
    ASSERT_NE(c.handle, 0);
    const auto& control = toolkit.ControlAt(c.handle);
    EXPECT_EQ(control.kind, c.kind);
    EXPECT_EQ(control.x, c.box.x);
    EXPECT_EQ(control.y, c.box.y);
    EXPECT_EQ(control.width, c.box.width);
    EXPECT_EQ(control.height, c.box.height);
    EXPECT_EQ(control.text, c.text);
    if (c.kind == ControlKind::IconList) {
      EXPECT_EQ(control.columnWidth, layout.listColumnWidth);
      EXPECT_TRUE(control.keepSelectionVisible);
    }
  }
  EXPECT_EQ(toolkit.ControlAt(main.gravityCheckBox).state, 0) << "starts unchecked";
  EXPECT_EQ(main.worldImage.Width(), kWorldViewSize);
  EXPECT_EQ(main.worldImage.Height(), kWorldViewSize);
  // The view must already hold an image when start-up ends, before any pass has run. The width is
  // asserted first so that the pixel read below lies inside the image.
  const Image& shown = toolkit.ControlAt(main.worldView).shown;
  ASSERT_EQ(shown.Width(), kWorldViewSize);
  EXPECT_EQ(shown.ColourAt(300, 300), PackColour(0, 0, 0));
}

TEST_F(StartUpTest, EveryControlButTheViewHasATipThatNamesItsKeys) {
  ASSERT_TRUE(program.StartUp());
  const MainWindow& main = program.main;
  // Every control the user sees, whenever it was added: all but the window,
  // the world view and the action that only a key reaches.
  for (ControlHandle handle = 1; handle <= toolkit.ControlCount(); ++handle) {
    const auto& control = toolkit.ControlAt(handle);
    const bool tipped = handle != main.window && handle != main.worldView && control.kind != ControlKind::Action;
    // Works in both directions: a missing tip fails, and so does a tip on the window, the view or
    // an action.
    EXPECT_EQ(!control.tip.empty(), tipped) << "control " << handle << " \"" << control.text << "\"";
  }
  EXPECT_EQ(toolkit.ControlAt(main.startStopButton).tip, "Simulation starten oder anhalten (Leertaste)");
  EXPECT_EQ(toolkit.ControlAt(main.paceChoice).tip, "Schritte pro Sekunde im Lauf (+ / −)");
  EXPECT_EQ(toolkit.ControlAt(main.clearButton).tip, "Alle Teilchen entfernen, die Bodenreihe bleibt");
  EXPECT_EQ(toolkit.ControlAt(main.zoomLabel).tip,
            "Maßstab der Ansicht; das Mausrad über der Ansicht ändert ihn um den Punkt unter dem Zeiger "
            "(Bild↑ / Bild↓ / Pos1)");
}

TEST_F(StartUpTest, LaysTheFloorRow) {
  ASSERT_TRUE(program.StartUp());
  EXPECT_TRUE(testing::IsFloorRow(program.world, 1));
}

TEST_F(StartUpTest, WindowFailureCreatesNothingElse) {
  toolkit.FailNewWindow();
  EXPECT_FALSE(program.StartUp());
  EXPECT_EQ(toolkit.ControlCount(), 0);
  // The calibrating sleep is still logged because it comes before the window; nothing may follow
  // the failed call.
  EXPECT_EQ(toolkit.Calls(), (std::vector<std::string>{"Sleep 1000", "NewWindow Brakovel v 1.07"}));
  EXPECT_EQ(program.main.worldImage.Width(), 0) << "no image";
  EXPECT_EQ(program.world.particles.Count(), 0) << "no floor row";
  EXPECT_TRUE(program.materials.empty());
  EXPECT_TRUE(program.tools.empty());
}

// Calibration sleeps 1000 ms and divides the ticks that passed. At 3 ticks per millisecond, 3000
// ticks give 3, and the clock reads 3000 / 3 = 1000; 250 ms later it reads 3750 / 3 = 1250.
TEST(ClockTest, CalibratesCounterTicksPerMillisecond) {
  const struct {
    std::int64_t counterPerMillisecond;
    std::int64_t ticksPerMillisecond;
  } cases[] = {{1000, 1000}, {3, 3}, {1'000'000, 1'000'000}};
  for (const auto& c : cases) {
    testing::HeadlessToolkit toolkit;
    toolkit.SetCounterPerMillisecond(c.counterPerMillisecond);
    MainLoopState loop;
    CalibrateClock(loop, toolkit);
    EXPECT_EQ(loop.ticksPerMillisecond, c.ticksPerMillisecond);
    EXPECT_EQ(ClockMillis(loop, toolkit), 1000) << "one second slept";
    toolkit.AdvanceMilliseconds(250);
    EXPECT_EQ(ClockMillis(loop, toolkit), 1250);
  }
}

TEST(ClockTest, CounterTooSlowToCalibrateStillGivesAClock) {
  testing::HeadlessToolkit toolkit;
  toolkit.SetCounterPerMillisecond(0);
  MainLoopState loop;
  CalibrateClock(loop, toolkit);
  EXPECT_EQ(loop.ticksPerMillisecond, 0);
  // The rate is raised after calibration, so the counter now moves while the stored rate stays 0.
  // That is the state in which a plain division would fail.
  toolkit.SetCounterPerMillisecond(1);
  toolkit.AdvanceMilliseconds(1234);
  EXPECT_EQ(ClockMillis(loop, toolkit), 1234) << "counts the counter's own ticks instead of dividing by zero";
}

}  // namespace
}  // namespace brakovel
