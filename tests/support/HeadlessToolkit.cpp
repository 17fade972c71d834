/*
 * Plays the part of a window system in memory, so that tests can drive a main loop and look at
 * what it did. Controls sit in one vector whose index is the handle, and user actions either queue
 * events or change the pointer state. PollEvent starts a pass: it applies what the test scripted
 * for that pass and then hands out at most one queued event, while SamplePointer reports the state
 * the pass left. Both clocks stand still until a sleep or the test moves them. Calls that are
 * logged enter the log before they take effect, so a refused or failed call shows up there too.
 */
#include "tests/support/HeadlessToolkit.h"

#include <algorithm>
#include <utility>

namespace brakovel::testing {

// Whether the control is enabled is checked when the click is queued, not when PollEvent delivers
// it, so a control disabled in between still gives its event. An unknown handle throws from at().
void HeadlessToolkit::Click(ControlHandle control) {
  if (!controls_.at(static_cast<std::size_t>(control)).enabled) {
    return;
  }
  pending_.push_back({ToolkitEventKind::Control, control});
}

void HeadlessToolkit::Choose(ControlHandle choiceBox, int entry) {
  Control& box = controls_.at(static_cast<std::size_t>(choiceBox));
  if (!box.enabled || entry < 0 || entry >= static_cast<int>(box.rows.size())) {
    return;
  }
  // The state changes before the loop sees the event, unlike a check box, which changes on
  // delivery. Choosing the entry that is already chosen still queues an event.
  box.state = entry;
  pending_.push_back({ToolkitEventKind::Control, choiceBox});
}

void HeadlessToolkit::PressKey(const std::string& key) {
  const auto binding = bindings_.find(key);
  if (binding == bindings_.end()) {
    return;
  }
  const ControlHandle control = binding->second.control;
  switch (binding->second.gesture) {
    case KeyGesture::Click:
      // Gesture and control kind must fit: a Click binding does nothing on a choice box, and the
      // two choosing gestures do nothing on other kinds.
      if (ControlAt(control).kind != ControlKind::ChoiceBox) {
        Click(control);
      }
      break;
    case KeyGesture::ChooseNext:
    case KeyGesture::ChoosePrevious:
      if (ControlAt(control).kind == ControlKind::ChoiceBox) {
        // Stepping does not wrap round. With three entries, next from 2 asks for 3 and previous
        // from 0 asks for -1; Choose refuses both, so no event is queued.
        Choose(control, ControlAt(control).state + (binding->second.gesture == KeyGesture::ChooseNext ? 1 : -1));
      }
      break;
  }
}

void HeadlessToolkit::RequestClose() { pending_.push_back({ToolkitEventKind::Close, 0}); }

void HeadlessToolkit::TurnWheel(ControlHandle view, int notches, int x, int y) {
  pending_.push_back({ToolkitEventKind::Wheel, view, notches, x, y});
}

void HeadlessToolkit::SetButtons(bool left, bool right) {
  left_ = left;
  right_ = right;
}

void HeadlessToolkit::SetPointer(int x, int y) {
  pointerX_ = x;
  pointerY_ = y;
}

void HeadlessToolkit::SelectRow(ControlHandle list, int row) {
  // The row is stored without a check against the list's rows, and nothing is logged.
  controls_.at(static_cast<std::size_t>(list)).state = row;
}

void HeadlessToolkit::AdvanceMilliseconds(std::int64_t milliseconds) {
  // Both clocks move together: at a rate of 1000, 16 milliseconds add 16000 to the counter and 16
  // to the ticks. The tick sum is made in 64 bits and then narrowed, so one step past 2147483647
  // gives -2147483648.
  counter_ += milliseconds * counterPerMillisecond_;
  ticks_ = static_cast<std::int32_t>(ticks_ + milliseconds);
}

ControlHandle HeadlessToolkit::Find(ControlKind kind, const std::string& text) const {
  // Slot 0 holds a default Control that stands for no handle, so the search starts at 1 and 0 is
  // free to mean not found.
  for (std::size_t handle = 1; handle < controls_.size(); ++handle) {
    if (controls_[handle].kind == kind && controls_[handle].text == text) {
      return static_cast<ControlHandle>(handle);
    }
  }
  return 0;
}

int HeadlessToolkit::CountCalls(const std::string& prefix) const {
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const std::string& call) {
    // This is a plain text prefix, so "SetControlState 1" also counts calls for handle 10. End the
    // prefix with a space to match one handle only.
    return call.compare(0, prefix.size(), prefix) == 0;
  }));
}

