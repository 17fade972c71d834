// The pace, the single step, the particle count and the keys, driven through
// the main loop on the headless toolkit with its scripted clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/HelpPage.h"
#include "app/Keys.h"
#include "app/Program.h"
#include "tests/app/ProgramSession.h"
#include "tests/support/EditingFixture.h"
#include "tests/support/HeadlessToolkit.h"
#include "tests/support/Scenes.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

// A started program of its own, the calls of start-up cleared.
struct Session : testing::ProgramSession {
  // Takes a queued event in a pass of its own.
  void Take(const std::function<void()>& userAction) {
    // The action merely queues its input; the pass that follows takes it. Handing several actions
    // to one call would leave the later ones waiting for further passes.
    userAction();
    Run(1);
  }
  // The choice box's state is the index of the chosen row, which is also the index into kPaces, so
  // it can be compared with EntryOf.
  int PaceEntry() { return toolkit.GetControlState(program.main.paceChoice); }
  std::int64_t NowMicros() { return toolkit.PerformanceCounter(); }  // 1000 counter ticks per ms
};

// Looks a pace up by its caption, so that the tests keep their meaning if entries are added to or
// moved within kPaces. The caption is turned into a std::string because comparing two char
// pointers would compare addresses.
int EntryOf(const char* caption) {
  for (int entry = 0; entry < static_cast<int>(std::size(kPaces)); ++entry) {
    if (std::string(kPaces[entry].caption) == caption) {
      return entry;
    }
  }
  // No entry has this index, so an unknown caption cannot be mistaken for "max", which is entry 0.
  return -1;
}

// A vertical stretch of the side column. A control fits when its y is at least top and its lower
// edge at most bottom, so it may touch both ends.
struct Band {
  int top;
  int bottom;
};

