// Undo, redo and scene files as the user reaches them: keys, dialogs and the
// tools, driven through the main loop on the headless toolkit.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/MainWindowLayout.h"
#include "app/Program.h"
#include "tests/app/ProgramSession.h"
#include "scene/WorldState.h"
#include "tests/support/Files.h"
#include "tests/support/HeadlessToolkit.h"
#include "tests/support/Scenes.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

// Material numbers as Choose takes them in its first argument. The case that wants no material
// passes -1 instead.
constexpr int kBendy = 4;
constexpr int kExplosive = 6;
// Passed as the second argument of Choose, so the numeric values matter and not just the names.
enum Tool { kPoint = 0, kLine = 1, kBox = 2, kCircle = 3, kGrab = 4, kIgnite = 5 };

// The members are the cases' own tools, so they are public.
class UndoSceneTest : public ::testing::Test, public testing::ProgramSession {
 public:
  using testing::ProgramSession::Run;
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no case drives a program that
  // failed to start.
  void SetUp() override { ASSERT_TRUE(started); }

  // Compares the live world with a snapshot taken earlier by Now(). It returns a plain bool, so
  // each caller states its own expectation and message.
  bool WorldIs(const WorldState& state) { return SameWorld(program.world, state); }
};

// Copies the pixels into a vector, because GoogleTest can then compare two pictures element by
// element and print where they differ.
std::vector<std::uint32_t> PixelsOf(const Image& image) {
  // Two pointers cannot be narrowed to uint32_t, so the braces pick the range constructor and not
  // a two-element list. The width is widened before the multiplication, so the product is formed
  // as ptrdiff_t. The range assumes rows that follow each other without padding.
  return {image.Data(), image.Data() + static_cast<std::ptrdiff_t>(image.Width()) * image.Height()};
}

// One row of the parameterised test. The name becomes the suffix of the test's name, so it must be
// unique and made of characters GoogleTest accepts. The action must change the world and account
// for exactly one undo step.
struct ActionCase {
  const char* name;
  // Takes the base fixture, so an action can use its public tools without knowing the
  // parameterised class below.
  std::function<void(UndoSceneTest&)> act;
};

// WithParamInterface adds GetParam() to the existing fixture, so these cases share the session and
// WorldIs with the plain TEST_F cases.
class UndoEachActionTest : public UndoSceneTest, public ::testing::WithParamInterface<ActionCase> {
 public:
  // What every case starts from: a bendy box and a lit-able explosive pair.
  void Prepare() {
    // The shapes give Clear something to remove and Ignition something to light. They also put
    // steps into the history first, so the test sees a new step added to older ones.
    Choose(kBendy, kBox);
    Drag(100, 100, 160, 160);
    Choose(kExplosive, kLine);
    Drag(300, 200, 320, 200);
  }
};

// Takes a snapshot on either side of the action, then walks back and forth between the two. Undo
// runs before each redo key, so both keys have to bring back the same later state on their own.
TEST_P(UndoEachActionTest, OneStepThatUndoAndBothRedoKeysWalk) {
  Prepare();
  const std::size_t steps = program.history.UndoSteps();
  const WorldState before = Now();
  GetParam().act(*this);
  const WorldState after = Now();
  // Fatal on purpose: if the action did nothing, both snapshots would be equal and the comparisons
  // below would hold without proving anything.
  ASSERT_FALSE(SameWorld(program.world, before)) << "the action changed the world";
  EXPECT_EQ(program.history.UndoSteps(), steps + 1) << "one step per action";

  Key("Ctrl+Z");
  EXPECT_TRUE(WorldIs(before));
  Key("Ctrl+Shift+Z");
  EXPECT_TRUE(WorldIs(after));
  Key("Ctrl+Z");
  EXPECT_TRUE(WorldIs(before));
  Key("Ctrl+Y");
  EXPECT_TRUE(WorldIs(after));
  // A redo at the newest state must leave both the world and the step count alone.
  Key("Ctrl+Y");
  EXPECT_TRUE(WorldIs(after)) << "nothing more to redo";
  EXPECT_EQ(program.history.UndoSteps(), steps + 1);
}

