/*
 * Checks how polled button samples, window events and pointer positions become phases, view
 * coordinates and deltas, and how those move the pan. Most tests feed a table of steps through one
 * fixture, and each step builds on the state the earlier ones left, so the order of the rows
 * matters. Phases come first, then clicks too short to be sampled, then positions, and last
 * panning, which rests on both phases and deltas.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/MainWindowLayout.h"
#include "tests/support/EditingFixture.h"

namespace brakovel::testing {
namespace {

// The two lists run in parallel: phases[i] is expected after the pass that saw samples[i].
struct PhaseCase {
  std::string name;
  std::vector<bool> samples;  // button down on each pass
  std::vector<ButtonPhase> phases;
};

// Parameters print as their case name.
void PrintTo(const PhaseCase& c, std::ostream* out) { *out << c.name; }

class PhaseTable : public ::testing::TestWithParam<PhaseCase> {};

using enum ButtonPhase;

// Each button is driven through the case while the other one follows its own
// pattern, so crossed wires between the two show.
TEST_P(PhaseTable, BothButtonsFollowTheTableIndependently) {
  const PhaseCase& phaseCase = GetParam();
  for (const bool left : {true, false}) {
    // Starts over for each button, so both runs begin from Idle.
    EditingFixture f;
    for (std::size_t pass = 0; pass < phaseCase.samples.size(); ++pass) {
      const bool down = phaseCase.samples[pass];
      const bool other = pass % 3 == 1;  // down, up, up, down, ...: Pressed, Idle, Idle, Pressed, ...
      if (left) {
        f.Pass(down, {10, 10}, other);
      } else {
        f.Pass(other, {10, 10}, down);
      }
      const ButtonPhase phase = left ? f.pointer.leftPhase : f.pointer.rightPhase;
      const ButtonPhase otherPhase = left ? f.pointer.rightPhase : f.pointer.leftPhase;
      EXPECT_EQ(phase, phaseCase.phases[pass]) << "pass " << pass;
      // The other button is never down on two passes running, so it drops from Pressed straight to
      // Idle and never shows Held or Released.
      EXPECT_EQ(otherPhase, other ? ButtonPhase::Pressed : ButtonPhase::Idle) << "pass " << pass;
    }
  }
}

// A button needs two down samples in a row to become Held, and only then does letting go give
// Released; after a single sample it goes back to Idle. Released lasts while the button is pressed
// again at once: in PressRightAfterRelease passes 3 and 4 are down but stay Released, and only the
// up sample on pass 5 gives Idle and makes a new press possible.
INSTANTIATE_TEST_SUITE_P(
    Sequences, PhaseTable,
    ::testing::Values(
        PhaseCase{"TwoSamples", {false, true, true, false, false}, {Idle, Pressed, Held, Released, Idle}},
        PhaseCase{"ManySamples", {true, true, true, true, false, false}, {Pressed, Held, Held, Held, Released, Idle}},
        PhaseCase{"OneSample", {true, false, false}, {Pressed, Idle, Idle}},
        PhaseCase{"PressRightAfterRelease",
                  {true, true, false, true, true, false, true},
                  {Pressed, Held, Released, Released, Released, Idle, Pressed}},
        PhaseCase{"SecondPressAfterIdle", {true, true, false, false, true, true}, {Pressed, Held, Released, Idle,
                                                                                  Pressed, Held}}),
    [](const ::testing::TestParamInfo<PhaseCase>& info) { return info.param.name; });

// The left button's samples with the window system's events of it in the
// world view before each sample: 'P' a press, 'R' a release.
struct LatchedCase {
  const char* name;
  std::vector<bool> samples;
  std::vector<const char*> events;
  std::vector<ButtonPhase> phases;
};

TEST(LatchedClicks, AClickTooShortForTheSamplesStillRunsPressedThenReleased) {
  // In the first case no sample sees the button down, yet the events make the pass Pressed and the
  // next one Released. Where samples already showed the click, late events must not start a second
  // one. A press that arrives during Released does not restart the click either: the button stays
  // Released until a sample finds it up.
  const LatchedCase cases[] = {
      {"a tap between two samples", {false, false, false, false}, {"", "PR", "", ""}, {Idle, Pressed, Released, Idle}},
      {"a tap whose release event comes a sample later",
       {false, false, false, false},
       {"P", "R", "", ""},
       {Idle, Pressed, Released, Idle}},
      {"a press seen on one sample", {true, false, false}, {"P", "R", ""}, {Pressed, Released, Idle}},
      {"a press the query saw before its event, released at once",
       {true, false, false, false},
       {"", "P", "R", ""},
       {Pressed, Idle, Released, Idle}},
      {"a slow click is not doubled", {true, true, false, false}, {"P", "", "R", ""}, {Pressed, Held, Released, Idle}},
      {"nor one whose release event comes late", {true, true, false, false}, {"P", "", "", "R"},
       {Pressed, Held, Released, Idle}},
      {"a tap, then held at once: the release goes on", {false, true, true, false}, {"PR", "P", "", "R"},
       {Pressed, Released, Released, Idle}},
      {"a press seen once without events (over the controls)", {true, false, false}, {"", "", ""},
       {Pressed, Idle, Idle}},
  };
  for (const LatchedCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditingFixture f;
    for (std::size_t pass = 0; pass < c.samples.size(); ++pass) {
      // The events go in before the pass, in the order of the letters, so the poll finds them
      // waiting.
      for (const char* event = c.events[pass]; *event != '\0'; ++event) {
        *event == 'P' ? f.toolkit.PressInView() : f.toolkit.ReleaseInView();
      }
      f.Pass(c.samples[pass], {10, 10});
      EXPECT_EQ(f.pointer.leftPhase, c.phases[pass]) << "pass " << pass;
      EXPECT_EQ(f.pointer.rightPhase, Idle);
    }
  }
}

// The client position goes in; the flag, the view position and the deltas are what the poll should
// leave.
struct PositionStep {
  int clientX;  // -1 with clientY -1: outside
  int clientY;
  bool inside;
  int mouseX;
  int mouseY;
  int deltaX;
  int deltaY;
};

TEST(PointerPosition, ViewCoordinatesInsideFlagAndDeltas) {
  EditingFixture f;
  // View x is client x less 110, so 120 becomes 10. Deltas count from the last pass: client 109 is
  // view -1, which after 40 gives -41. A pass outside keeps the old position with zero deltas, and
  // the first pass back takes the new position but still reports no movement.
  const PositionStep steps[] = {
      {120, 50, true, 10, 50, 10, 50},  // the zero start counts as inside
      {130, 45, true, 20, 45, 10, -5},
      {-1, -1, false, 20, 45, 0, 0},  // outside: the last position stays
      {140, 60, true, 30, 60, 0, 0},  // first pass back
      {150, 70, true, 40, 70, 10, 10},
      {109, 70, true, -1, 70, -41, 0},  // over the control column: inside, normal delta
      {0, 599, true, -110, 599, -109, 529},
      {710, 300, false, -110, 599, 0, 0},  // x at the client width is outside
      {709, 300, true, 599, 300, 0, 0},
      {300, 600, false, 599, 300, 0, 0},  // y at the client height is outside
      {300, 599, true, 190, 599, 0, 0},
  };
  for (const PositionStep& step : steps) {
    f.toolkit.SetButtons(false, false);
    f.toolkit.SetPointer(step.clientX, step.clientY);
    PollPointer(f.pointer, f.toolkit, f.window, kWorldViewLeft, 0);
    SCOPED_TRACE("client " + std::to_string(step.clientX) + ", " + std::to_string(step.clientY));
    EXPECT_EQ(f.pointer.inside, step.inside);
    EXPECT_EQ(f.pointer.mouseX, step.mouseX);
    EXPECT_EQ(f.pointer.mouseY, step.mouseY);
    EXPECT_EQ(f.pointer.deltaX, step.deltaX);
    EXPECT_EQ(f.pointer.deltaY, step.deltaY);
  }
}

TEST(PointerPosition, IsMeasuredFromTheGivenOrigin) {
  EditingFixture f;
  f.toolkit.SetPointer(200, 150);
  // View position is client position less the origin, 200 - 50 and 150 - 30. The origin cancels
  // out of the deltas, which match the client movement.
  PollPointer(f.pointer, f.toolkit, f.window, 50, 30);
  EXPECT_EQ(f.pointer.mouseX, 150);
  EXPECT_EQ(f.pointer.mouseY, 120);
  f.toolkit.SetPointer(210, 140);
  PollPointer(f.pointer, f.toolkit, f.window, 50, 30);
  EXPECT_EQ(f.pointer.deltaX, 10);
  EXPECT_EQ(f.pointer.deltaY, -10);
}

// The expected pan is the running total after the step, not the step's own share.
struct PanStep {
  bool right;
  int viewX;  // -1000: outside
  int viewY;
  int panX;
  int panY;
};

TEST(Panning, FollowsTheHeldRightButtonWithoutJumps) {
  EditingFixture f;
  // Only a Held pass adds its delta: from (130, 110) to (100, 90) is -30 and -20, which takes the
  // pan from 10, 10 to -20, -10. Coming back at (300, 300) has a zero delta, so the 200 moved
  // outside are not added.
  const PanStep steps[] = {
      {false, 100, 100, 0, 0},
      {true, 120, 100, 0, 0},    // Pressed: movement before it does not count
      {true, 130, 110, 10, 10},  // first Held
      {true, 130, 110, 10, 10},  // at rest
      {true, 100, 90, -20, -10},
      {true, -1000, 0, -20, -10},  // outside: stops
      {true, 300, 300, -20, -10},  // first pass back: no jump
      {true, 310, 305, -10, -5},   // continues from the re-entry point
      {false, 400, 400, -10, -5},  // Released: the last movement does not count
      {false, 500, 500, -10, -5},
  };
  for (const PanStep& step : steps) {
    // The marker is -1000 because small negative view positions are valid inside the window, over
    // the control column.
    if (step.viewX == -1000) {
      f.PassOutside(false, step.right);
    } else {
      f.Pass(false, {step.viewX, step.viewY}, step.right);
    }
    EXPECT_EQ(f.pan.panX, step.panX);
    EXPECT_EQ(f.pan.panY, step.panY);
  }
}

TEST(Panning, StopsAtItsLimitInsteadOfOverflowing) {
  PointerState pointer;
  pointer.rightPhase = Held;
  pointer.deltaX = 700;
  pointer.deltaY = -700;
  // Both axes start 100 short of a limit and move 700 towards it.
  ViewPan pan{kPanLimit - 100, -kPanLimit + 100};
  ApplyPan(pointer, ViewScale(), pan);
  EXPECT_EQ(pan.panX, kPanLimit);
  EXPECT_EQ(pan.panY, -kPanLimit);
  // The 600 cut off are not remembered: moving back by 5 takes effect at once.
  pointer.deltaX = -5;
  ApplyPan(pointer, ViewScale(), pan);
  EXPECT_EQ(pan.panX, kPanLimit - 5);
}

TEST(Panning, LeftButtonDoesNotPan) {
  EditingFixture f;
  f.Pass(true, {100, 100});
  f.Pass(true, {150, 150});
  f.Pass(true, {200, 200});
  EXPECT_EQ(f.pan.panX, 0);
  EXPECT_EQ(f.pan.panY, 0);
}

TEST(Panning, DragStartedOutsideArrivesHeldAndPans) {
  EditingFixture f;
  // Phases advance outside the window as well, so two passes there are enough for Held. The pass
  // that enters has no delta, and only the next one, 5 and 3 further on, pans.
  f.PassOutside(false, true);
  f.PassOutside(false, true);
  EXPECT_EQ(f.pointer.rightPhase, Held);
  f.Pass(false, {100, 100}, true);
  EXPECT_EQ(f.pan.panX, 0);
  f.Pass(false, {105, 103}, true);
  EXPECT_EQ(f.pan.panX, 5);
  EXPECT_EQ(f.pan.panY, 3);
}

}  // namespace
}  // namespace brakovel::testing