// The specified geometry is written out in numbers rather than taken from kMainWindowLayout, so an
// edit to that table shows up here. The added controls are held to looser rules: inside the
// column, inside a band and clear of each other.
TEST(TimeControlLayoutTest, NewControlsLieOnlyInTheFreeBandsAndTheSpecifiedOnesKeepTheirPlaces) {
  Session session;
  ASSERT_TRUE(session.started);
  const testing::HeadlessToolkit& toolkit = session.toolkit;
  const MainWindow& main = session.program.main;
  // The specified controls, as their numbers stand.
  const struct {
    ControlHandle handle;
    int x, y, width, height;
    const char* text;
  } specified[] = {
      {main.worldView, 110, 0, 600, 600, ""},
      {main.startStopButton, 10, 10, 90, 30, "Start"},
      {main.materialList, 0, 80, 110, 150, "Material"},
      {main.toolList, 0, 230, 110, 150, "Werkzeug"},
      {main.worldFrame, 0, 420, 110, 180, "Welt"},
      {main.clearButton, 10, 440, 90, 30, "Leeren"},
      {main.gravityCheckBox, 10, 480, 90, 20, "Schwerkraft"},
  };
  for (const auto& s : specified) {
    const auto& control = toolkit.ControlAt(s.handle);
    EXPECT_EQ(control.x, s.x) << s.text;
    EXPECT_EQ(control.y, s.y) << s.text;
    EXPECT_EQ(control.width, s.width) << s.text;
    EXPECT_EQ(control.height, s.height) << s.text;
    EXPECT_EQ(control.text, s.text);
  }

  // The gaps the specified controls leave. "Start" ends at 10 + 30 = 40 and the materials begin at
  // 80; the tools end at 230 + 150 = 380 and the frame begins at 420. The last band lies in the
  // frame, below the gravity box that ends at 500 and above the frame's edge at 600.
  const Band bands[] = {{40, 80}, {380, 420}, {505, 595}};
  const struct {
    ControlHandle handle;
    ControlKind kind;
    const char* text;
  } added[] = {
      {main.stepButton, ControlKind::Button, "Schritt"},
      {main.paceLabel, ControlKind::Label, "Tempo"},
      {main.paceChoice, ControlKind::ChoiceBox, ""},
      {main.particleCountLabel, ControlKind::Label, "Teilchen: 0"},
      {main.stepCountLabel, ControlKind::Label, "Schritte: 0"},
  };
  for (const auto& a : added) {
    SCOPED_TRACE(a.text);
    ASSERT_NE(a.handle, 0);
    const auto& control = toolkit.ControlAt(a.handle);
    EXPECT_EQ(control.kind, a.kind);
    EXPECT_EQ(control.text, a.text);
    EXPECT_GE(control.x, 0);
    // 110 is the left edge of the world view, so a wider control would cover it.
    EXPECT_LE(control.x + control.width, 110);
    EXPECT_TRUE(std::any_of(
        std::begin(bands), std::end(bands),
        [&](const Band& band) { return control.y >= band.top && control.y + control.height <= band.bottom; }))
        << "y " << control.y << " to " << control.y + control.height;
    // Inside the frame it stays clear of the frame's own border.
    if (control.y >= 505) {
      EXPECT_GE(control.x, 5);
      EXPECT_LE(control.x + control.width, 108);
    }
    for (const auto& other : added) {
      if (other.handle != a.handle) {
        const auto& b = toolkit.ControlAt(other.handle);
        // Two boxes are apart when one ends at or before the start of the other, across or down.
        // Touching edges pass, since the comparison is <=. Each pair is tested from both sides, so
        // an overlap is reported twice.
        const bool apart = control.x + control.width <= b.x || b.x + b.width <= control.x ||
                           control.y + control.height <= b.y || b.y + b.height <= control.y;
        EXPECT_TRUE(apart) << "overlaps " << other.text;
      }
    }
  }
  const auto& pace = toolkit.ControlAt(main.paceChoice);
  // Asserted before the loop, which uses the row number as an index into kPaces. The order of the
  // rows matters as much as their text, because a choice is passed on as an index.
  ASSERT_EQ(pace.rows.size(), std::size(kPaces));
  for (std::size_t entry = 0; entry < pace.rows.size(); ++entry) {
    EXPECT_EQ(pace.rows[entry].text, kPaces[entry].caption);
  }
  EXPECT_EQ(pace.state, 0) << "\"max\" is chosen at start";
  EXPECT_TRUE(toolkit.ControlAt(main.stepButton).enabled) << "the program starts stopped";
  const auto& action = toolkit.ControlAt(main.helpAction);
  EXPECT_EQ(action.kind, ControlKind::Action);
  EXPECT_EQ(action.width * action.height, 0) << "an action takes no room";
}

// Everything a user or a later pass can see of a session.
struct Observed {
  std::vector<std::string> calls;
  std::uint64_t particles = 0;
  std::int32_t running = 0;
  std::int32_t gravityOn = 0;
  std::int32_t stepsPerSecond = 0;
  std::vector<std::string> texts;
  std::vector<int> states;
  std::vector<bool> enabled;
  int textWindowsShown = 0;
  std::int32_t panX = 0;
  std::int32_t panY = 0;
  std::int32_t zoomLevel = 0;

  // The defaulted comparison takes in every member, so a new field is compared at once. It also
  // has to be filled in Observe, or both sides hold its default and always agree.
  bool operator==(const Observed&) const = default;
};

// Takes a snapshot that can be compared between two sessions. Controls are recorded by handle from
// 1 upwards, which lines up because both sessions create the same controls in the same order.
Observed Observe(Session& session) {
  Observed seen;
  seen.calls = session.toolkit.Calls();
  seen.particles = testing::HashParticles(session.program.world.particles);
  seen.running = session.program.app.running;
  seen.gravityOn = session.program.app.gravityOn;
  seen.stepsPerSecond = session.program.loop.pacer.StepsPerSecond();
  for (ControlHandle handle = 1; handle <= session.toolkit.ControlCount(); ++handle) {
    const auto& control = session.toolkit.ControlAt(handle);
    seen.texts.push_back(control.text);
    seen.states.push_back(control.state);
    seen.enabled.push_back(control.enabled);
  }
  seen.textWindowsShown = session.toolkit.ShownTextWindow().timesShown;
  seen.panX = session.program.app.pan.panX;
  seen.panY = session.program.app.pan.panY;
  seen.zoomLevel = session.program.app.zoom.Level();
  return seen;
}