// The drawing actions work well away from the shapes of Prepare. The last argument turns each
// case's name into the test name, in place of a bare index.
INSTANTIATE_TEST_SUITE_P(UndoScene, UndoEachActionTest,
                         ::testing::Values(ActionCase{"Point",
                                                      [](UndoSceneTest& t) {
                                                        t.Choose(kBendy, kPoint);
                                                        t.Drag(400, 100, 410, 110);
                                                      }},
                                           ActionCase{"Line",
                                                      [](UndoSceneTest& t) {
                                                        t.Choose(kBendy, kLine);
                                                        t.Drag(400, 100, 500, 100);
                                                      }},
                                           ActionCase{"Box",
                                                      [](UndoSceneTest& t) {
                                                        t.Choose(kBendy, kBox);
                                                        t.Drag(400, 100, 440, 140);
                                                      }},
                                           ActionCase{"Circle",
                                                      [](UndoSceneTest& t) {
                                                        t.Choose(kBendy, kCircle);
                                                        t.Drag(450, 300, 500, 300);
                                                      }},
                                           ActionCase{"Ignition",
                                                      [](UndoSceneTest& t) {
                                                        // Start and end are the same, so this is a click in
                                                        // place. At x = 310 it lies halfway between the ends
                                                        // of the explosive line, 300 and 320.
                                                        t.Choose(kExplosive, kIgnite);
                                                        t.Drag(310, 200, 310, 200);
                                                      }},
                                           ActionCase{"Clear",
                                                      [](UndoSceneTest& t) { t.Click(t.program.main.clearButton); }}),
                         [](const ::testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

// The box is drawn and undone to leave one redo step as a probe. A new step would discard it, as
// the next test shows, so an unchanged redo count proves that nothing below was recorded.
TEST_F(UndoSceneTest, WhatChangesNoParticleOrOnlyTheViewMakesNoStep) {
  Choose(kBendy, kBox);
  Drag(100, 100, 160, 160);
  ASSERT_EQ(program.history.UndoSteps(), 1U);
  Key("Ctrl+Z");
  ASSERT_EQ(program.history.RedoSteps(), 1U);

  Choose(-1, kBox);  // no material: the release places nothing
  Drag(300, 100, 340, 140);
  Choose(kExplosive, kIgnite);  // no explosive within reach
  Drag(300, 100, 300, 100);
  toolkit.SetPointer(kWorldViewLeft + 200, 200);  // a pan by the right button
  toolkit.SetButtons(false, true);
  Run(2);
  // The passes before this move let the program see the button go down at 200. The pan is then 230
  // - 200 = 30.
  toolkit.SetPointer(kWorldViewLeft + 230, 220);
  Run(2);
  toolkit.SetButtons(false, false);
  Run(2);
  Click(program.main.gravityCheckBox);
  // Clicked twice, so the simulation is started and stopped again before the history is checked.
  Click(program.main.startStopButton);
  Click(program.main.startStopButton);
  EXPECT_EQ(program.app.pan.panX, 30);
  EXPECT_EQ(program.history.UndoSteps(), 0U);
  EXPECT_EQ(program.history.RedoSteps(), 1U) << "redo is still there";

  // Nor is the pan or the gravity flag undone with a step.
  Key("Ctrl+Y");
  // The redo has brought the undo count from 0 to 1. The particle makes it 2 and the undo takes it
  // back to 1, while pan and gravity keep their values throughout.
  Choose(kBendy, kPoint);
  Drag(50, 50, 50, 50);
  Key("Ctrl+Z");
  EXPECT_EQ(program.app.pan.panX, 30);
  EXPECT_EQ(program.app.gravityOn, 1);
  EXPECT_EQ(program.history.UndoSteps(), 1U);
}

// Two boxes, then one undo, leave a redo step for the second box. The new particle must discard
// it, so both redo keys do nothing, and the next undo returns to the first box alone.
TEST_F(UndoSceneTest, ANewActionAfterAnUndoDropsTheRedoSteps) {
  Choose(kBendy, kBox);
  Drag(100, 100, 140, 140);
  Drag(300, 100, 340, 140);
  Key("Ctrl+Z");
  const WorldState undone = Now();
  Choose(kBendy, kPoint);
  Drag(500, 100, 500, 100);
  const WorldState latest = Now();
  EXPECT_EQ(program.history.RedoSteps(), 0U);
  Key("Ctrl+Y");
  Key("Ctrl+Shift+Z");
  EXPECT_TRUE(WorldIs(latest));
  Key("Ctrl+Z");
  EXPECT_TRUE(WorldIs(undone));
}

// Undo must bring back the snapshot from before the second box, not the positions the particles
// had reached when the key was pressed.
TEST_F(UndoSceneTest, UndoWhileRunningGoesOnFromTheRestoredState) {
  Choose(kBendy, kBox);
  Drag(100, 100, 160, 160);
  const WorldState beforeSecond = Now();
  Drag(300, 300, 360, 360);
  Click(program.main.gravityCheckBox);
  Click(program.main.startStopButton);
  Run(30);
  // PressKey with a single Run, because the reference world below is advanced by exactly one step
  // and another pass here would break the comparison.
  toolkit.PressKey("Ctrl+Z");
  Run(1);
  EXPECT_EQ(program.app.running, 1);
  EXPECT_EQ(toolkit.ControlAt(program.main.startStopButton).text, "Stop");
  // The pass of the undo already stepped on from the restored state.
  testing::WorldFixture expected;
  // The reference gets the same snapshot and one physics step. Equality therefore requires that
  // the undo comes before the step within the pass, and that stepping from equal states gives
  // equal results.
  RestoreWorld(expected.world, beforeSecond);
  StepPhysics(expected.world, 1);
  EXPECT_TRUE(SameWorld(program.world, CaptureWorld(expected.world)));
  const WorldState afterUndo = Now();
  Run(1);
  EXPECT_FALSE(WorldIs(afterUndo)) << "and goes on";
  Key("Ctrl+Y");
  // The start world has 59 particles and each 60 by 60 box adds 16, so both boxes together give 59
  // + 32 = 91.
  EXPECT_EQ(program.world.particles.Count(), 59 + 2 * 16) << "redo while running, too";
}

// The step has to span the whole release and not a single pass, otherwise one undo would take back
// only some of the particles.
TEST_F(UndoSceneTest, AReleaseLastingSeveralPassesIsOneStep) {
  Choose(kBendy, kPoint);
  const WorldState before = Now();
  toolkit.SetPointer(kWorldViewLeft + 200, 200);
  toolkit.SetButtons(true, false);
  Run(2);
  toolkit.SetButtons(false, false);
  Run(1);  // Released: one particle
  toolkit.SetButtons(true, false);
  toolkit.SetPointer(kWorldViewLeft + 260, 200);
  Run(3);  // pressed again at once: the release goes on and places on every pass
  toolkit.SetButtons(false, false);
  Run(2);
  // One particle from the first release pass and one from each of the three passes after it: 1 + 3
  // = 4.
  EXPECT_EQ(program.world.particles.Count(), 59 + 4);
  EXPECT_EQ(program.history.UndoSteps(), 1U);
  Key("Ctrl+Z");
  EXPECT_TRUE(WorldIs(before));
}

// Saves a world that has moved, with gravity on and a shifted view, then changes all three so that
// opening the file has to restore each of them.
TEST_F(UndoSceneTest, SavingThenOpeningGivesTheSameWorldViewAndPicture) {
  testing::TemporaryFolder folder;
  const std::string path = folder.Path("box.brakovel");
  Choose(kBendy, kBox);
  Drag(100, 100, 160, 160);
  Click(program.main.gravityCheckBox);
  Click(program.main.startStopButton);
  Run(40);
  // Stopped before the snapshot, so the world stays still while the picture is taken and the file
  // is written.
  Click(program.main.startStopButton);
  toolkit.SetPointer(kWorldViewLeft + 300, 300);
  toolkit.SetButtons(false, true);
  Run(1);
  // Moves from (300, 300) to (280, 310), which is the pan of -20 and 10 expected after loading.
  toolkit.SetPointer(kWorldViewLeft + 280, 310);
  Run(1);
  toolkit.SetButtons(false, false);
  Run(2);
  const WorldState saved = Now();
  const Image picture = toolkit.ControlAt(program.main.worldView).shown;

  toolkit.AnswerFileDialog(path);
  Key("Ctrl+S");
  EXPECT_TRUE(toolkit.Messages().empty());
  EXPECT_EQ(toolkit.CountCalls("ChooseFileToSave Szene speichern []"), 1);
  EXPECT_FALSE(testing::ReadFile(path).empty());

  // Without these changes the checks after opening would pass even if the file restored nothing.
  Click(program.main.clearButton);
  Click(program.main.gravityCheckBox);
  toolkit.SetButtons(false, true);
  Run(1);
  toolkit.SetPointer(kWorldViewLeft + 350, 350);
  Run(1);
  toolkit.SetButtons(false, false);
  Run(2);
  const WorldState cleared = Now();
  const std::size_t steps = program.history.UndoSteps();

  toolkit.AnswerQuestion(1);  // "Verwerfen": the changes since saving go
  // The answers are set before the key is sent, since the dialogs come up while the key is being
  // handled.
  toolkit.AnswerFileDialog(path);
  Key("Ctrl+O");
  EXPECT_EQ(toolkit.CountCalls("ChooseFileToOpen Szene öffnen [" + path + "]"), 1) << "starts at the saved file";
  EXPECT_TRUE(toolkit.Messages().empty());
  EXPECT_TRUE(WorldIs(saved));
  EXPECT_EQ(program.app.pan.panX, -20);
  EXPECT_EQ(program.app.pan.panY, 10);
  EXPECT_EQ(program.app.gravityOn, 1);
  EXPECT_EQ(toolkit.GetControlState(program.main.gravityCheckBox), 1) << "the box follows the flag";
  // Gives the view passes to redraw the loaded scene before its pixels are compared.
  Run(2);
  EXPECT_EQ(PixelsOf(toolkit.ControlAt(program.main.worldView).shown), PixelsOf(picture));

  EXPECT_EQ(program.history.UndoSteps(), steps + 1) << "loading is one step";
  // Undoing the load brings back the cleared world, but the pan stays at the value from the file.
  Key("Ctrl+Z");
  EXPECT_TRUE(WorldIs(cleared));
  EXPECT_EQ(program.app.pan.panX, -20) << "the pan is not part of a step";
}

TEST_F(UndoSceneTest, FailuresShowOneMessageNamingTheFileAndChangeNothing) {
  testing::TemporaryFolder folder;
  testing::WriteFile(folder.Path("text.brakovel"), {'h', 'e', 'l', 'l', 'o'});
  Choose(kBendy, kBox);
  Drag(100, 100, 140, 140);
  const WorldState before = Now();
  const std::size_t steps = program.history.UndoSteps();

  const struct {
    bool save;
    std::string path;
    const char* reason;
  } cases[] = {
      {false, folder.Path("missing.brakovel"), "nicht geladen"},
      {false, folder.Path("text.brakovel"), "nicht geladen"},
      {false, folder.Path(""), "nicht geladen"},
      {true, folder.Path("no/such/folder.brakovel"), "nicht gespeichert"},
      {true, folder.Path(""), "nicht gespeichert"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Messages accumulate over the cases, so each one is measured against the count before it.
    const std::size_t shown = toolkit.Messages().size();
    if (!c.save) {
      toolkit.AnswerQuestion(1);  // "Verwerfen": the box is not saved first
    }
    toolkit.AnswerFileDialog(c.path);
    Key(c.save ? "Ctrl+S" : "Ctrl+O");
    ASSERT_EQ(toolkit.Messages().size(), shown + 1);
    const std::string& message = toolkit.Messages().back();
    EXPECT_NE(message.find(c.path), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_TRUE(WorldIs(before));
    EXPECT_EQ(program.history.UndoSteps(), steps);
    EXPECT_EQ(program.app.pan.panX, 0);
  }
  EXPECT_EQ(toolkit.CountCalls("ShowMessage Brakovel"), static_cast<int>(std::size(cases)));
  // The text file still has the five bytes of "hello", so refusing it did not write to it.
  EXPECT_EQ(testing::ReadFile(folder.Path("text.brakovel")).size(), 5U);

  // A cancelled dialog does nothing at all.
  toolkit.ClearCalls();
  Key("Ctrl+O");
  Key("Ctrl+S");
  EXPECT_EQ(toolkit.CountCalls("ShowMessage"), 0);
  EXPECT_TRUE(WorldIs(before));
}

// A file refused at any stage, by the file system, the framing or the range
// checks: the exact message, and the world, the view, the gravity box and the
// history as they were.
TEST_F(UndoSceneTest, OpeningABadFileChangesNothing) {
  testing::TemporaryFolder folder;
  const std::string good = folder.Path("good.brakovel");
  Choose(kBendy, kBox);
  Drag(100, 100, 140, 140);
  // Also makes this file the last scene used, which the loop checks after each refusal.
  ASSERT_TRUE(program.SaveSceneFile(good).Ok());
  const std::vector<unsigned char> bytes = testing::ReadFile(good);
  std::vector<unsigned char> damaged = bytes;
  // Flips one bit, so the byte surely differs while the length stays right. The file is complete
  // and only the checksum can tell.
  damaged[damaged.size() - 2] ^= 0x10U;
  testing::WriteFile(folder.Path("cut.brakovel"), {bytes.begin(), bytes.begin() + 20});
  testing::WriteFile(folder.Path("damaged.brakovel"), damaged);
  // Drawn after saving, so the world differs from the good file and a load that took effect would
  // show.
  Drag(300, 100, 340, 140);
  const WorldState before = Now();
  const std::size_t steps = program.history.UndoSteps();
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {folder.Path("missing.brakovel"), "die Datei gibt es nicht"},
      {folder.Path(), "das ist ein Ordner"},
      {folder.Path("cut.brakovel"), "die Datei ist unvollständig"},
      {folder.Path("damaged.brakovel"), "die Datei ist beschädigt (Prüfsumme falsch)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Calls the program directly, without key or dialog, so the status itself can be checked.
    const SceneStatus status = program.OpenSceneFile(c.path);
    EXPECT_FALSE(status.Ok());
    // Compares the whole message, including the German quotation marks, which are written as
    // escapes.
    EXPECT_EQ(status.message, "Szene \u201E" + c.path + "\u201C nicht geladen: " + c.reason + ".");
    EXPECT_TRUE(WorldIs(before));
    EXPECT_EQ(program.history.UndoSteps(), steps);
    EXPECT_EQ(program.app.pan.panX, 0);
    EXPECT_EQ(program.app.gravityOn, 0);
    EXPECT_EQ(program.loop.scenePath, good) << "the dialogs still start at the last good file";
  }
}

// No answers are set at first, so these dialogs end without a file and must not move the starting
// place. Only the successful save further down does, and then for both dialogs.
TEST_F(UndoSceneTest, TheDialogsStartAtHomeTheFirstOpenAmongTheExamplesThenAtTheLastScene) {
  program.folders = {"/home/anna", "/usr/share/brakovel/examples"};
  Key("Ctrl+O");
  Key("Ctrl+S");
  EXPECT_EQ(toolkit.CountCalls("ChooseFileToOpen Szene öffnen [/usr/share/brakovel/examples]"), 1);
  EXPECT_EQ(toolkit.CountCalls("ChooseFileToSave Szene speichern [/home/anna]"), 1);
  Key("Ctrl+O");
  // The calls were not cleared in between, so the second opening raises the count for the same
  // folder to 2.
  EXPECT_EQ(toolkit.CountCalls("ChooseFileToOpen Szene öffnen [/usr/share/brakovel/examples]"), 2)
      << "a cancelled dialog changes nothing";

  testing::TemporaryFolder folder;
  const std::string path = folder.Path("kiste.brakovel");
  toolkit.AnswerFileDialog(path);
  Key("Ctrl+S");
  toolkit.ClearCalls();
  Key("Ctrl+O");
  Key("Ctrl+S");
  EXPECT_EQ(toolkit.CountCalls("ChooseFileToOpen Szene öffnen [" + path + "]"), 1);
  EXPECT_EQ(toolkit.CountCalls("ChooseFileToSave Szene speichern [" + path + "]"), 1);
}

// The reasons the system gives, as the message shows them: in German, never
// the C library's English.
TEST_F(UndoSceneTest, TheSystemsReasonsForAFailureAreShownInGerman) {
  testing::TemporaryFolder folder;
  testing::WriteFile(folder.Path("plain"), {1});
  std::filesystem::create_directory(folder.Path("folder.brakovel"));
  // A link that points to itself can never be resolved, so opening it fails with ELOOP.
  std::filesystem::create_symlink(folder.Path("loop.brakovel"), folder.Path("loop.brakovel"));
  // A name of 300 characters is over the usual limit of 255. One of 250 would fit, yet saving is
  // refused because the file first created in the folder has a longer name. The directory passes
  // that stage and fails only when it is to be replaced.
  const struct {
    bool save;
    std::string path;
    int error;
    const char* reason;
  } cases[] = {
      {false, folder.Path("loop.brakovel"), ELOOP,
       "die Datei lässt sich nicht öffnen (zu viele symbolische Verknüpfungen hintereinander)"},
      {false, folder.Path(std::string(300, 'n')), ENAMETOOLONG, "die Datei lässt sich nicht öffnen (der Dateiname ist zu lang)"},
      {true, folder.Path("plain/scene.brakovel"), ENOTDIR,
       "im Ordner lässt sich keine Datei anlegen (ein Teil des Pfads ist kein Ordner)"},
      {true, folder.Path(std::string(250, 'n')), ENAMETOOLONG,
       "im Ordner lässt sich keine Datei anlegen (der Dateiname ist zu lang)"},
      {true, folder.Path("folder.brakovel"), EISDIR, "Ersetzen der Datei fehlgeschlagen (das ist ein Ordner)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    toolkit.AnswerFileDialog(c.path);
    Key(c.save ? "Ctrl+S" : "Ctrl+O");
    ASSERT_FALSE(toolkit.Messages().empty());
    const std::string& message = toolkit.Messages().back();
    // The colon before and the full stop after pin the reason as a complete clause, so extra text
    // around it would fail.
    EXPECT_NE(message.find(std::string(": ") + c.reason + "."), std::string::npos) << message;
    // The error number serves only this check: the C library's own wording for it must not appear
    // in the message.
    EXPECT_EQ(message.find(std::strerror(c.error)), std::string::npos) << message;
  }
}

TEST_F(UndoSceneTest, TheClickThatClosesADialogIsNotTheTools) {
  Choose(kBendy, kPoint);
  const WorldState before = Now();
  // The double-click that picks the file: its second press is still down as the dialog returns.
  toolkit.SetPointer(kWorldViewLeft + 200, 200);
  toolkit.PressKey("Ctrl+O");
  // Set before the pass that handles the key, so the button is already down when the dialog
  // returns over the world view.
  toolkit.SetButtons(true, false);
  Run(3);
  toolkit.SetButtons(false, false);
  Run(2);
  EXPECT_TRUE(WorldIs(before)) << "no particle where the dialog was closed";
  // The next click is the tool's again.
  toolkit.SetButtons(true, false);
  Run(2);
  toolkit.SetButtons(false, false);
  Run(1);
  // The 59 particles of the start world plus the one from the second click.
  EXPECT_EQ(program.world.particles.Count(), 60);
}

// Saves with one program and opens with a second, fresh one, so nothing but the file can carry the
// scene across.
TEST_F(UndoSceneTest, OpeningAtStartUpIsOneStepBackToTheFloor) {
  testing::TemporaryFolder folder;
  const std::string path = folder.Path("start.brakovel");
  Choose(kBendy, kBox);
  Drag(100, 100, 140, 140);
  const WorldState built = Now();
  ASSERT_TRUE(program.SaveSceneFile(path).Ok());

  // Toolkit and random source are declared before the program built on them, so they are destroyed
  // after it.
  testing::HeadlessToolkit otherToolkit;
  RandomSource otherRandom{3};
  Program other{otherToolkit, otherRandom};
  ASSERT_TRUE(other.StartUp());
  const WorldState floor = CaptureWorld(other.world);
  EXPECT_TRUE(other.OpenSceneFile(path).Ok());
  EXPECT_TRUE(SameWorld(other.world, built));
  // The failed opening comes between the good one and the undo. If it left a step behind, the
  // single Ctrl+Z would return to the built scene and not to the floor.
  const SceneStatus missing = other.OpenSceneFile(folder.Path("gone.brakovel"));
  EXPECT_FALSE(missing.Ok());
  EXPECT_NE(missing.message.find(folder.Path("gone.brakovel")), std::string::npos) << missing.message;
  EXPECT_TRUE(otherToolkit.Messages().empty()) << "the caller shows it";
  otherToolkit.PressKey("Ctrl+Z");
  ASSERT_TRUE(other.RunPass());
  EXPECT_TRUE(SameWorld(other.world, floor));
}

}  // namespace
}  // namespace brakovel
