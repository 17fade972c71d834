/*
 * Drives the whole program without a real window and checks what each pass of its main loop does.
 * A HeadlessToolkit supplies scripted input and a clock, and records the calls the program makes;
 * the tests compare those calls, the images and the program's state. Input is set up for a
 * numbered pass with AtPass or queued with Click before the passes run. Pass numbers count from 0
 * at the first pass after start-up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/MainWindowLayout.h"
#include "app/Program.h"
#include "tests/support/Checks.h"
#include "tests/support/EditingFixture.h"
#include "tests/support/HeadlessToolkit.h"

namespace brakovel {
namespace {

bool Contains(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// The recorded calls of each pass: PollEvent opens a pass.
std::vector<std::vector<std::string>> PassCalls(const testing::HeadlessToolkit& toolkit) {
  std::vector<std::vector<std::string>> passes;
  for (const std::string& call : toolkit.Calls()) {
    if (call == "PollEvent") {
      passes.emplace_back();
    }
    // Calls recorded before the first PollEvent belong to no pass and are dropped.
    if (!passes.empty()) {
      passes.back().push_back(call);
    }
  }
  return passes;
}

// The call must match as a whole, arguments included: "Sleep 10" does not find a sleep of another
// length.
std::set<int> PassesWith(const testing::HeadlessToolkit& toolkit, const std::string& call) {
  std::set<int> found;
  const auto passes = PassCalls(toolkit);
  for (std::size_t pass = 0; pass < passes.size(); ++pass) {
    if (Contains(passes[pass], call)) {
      found.insert(static_cast<int>(pass));
    }
  }
  return found;
}

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(program.StartUp());
    // Drops the calls made by start-up, so that counts and pass lists begin with the first pass.
    toolkit.ClearCalls();
  }

  ControlHandle Start() const { return program.main.startStopButton; }
  ControlHandle Clear() const { return program.main.clearButton; }
  ControlHandle Gravity() const { return program.main.gravityCheckBox; }
  std::string Caption() const { return toolkit.ControlAt(Start()).text; }
  // The recorded call that sets the caption of "Start"/"Stop".
  std::string StartCaptionCall() const { return "SetControlText " + std::to_string(Start()) + " "; }

  void Run(int passes) {
    for (int pass = 0; pass < passes; ++pass) {
      // A failed ASSERT leaves only this helper, not the test that called it, so the test's later
      // checks still run.
      ASSERT_TRUE(program.RunPass()) << "the loop ended early, in pass " << pass;
    }
  }

  // The toolkit and the random source are declared before the program that uses them, so they are
  // built first and destroyed last. The fixed seed keeps runs repeatable.
  testing::HeadlessToolkit toolkit;
  RandomSource random{5};
  Program program{toolkit, random};
};

TEST_F(MainLoopTest, SlotsRunInOrder) {
  toolkit.RecordQueries();
  // The click makes the event slot read the box's state, which gives that slot a second call to
  // recognise besides PollEvent.
  toolkit.AtPass(0).click = Gravity();
  Run(1);
  const std::string window = std::to_string(program.main.window);
  // Each recorded call by the slot it belongs to; calls no slot makes here are left out.
  const auto slotOf = [&](const std::string& call) -> std::string {
    if (call == "PollEvent" || call == "GetControlState " + std::to_string(Gravity())) {
      return "event";
    }
    if (call == "SamplePointer " + window) {
      return "pointer";
    }
    // Reached only for a window other than the main one. Its name is not in the expected list, so
    // such a query fails the test.
    if (call.rfind("SamplePointer", 0) == 0) {
      return "pointer of another window";
    }
    if (call == "GetControlState " + std::to_string(program.main.toolList)) {
      return "tool";
    }
    if (call == "Sleep 10") {
      return "physics";
    }
    if (call == "SetViewImage") {
      return "view";
    }
    if (call.rfind("DrawTextAt", 0) == 0) {
      return "render";
    }
    return "";
  };
  const auto passes = PassCalls(toolkit);
  ASSERT_EQ(passes.size(), 1U);
  std::vector<std::string> slots;
  for (const std::string& call : passes[0]) {
    const std::string slot = slotOf(call);
    // Neighbouring calls of one slot count once, but a slot that comes back after another is
    // listed again and breaks the expected order.
    if (!slot.empty() && (slots.empty() || slots.back() != slot)) {
      slots.push_back(slot);
    }
  }
  EXPECT_EQ(slots, (std::vector<std::string>{"event", "pointer", "tool", "physics", "view", "render"}));
  // Both buttons and the position come from one sample: one query of the windowing system per pass.
  EXPECT_EQ(toolkit.CountCalls("SamplePointer"), 1);
}

// The pointer moves from (300, 300) to (310, 295) with the right button still held, which pans by
// (10, -5). The first floor particle, at (10, 590), is therefore drawn at (20, 585) in the same
// pass.
TEST_F(MainLoopTest, PanSlotShiftsTheNextFrame) {
  toolkit.AtPass(0).right = true;
  toolkit.AtPass(0).pointerX = 300;
  toolkit.AtPass(0).pointerY = 300;
  toolkit.AtPass(1).pointerX = 310;
  toolkit.AtPass(1).pointerY = 295;
  Run(2);
  EXPECT_EQ(program.app.pan.panX, 10);
  EXPECT_EQ(program.app.pan.panY, -5);
  const Image& frame = program.main.worldImage;
  EXPECT_EQ(frame.ColourAt(20, 585), PackColour(100, 100, 100)) << "the first floor particle, moved";
  EXPECT_EQ(frame.ColourAt(8, 590), PackColour(0, 0, 0)) << "nothing left where it was";
}

TEST_F(MainLoopTest, ViewShowsThePreviousFrameWithWhatWasDrawnOverItBeforeTheRedraw) {
  Run(1);
  const Colour preview = PackColour(255, 255, 0);
  FillCircle(program.main.worldImage, 300, 300, 10, preview);  // as a tool preview would
  // The circle was drawn straight into the image, while the world and the pan are unchanged.
  // Without this reset the next render could take the picture as already shown and skip it.
  program.main.viewLayer.composed.reset();
  Run(1);
  const Image& shown = toolkit.ControlAt(program.main.worldView).shown;
  EXPECT_EQ(shown.ColourAt(300, 300), preview);
  EXPECT_EQ(shown.ColourAt(10, 590), PackColour(100, 100, 100)) << "last frame's floor row";
  EXPECT_EQ(program.main.worldImage.ColourAt(300, 300), PackColour(0, 0, 0)) << "the redraw wiped the preview";
  for (int x = 10; x <= 590; x += 10) {
    ASSERT_EQ(program.main.worldImage.ColourAt(x, 590), PackColour(100, 100, 100)) << x;
  }
}

TEST_F(MainLoopTest, RenderPassesArePaced) {
  const struct {
    const char* name;
    std::vector<int> startStopClicks;
    int passes;
    std::set<int> renders;
    std::set<int> sleeps;
  } cases[] = {
      {"stopped: every pass sleeps and renders", {}, 4, {0, 1, 2, 3}, {0, 1, 2, 3}},
      {"running: every sixth pass, counting the Start pass", {0}, 18, {5, 11, 17}, {}},
      {"Stop renders at once", {0, 3}, 6, {3, 4, 5}, {3, 4, 5}},
      {"after a restart six passes again", {0, 3, 4}, 11, {3, 9}, {3}},
  };
  // Each case gets its own toolkit and program, so no pacing carries over. In the last one, Start
  // in pass 0 and Stop in pass 3 give a render and a sleep in pass 3; the restart in pass 4 counts
  // as the first of six, so the next render comes in pass 9.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::HeadlessToolkit caseToolkit;
    Program caseProgram(caseToolkit, random);
    ASSERT_TRUE(caseProgram.StartUp());
    caseToolkit.ClearCalls();
    for (const int pass : c.startStopClicks) {
      caseToolkit.AtPass(pass).click = caseProgram.main.startStopButton;
    }
    for (int pass = 0; pass < c.passes; ++pass) {
      ASSERT_TRUE(caseProgram.RunPass());
    }
    EXPECT_EQ(PassesWith(caseToolkit, "SetViewImage"), c.renders);
    EXPECT_EQ(PassesWith(caseToolkit, "Sleep 10"), c.sleeps);
  }
}

// A render whose picture the view already holds (the world, the view and the
// "FPS: " figure unchanged, nothing drawn over it) leaves the image as it is;
// any change puts it together again.
TEST_F(MainLoopTest, AnUnchangedPictureIsNotPutTogetherAgain) {
  Run(2);  // the figure goes from 0.0 to 2.0 in the second
  // The two passes before this have shown both figures, so the text is now settled and a further
  // drawing must have another cause.
  toolkit.ClearCalls();
  Run(3);
  EXPECT_EQ(toolkit.CountCalls("SetViewImage"), 3) << "every stopped pass still renders";
  EXPECT_EQ(toolkit.CountCalls("DrawTextAt"), 0);
  program.app.pan.panX += 1;
  Run(1);
  EXPECT_EQ(toolkit.CountCalls("DrawTextAt"), 1) << "a pan";
  AddParticle(program.world, {.x = 300.0F, .y = 300.0F});
  Run(1);
  EXPECT_EQ(toolkit.CountCalls("DrawTextAt"), 2) << "a changed world";
}

// A tool's preview is drawn over the last frame and shown; the next frame
// wipes it, also when nothing else changed and the tool draws none then.
TEST_F(MainLoopTest, APreviewLastsOneFrameOnAStoppedWorld) {
  const Colour preview = PackColour(255, 255, 0);
  const auto previewPixels = [&](const Image& image) {
    int found = 0;
    for (int y = 0; y < image.Height(); ++y) {
      for (int x = 0; x < image.Width(); ++x) {
        found += image.ColourAt(x, y) == preview ? 1 : 0;
      }
    }
    return found;
  };
  toolkit.SelectRow(program.main.materialList, testing::kFlexible);
  toolkit.SelectRow(program.main.toolList, testing::kLine);
  const int viewLeft = kMainWindowLayout.worldView.x;
  toolkit.AtPass(1).pointerX = viewLeft + 200;
  toolkit.AtPass(1).pointerY = 200;
  toolkit.AtPass(1).left = true;
  toolkit.AtPass(2).pointerX = viewLeft + 300;
  toolkit.AtPass(2).pointerY = 250;
  toolkit.AtPass(3).pointerX = -1;  // held, outside the window: no tool runs
  toolkit.AtPass(3).pointerY = -1;
  Run(3);
  // A reference to the control's image, not a copy: the last check reads it again after one more
  // pass.
  const Image& shown = toolkit.ControlAt(program.main.worldView).shown;
  EXPECT_GT(previewPixels(shown), 0) << "the held line's preview";
  EXPECT_EQ(previewPixels(program.main.worldImage), 0) << "the redraw wiped it";
  Run(1);
  EXPECT_EQ(previewPixels(shown), 0);
}

TEST_F(MainLoopTest, OneEventPerPassAndTheCaptionNamesTheNextAction) {
  // All three clicks wait in the queue at once. The passes take one each, so the fourth finds none
  // and leaves the caption and the state alone.
  for (int k = 0; k < 3; ++k) {
    toolkit.Click(Start());
  }
  const struct {
    std::string caption;
    std::int32_t running;
  } after[] = {{"Stop", 1}, {"Start", 0}, {"Stop", 1}, {"Stop", 1}};
  for (const auto& expected : after) {
    Run(1);
    EXPECT_EQ(Caption(), expected.caption);
    EXPECT_EQ(program.app.running, expected.running);
  }
  // Calls are counted by how they begin. The space that ends StartCaptionCall keeps the handle 1,
  // say, from also matching 12.
  EXPECT_EQ(toolkit.CountCalls(StartCaptionCall()), 3);
}

TEST_F(MainLoopTest, GravityFollowsTheBoxOnlyOnItsEvents) {
  const struct {
    const char* step;
    bool click;
    int silentState;  // -1: leave the box alone
    std::int32_t gravityOn;
  } steps[] = {
      {"starts off", false, -1, 0},
      {"checked without an event", false, 1, 0},
      {"click unchecks it", true, -1, 0},
      {"click checks it", true, -1, 1},
      {"no event keeps it", false, -1, 1},
      {"click unchecks it again", true, -1, 0},
  };
  for (const auto& s : steps) {
    if (s.silentState >= 0) {
      // Sets the box's state without sending an event, unlike Click, which toggles the box and
      // sends one. So after the silent check the box is on while gravity is still off, and the
      // next click turns the box off and leaves gravity at 0.
      toolkit.SelectRow(Gravity(), s.silentState);
    }
    if (s.click) {
      toolkit.Click(Gravity());
    }
    Run(1);
    EXPECT_EQ(program.app.gravityOn, s.gravityOn) << s.step;
  }
}

TEST_F(MainLoopTest, OtherControlsDoNothingInTheEventSlot) {
  for (const ControlHandle control : {program.main.materialList, program.main.toolList, program.main.worldFrame,
                                      program.main.worldView}) {
    toolkit.Click(control);
    Run(1);
  }
  EXPECT_EQ(program.app.running, 0);
  EXPECT_EQ(program.app.gravityOn, 0);
  EXPECT_EQ(toolkit.CountCalls(StartCaptionCall()), 0);
  // The floor row has 59 particles, at x = 10 to 590 in steps of 10, which take the ids 1 to 59. A
  // reset would lay a new row with further ids and raise this number.
  EXPECT_EQ(program.world.nextId, 60) << "no reset";
}

TEST_F(MainLoopTest, CloseEndsTheLoopAfterItsOwnPass) {
  const struct {
    const char* name;
    bool running;
    int closePass;
    bool lastRenders;
    bool lastSleeps;
  } cases[] = {
      {"stopped", false, 2, true, true},
      {"running, on a physics-only pass", true, 3, false, false},
      {"running, on a render pass", true, 5, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::HeadlessToolkit caseToolkit;
    Program caseProgram(caseToolkit, random);
    ASSERT_TRUE(caseProgram.StartUp());
    caseToolkit.ClearCalls();
    if (c.running) {
      caseToolkit.AtPass(0).click = caseProgram.main.startStopButton;
    }
    caseToolkit.AtPass(c.closePass).close = true;
    caseToolkit.AtPass(c.closePass + 1).click = caseProgram.main.startStopButton;  // never taken

    caseProgram.RunMainLoop();

    const auto passes = PassCalls(caseToolkit);
    // Passes count from 0, so closing in pass 3 gives four passes: the closing one is run to its
    // end and no other begins. The click set for the next pass would otherwise flip the running
    // state checked below.
    ASSERT_EQ(static_cast<int>(passes.size()), c.closePass + 1);
    EXPECT_EQ(Contains(passes.back(), "SetViewImage"), c.lastRenders);
    EXPECT_EQ(Contains(passes.back(), "Sleep 10"), c.lastSleeps);
    EXPECT_EQ(caseProgram.app.running, c.running ? 1 : 0);
  }
}

// Both events are pending when the loop starts. The close is taken first and ends the loop after
// that pass, so the click has no effect.
TEST_F(MainLoopTest, CloseIsTakenBeforeLaterPendingEvents) {
  toolkit.RequestClose();
  toolkit.Click(Start());
  program.RunMainLoop();
  EXPECT_EQ(toolkit.PassesStarted(), 1);
  EXPECT_EQ(program.app.running, 0);
  EXPECT_EQ(Caption(), "Start");
}

TEST_F(MainLoopTest, FrameRateIsTwiceTheRedrawsOfEachPeriod) {
  // Stopped passes sleep 10 ms each; start-up left the clock at 1000 ms.
  // Each render of the unchanged world draws the text only when it changed.
  Run(53);
  const auto& texts = toolkit.TextCalls();
  // The first render, at 1010 ms, draws 0.0 and then counts itself, giving 1 * 2 = 2.0. The period
  // ends at the first render after 1510 ms, the one at 1520 ms, with 51 frames, so 102.0 appears
  // one render later. That 53rd render is the one frame of the new period.
  ASSERT_EQ(texts.size(), 3U);
  EXPECT_EQ(texts[0].text, "FPS: 0.0") << "first frame before any update";
  EXPECT_EQ(texts[1].text, "FPS: 2.0") << "one frame counted at once, and so until 500 ms are over";
  EXPECT_EQ(texts[2].text, "FPS: 102.0") << "in the 53rd render";
  EXPECT_EQ(toolkit.CountCalls("SetViewImage"), 53);
  EXPECT_EQ(program.app.framesThisPeriod, 1);
}

TEST_F(MainLoopTest, FrameRateCountsRedrawsNotPhysicsSteps) {
  Run(1);  // first update at 1010 ms; the next is due after 1510 ms
  toolkit.AtPass(1).click = Start();
  for (int pass = 1; pass <= 60; ++pass) {
    // Running passes do not sleep, so the test moves the clock itself: pass n runs at 1010 + 10 *
    // n ms.
    toolkit.AdvanceMilliseconds(10);
    Run(1);
  }
  // Renders on passes 6, 12, ... 54; the one at 1550 ms closes the period with 9.
  const auto& texts = toolkit.TextCalls();
  // One text from the stopped pass and ten from the running renders on passes 6 to 60. The figure
  // 9 * 2 = 18.0 is worked out in pass 54 and so first drawn in pass 60.
  ASSERT_EQ(texts.size(), 11U);
  EXPECT_EQ(texts[9].text, "FPS: 2.0");
  EXPECT_EQ(texts[10].text, "FPS: 18.0");
}

TEST_F(MainLoopTest, LeerenLaysANewFloorRowInEitherState) {
  // Both rounds use the same program, and stopped must come first, because the click on Start in
  // the second round toggles the state.
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "running" : "stopped");
    if (running) {
      toolkit.Click(Start());
      Run(1);
    }
    World& world = program.world;
    const ParticleId a = AddParticle(world, {.x = 200.0F, .y = 200.0F, .tolerance = 5});
    const ParticleId b = AddParticle(world, {.x = 220.0F, .y = 200.0F, .tolerance = 5});
    ConnectParticles(*world.particles.FindById(a), *world.particles.FindById(b));
    // Ids go on across a reset. In the first round the floor row has 1 to 59 and the two new
    // particles 60 and 61, so k is 61 and the new row must begin at 62.
    const ParticleId k = world.nextId - 1;  // particles ever created
    program.app.pan = ViewPan{13, -7};
    const int captionsBefore = toolkit.CountCalls(StartCaptionCall());

    toolkit.Click(Clear());
    Run(1);

    EXPECT_TRUE(testing::IsFloorRow(world, k + 1));
    EXPECT_EQ(program.app.pan.panX, 13);
    EXPECT_EQ(program.app.pan.panY, -7);
    EXPECT_EQ(program.app.running, running ? 1 : 0);
    EXPECT_EQ(toolkit.CountCalls(StartCaptionCall()), captionsBefore) << "the caption stays";
  }
}

}  // namespace
}  // namespace brakovel