TEST(KeyTest, EveryKeyIsBoundToTheControlOfItsTable) {
  Session session;
  ASSERT_TRUE(session.started);
  const auto& bindings = session.toolkit.Bindings();
  ASSERT_EQ(bindings.size(), std::size(kKeyBindings));
  const MainWindow& main = session.program.main;
  // "+" goes to the previous entry and "-" to the next because kPaces lists the fastest pace
  // first: one row up is faster.
  const struct {
    const char* key;
    ControlHandle control;
    KeyGesture gesture;
  } expected[] = {
      {"Space", main.startStopButton, KeyGesture::Click}, {"S", main.stepButton, KeyGesture::Click},
      {"G", main.gravityCheckBox, KeyGesture::Click},     {"+", main.paceChoice, KeyGesture::ChoosePrevious},
      {"-", main.paceChoice, KeyGesture::ChooseNext},     {"F1", main.helpAction, KeyGesture::Click},
      {"Ctrl+Z", main.undoAction, KeyGesture::Click},     {"Ctrl+Shift+Z", main.redoAction, KeyGesture::Click},
      {"Ctrl+Y", main.redoAction, KeyGesture::Click},     {"Ctrl+S", main.saveAction, KeyGesture::Click},
      {"Ctrl+O", main.openAction, KeyGesture::Click},     {"PgUp", main.zoomInAction, KeyGesture::Click},
      {"PgDown", main.zoomOutAction, KeyGesture::Click},  {"Home", main.zoomHomeAction, KeyGesture::Click},
  };
  // With equal sizes and each distinct expected key found below, no binding can be left over that
  // this table does not know.
  ASSERT_EQ(std::size(expected), bindings.size());
  for (const auto& e : expected) {
    SCOPED_TRACE(e.key);
    const auto found = bindings.find(e.key);
    ASSERT_NE(found, bindings.end());
    EXPECT_EQ(found->second.control, e.control);
    EXPECT_EQ(found->second.gesture, e.gesture);
  }
}

