// Slow paces, a run as one undo step, the file in the title, the question
// before unsaved work is lost, clicks shorter than a pass and the tip at a
// first click that cannot work: driven through the main loop on the headless
// toolkit with its scripted clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/MainWindowLayout.h"
#include "app/Program.h"
#include "scene/WorldState.h"
#include "tests/app/ProgramSession.h"
#include "tests/support/Files.h"
#include "tests/support/Scenes.h"

namespace brakovel {
namespace {

constexpr int kBendy = 4;
constexpr int kExplosive = 6;
enum Tool { kPoint = 0, kLine = 1, kBox = 2, kCircle = 3, kGrab = 4, kIgnite = 5 };
// The button AnswerQuestion presses. A test for a question closed without a button queues no
// answer at all.
enum Answer { kSave = 0, kDiscard = 1, kKeep = 2 };

// A program on the scripted toolkit. Its Click and Key run the loop themselves, while
// toolkit.Click only queues the click for the next pass; the step counts expected below depend on
// that difference.
struct Session : testing::ProgramSession {
  std::string Title() const { return toolkit.ControlAt(program.main.window).text; }
  std::string Text(ControlHandle control) const { return toolkit.ControlAt(control).text; }
  // A linked box of width x width pixels, gravity on: it falls once the world runs.
  void BuildFallingBox(int width) {
    Choose(kBendy, kBox);
    Drag(100, 100, 100 + width, 100 + width);
    Click(program.main.gravityCheckBox);
  }
};

// Each pace gets a fresh session with the same box and the same 60 passes, so only the drawing may
// differ between them. "max" has to stay the first case, because its hash is what the others are
// held against.
TEST(SlowPaceTest, EveryStepIsShownWhileTheWorldEvolvesAsAtMax) {
  const struct {
    const char* pace;
    int entry;
    bool everyStep;
  } cases[] = {{"max", 0, false}, {"240/s", 3, false}, {"120/s", 4, true}, {"60/s", 5, true}, {"15/s", 7, true}};
  std::optional<std::uint64_t> atMax;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pace);
    Session s;
    ASSERT_TRUE(s.started);
    s.BuildFallingBox(100);
    s.toolkit.Choose(s.program.main.paceChoice, c.entry);
    s.Run(1);
    // Queued, not yet handled: the first of the 60 passes takes the click and already steps, which
    // gives exactly 60 steps.
    s.toolkit.Click(s.program.main.startStopButton);
    // Forgets what building the box and starting drew, so that the counts below cover the 60
    // passes alone.
    s.toolkit.ClearCalls();
    s.toolkit.ClearTextCalls();
    constexpr int kPasses = 60;
    s.Run(kPasses);
    // A pace that shows every step draws 60 pictures here; the others draw one for six passes, 60
    // / 6 = 10.
    EXPECT_EQ(s.toolkit.CountCalls("SetViewImage"), c.everyStep ? kPasses : kPasses / 6);
    EXPECT_EQ(s.toolkit.CountCalls("DrawTextAt"), c.everyStep ? kPasses : kPasses / 6);
    EXPECT_EQ(s.program.world.steps, kPasses);
    EXPECT_EQ(s.Text(s.program.main.stepCountLabel), "Schritte: 60");
    // Strain and expiry ran on the same passes as at "max": they change the world.
    const std::uint64_t particles = testing::HashParticles(s.program.world.particles);
    if (!atMax) {
      atMax = particles;
    }
    EXPECT_EQ(particles, *atMax) << "the same world, bit for bit";
  }
}

