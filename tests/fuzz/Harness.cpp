#include "tests/fuzz/Harness.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "app/MainWindowLayout.h"
#include "scene/SceneCodec.h"
#include "tests/support/Checks.h"
#include "tests/support/Scenes.h"
#include "world/Validate.h"

namespace brakovel::fuzz {
namespace {

constexpr MainWindowLayout kLayout = kMainWindowLayout;
constexpr int kPassesPerRender = 6;
constexpr int kFloorCount = 59;
// Captions at start-up of the controls the generator looks for.
constexpr const char* kStartStop = "Start";
constexpr const char* kClear = "Leeren";

bool InsideClient(int x, int y) { return x >= 0 && y >= 0 && x < kLayout.clientWidth && y < kLayout.clientHeight; }

template <typename Pan>
std::string PanText(const Pan& pan) {
  return std::to_string(pan.panX) + ", " + std::to_string(pan.panY);
}

// A button seen down on this pass is Pressed, Held or (right after a release) Released.
std::string CheckPhase(const char* name, ButtonPhase before, ButtonPhase now, bool down) {
  const bool fits = down ? now != ButtonPhase::Idle : now == ButtonPhase::Idle || now == ButtonPhase::Released;
  const bool wasDown = before == ButtonPhase::Held || before == ButtonPhase::Released;
  if (!fits || (now == ButtonPhase::Pressed && before != ButtonPhase::Idle) ||
      (now == ButtonPhase::Held && before != ButtonPhase::Pressed && before != ButtonPhase::Held) ||
      (now == ButtonPhase::Released && !wasDown)) {
    return std::string(name) + " button " + (down ? "down" : "up") + ": phase " +
           std::to_string(static_cast<int>(before)) + " became " + std::to_string(static_cast<int>(now));
  }
  return {};
}

}  // namespace

Session::Session(std::uint64_t seed, ExtraCheck extra) : random_(seed), program_(toolkit_, random_), extra_(extra) {
  program_.StartUp();
  std::string label;
  for (ControlHandle handle = 1; handle <= toolkit_.ControlCount(); ++handle) {
    const testing::HeadlessToolkit::Control& control = toolkit_.ControlAt(handle);
    const int rows = static_cast<int>(control.rows.size());
    if (control.kind == ControlKind::Button || control.kind == ControlKind::CheckBox ||
        control.kind == ControlKind::IconList) {
      targets_.push_back({control.text, handle, rows});
    } else if (control.kind == ControlKind::ChoiceBox) {
      targets_.push_back({label.empty() ? "choice " + std::to_string(handle) : label, handle, rows, true});
    }
    label = control.kind == ControlKind::Label ? control.text : "";
  }
  for (const ClickTarget& target : targets_) {
    byName_.emplace(target.name, &target);
  }
  testing::WriteFile(folder_.Path(kBadFile), {'B', 'R', 'K', 'V', 0, 1, 2, 3, 0xFF, 0xFE});
  static const std::vector<unsigned char> stacks = [] {
    testing::WorldFixture fixture;
    ResetWorld(fixture.world);
    testing::AddDenseStack(fixture.world, 200, 300.0F, 300.0F, false);
    testing::AddDenseStack(fixture.world, 200, 150.0F, 420.5F, true);
    return EncodeScene(fixture.world, {});
  }();
  testing::WriteFile(folder_.Path(kStackFile), stacks);
}

std::vector<std::string> Session::Keys() const {
  std::vector<std::string> keys;
  for (const auto& [key, binding] : toolkit_.Bindings()) {
    keys.push_back(key);
  }
  return keys;
}

bool Session::OpensDialog(const std::string& key) const {
  const auto binding = toolkit_.Bindings().find(key);
  return binding != toolkit_.Bindings().end() &&
         (binding->second.control == program_.main.saveAction || binding->second.control == program_.main.openAction);
}

std::optional<Failure> Session::Run(const ScriptPass& pass, int index) {
  const auto fail = [index](std::string check, std::string message) {
    return Failure{index, std::move(check), std::move(message)};
  };
  if (ended_) {
    return fail("script", "a pass after the close event");
  }
  if (pass.pan && (std::abs(std::int64_t{pass.pan->panX}) > kPanLimit ||
                   std::abs(std::int64_t{pass.pan->panY}) > kPanLimit)) {
    return fail("script", "a pan jump past the limit: " + PanText(*pass.pan));
  }
  if (pass.pan) {
    program_.app.pan = {pass.pan->panX, pass.pan->panY};
  }
  if (!pass.click.empty() && !pass.key.empty()) {
    return fail("script", "a click and a key in one pass");
  }
  if (pass.file.has_value() != OpensDialog(pass.key)) {
    return fail("script", pass.file ? "a file answer without a dialog" : "a dialog without a file answer");
  }
  toolkit_.SetButtons(pass.left, pass.right);
  toolkit_.SetPointer(pass.x, pass.y);
  if (pass.viewPress) {
    toolkit_.PressInView();
  }
  if (pass.viewRelease) {
    toolkit_.ReleaseInView();
  }
  if (pass.close || OpensDialog(pass.key)) {
    // Work not saved is given up when asked: the close ends the loop, the dialog opens.
    toolkit_.AnswerQuestion(1);
  }
  if (pass.close) {
    toolkit_.RequestClose();
  } else if (!pass.key.empty()) {
    if (toolkit_.Bindings().count(pass.key) == 0) {
      return fail("script", "no key \"" + pass.key + "\"");
    }
    if (pass.file) {
      toolkit_.AnswerFileDialog(pass.file->empty() ? "" : folder_.Path(*pass.file));
    }
    toolkit_.PressKey(pass.key);
  } else if (!pass.click.empty()) {
    const auto found = byName_.find(pass.click);
    if (found == byName_.end()) {
      return fail("script", "no control \"" + pass.click + "\"");
    }
    const ClickTarget& target = *found->second;
    if (pass.row && (target.rows == 0 || *pass.row < -1 || *pass.row >= target.rows)) {
      return fail("script", "no row " + std::to_string(*pass.row) + " in \"" + pass.click + "\"");
    }
    if (target.choice) {
      if (!pass.row || *pass.row < 0) {
        return fail("script", "a choice without an entry in \"" + pass.click + "\"");
      }
      toolkit_.Choose(target.handle, *pass.row);
    } else {
      if (pass.row) {
        toolkit_.SelectRow(target.handle, *pass.row);
      }
      toolkit_.Click(target.handle);
    }
  }

  before_ = {program_.app.running,
             program_.app.gravityOn,
             program_.loop.renderPassCounter,
             program_.app.pan,
             program_.app.zoom,
             program_.pointer.leftPhase,
             program_.pointer.rightPhase,
             program_.pointer.inside,
             program_.world.nextId,
             program_.world.particles.Count(),
             program_.app.nextFpsTime,
             program_.loop.leftBlocked,
             previousViewEvents_};
  previousViewEvents_ = pass.viewPress || pass.viewRelease;
  toolkit_.ClearCalls();
  const bool goesOn = program_.RunPass();
  ended_ = !goesOn;
  if (goesOn == pass.close) {
    return fail("close", pass.close ? "the loop went on after the close event" : "the loop ended without one");
  }
  // The control whose event this pass took, 0 for none.
  const ControlHandle taken = program_.loop.lastEvent.source;
  std::string check;
  if (std::optional<std::string> message = Check(pass, taken, check)) {
    return fail(check, *message);
  }
  return std::nullopt;
}

std::optional<std::string> Session::Check(const ScriptPass& pass, ControlHandle taken, std::string& check) {
  const Program& p = program_;
  const MainWindow& main = p.main;
  const auto broken = [&check](const char* name, std::string message) {
    check = name;
    return std::optional<std::string>(std::move(message));
  };

  if (std::string world = ValidateWorld(p.world); !world.empty()) {
    return broken("world", world);
  }

  // Start/Stop: only its event toggles, and the caption names the next click's action.
  const std::int32_t running = taken == main.startStopButton ? 1 - before_.running : before_.running;
  if (p.app.running != running) {
    return broken("running", "running is " + std::to_string(p.app.running) + ", not " + std::to_string(running));
  }
  const std::string& caption = toolkit_.ControlAt(main.startStopButton).text;
  if (caption != (running == 1 ? "Stop" : "Start")) {
    return broken("caption", "the button reads \"" + caption + "\" while running is " + std::to_string(running));
  }
  if (toolkit_.ControlAt(main.stepButton).enabled != (running == 0)) {
    return broken("step button", std::string("\"Schritt\" is ") +
                                     (running == 0 ? "disabled while stopped" : "enabled while running"));
  }
  // Gravity follows the check box: its own event, or a scene that was opened.
  const bool opened = taken == main.openAction;
  if (p.app.gravityOn != toolkit_.ControlAt(main.gravityCheckBox).state ||
      (taken != main.gravityCheckBox && !opened && p.app.gravityOn != before_.gravityOn)) {
    return broken("gravity", "gravity " + std::to_string(p.app.gravityOn) + " after " +
                                 std::to_string(before_.gravityOn) + ", the box says " +
                                 std::to_string(toolkit_.ControlAt(main.gravityCheckBox).state));
  }
  const int paceEntry = toolkit_.ControlAt(main.paceChoice).state;
  if (paceEntry < 0 || paceEntry >= static_cast<int>(std::size(kPaces)) ||
      p.loop.pacer.StepsPerSecond() != kPaces[paceEntry].stepsPerSecond) {
    return broken("pace", "the pace runs " + std::to_string(p.loop.pacer.StepsPerSecond()) +
                              " steps per second with entry " + std::to_string(paceEntry) + " chosen");
  }

  // Every sixth pass renders while running, every pass while stopped, a single step too;
  // from 120/s down every running pass shows a picture besides.
  const std::int32_t counter = running == 1 ? (before_.renderPassCounter + 1) % kPassesPerRender : 0;
  const int renders = toolkit_.CountCalls("SetViewImage");
  const bool everyStep = running == 1 && ShowsEveryStep(p.loop.pacer.StepsPerSecond());
  if (p.loop.renderPassCounter != counter || renders != (counter == 0 || everyStep ? 1 : 0)) {
    return broken("render pace", "render counter " + std::to_string(p.loop.renderPassCounter) + " after " +
                                     std::to_string(before_.renderPassCounter) + ", " + std::to_string(renders) +
                                     " renders");
  }
  if (!std::isfinite(p.app.fps) || p.app.fps < 0.0F || std::fmod(p.app.fps, 2.0F) != 0.0F ||
      p.app.nextFpsTime < before_.nextFpsTime) {
    return broken("fps", "fps " + std::to_string(p.app.fps) + ", next update at " + std::to_string(p.app.nextFpsTime));
  }
  const int count = p.world.particles.Count();
  const std::string shown = "Teilchen: " + std::to_string(count);
  if (renders == 1 && toolkit_.ControlAt(main.particleCountLabel).text != shown) {
    return broken("count label", "the label reads \"" + toolkit_.ControlAt(main.particleCountLabel).text +
                                     "\" with " + std::to_string(count) + " particles");
  }
  const std::string stepsShown = "Schritte: " + std::to_string(p.world.steps);
  if (renders == 1 && toolkit_.ControlAt(main.stepCountLabel).text != stepsShown) {
    return broken("step label", "the label reads \"" + toolkit_.ControlAt(main.stepCountLabel).text + "\" after " +
                                    std::to_string(p.world.steps) + " steps");
  }

  // The pointer in view coordinates; outside it keeps the last position.
  const bool inside = InsideClient(pass.x, pass.y);
  const PointerState& pointer = p.pointer;
  if (pointer.inside != inside || pointer.mouseX != (inside ? pass.x - kWorldViewLeft : pointer.prevMouseX) ||
      pointer.mouseY != (inside ? pass.y : pointer.prevMouseY)) {
    return broken("pointer", "pointer at " + std::to_string(pointer.mouseX) + ", " + std::to_string(pointer.mouseY) +
                                 (pointer.inside ? " inside" : " outside") + " for client " + std::to_string(pass.x) +
                                 ", " + std::to_string(pass.y));
  }
  const bool bothInside = inside && before_.pointerInside;
  if (pointer.deltaX != (bothInside ? pointer.mouseX - pointer.prevMouseX : 0) ||
      pointer.deltaY != (bothInside ? pointer.mouseY - pointer.prevMouseY : 0)) {
    return broken("pointer", "delta " + std::to_string(pointer.deltaX) + ", " + std::to_string(pointer.deltaY));
  }
  // After a dialog or a question the left button counts as up until it has been seen up.
  const bool asked = toolkit_.CountCalls("Ask ") > 0;
  const bool blocked = before_.leftBlocked || taken == main.saveAction || opened || asked;
  if (blocked && pointer.leftPhase != ButtonPhase::Idle) {
    return broken("pointer phase", "the left button is not idle while blocked after a dialog");
  }
  // The window system's events in the view may add a Pressed and a Released
  // the samples did not see, on their pass and the next.
  const bool latched = pass.viewPress || pass.viewRelease || before_.viewEvents;
  if (std::string phase = CheckPhase("left", before_.leftPhase, pointer.leftPhase, pass.left);
      !blocked && !latched && !phase.empty()) {
    return broken("pointer phase", phase);
  }
  if (std::string phase = CheckPhase("right", before_.rightPhase, pointer.rightPhase, pass.right); !phase.empty()) {
    return broken("pointer phase", phase);
  }

  // The zoom keys step about the view's centre or go home; the pan follows
  // the pointer while the right button is held, up to its limit; an opened
  // scene brings its own of both. The label shows the zoom.
  if (std::abs(std::int64_t{p.app.pan.panX}) > kPanLimit || std::abs(std::int64_t{p.app.pan.panY}) > kPanLimit) {
    return broken("pan", "pan " + PanText(p.app.pan) + " past the limit");
  }
  ViewPan pan = pass.pan ? ViewPan{pass.pan->panX, pass.pan->panY} : before_.pan;
  ViewScale zoom = before_.zoom;
  if (taken == main.zoomInAction || taken == main.zoomOutAction) {
    // At either end nothing changes.
    zoom = ViewScale(zoom.Level() + (taken == main.zoomInAction ? 1 : -1));
    constexpr int kCentre = kWorldViewSize / 2;
    if (zoom != before_.zoom) {
      pan = {PanAfterZoom(before_.zoom, zoom, kCentre, pan.panX), PanAfterZoom(before_.zoom, zoom, kCentre, pan.panY)};
    }
  } else if (taken == main.zoomHomeAction) {
    zoom = ViewScale();
    pan = {};
  }
  if (pointer.rightPhase == ButtonPhase::Held) {
    pan = {zoom.PanMovedBy(pan.panX, pointer.deltaX), zoom.PanMovedBy(pan.panY, pointer.deltaY)};
  }
  if (!opened && (p.app.pan.panX != pan.panX || p.app.pan.panY != pan.panY || p.app.zoom != zoom)) {
    return broken("pan", "pan " + PanText(p.app.pan) + " at level " + std::to_string(p.app.zoom.Level()) + ", not " +
                             PanText(pan) + " at " + std::to_string(zoom.Level()));
  }
  if (toolkit_.ControlAt(main.zoomLabel).text != ZoomCaption(p.app.zoom)) {
    return broken("zoom label", "the label reads \"" + toolkit_.ControlAt(main.zoomLabel).text + "\" at level " +
                                    std::to_string(p.app.zoom.Level()));
  }

  // Particles: within the bound, and only placement, detonations and whole
  // world states (undo, redo, a scene) add any; only those turn the id
  // counter back.
  const bool restored = taken == main.undoAction || taken == main.redoAction || opened;
  if (count > kMaxParticles || (!restored && p.world.nextId < before_.nextId)) {
    return broken("count", std::to_string(count) + " particles, next id " + std::to_string(p.world.nextId) +
                               " after " + std::to_string(before_.nextId));
  }
  const bool placing = pointer.leftPhase == ButtonPhase::Released;
  if (taken == main.clearButton && !placing) {
    if (const ::testing::AssertionResult floor = testing::IsFloorRow(p.world, p.world.nextId - kFloorCount); !floor) {
      return broken("clear", std::string("not the floor row after \"Leeren\": ") + floor.message());
    }
  } else if (taken != main.clearButton && !restored && taken != main.stepButton && !placing && running == 0 &&
             count > before_.count) {
    return broken("count", std::to_string(count - before_.count) + " particles appeared with nothing placing them");
  }
  if (p.app.tool.grabbedId < 0) {
    return broken("grab", "grabbed id " + std::to_string(p.app.tool.grabbedId));
  }
  if (p.main.worldImage.Width() != kWorldViewSize || p.main.worldImage.Height() != kWorldViewSize) {
    return broken("image", "the world image is " + std::to_string(p.main.worldImage.Width()) + " x " +
                               std::to_string(p.main.worldImage.Height()));
  }
  if (extra_) {
    if (std::string message = extra_(p); !message.empty()) {
      return broken("extra", message);
    }
  }
  return std::nullopt;
}

std::optional<Failure> RunScript(const InputScript& script, const ExtraCheck& extra) {
  Session session(script.seed, extra);
  for (std::size_t index = 0; index < script.passes.size() && !session.Ended(); ++index) {
    if (std::optional<Failure> failure = session.Run(script.passes[index], static_cast<int>(index))) {
      return failure;
    }
  }
  return std::nullopt;
}

// --- Generation ---

namespace {

// Worlds past these sizes are cleared (or stopped) first: the all-pairs
// physics step makes a crowded running world slow, and a fuzz pass should
// stay quick.
constexpr int kCrowded = 1500;
constexpr int kFull = 20000;
constexpr int kLineRow = 1;

}  // namespace

ScriptGenerator::ScriptGenerator(std::uint64_t seed, const std::vector<ClickTarget>& targets,
                                 const std::vector<std::string>& keys)
    : random_(seed * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL), targets_(targets), keys_(keys) {}

const ClickTarget* ScriptGenerator::Find(const std::string& name) const {
  const auto found = std::find_if(targets_.begin(), targets_.end(), [&](const auto& t) { return t.name == name; });
  return found != targets_.end() ? &*found : nullptr;
}

ScriptPass ScriptGenerator::Next(const Program& program) {
  if (next_ >= queue_.size()) {
    queue_.clear();
    next_ = 0;
    Plan(program);
  }
  return queue_[next_++];
}

void ScriptGenerator::PointAnywhere(int& x, int& y) {
  const int where = Up(99);
  if (where < 70) {  // the world view
    x = kWorldViewLeft + Up(kWorldViewSize - 1);
    y = Up(kLayout.clientHeight - 1);
  } else if (where < 82) {  // over the control column
    x = Up(kWorldViewLeft - 1);
    y = Up(kLayout.clientHeight - 1);
  } else if (where < 90) {  // the edges of the client area and of the view
    const int xs[] = {0, kWorldViewLeft - 1, kWorldViewLeft, kLayout.clientWidth - 1};
    const int ys[] = {0, kLayout.clientHeight - 1};
    x = xs[Up(3)];
    y = ys[Up(1)];
  } else if (where < 95) {  // the toolkit's outside report
    x = -1;
    y = -1;
  } else {  // past the right or the bottom edge
    x = kLayout.clientWidth + Up(200);
    y = Up(1) == 0 ? Up(kLayout.clientHeight - 1) : kLayout.clientHeight + Up(200);
  }
}

void ScriptGenerator::Hold(int passes) {
  for (int pass = 0; pass < passes; ++pass) {
    queue_.push_back(last_);
    last_.click.clear();
    last_.row.reset();
    last_.key.clear();
    last_.file.reset();
    last_.pan.reset();
    last_.viewPress = false;
    last_.viewRelease = false;
  }
}

// Moves the pointer to (toX, toY) over `passes` passes with the buttons given;
// a move from or to outside the client area jumps on its last pass.
void ScriptGenerator::Stroke(int fromX, int fromY, int toX, int toY, int passes, bool left, bool right) {
  last_.left = left;
  last_.right = right;
  const bool jump = !InsideClient(fromX, fromY) || !InsideClient(toX, toY);
  for (int pass = 1; pass <= passes; ++pass) {
    if (jump) {
      last_.x = pass == passes ? toX : fromX;
      last_.y = pass == passes ? toY : fromY;
    } else {
      last_.x = fromX + (toX - fromX) * pass / passes;
      last_.y = fromY + (toY - fromY) * pass / passes;
    }
    Hold(1);
  }
}

void ScriptGenerator::Click(const ClickTarget& target) {
  last_.click = target.name;
  if (target.rows > 0) {
    // Mostly a row; now and then a click beside a list's rows, which clears
    // its selection (a choice box always has an entry chosen).
    last_.row = Chance(5) && !target.choice ? -1 : Up(target.rows - 1);
  }
  Hold(1);
}

// A key; the dialogs of saving and opening are answered with one of the
// session's files or cancelled. A crowded world is not saved: its file and
// its undo step would only make the passes slow.
void ScriptGenerator::Key(const std::string& key, int count) {
  last_.key = key;
  if (key == "Ctrl+S") {
    const char* names[] = {kSceneNames[0], kSceneNames[1], kNoFolder, ""};
    last_.file = count > kCrowded ? "" : names[Up(3)];
  } else if (key == "Ctrl+O") {
    const char* names[] = {kSceneNames[0], kSceneNames[1], kBadFile, kMissingFile, kStackFile, ""};
    last_.file = names[Up(5)];
  }
  Hold(1);
}

void ScriptGenerator::Plan(const Program& program) {
  const int count = program.world.particles.Count();
  const bool running = program.app.running == 1;
  const ClickTarget* clear = Find(kClear);
  const ClickTarget* startStop = Find(kStartStop);
  if (count > kFull || (count > kCrowded && (running || Chance(40)))) {
    Click(running && startStop != nullptr && Chance(50) ? *startStop : *clear);
    return;
  }
  // A press right after a release stays Released while held, and a drag tool
  // places its stroke again on every such pass; the gesture below does it
  // on purpose, and only now and then does the next gesture begin so.
  if (program.pointer.leftPhase == ButtonPhase::Released && (running || Chance(80))) {
    Hold(1);
    return;
  }

  int fromX = 0;
  int fromY = 0;
  int toX = 0;
  int toY = 0;
  PointAnywhere(fromX, fromY);
  PointAnywhere(toX, toY);
  // A press outside leaves the drag tools their last drag start, which may lie
  // anywhere: a stroke from there may fill the world, which only a stopped
  // world affords, and not often. So while running, presses are inside. A
  // line that fills the world takes its placement minutes (each new tile it
  // reaches scans the world), so that one is left out.
  const ViewScale zoom = program.app.zoom;
  const std::int64_t columns =
      std::abs(std::int64_t{zoom.ToWorld(toX - kWorldViewLeft, program.app.pan.panX)} - program.app.tool.dragStartX) /
          20 +
      1;
  const std::int64_t rows =
      std::abs(std::int64_t{zoom.ToWorld(toY, program.app.pan.panY)} - program.app.tool.dragStartY) / 20 + 1;
  const bool line = program.toolkit.windows.GetControlState(program.main.toolList) == kLineRow;
  const bool pressOutside = !running && (columns * rows <= kCrowded || (!line && Chance(5)));
  if (!pressOutside && !InsideClient(fromX, fromY)) {
    fromX = kWorldViewLeft + Up(kWorldViewSize - 1);
    fromY = Up(kLayout.clientHeight - 1);
  }
  // Zoomed out, a stroke across the view would fill the world: it covers
  // as much of the world as at 1:1.
  if (zoom.Out() && InsideClient(fromX, fromY) && InsideClient(toX, toY)) {
    toX = fromX + (toX - fromX) / zoom.Down();
    toY = fromY + (toY - fromY) / zoom.Down();
  }
  const int gesture = Up(109);
  if (gesture >= 100) {  // a key: every binding, the dialogs' too
    Key(keys_[static_cast<std::size_t>(Up(static_cast<int>(keys_.size()) - 1))], count);
  } else if (gesture < 14) {  // a click on a button or a check box
    std::vector<const ClickTarget*> buttons;
    for (const ClickTarget& target : targets_) {
      if (target.rows == 0) {
        buttons.push_back(&target);
      }
    }
    const ClickTarget* target = buttons[static_cast<std::size_t>(Up(static_cast<int>(buttons.size()) - 1))];
    if (target == startStop && !running && count > kCrowded) {
      target = clear;
    }
    Click(*target);
  } else if (gesture < 30) {  // a row of a list (a tool or a material) or an entry of a choice (the pace)
    std::vector<const ClickTarget*> lists;
    for (const ClickTarget& target : targets_) {
      if (target.rows > 0) {
        lists.push_back(&target);
      }
    }
    Click(*lists[static_cast<std::size_t>(Up(static_cast<int>(lists.size()) - 1))]);
  } else if (gesture < 52) {  // a left drag, sometimes begun or ended outside
    if (pressOutside && Chance(10)) {
      Stroke(fromX, fromY, -1, -1, 1, false, false);
      Stroke(-1, -1, -1, -1, 1 + Up(2), true, false);
    }
    Stroke(last_.x, last_.y, fromX, fromY, 1, true, false);
    Stroke(fromX, fromY, toX, toY, 1 + Up(12), true, false);
    if (Chance(10)) {
      Stroke(toX, toY, -1, -1, 1, true, false);
    }
    Stroke(last_.x, last_.y, last_.x, last_.y, 1, false, false);
  } else if (gesture < 55) {  // a press seen by one sample only
    Stroke(fromX, fromY, fromX, fromY, 1, true, false);
    Stroke(fromX, fromY, fromX, fromY, 1, false, false);
  } else if (gesture < 58) {  // a click in the view shorter than a pass: no sample or one sees it down
    if (fromX < kWorldViewLeft || fromX >= kLayout.clientWidth || fromY < 0 || fromY >= kLayout.clientHeight) {
      fromX = kWorldViewLeft + Up(kWorldViewSize - 1);
      fromY = Up(kLayout.clientHeight - 1);
    }
    const bool seen = Chance(50);
    last_.viewPress = true;
    last_.viewRelease = !seen;
    Stroke(fromX, fromY, fromX, fromY, 1, seen, false);
    last_.viewRelease = seen;
    Stroke(fromX, fromY, fromX, fromY, 1, false, false);
  } else if (gesture < 64) {  // a press right after a release
    if (running) {  // a short stroke, as it is placed once per held pass
      toX = std::clamp(fromX + Up(200) - 100, 0, kLayout.clientWidth - 1);
      toY = std::clamp(fromY + Up(200) - 100, 0, kLayout.clientHeight - 1);
    }
    Stroke(fromX, fromY, toX, toY, 1 + Up(3), true, false);
    Stroke(toX, toY, toX, toY, 1, false, false);
    Stroke(toX, toY, fromX, fromY, 1 + Up(3), true, false);
    Stroke(fromX, fromY, fromX, fromY, 1, false, false);
  } else if (gesture < 72) {  // a right drag during a left drag
    Stroke(fromX, fromY, fromX, fromY, 1, true, false);
    Stroke(fromX, fromY, toX, toY, 1 + Up(4), true, false);
    int panX = 0;
    int panY = 0;
    PointAnywhere(panX, panY);
    Stroke(toX, toY, toX, toY, 1, true, true);
    Stroke(toX, toY, panX, panY, 1 + Up(6), true, true);
    // Either button may come up first.
    const bool leftFirst = Chance(50);
    Stroke(panX, panY, panX, panY, 1, !leftFirst, leftFirst);
    Stroke(panX, panY, fromX, fromY, 1 + Up(3), !leftFirst, leftFirst);
    Stroke(fromX, fromY, fromX, fromY, 1, false, false);
  } else if (gesture < 78) {  // a pan with the right button
    Stroke(fromX, fromY, fromX, fromY, 1, false, true);
    Stroke(fromX, fromY, toX, toY, 1 + Up(8), false, true);
    Stroke(toX, toY, toX, toY, 1, false, false);
  } else if (gesture < 82) {  // far away: near the pan's limit, anywhere within it, or home
    const auto far = [this]() -> std::int32_t {
      switch (Up(3)) {
        case 0:
          return kPanLimit - Up(2000);
        case 1:
          return -kPanLimit + Up(2000);
        case 2:
          return Up(1) == 0 ? Up(kPanLimit) : -Up(kPanLimit);
        default:
          return 0;
      }
    };
    last_.pan = PanJump{far(), far()};
    Hold(1);
    if (Chance(50)) {  // and on towards the limit
      Stroke(fromX, fromY, fromX, fromY, 1, false, true);
      Stroke(fromX, fromY, toX, toY, 1 + Up(4), false, true);
      Stroke(toX, toY, toX, toY, 1, false, false);
    }
  } else {  // waiting: the simulation runs, the pointer rests or leaves
    if (Chance(30)) {
      Stroke(last_.x, last_.y, -1, -1, 1, false, false);
    }
    Hold(1 + Up(running ? 60 : 20));
  }
}

std::optional<Found> RunGenerated(std::uint64_t seed, const ExtraCheck& extra, int* passesRun,
                                  std::optional<std::chrono::steady_clock::time_point> deadline) {
  Session session(seed, extra);
  ScriptGenerator generator(seed, session.Targets(), session.Keys());
  RandomSource shape(seed ^ 0xA5A5A5A5A5A5A5A5ULL);
  const int length = 50 + shape.RandomUpTo(1450);
  const bool closes = shape.RandomUpTo(3) == 0;
  InputScript script{seed, {}};
  for (int index = 0; index < length; ++index) {
    if (deadline && std::chrono::steady_clock::now() >= *deadline) {
      break;
    }
    ScriptPass pass = generator.Next(session.program());
    if (closes && index == length - 1) {
      ScriptPass closing;
      closing.left = pass.left;
      closing.right = pass.right;
      closing.x = pass.x;
      closing.y = pass.y;
      closing.close = true;
      pass = closing;
    }
    script.passes.push_back(pass);
    if (passesRun != nullptr) {
      ++*passesRun;
    }
    if (std::optional<Failure> failure = session.Run(pass, index)) {
      return Found{std::move(script), std::move(*failure)};
    }
  }
  return std::nullopt;
}

InputScript Reduce(const InputScript& script, const Failure& failure, const ExtraCheck& extra,
                   std::chrono::steady_clock::duration budget) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  InputScript best = script;
  best.passes.resize(std::min(best.passes.size(), static_cast<std::size_t>(failure.pass) + 1));
  // Halving chunks, then single passes until none can go: no pass of the
  // result can be dropped alone (when the time sufficed).
  for (std::size_t chunk = std::max<std::size_t>(best.passes.size() / 2, 1);;) {
    bool dropped = false;
    std::size_t start = 0;
    while (start < best.passes.size() && std::chrono::steady_clock::now() < deadline) {
      InputScript trial = best;
      const auto first = trial.passes.begin() + static_cast<std::ptrdiff_t>(start);
      trial.passes.erase(first, first + static_cast<std::ptrdiff_t>(std::min(chunk, trial.passes.size() - start)));
      const std::optional<Failure> again = RunScript(trial, extra);
      if (again && again->check == failure.check) {
        trial.passes.resize(static_cast<std::size_t>(again->pass) + 1);
        best = std::move(trial);
        dropped = true;
      } else {
        start += chunk;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline || (chunk == 1 && !dropped)) {
      return best;
    }
    chunk = std::max<std::size_t>(chunk / 2, 1);
  }
}

CampaignResult RunCampaign(const CampaignOptions& options) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(options.seconds));
  std::atomic<std::uint64_t> nextSeed{options.firstSeed};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  CampaignResult result;
  const auto work = [&] {
    while (!stop) {
      const std::uint64_t seed = nextSeed++;
      if (options.seeds ? seed - options.firstSeed >= *options.seeds : std::chrono::steady_clock::now() >= deadline) {
        return;
      }
      int passes = 0;
      std::optional<Found> found = RunGenerated(seed, options.extra, &passes,
                                                     options.seeds ? std::nullopt : std::optional(deadline));
      const std::lock_guard lock(mutex);
      ++result.scripts;
      result.passes += static_cast<std::uint64_t>(passes);
      if (found && (!result.found || seed < result.found->script.seed)) {
        result.found = std::move(found);
        stop = true;
      }
    }
  };
  std::vector<std::thread> threads;
  for (int thread = 1; thread < std::max(options.threads, 1); ++thread) {
    threads.emplace_back(work);
  }
  work();
  for (std::thread& thread : threads) {
    thread.join();
  }
  return result;
}

}  // namespace brakovel::fuzz