// Runs two sessions that start alike, gives one the key and the other the click, and compares all
// that Observe records. Where a key should have no effect, the click side gets no input at all, so
// any trace the key leaves makes the two differ.
TEST(KeyTest, EachKeyDoesExactlyWhatItsClickDoes) {
  using Action = std::function<void(Session&)>;
  // Takes a pointer to a member of MainWindow instead of a handle, since handles exist only once a
  // session has started. The handle is then read from the very session the action is applied to.
  const auto click = [](ControlHandle MainWindow::*control) {
    return [control](Session& s) { s.toolkit.Click(s.program.main.*control); };
  };
  const auto choose = [](int entry) {
    return [entry](Session& s) { s.toolkit.Choose(s.program.main.paceChoice, entry); };
  };
  const auto key = [](const char* name) { return [name](Session& s) { s.toolkit.PressKey(name); }; };
  const Action nothing = [](Session&) {};
  // The preparing actions go through Take, so their effect is in place before the compared input
  // is queued. The compared inputs themselves are only queued and are taken by the common passes
  // further down.
  const auto start = [](Session& s) { s.Take([&] { s.toolkit.Click(s.program.main.startStopButton); }); };
  const auto gravity = [](Session& s) { s.Take([&] { s.toolkit.Click(s.program.main.gravityCheckBox); }); };
  // Moves the zoom off its starting level first, so that Home has something to put back.
  const auto zoomedOut = [](Session& s) { s.Take([&] { s.toolkit.PressKey("PgDown"); }); };
  const auto atPace = [](int entry) {
    return [entry](Session& s) { s.Take([&] { s.toolkit.Choose(s.program.main.paceChoice, entry); }); };
  };
  const struct {
    const char* name;
    Action before;
    Action viaKey;
    Action viaClick;
  } cases[] = {
      {"Space starts", nothing, key("Space"), click(&MainWindow::startStopButton)},
      {"Space stops", start, key("Space"), click(&MainWindow::startStopButton)},
      {"S steps while stopped", gravity, key("S"), click(&MainWindow::stepButton)},
      {"S does nothing while running", start, key("S"), nothing},
      {"G checks the box", nothing, key("G"), click(&MainWindow::gravityCheckBox)},
      {"G unchecks it", gravity, key("G"), click(&MainWindow::gravityCheckBox)},
      {"- from max to 960/s", nothing, key("-"), choose(EntryOf("960/s"))},
      {"- from 120/s to 60/s", atPace(EntryOf("120/s")), key("-"), choose(EntryOf("60/s"))},
      {"- at 15/s stays", atPace(EntryOf("15/s")), key("-"), nothing},
      {"+ from 120/s to 240/s", atPace(EntryOf("120/s")), key("+"), choose(EntryOf("240/s"))},
      {"+ at max stays", nothing, key("+"), nothing},
      {"F1 shows the overview", nothing, key("F1"), click(&MainWindow::helpAction)},
      {"PgUp zooms in", nothing, key("PgUp"), click(&MainWindow::zoomInAction)},
      {"PgDown zooms out", nothing, key("PgDown"), click(&MainWindow::zoomOutAction)},
      {"Home goes back", zoomedOut, key("Home"), click(&MainWindow::zoomHomeAction)},
      {"an unbound key does nothing", nothing, key("X"), nothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session byKey;
    Session byClick;
    ASSERT_TRUE(byKey.started && byClick.started);
    for (Session* session : {&byKey, &byClick}) {
      c.before(*session);
      session->toolkit.ClearCalls();
    }
    c.viaKey(byKey);
    c.viaClick(byClick);
    // Both sides must run the same number of passes, as each pass adds to the log and may step the
    // world. Eight goes beyond the sixth running pass, where a freshly started loop renders, so
    // the effects of a render are compared as well.
    byKey.Run(8);
    byClick.Run(8);
    EXPECT_EQ(Observe(byKey), Observe(byClick));
  }
}

TEST(KeyTest, ScriptedKeysReachTheLoopOnePerPassWhileItKeepsRunning) {
  Session session;
  ASSERT_TRUE(session.started);
  // Script entries are tied to pass numbers, counted from 0. Space in the very first pass means
  // that none of the twelve is a stopped pass, which would log "Sleep 10"; the count at the end
  // relies on this.
  session.toolkit.AtPass(0).key = "Space";
  session.toolkit.AtPass(3).key = "F1";
  session.toolkit.AtPass(4).key = "-";
  session.Run(12);
  EXPECT_EQ(session.program.app.running, 1);
  EXPECT_EQ(session.toolkit.ShownTextWindow().timesShown, 1);
  EXPECT_EQ(session.PaceEntry(), EntryOf("960/s"));
  EXPECT_EQ(session.toolkit.CountCalls("Sleep 10"), 0) << "the overview does not stop the loop";
}

TEST(KeyTest, TheHelpNamesEveryKeyAndBothMouseButtonsThenTheMaterialsAndTools) {
  Session session;
  ASSERT_TRUE(session.started);
  session.Take([&] { session.toolkit.PressKey("F1"); });
  session.Take([&] { session.toolkit.PressKey("F1"); });
  const auto& window = session.toolkit.ShownTextWindow();
  EXPECT_EQ(window.timesShown, 2) << "a second F1 brings it back";
  EXPECT_EQ(window.title, "Hilfe");
  // The form feed parts the help into two pages, the keys and mouse first, the materials and tools
  // second.
  EXPECT_EQ(window.text, "Tasten und Maus\n" + KeyOverview() + "\fMaterialien und Werkzeuge\n" +
                             MaterialsAndToolsPage(session.program.materials, session.program.tools));
  // The comparison above takes its text from KeyOverview and would agree even if that left out a
  // key. This loop goes back to the binding table and looks for the line of each key, its shown
  // name and meaning separated by a tab.
  for (const KeyBinding& binding : kKeyBindings) {
    EXPECT_NE(window.text.find(std::string(binding.shown) + "\t" + binding.meaning + "\n"), std::string::npos)
        << binding.key;
  }
  for (const char* mouse : {"linke Taste\t", "rechte Taste\t", "Mausrad\t"}) {
    EXPECT_NE(window.text.find(mouse), std::string::npos) << mouse;
  }
}

// Steps taken over the running passes, by the counter at the end of each.
struct PacedPasses {
  std::vector<std::int64_t> stepTimes;
  int sleeps = 0;
};

// Choosing the pace and starting take a pass each before the log is cleared, so the measured
// passes are all running ones and the 10 ms sleep of the stopped pass is not counted. The work is
// added ahead of a pass, as time the one before it used up.
PacedPasses RunAtPace(Session& session, int entry, int passes, std::int64_t workMillis) {
  session.Take([&] { session.toolkit.Choose(session.program.main.paceChoice, entry); });
  session.Take([&] { session.toolkit.Click(session.program.main.startStopButton); });
  session.toolkit.ClearCalls();
  PacedPasses run;
  for (int pass = 0; pass < passes; ++pass) {
    session.toolkit.AdvanceMilliseconds(workMillis);  // what the pass before cost
    session.Run(1);
    // Read after the pass, so the time includes any sleep the pass made before its step.
    run.stepTimes.push_back(session.NowMicros());
  }
  run.sleeps = session.toolkit.CountCalls("SleepUntil");
  return run;
}

TEST(PacedLoopTest, RunningPassesTakeThePacesStepsPerSecondOfWallTime) {
  // The work stays below the interval in all rows, or the pace could not be held: at 240/s a step
  // is due about every 4.17 ms, which leaves 3 ms of work a little over 1 ms to sleep. The step
  // counts are twice the rate.
  const struct {
    const char* pace;
    std::int64_t workMillis;
    int stepsInTwoSeconds;
  } cases[] = {
      {"960/s", 0, 1920}, {"480/s", 1, 960}, {"240/s", 0, 480}, {"240/s", 3, 480}, {"120/s", 5, 240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pace << ", " << c.workMillis << " ms of work per pass");
    Session session;
    ASSERT_TRUE(session.started);
    // The 50 extra passes carry the run beyond two seconds; without them the count below could
    // fall short merely because the passes ended.
    const PacedPasses run = RunAtPace(session, EntryOf(c.pace), c.stepsInTwoSeconds + 50, c.workMillis);
    const std::int64_t first = run.stepTimes.front();
    // The window leaves out its end. At 960/s, step 1920 falls exactly on 2'000'000 and belongs to
    // the next window, so steps 0 to 1919 give the 1920 expected.
    const auto within = std::count_if(run.stepTimes.begin(), run.stepTimes.end(),
                                      [&](std::int64_t t) { return t >= first && t < first + 2'000'000; });
    EXPECT_EQ(within, c.stepsInTwoSeconds);
    EXPECT_GT(run.sleeps, c.stepsInTwoSeconds) << "early passes sleep until their turn";
    // The trailing space matters: it finds "Sleep 10" but not the SleepUntil calls that were just
    // counted.
    EXPECT_EQ(session.toolkit.CountCalls("Sleep "), 0) << "no whole-millisecond sleeps while running";
  }
}

TEST(PacedLoopTest, AtMaxTheLoopNeverWaits) {
  Session session;
  ASSERT_TRUE(session.started);
  const std::int64_t before = session.NowMicros();
  const PacedPasses run = RunAtPace(session, EntryOf("max"), 600, 0);
  EXPECT_EQ(run.sleeps, 0);
  // Without a trailing space this also covers SleepUntil, so neither kind of waiting is allowed.
  EXPECT_EQ(session.toolkit.CountCalls("Sleep"), 0);
  // At 1000 ticks per millisecond, 10'000 is one sleep of 10 ms. With no work added, the 600
  // running passes leave the scripted clock where it was.
  EXPECT_EQ(run.stepTimes.back(), before + 10'000) << "only the stopped pass that took the choice slept";
}

TEST(PacedLoopTest, NoBurstOfCatchUpPassesAfterAStallOrAPause) {
  const struct {
    const char* name;
    std::function<void(Session&)> interrupt;
  } cases[] = {
      {"a pass that took 400 ms", [](Session& s) { s.toolkit.AdvanceMilliseconds(400); }},
      {"stopped for 50 passes",
       [](Session& s) {
         // This pass takes the stop, and with the 49 that follow it makes the 50 stopped passes.
         // The restart is left in the queue so that the first measured pass is the one that starts
         // again and sets the new schedule.
         s.Take([&] { s.toolkit.Click(s.program.main.startStopButton); });
         s.Run(49);
         s.toolkit.Click(s.program.main.startStopButton);  // taken by the first pass below
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    ASSERT_TRUE(session.started);
    RunAtPace(session, EntryOf("120/s"), 100, 1);
    c.interrupt(session);
    std::vector<std::int64_t> after;
    for (int pass = 0; pass < 30; ++pass) {
      session.Run(1);
      after.push_back(session.NowMicros());
    }
    // At 120/s one step is due every 8333.3 microseconds from the first pass after the break on.
    for (std::size_t k = 1; k < after.size(); ++k) {
      // Multiplying before dividing keeps the rounding from adding up: step 3 is due at 25000,
      // while three times the rounded interval of 8333 would give 24999.
      ASSERT_EQ(after[k] - after[0], static_cast<std::int64_t>(k) * 1'000'000 / 120) << k;
    }
  }
}

// The same input on every pass: a box drawn, gravity, "Start", then a grab and
// pull while running, a pace change, a stop, steps and a restart.
struct SceneResult {
  std::uint64_t particles = 0;
  std::vector<std::uint32_t> pixels;
  int count = 0;
};

// Plays one fixed script of 700 passes and returns the end state. The input hangs on pass numbers
// and not on time, so the pace is the one thing that differs between two calls. An event tied to
// the clock would break the comparison.
SceneResult RunScene(int paceEntry) {
  Session session;
  testing::HeadlessToolkit& toolkit = session.toolkit;
  const MainWindow& main = session.program.main;
  toolkit.SelectRow(main.materialList, testing::kFlexible);
  toolkit.SelectRow(main.toolList, testing::kBox);
  // Pointer positions count from the window's left edge, and the view starts at x 110. The drag
  // from 310, 200 to 410, 300 therefore runs from 200, 200 to 300, 300 in the view: pressed in
  // pass 1, moved in pass 2, released in pass 3.
  toolkit.AtPass(1).pointerX = 310;
  toolkit.AtPass(1).pointerY = 200;
  toolkit.AtPass(1).left = true;
  toolkit.AtPass(2).pointerX = 410;
  toolkit.AtPass(2).pointerY = 300;
  toolkit.AtPass(3).left = false;
  toolkit.AtPass(4).click = main.gravityCheckBox;
  toolkit.AtPass(5).click = main.startStopButton;
  // Queued before the first pass, so the choice comes ahead of the "Start" scripted for pass 5.
  toolkit.Choose(main.paceChoice, paceEntry);
  for (int pass = 0; pass < 700; ++pass) {
    if (pass == 100) {
      toolkit.SelectRow(main.toolList, testing::kGrab);
      toolkit.AtPass(pass).pointerX = 330;
      toolkit.AtPass(pass).pointerY = 400;
      toolkit.AtPass(pass).left = true;
    }
    if (pass > 100 && pass < 140) {
      // Pulls 3 pixels further per pass, from 333 in pass 101 to 447 in pass 139; the button is
      // released in pass 140.
      toolkit.AtPass(pass).pointerX = 330 + (pass - 100) * 3;
    }
    if (pass == 140) {
      toolkit.AtPass(pass).left = false;
    }
    if (pass == 300) {
      // One entry faster from here on: 960/s becomes max and 120/s becomes 240/s, while a run
      // already at max stays there. The worlds have to agree across this change as well.
      toolkit.AtPass(pass).key = "+";
    }
    if (pass == 500) {
      toolkit.AtPass(pass).key = "Space";
    }
    if (pass > 510 && pass < 520) {
      // Passes 511 to 519 bring nine single steps while the program is stopped; Space in pass 540
      // sets it running again.
      toolkit.AtPass(pass).key = "S";
    }
    if (pass == 540) {
      toolkit.AtPass(pass).key = "Space";
    }
    EXPECT_TRUE(session.program.RunPass());
  }
  SceneResult result;
  result.particles = testing::HashParticles(session.program.world.particles);
  result.count = session.program.world.particles.Count();
  const Image& shown = toolkit.ControlAt(main.worldView).shown;
  // The pixels are copied because the shown image belongs to the session's toolkit, which is
  // destroyed when this function returns.
  result.pixels.assign(shown.Data(), shown.Data() + static_cast<std::size_t>(shown.Width()) * shown.Height());
  return result;
}

TEST(PacedLoopTest, TheWorldEvolvesTheSameAtEveryPace) {
  const SceneResult max = RunScene(EntryOf("max"));
  // Makes sure the script really drew its box; otherwise the runs could agree on a world that
  // holds nothing but the floor.
  EXPECT_EQ(max.count, 59 + 36) << "the floor and the drawn box";
  for (const char* pace : {"960/s", "120/s"}) {
    SCOPED_TRACE(pace);
    const SceneResult paced = RunScene(EntryOf(pace));
    EXPECT_EQ(paced.particles, max.particles);
    EXPECT_TRUE(paced.pixels == max.pixels) << "the shown frame differs";
  }
}

// Compares a click on the step button with one step made by hand on a second world. The order of
// the set-up counts: both worlds get the same grid, and the log is cleared just before the click
// so that the counts belong to the step's own pass.
TEST(SingleStepTest, OneStepWithTheGravityFlagInItsOwnPassWhichRenders) {
  for (const bool gravity : {false, true}) {
    SCOPED_TRACE(gravity ? "gravity on" : "gravity off");
    Session session;
    ASSERT_TRUE(session.started);
    World& world = session.program.world;
    testing::AddLinkedGrid(world, 3, 3, 200, 200);
    if (gravity) {
      // Set through the check box, so the flag takes the user's way through the app state into the
      // step. The pass that takes it is a stopped one and must leave the grid unmoved, or the
      // hashes below would differ.
      session.Take([&] { session.toolkit.Click(session.program.main.gravityCheckBox); });
    }
    // The expected world: the same scene stepped once by hand.
    testing::WorldFixture expected(5);
    ResetWorld(expected.world);
    testing::AddLinkedGrid(expected.world, 3, 3, 200, 200);
    // Physics first, then maintenance: the step pass has to match this pair in this order, with
    // the flag handed over as 1 or 0.
    StepPhysics(expected.world, gravity ? 1 : 0);
    MaintainWorld(expected.world);
    session.toolkit.ClearCalls();

    session.Take([&] { session.toolkit.Click(session.program.main.stepButton); });
    EXPECT_EQ(testing::HashParticles(world.particles), testing::HashParticles(expected.world.particles));
    // A running loop renders on some of its passes only; a single step has to show its result at
    // once.
    EXPECT_EQ(session.toolkit.CountCalls("SetViewImage"), 1) << "the step pass renders";
    EXPECT_EQ(session.toolkit.CountCalls("Sleep"), 0) << "it steps instead of sleeping";
    EXPECT_EQ(session.program.app.running, 0);

    const std::uint64_t afterStep = testing::HashParticles(world.particles);
    session.Run(5);
    // The request must be used up by the one step. Were it kept, these five passes would go on
    // moving the grid instead of sleeping 10 ms each.
    EXPECT_EQ(testing::HashParticles(world.particles), afterStep) << "stopped again";
    EXPECT_EQ(session.toolkit.CountCalls("Sleep 10"), 5);
  }
}

// The reference session gets the same "Start" but no step clicks. Equal hashes after equal numbers
// of passes show that the step clicks added nothing to the running world.
TEST(SingleStepTest, DisabledWhileRunningAndAQueuedClickTakenThenDoesNothing) {
  Session session;
  Session reference;
  ASSERT_TRUE(session.started && reference.started);
  const MainWindow& main = session.program.main;
  // Both clicks queued while stopped; "Start" is taken first.
  session.toolkit.Click(main.startStopButton);
  // Queued while the button is still enabled, so the toolkit accepts it. It is taken after
  // "Start", and then the program itself has to ignore it.
  session.toolkit.Click(main.stepButton);
  reference.toolkit.Click(reference.program.main.startStopButton);
  session.Run(1);
  EXPECT_FALSE(session.toolkit.ControlAt(main.stepButton).enabled);
  // The single pass above and these 11 match the reference's 12; unequal numbers would make the
  // hashes differ for another reason.
  session.Run(11);
  reference.Run(12);
  EXPECT_EQ(testing::HashParticles(session.program.world.particles),
            testing::HashParticles(reference.program.world.particles));

  session.toolkit.Click(main.stepButton);  // a disabled button takes no click
  session.Run(1);
  reference.Run(1);
  EXPECT_EQ(testing::HashParticles(session.program.world.particles),
            testing::HashParticles(reference.program.world.particles));

  session.Take([&] { session.toolkit.Click(main.startStopButton); });
  EXPECT_TRUE(session.toolkit.ControlAt(main.stepButton).enabled) << "enabled again once stopped";
}

TEST(ParticleCountTest, TheLabelShowsTheLiveParticlesAsOfTheLastRenderPass) {
  Session session;
  ASSERT_TRUE(session.started);
  const ControlHandle label = session.program.main.particleCountLabel;
  // Fetches the text anew on each call, since the label changes between the checks.
  const auto shown = [&] { return session.toolkit.ControlAt(label).text; };
  EXPECT_EQ(shown(), "Teilchen: 0") << "before the first render pass";
  session.Run(1);
  EXPECT_EQ(shown(), "Teilchen: 59");

  session.Take([&] { session.toolkit.Click(session.program.main.startStopButton); });  // renders on pass 6
  World& world = session.program.world;
  // Put straight into the world, so no tool or click has a chance to refresh the label. The count
  // goes from 59 to 61.
  AddParticle(world, {.x = 300.0F, .y = 100.0F, .tolerance = 5});
  AddParticle(world, {.x = 340.0F, .y = 100.0F, .tolerance = 5});
  // The pass that took "Start" was the first running one; these are the second to the fifth, and
  // the sixth renders.
  session.Run(4);
  EXPECT_EQ(shown(), "Teilchen: 59") << "physics-only passes leave it";
  session.Run(1);
  EXPECT_EQ(shown(), "Teilchen: 61");

  // The trailing space ends the handle, so that a handle beginning with the same digits is not
  // counted too.
  const std::string setLabel = "SetControlText " + std::to_string(label) + " ";
  const int updates = session.toolkit.CountCalls(setLabel);
  // At one render in six passes, 24 passes hold four renders, and none of them may set the label
  // again.
  session.Run(24);
  EXPECT_EQ(session.toolkit.CountCalls(setLabel), updates) << "an unchanged count is not set again";

  session.Take([&] { session.toolkit.Click(session.program.main.clearButton); });
  // Six passes contain one render wherever in the cycle the click was taken. Clearing keeps the
  // floor row, hence 59 and not 0.
  session.Run(6);
  EXPECT_EQ(shown(), "Teilchen: 59");
}

}  // namespace
}  // namespace brakovel