// Checks both ends of the run twice, by SameWorld and by hash, since undo and redo go through
// packed states that must come back without losing a bit.
TEST(RunUndoTest, ARunIsOneStepUndoneAndRedoneBitForBit) {
  Session s;
  ASSERT_TRUE(s.started);
  s.BuildFallingBox(100);
  const WorldState atStart = s.Now();
  const std::uint64_t startHash = testing::HashParticles(s.program.world.particles);
  const std::size_t steps = s.program.history.UndoSteps();
  // This click runs a pass that already takes a step, so the run comes to 1 + 40 = 41 steps.
  s.Click(s.program.main.startStopButton);
  s.Run(40);
  s.Click(s.program.main.startStopButton);  // the pass of "Stop" takes no step
  const WorldState atStop = s.Now();
  const std::uint64_t stopHash = testing::HashParticles(s.program.world.particles);
  ASSERT_EQ(s.program.world.steps, 41);
  EXPECT_EQ(s.program.history.UndoSteps(), steps + 1) << "the whole run is one step";
  EXPECT_EQ(s.Text(s.program.main.stepCountLabel), "Schritte: 41");

  s.Key("Ctrl+Z");
  EXPECT_TRUE(SameWorld(s.program.world, atStart));
  EXPECT_EQ(testing::HashParticles(s.program.world.particles), startHash);
  // SameWorld leaves the step count out, so the label is what shows that it was restored.
  EXPECT_EQ(s.Text(s.program.main.stepCountLabel), "Schritte: 0") << "the count goes back with the world";
  s.Key("Ctrl+Y");
  EXPECT_TRUE(SameWorld(s.program.world, atStop));
  EXPECT_EQ(testing::HashParticles(s.program.world.particles), stopHash);
  EXPECT_EQ(s.Text(s.program.main.stepCountLabel), "Schritte: 41");
}

// Three presses, a gravity click and two more presses make 3 + 2 = 5 steps in two series. The
// first undo has to land on 3 and the second on 0.
TEST(RunUndoTest, ASeriesOfSingleStepsIsOneStepAndLeerenResetsTheCount) {
  Session s;
  ASSERT_TRUE(s.started);
  s.BuildFallingBox(60);
  const WorldState before = s.Now();
  const std::size_t steps = s.program.history.UndoSteps();
  for (int press = 0; press < 3; ++press) {
    s.Key("S");
  }
  const WorldState afterThree = s.Now();
  // Gravity is not part of an undo step, so this click ends the series without adding a step of
  // its own.
  s.Click(s.program.main.gravityCheckBox);  // something else between them: a new series
  s.Key("S");
  s.Key("S");
  EXPECT_EQ(s.Text(s.program.main.stepCountLabel), "Schritte: 5");
  s.Key("Ctrl+Z");
  EXPECT_TRUE(SameWorld(s.program.world, afterThree));
  EXPECT_EQ(s.Text(s.program.main.stepCountLabel), "Schritte: 3");
  s.Key("Ctrl+Z");
  EXPECT_TRUE(SameWorld(s.program.world, before));
  // Back at the number from before the first press: the two series had added one undo step each,
  // not one per press.
  EXPECT_EQ(s.program.history.UndoSteps(), steps);

  s.Key("S");
  s.Click(s.program.main.clearButton);
  EXPECT_EQ(s.Text(s.program.main.stepCountLabel), "Schritte: 0") << "counted from \"Leeren\"";
}

TEST(TitleTest, TheTitleNamesTheSavedOrOpenedFileAndMarksChanges) {
  testing::TemporaryFolder folder;
  Session s;
  ASSERT_TRUE(s.started);
  EXPECT_EQ(s.Title(), "Brakovel v 1.07");
  s.Choose(kBendy, kBox);
  s.Drag(100, 100, 140, 140);
  EXPECT_EQ(s.Title(), "Brakovel v 1.07") << "no file yet: the title alone";
  s.toolkit.AnswerFileDialog(folder.Path("bruecke.brakovel"));
  s.Key("Ctrl+S");
  EXPECT_EQ(s.Title(), "bruecke.brakovel – Brakovel v 1.07");
  s.Key("S");
  EXPECT_EQ(s.Title(), "bruecke.brakovel* – Brakovel v 1.07");
  s.toolkit.AnswerFileDialog(folder.Path("turm.brakovel"));
  s.Key("Ctrl+S");
  EXPECT_EQ(s.Title(), "turm.brakovel – Brakovel v 1.07");
  // A drag that ends where it began is a plain click; with the box tool that still places
  // something, so the star appears.
  s.Drag(300, 100, 300, 100);
  EXPECT_EQ(s.Title(), "turm.brakovel* – Brakovel v 1.07");
  // Answers are queued ahead of the key because Ctrl+O asks its questions while it is being
  // handled: first about the unsaved click, then for the file.
  s.toolkit.AnswerQuestion(kDiscard);
  s.toolkit.AnswerFileDialog(folder.Path("bruecke.brakovel"));
  s.Key("Ctrl+O");
  EXPECT_EQ(s.Title(), "bruecke.brakovel – Brakovel v 1.07");
  s.Key("Ctrl+Z");
  EXPECT_EQ(s.Title(), "bruecke.brakovel* – Brakovel v 1.07") << "an undo is a change too";
}

