#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Toolkit.h"

namespace brakovel::testing {

// A Toolkit without a display: controls and images live in memory, input is
// scripted per main-loop pass, time moves only by Sleep and by the test, and
// every call is recorded.
class HeadlessToolkit : public Toolkit {
 public:
  struct Row {
    std::string text;
    Image icon;
  };

  struct Control {
    ControlKind kind = ControlKind::Button;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string text;  // caption, or the list's column title
    int columnWidth = 0;
    bool keepSelectionVisible = false;
    int state = 0;  // check box: 0/1; list: selected row or -1; choice box: the chosen entry
    bool enabled = true;
    std::string tip;
    std::vector<Row> rows;  // a list's rows, or a choice box's entries (without icons)
    Image shown;            // image view: the pixels of the last SetViewImage
  };

  struct TextCall {
    int x = 0;
    int y = 0;
    std::string text;
    Colour textColour = 0;
    Colour backgroundColour = 0;
  };

  struct Binding {
    ControlHandle control = 0;
    KeyGesture gesture = KeyGesture::Click;
  };

  struct TextWindow {
    std::string title;
    std::string text;
    int timesShown = 0;
  };

  // What the test wants to happen at the start of one pass (the pass's PollEvent).
  struct PassScript {
    std::optional<ControlHandle> click;  // a Control event from this control
    std::optional<std::string> key;      // a key press, after the click
    bool close = false;                  // a Close event
    std::optional<ToolkitEvent> wheel;   // a Wheel event, after the key
    std::optional<bool> left;            // button states from this pass on
    std::optional<bool> right;
    std::optional<int> pointerX;  // client position from this pass on, -1 outside
    std::optional<int> pointerY;
    // Events of the left button in the world view that the window system
    // reports before this pass's sample, the press first: both together are
    // a tap no sample sees.
    bool viewPress = false;
    bool viewRelease = false;
  };

  // Passes count from 0: the first PollEvent call starts pass 0.
  PassScript& AtPass(int pass) { return script_[pass]; }
  // Queues a click now, as a user would between passes. Check boxes toggle
  // when the loop takes the event; a disabled control takes no click.
  void Click(ControlHandle control);
  // Chooses an entry of a choice box as the user would: it is chosen at once
  // and a Control event is queued. Nothing for an entry out of range or a
  // disabled box.
  void Choose(ControlHandle choiceBox, int entry);
  // Presses a key now: what its binding's gesture does by the user (Click or
  // Choose), or nothing for a key without a binding.
  void PressKey(const std::string& key);
  void RequestClose();
  // Turns the wheel by `notches` with the pointer at (x, y) in the image view.
  void TurnWheel(ControlHandle view, int notches, int x, int y);
  // What the user picks in the next file dialog, in turn: a path, or "" to
  // cancel. A dialog with no answer queued is cancelled.
  void AnswerFileDialog(const std::string& path) { fileAnswers_.push_back(path); }
  // The answer the user picks in the next question, in turn, by its index. A
  // question with no answer queued is closed, which picks its last answer.
  void AnswerQuestion(int answer) { questionAnswers_.push_back(answer); }
  // The window system's events of the left button in the world view, as a
  // press there and its release would give them (the button state is SetButtons').
  void PressInView() { clickLatch_.Press(); }
  void ReleaseInView() { clickLatch_.Release(); }
  void SetButtons(bool left, bool right);
  void SetPointer(int x, int y);
  // Chooses a list row as a click on it would; it raises no event in the loop's sense.
  void SelectRow(ControlHandle list, int row);

  void SetTickCount(std::int32_t ticks) { ticks_ = ticks; }
  void SetCounterPerMillisecond(std::int64_t rate) { counterPerMillisecond_ = rate; }
  void AdvanceMilliseconds(std::int64_t milliseconds);
  void FailNewWindow() { failNewWindow_ = true; }
  // From now on DrawTextAt also fills a width x height box at its position in
  // the text colour, so a test can see what is drawn over the text.
  void PaintTextAsBox(int width, int height) {
    textBoxWidth_ = width;
    textBoxHeight_ = height;
  }
  // From now on SamplePointer and GetControlState are recorded too
  // ("SamplePointer 1", "GetControlState 5").
  void RecordQueries() { recordQueries_ = true; }