namespace {

HeadlessToolkit::Control MakeControl(ControlKind kind, int x, int y, int width, int height, const std::string& text) {
  HeadlessToolkit::Control control;
  control.kind = kind;
  control.x = x;
  control.y = y;
  control.width = width;
  control.height = height;
  control.text = text;
  return control;
}

}  // namespace

// Controls are never removed, so a handle stays valid once given. A reference from ControlAt does
// not, since the vector may move its contents when it grows.
ControlHandle HeadlessToolkit::Add(Control control) {
  controls_.push_back(std::move(control));
  return static_cast<ControlHandle>(controls_.size() - 1);
}

WindowHandle HeadlessToolkit::NewWindow(const std::string& title, int clientWidth, int clientHeight) {
  Record("NewWindow " + title);
  // The attempt is already logged, but no control is added. Nothing resets the flag, so later
  // attempts fail as well.
  if (failNewWindow_) {
    return 0;
  }
  return Add(MakeControl(ControlKind::Window, 0, 0, clientWidth, clientHeight, title));
}

ControlHandle HeadlessToolkit::AddButton(int x, int y, int width, int height, const std::string& caption) {
  Record("AddButton " + caption);
  return Add(MakeControl(ControlKind::Button, x, y, width, height, caption));
}

ControlHandle HeadlessToolkit::AddCheckBox(int x, int y, int width, int height, const std::string& caption) {
  Record("AddCheckBox " + caption);
  return Add(MakeControl(ControlKind::CheckBox, x, y, width, height, caption));
}

ControlHandle HeadlessToolkit::AddIconList(int x, int y, int width, int height, const std::string& columnTitle,
                                           int columnWidth, bool keepSelectionVisible) {
  Record("AddIconList " + columnTitle);
  Control list = MakeControl(ControlKind::IconList, x, y, width, height, columnTitle);
  list.columnWidth = columnWidth;
  list.keepSelectionVisible = keepSelectionVisible;
  // The default state of 0 would mean that the first row is selected; -1 means none.
  list.state = -1;
  return Add(std::move(list));
}

ControlHandle HeadlessToolkit::AddFrame(int x, int y, int width, int height, const std::string& caption) {
  Record("AddFrame " + caption);
  return Add(MakeControl(ControlKind::Frame, x, y, width, height, caption));
}

ControlHandle HeadlessToolkit::AddImageView(int x, int y, int width, int height, const Image& image) {
  Record("AddImageView");
  Control view = MakeControl(ControlKind::ImageView, x, y, width, height, "");
  view.shown = image;
  return Add(std::move(view));
}

ControlHandle HeadlessToolkit::AddLabel(int x, int y, int width, int height, const std::string& text) {
  Record("AddLabel " + text);
  return Add(MakeControl(ControlKind::Label, x, y, width, height, text));
}

ControlHandle HeadlessToolkit::AddChoiceBox(int x, int y, int width, int height,
                                            const std::vector<std::string>& entries) {
  // The entries share one log line, such as "AddChoiceBox Low High". They are also stored as rows,
  // which gives Choose its valid range, and the state stays 0, the first entry.
  std::string call = "AddChoiceBox";
  Control box = MakeControl(ControlKind::ChoiceBox, x, y, width, height, "");
  for (const std::string& entry : entries) {
    call += " " + entry;
    box.rows.push_back({entry, Image()});
  }
  Record(call);
  return Add(std::move(box));
}

ControlHandle HeadlessToolkit::AddAction() {
  Record("AddAction");
  // An action has no place, size or text; its handle is what a key can be bound to and what a
  // Control event names.
  return Add(MakeControl(ControlKind::Action, 0, 0, 0, 0, ""));
}