// Each case closes a running program once. `asked`, `ends` and `saved` are the outcome; `answer`
// and `file` are what the user replies on the way there.
TEST(CloseQuestionTest, UnsavedWorkIsAskedForAndEachAnswerDoesWhatItSays) {
  const struct {
    const char* name;
    bool placed;                     // a box placed before the close
    std::optional<int> answer;       // none: the question is closed
    // Also decides whether the save dialog is expected to open. The name with slashes leads into a
    // folder that does not exist, which makes that save fail.
    std::optional<std::string> file; // the save dialog's answer, none when it must not open
    bool asked;
    bool ends;
    bool saved;
  } cases[] = {
      {"nothing placed: ends at once", false, std::nullopt, std::nullopt, false, true, false},
      {"Abbrechen keeps running", true, kKeep, std::nullopt, true, false, false},
      {"closing the question keeps running", true, std::nullopt, std::nullopt, true, false, false},
      {"Verwerfen ends", true, kDiscard, std::nullopt, true, true, false},
      {"Speichern saves, then ends", true, kSave, "szene.brakovel", true, true, true},
      {"Speichern with the dialog cancelled keeps running", true, kSave, "", true, false, false},
      {"Speichern failing keeps running", true, kSave, "no/such/folder.brakovel", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TemporaryFolder folder;
    Session s;
    ASSERT_TRUE(s.started);
    // An emptied world that has run for three passes must not count as unsaved work; the first
    // case relies on it.
    s.Click(s.program.main.clearButton);
    s.Click(s.program.main.startStopButton);
    s.Run(3);
    if (c.placed) {
      s.Choose(kBendy, kBox);
      s.Drag(100, 100, 140, 140);
    }
    if (c.answer) {
      s.toolkit.AnswerQuestion(*c.answer);
    }
    if (c.file) {
      s.toolkit.AnswerFileDialog(c.file->empty() ? "" : folder.Path(*c.file));
    }
    s.toolkit.ClearCalls();
    s.toolkit.RequestClose();
    // RunPass returns false once the program is to end, hence the negation.
    EXPECT_EQ(!s.program.RunPass(), c.ends);
    EXPECT_EQ(s.toolkit.CountCalls("Ask Brakovel"), c.asked ? 1 : 0);
    if (c.asked) {
      EXPECT_EQ(s.toolkit.Questions().back(), "Änderungen speichern?");
    }
    EXPECT_EQ(s.toolkit.CountCalls("ChooseFileToSave"), c.file ? 1 : 0);
    // Read in every case, so a file written after "Abbrechen" or "Verwerfen" would be noticed as
    // well.
    EXPECT_EQ(!testing::ReadFile(folder.Path("szene.brakovel")).empty(), c.saved);
    // Only the failing save puts up a message, and it is the one case whose file name holds a
    // slash.
    EXPECT_EQ(s.toolkit.Messages().size(), c.file && c.file->find('/') != std::string::npos ? 1U : 0U);
    if (!c.ends) {
      // A close that was turned down must not take effect on a later pass either.
      s.Run(2);  // the loop goes on
      EXPECT_EQ(s.program.app.running, 1);
    }
  }
}

TEST(CloseQuestionTest, AfterASaveOnlyChangesAskAndSpeichernWritesTheSameFile) {
  testing::TemporaryFolder folder;
  const std::string path = folder.Path("bruecke.brakovel");
  Session s;
  ASSERT_TRUE(s.started);
  s.Choose(kBendy, kBox);
  s.Drag(100, 100, 140, 140);
  s.toolkit.AnswerFileDialog(path);
  s.Key("Ctrl+S");
  s.toolkit.RequestClose();
  // Were the question asked after all, this answer would keep the program running and the
  // assertion below would fail.
  s.toolkit.AnswerQuestion(kKeep);  // not asked: stays queued
  ASSERT_FALSE(s.program.RunPass()) << "saved: the close ends at once";

  // A second program opens the file by its path, so it has never been through a save dialog. No
  // file answer is queued for it: the save on closing has to know the path from the opening.
  Session t;
  ASSERT_TRUE(t.started);
  ASSERT_TRUE(t.program.OpenSceneFile(path).Ok());
  t.Key("S");
  t.toolkit.AnswerQuestion(kSave);
  t.toolkit.RequestClose();
  ASSERT_FALSE(t.program.RunPass());
  EXPECT_EQ(t.toolkit.CountCalls("ChooseFileToSave"), 0) << "the file it came from";
  Session u;
  ASSERT_TRUE(u.started);
  ASSERT_TRUE(u.program.OpenSceneFile(path).Ok());
  // t has taken a step since it opened the file and u has not; SameWorld compares particles and
  // the id counter only, so the two can still be equal.
  EXPECT_TRUE(SameWorld(u.program.world, t.Now())) << "saved with its step";
}

TEST(CloseQuestionTest, OpeningOverUnsavedWorkAsksFirst) {
  testing::TemporaryFolder folder;
  Session s;
  ASSERT_TRUE(s.started);
  s.Choose(kBendy, kBox);
  s.Drag(100, 100, 140, 140);
  const WorldState built = s.Now();
  // First round: declining must stop Ctrl+O before its file dialog, with the work still unsaved
  // for the second round.
  s.toolkit.AnswerQuestion(kKeep);
  s.Key("Ctrl+O");
  EXPECT_EQ(s.toolkit.CountCalls("ChooseFileToOpen"), 0) << "Abbrechen: no dialog";
  s.toolkit.AnswerQuestion(kSave);
  // Two dialogs follow each other in one Ctrl+O, and each takes one answer: this one is for
  // saving, the next for opening. Both name the same file, so the world that is opened must equal
  // the one built.
  s.toolkit.AnswerFileDialog(folder.Path("box.brakovel"));
  s.toolkit.AnswerFileDialog(folder.Path("box.brakovel"));
  s.Key("Ctrl+O");
  EXPECT_EQ(s.toolkit.CountCalls("ChooseFileToSave"), 1);
  EXPECT_EQ(s.toolkit.CountCalls("ChooseFileToOpen"), 1);
  EXPECT_TRUE(SameWorld(s.program.world, built));
  EXPECT_EQ(s.Title(), "box.brakovel – Brakovel v 1.07");
}

// A tap no sample sees, against a click seen on two samples, with each tool.
TEST(LatchedClickTest, ATapDoesWhatASlowClickDoes) {
  // `changes` tells whether the click alters the world, and with it whether an undo step is
  // expected.
  const struct {
    const char* name;
    int material;
    int tool;
    bool changes;
  } cases[] = {{"Punkt", kBendy, kPoint, true},
               {"Linie", kBendy, kLine, true},
               {"gefüllte Box", kBendy, kBox, true},
               {"gefüllter Kreis: a disc of radius 0 is empty", kBendy, kCircle, false},
               {"zünden", kExplosive, kIgnite, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session slow;
    Session tapped;
    // Both sessions get the same preparation, so a difference in the end can only come from the
    // click. The pointer rests at (310, 205), next to the explosives between x = 300 and 340 at y
    // = 200, which gives the igniting tool something to reach.
    for (Session* s : {&slow, &tapped}) {
      ASSERT_TRUE(s->started);
      s->Choose(kExplosive, kLine);
      s->Drag(300, 200, 340, 200);  // explosives to ignite
      s->Choose(c.material, c.tool);
      s->toolkit.SetPointer(kWorldViewLeft + 310, 205);
      s->Run(1);
    }
    // Taken after the explosives were placed, so only the click under test is counted.
    const std::size_t steps = slow.program.history.UndoSteps();
    // Down for two passes and up for three. That is one pass more than the tapped session runs,
    // which does not matter: neither world has been started.
    slow.toolkit.SetButtons(true, false);
    slow.Run(2);
    slow.toolkit.SetButtons(false, false);
    slow.Run(3);
    // Press and release both happen before the next pass, so the button is never found down when
    // it is sampled.
    tapped.toolkit.PressInView();
    tapped.toolkit.ReleaseInView();
    tapped.Run(4);
    EXPECT_EQ(testing::HashParticles(tapped.program.world.particles),
              testing::HashParticles(slow.program.world.particles));
    // The disc of radius 0 leaves the world as it was, and Commit adds no step for that.
    EXPECT_EQ(slow.program.history.UndoSteps(), steps + (c.changes ? 1 : 0));
    EXPECT_EQ(tapped.program.history.UndoSteps(), slow.program.history.UndoSteps()) << "recorded for undo";
  }
}

TEST(LatchedClickTest, AnIgnitionByATapIsMarkedInTheNextPicture) {
  Session s;
  ASSERT_TRUE(s.started);
  s.Choose(kExplosive, kPoint);
  s.Drag(300, 200, 300, 200);
  s.Choose(kExplosive, kIgnite);
  s.toolkit.SetPointer(kWorldViewLeft + 300, 200);
  // Scripts the press and the release into the same pass, the next one to start.
  s.toolkit.AtPass(s.toolkit.PassesStarted()).viewPress = true;
  s.toolkit.AtPass(s.toolkit.PassesStarted()).viewRelease = true;
  s.Run(3);
  const Image& shown = s.toolkit.ControlAt(s.program.main.worldView).shown;
  // The particle was placed at (300, 200), so its mark is looked for at y = 200 + 25 = 225.
  EXPECT_EQ(shown.ColourAt(300, 225), PackColour(255, 0, 0)) << "the red fuse mark, 25 below the particle";
  // Undoing the ignition must take the mark away again, which also shows that the red came from
  // the fuse and not from anything drawn there before.
  s.Key("Ctrl+Z");
  s.Run(2);
  EXPECT_NE(s.toolkit.ControlAt(s.program.main.worldView).shown.ColourAt(300, 225), PackColour(255, 0, 0));
}

// A press needs a tool, and a placing tool needs a material too; the tip names what is lacking. -1
// stands for nothing chosen.
TEST(FirstClickTipTest, APressThatCanDoNothingGetsATipAndChangesNothing) {
  const struct {
    const char* name;
    int material;
    int tool;
    int viewX;
    const char* tip;  // nullptr: none
  } cases[] = {
      {"nothing chosen", -1, -1, 200, "Erst Material und Werkzeug wählen"},
      {"a material, no tool", kBendy, -1, 200, "Erst ein Werkzeug wählen"},
      {"a placing tool, no material", -1, kBox, 200, "Erst ein Material wählen"},
      {"the grab tool needs no material", -1, kGrab, 200, nullptr},
      {"both chosen", kBendy, kPoint, 200, nullptr},
      {"over the control column", -1, -1, -50, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    ASSERT_TRUE(s.started);
    s.Choose(c.material, c.tool);
    // The pointer is set in window coordinates while `viewX` counts from the view's left edge, so
    // -50 falls outside the view, to its left.
    s.toolkit.SetPointer(kWorldViewLeft + c.viewX, 300);
    s.Run(1);
    const WorldState before = s.Now();
    s.toolkit.SetButtons(true, false);
    s.Run(1);
    // An ASSERT, because Tips()[0] is read next and must exist.
    ASSERT_EQ(s.toolkit.Tips().size(), c.tip != nullptr ? 1U : 0U);
    if (c.tip != nullptr) {
      EXPECT_EQ(s.toolkit.Tips()[0].text, c.tip);
      // The tip is placed in the view's own coordinates, without kWorldViewLeft.
      EXPECT_EQ(s.toolkit.Tips()[0].x, c.viewX);
      EXPECT_EQ(s.toolkit.Tips()[0].y, 300);
      // The blank after the handle ends the number, so that 3 is not taken for 31.
      EXPECT_EQ(s.toolkit.CountCalls("ShowTipAt " + std::to_string(s.program.main.worldView) + " "), 1);
    }
    // The button stays down for two more passes and is then released; neither may bring a second
    // tip.
    s.Run(2);
    s.toolkit.SetButtons(false, false);
    s.Run(2);
    EXPECT_EQ(s.toolkit.Tips().size(), c.tip != nullptr ? 1U : 0U) << "once per press";
    // The point tool with a material does place a particle, so its world is the one allowed to
    // change.
    if (c.tool != kPoint) {
      EXPECT_TRUE(SameWorld(s.program.world, before));
    }
  }
}

}  // namespace
}  // namespace brakovel