  const Control& ControlAt(ControlHandle handle) const { return controls_.at(static_cast<std::size_t>(handle)); }
  // Handle of the first control of this kind with this text, 0 if none.
  ControlHandle Find(ControlKind kind, const std::string& text) const;
  int ControlCount() const { return static_cast<int>(controls_.size()) - 1; }
  const std::vector<TextCall>& TextCalls() const { return textCalls_; }
  const std::vector<std::string>& Calls() const { return calls_; }
  const std::map<std::string, Binding>& Bindings() const { return bindings_; }
  // The window ShowTextWindow opened; timesShown is 0 before the first.
  const TextWindow& ShownTextWindow() const { return textWindow_; }
  // The texts ShowMessage showed, in order.
  const std::vector<std::string>& Messages() const { return messages_; }
  // The questions Ask asked, in order.
  const std::vector<std::string>& Questions() const { return questions_; }
  // The tips ShowTipAt showed, in order.
  const std::vector<TextCall>& Tips() const { return tips_; }
  int CountCalls(const std::string& prefix) const;
  void ClearCalls() { calls_.clear(); }
  void ClearTextCalls() { textCalls_.clear(); }
  int PassesStarted() const { return pollCount_; }

  WindowHandle NewWindow(const std::string& title, int clientWidth, int clientHeight) override;
  ControlHandle AddButton(int x, int y, int width, int height, const std::string& caption) override;
  ControlHandle AddCheckBox(int x, int y, int width, int height, const std::string& caption) override;
  ControlHandle AddIconList(int x, int y, int width, int height, const std::string& columnTitle, int columnWidth,
                            bool keepSelectionVisible) override;
  ControlHandle AddFrame(int x, int y, int width, int height, const std::string& caption) override;
  ControlHandle AddImageView(int x, int y, int width, int height, const Image& image) override;
  ControlHandle AddLabel(int x, int y, int width, int height, const std::string& text) override;
  ControlHandle AddChoiceBox(int x, int y, int width, int height, const std::vector<std::string>& entries) override;
  ControlHandle AddAction() override;
  void SetControlEnabled(ControlHandle control, bool enabled) override;
  void SetControlTip(ControlHandle control, const std::string& tip) override;
  void ShowTipAt(ControlHandle control, int x, int y, const std::string& tip) override;
  void BindKey(const std::string& key, ControlHandle control, KeyGesture gesture) override;
  void ShowTextWindow(const std::string& title, const std::string& text) override;
  std::string ChooseFileToSave(const std::string& title, const std::string& suggested) override;
  std::string ChooseFileToOpen(const std::string& title, const std::string& suggested) override;
  void ShowMessage(const std::string& title, const std::string& text) override;
  int Ask(const std::string& title, const std::string& question, const std::vector<std::string>& answers) override;
  void InsertListItem(ControlHandle list, int position, const std::string& text, const Image& icon) override;
  void SetControlText(ControlHandle control, const std::string& text) override;
  int GetControlState(ControlHandle control) override;
  void SetControlState(ControlHandle control, int state) override;
  void SetViewImage(ControlHandle view, const Image& image) override;
  ToolkitEvent PollEvent() override;
  PointerSample SamplePointer(WindowHandle window) override;
  void DrawTextAt(Image& image, int x, int y, const std::string& text, Colour textColour,
                  Colour backgroundColour) override;
  std::int64_t PerformanceCounter() override;
  void Sleep(int milliseconds) override;
  void SleepUntil(std::int64_t counter) override;
  std::int32_t TickCount() override;

 private:
  ControlHandle Add(Control control);
  std::string AnswerDialog();
  void Record(std::string call) { calls_.push_back(std::move(call)); }

  std::vector<Control> controls_ = std::vector<Control>(1);  // handle 0 names nothing
  std::vector<ToolkitEvent> pending_;
  std::map<int, PassScript> script_;
  std::vector<TextCall> textCalls_;
  std::map<std::string, Binding> bindings_;
  TextWindow textWindow_;
  std::vector<std::string> fileAnswers_;
  std::vector<std::string> messages_;
  std::vector<int> questionAnswers_;
  std::vector<std::string> questions_;
  std::vector<TextCall> tips_;
  ClickLatch clickLatch_;
  std::vector<std::string> calls_;
  bool left_ = false;
  bool right_ = false;
  int pointerX_ = -1;
  int pointerY_ = -1;
  int pollCount_ = 0;
  bool failNewWindow_ = false;
  bool recordQueries_ = false;
  int textBoxWidth_ = 0;
  int textBoxHeight_ = 0;
  std::int32_t ticks_ = 1;
  std::int64_t counter_ = 0;
  std::int64_t counterPerMillisecond_ = 1000;
};

}  // namespace brakovel::testing