void HeadlessToolkit::SetControlEnabled(ControlHandle control, bool enabled) {
  Record("SetControlEnabled " + std::to_string(control) + (enabled ? " 1" : " 0"));
  controls_.at(static_cast<std::size_t>(control)).enabled = enabled;
}

void HeadlessToolkit::SetControlTip(ControlHandle control, const std::string& tip) {
  Record("SetControlTip " + std::to_string(control) + " " + tip);
  controls_.at(static_cast<std::size_t>(control)).tip = tip;
}

void HeadlessToolkit::ShowTipAt(ControlHandle control, int x, int y, const std::string& tip) {
  Record("ShowTipAt " + std::to_string(control) + " " + std::to_string(x) + " " + std::to_string(y) + " " + tip);
  // Tips reuse TextCall with both colours left at 0. The control's handle is kept only in the log
  // line.
  tips_.push_back({x, y, tip, 0, 0});
}

void HeadlessToolkit::BindKey(const std::string& key, ControlHandle control, KeyGesture gesture) {
  Record("BindKey " + key);
  // Binding a key again replaces its earlier binding.
  bindings_[key] = {control, gesture};
}

void HeadlessToolkit::ShowTextWindow(const std::string& title, const std::string& text) {
  Record("ShowTextWindow " + title);
  textWindow_.title = title;
  textWindow_.text = text;
  textWindow_.timesShown += 1;
}

// Open and save dialogs take from the same queue, oldest answer first, so a test must queue its
// answers in the order the dialogs appear.
std::string HeadlessToolkit::AnswerDialog() {
  if (fileAnswers_.empty()) {
    return {};
  }
  std::string path = fileAnswers_.front();
  fileAnswers_.erase(fileAnswers_.begin());
  return path;
}

std::string HeadlessToolkit::ChooseFileToSave(const std::string& title, const std::string& suggested) {
  Record("ChooseFileToSave " + title + " [" + suggested + "]");
  return AnswerDialog();
}

std::string HeadlessToolkit::ChooseFileToOpen(const std::string& title, const std::string& suggested) {
  Record("ChooseFileToOpen " + title + " [" + suggested + "]");
  return AnswerDialog();
}

void HeadlessToolkit::ShowMessage(const std::string& title, const std::string& text) {
  Record("ShowMessage " + title);
  messages_.push_back(text);
}

int HeadlessToolkit::Ask(const std::string& title, const std::string& question,
                         const std::vector<std::string>& answers) {
  Record("Ask " + title);
  questions_.push_back(question);
  // With three answers and none queued the result is 2; an empty answer list gives -1. A queued
  // answer is returned without a range check.
  int answer = static_cast<int>(answers.size()) - 1;
  if (!questionAnswers_.empty()) {
    answer = questionAnswers_.front();
    questionAnswers_.erase(questionAnswers_.begin());
  }
  return answer;
}

void HeadlessToolkit::InsertListItem(ControlHandle list, int position, const std::string& text, const Image& icon) {
  Record("InsertListItem " + std::to_string(position) + " " + text);
  auto& rows = controls_.at(static_cast<std::size_t>(list)).rows;
  // Positions outside the list are pulled to its ends: with three rows, 99 appends at 3 and -1
  // inserts at 0. The selected row number is not adjusted, so after an insert above it the same
  // number names a different row.
  const auto at = static_cast<std::size_t>(std::clamp<int>(position, 0, static_cast<int>(rows.size())));
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), Row{text, icon});
}

void HeadlessToolkit::SetControlText(ControlHandle control, const std::string& text) {
  Record("SetControlText " + std::to_string(control) + " " + text);
  controls_.at(static_cast<std::size_t>(control)).text = text;
}

int HeadlessToolkit::GetControlState(ControlHandle control) {
  if (recordQueries_) {
    Record("GetControlState " + std::to_string(control));
  }
  return controls_.at(static_cast<std::size_t>(control)).state;
}

void HeadlessToolkit::SetControlState(ControlHandle control, int state) {
  Record("SetControlState " + std::to_string(control) + " " + std::to_string(state));
  controls_.at(static_cast<std::size_t>(control)).state = state;
}

void HeadlessToolkit::SetViewImage(ControlHandle view, const Image& image) {
  Record("SetViewImage");
  controls_.at(static_cast<std::size_t>(view)).shown = image;
}

ToolkitEvent HeadlessToolkit::PollEvent() {
  Record("PollEvent");
  // The count is read before it goes up, so the first call looks up pass 0. Calls that find no
  // event count as passes too.
  const auto scripted = script_.find(pollCount_++);
  if (scripted != script_.end()) {
    const PassScript& pass = scripted->second;
    // One pass may queue several events, but each call returns only one. A click and a key
    // scripted for pass 3 on an otherwise empty queue come out in passes 3 and 4.
    if (pass.click) {
      Click(*pass.click);
    }
    if (pass.key) {
      PressKey(*pass.key);
    }
    if (pass.wheel) {
      pending_.push_back(*pass.wheel);
    }
    if (pass.close) {
      RequestClose();
    }
    // A value the script leaves unset keeps what the earlier passes or the test set.
    left_ = pass.left.value_or(left_);
    right_ = pass.right.value_or(right_);
    pointerX_ = pass.pointerX.value_or(pointerX_);
    pointerY_ = pass.pointerY.value_or(pointerY_);
    if (pass.viewPress) {
      PressInView();
    }
    if (pass.viewRelease) {
      ReleaseInView();
    }
  }
  if (pending_.empty()) {
    return {};
  }
  // The event is copied because the erase below would leave a reference to the front pointing at
  // something else.
  const ToolkitEvent event = pending_.front();
  pending_.erase(pending_.begin());
  if (event.kind == ToolkitEventKind::Control) {
    Control& control = controls_.at(static_cast<std::size_t>(event.source));
    if (control.kind == ControlKind::CheckBox) {
      // A check box flips only as its event is taken, so GetControlState gives the old state while
      // the click still waits. Two queued clicks flip it twice.
      control.state = control.state != 0 ? 0 : 1;
    }
  }
  return event;
}

PointerSample HeadlessToolkit::SamplePointer(WindowHandle window) {
  if (recordQueries_) {
    Record("SamplePointer " + std::to_string(window));
  }
  const Control& client = controls_.at(static_cast<std::size_t>(window));
  // The far edges lie outside: in a client 800 wide, x 799 is inside and 800 is not. If either
  // coordinate is outside, both are reported as -1.
  const bool inside = pointerX_ >= 0 && pointerY_ >= 0 && pointerX_ < client.width && pointerY_ < client.height;
  return {left_, right_, inside ? pointerX_ : -1, inside ? pointerY_ : -1, clickLatch_.Sample(left_)};
}

void HeadlessToolkit::DrawTextAt(Image& image, int x, int y, const std::string& text, Colour textColour,
                                 Colour backgroundColour) {
  Record("DrawTextAt " + text);
  // Until PaintTextAsBox gives two positive sizes, the image stays untouched and the text is only
  // noted.
  if (textBoxWidth_ > 0 && textBoxHeight_ > 0) {
    FillBox(image, x, y, textBoxWidth_, textBoxHeight_, textColour);
  }
  textCalls_.push_back({x, y, text, textColour, backgroundColour});
}

std::int64_t HeadlessToolkit::PerformanceCounter() { return counter_; }

void HeadlessToolkit::Sleep(int milliseconds) {
  Record("Sleep " + std::to_string(milliseconds));
  AdvanceMilliseconds(milliseconds);
}

void HeadlessToolkit::SleepUntil(std::int64_t counter) {
  Record("SleepUntil " + std::to_string(counter));
  // A target already reached leaves both clocks alone, so time cannot run backwards here.
  if (counter <= counter_) {
    return;
  }
  // The tick count moves on by the whole milliseconds the counter crosses.
  if (counterPerMillisecond_ > 0) {
    // Each reading is divided on its own: at a rate of 1000, going from 1500 to 3200 gives 3 - 1 =
    // 2 ticks, where dividing the difference of 1700 would give 1. This must come before counter_
    // is overwritten.
    ticks_ = static_cast<std::int32_t>(ticks_ + counter / counterPerMillisecond_ - counter_ / counterPerMillisecond_);
  }
  counter_ = counter;
}

std::int32_t HeadlessToolkit::TickCount() { return ticks_; }

}  // namespace brakovel::testing
