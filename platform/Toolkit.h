#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ClickLatch.h"
#include "platform/Colour.h"
#include "platform/Image.h"
#include "platform/Services.h"
#include "platform/TextPainter.h"

namespace brakovel {

// Handles of windows and controls; 0 names nothing.
using WindowHandle = int;
using ControlHandle = int;

// What a handle names, as both back ends keep it.
enum class ControlKind { Window, Button, CheckBox, IconList, Frame, ImageView, Label, ChoiceBox, Action };

// Wheel: the mouse wheel turned over an image view, by whole notches.
enum class ToolkitEventKind { None, Control, Close, Wheel, Other };

struct ToolkitEvent {
  ToolkitEventKind kind = ToolkitEventKind::None;
  ControlHandle source = 0;  // the control of a Control or Wheel event, else 0
  // A Wheel event's notches, away from the user positive, and the pointer's
  // position in the source control at that moment.
  int notches = 0;
  int x = 0;
  int y = 0;

  bool operator==(const ToolkitEvent&) const = default;
};

// What a bound key does to its control, as the user's own gesture on it
// would: a click (button, check box, action), or choosing the next or the
// previous entry of a choice box (nothing at either end).
enum class KeyGesture { Click, ChooseNext, ChoosePrevious };

// One sample of the pointer: both buttons system-wide, wherever the pointer
// is and whichever window has the focus, and the position in a window's
// client area, (-1, -1) unless the user sees that client area under the
// pointer (outside it, or the window unmapped, minimised or covered there).
struct PointerSample {
  bool left = false;
  bool right = false;
  int x = -1;
  int y = -1;
  // What the window system's events of the left button in the world view
  // add since the previous sample; nothing where it reports none.
  ClickLatched click;
};

// The operating system's clocks: the tick count particles age by, the
// counter the loop paces and measures with, and sleeping.
class Clock : public TickSource {
 public:
  // High-resolution counter, calibrated by the program.
  virtual std::int64_t PerformanceCounter() = 0;
  virtual void Sleep(int milliseconds) = 0;
  // Suspends the thread until PerformanceCounter reaches `counter`; returns
  // at once when it has.
  virtual void SleepUntil(std::int64_t counter) = 0;
};

// Windows, their controls, the events they raise and the pointer over them.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // A centred window with a fixed client area and a close box only; 0 when it
  // cannot be opened. Controls added next belong to it.
  virtual WindowHandle NewWindow(const std::string& title, int clientWidth, int clientHeight) = 0;
  virtual ControlHandle AddButton(int x, int y, int width, int height, const std::string& caption) = 0;
  virtual ControlHandle AddCheckBox(int x, int y, int width, int height, const std::string& caption) = 0;
  virtual ControlHandle AddIconList(int x, int y, int width, int height, const std::string& columnTitle,
                                    int columnWidth, bool keepSelectionVisible) = 0;
  virtual ControlHandle AddFrame(int x, int y, int width, int height, const std::string& caption) = 0;
  virtual ControlHandle AddImageView(int x, int y, int width, int height, const Image& image) = 0;
  // Static text; SetControlText changes it.
  virtual ControlHandle AddLabel(int x, int y, int width, int height, const std::string& text) = 0;
  // A drop-down choice among the entries with the first one chosen; each
  // choice by the user raises a Control event. GetControlState: the entry.
  virtual ControlHandle AddChoiceBox(int x, int y, int width, int height, const std::vector<std::string>& entries) = 0;
  // A control without a widget of its own, for commands that only keys
  // reach: it raises a Control event whenever a key bound to it is pressed.
  virtual ControlHandle AddAction() = 0;
  // A disabled control takes no clicks, choices or keys.
  virtual void SetControlEnabled(ControlHandle control, bool enabled) = 0;
  // A short help text shown while the pointer rests on the control.
  virtual void SetControlTip(ControlHandle control, const std::string& tip) = 0;
  // Shows a short tip at once beside the point (x, y) of the control, in a
  // window of its own that covers no part of the control under the point; it
  // goes when the pointer moves away or after a few seconds.
  virtual void ShowTipAt(ControlHandle control, int x, int y, const std::string& tip) = 0;
  // From now on the key, pressed while any of the program's windows is
  // active and whatever control has the focus, acts on the control as the
  // gesture would: the same Control event follows, and the focused control
  // never sees the key. Keys are named as "Space", "S", "+", "-", "F1",
  // "Ctrl+Shift+Z": modifiers first, each followed by '+'. A key bound again
  // acts on its latest control only.
  virtual void BindKey(const std::string& key, ControlHandle control, KeyGesture gesture) = 0;
  // A window of its own beside the main window showing the text (lines split
  // at '\n', columns at '\t'; pages at '\f', each under a tab captioned by its
  // first line); it never blocks the caller, raises no events and closes
  // with its close box or Escape. Showing it again replaces the text and
  // brings it to the front.
  virtual void ShowTextWindow(const std::string& title, const std::string& text) = 0;
  virtual void InsertListItem(ControlHandle list, int position, const std::string& text, const Image& icon) = 0;
  virtual void SetControlText(ControlHandle control, const std::string& text) = 0;
  // Check box: 1 checked, 0 not. Icon list: the selected row, -1 when none.
  virtual int GetControlState(ControlHandle control) = 0;
  // Check box: checks it (1) or clears it (0) as the program's own change,
  // which raises no event.
  virtual void SetControlState(ControlHandle control, int state) = 0;
  // Shows the image's present pixels before returning.
  virtual void SetViewImage(ControlHandle view, const Image& image) = 0;
  // Never waits: None when nothing is pending, else the next event.
  virtual ToolkitEvent PollEvent() = 0;
  // Buttons and pointer from one query of the windowing system.
  virtual PointerSample SamplePointer(WindowHandle window) = 0;
};

// The windowing system's modal dialogs: the caller waits while one is open,
// and no key of the program acts meanwhile.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // `suggested` is the path the dialog starts at ("" for the working folder).
  // The path chosen, or "" when the user cancelled. A save dialog asks before
  // it names an existing file.
  virtual std::string ChooseFileToSave(const std::string& title, const std::string& suggested) = 0;
  virtual std::string ChooseFileToOpen(const std::string& title, const std::string& suggested) = 0;
  // A warning over the main window: returns once the user has taken note.
  virtual void ShowMessage(const std::string& title, const std::string& text) = 0;
  // A question over the main window with one button per answer: the index of
  // the answer chosen; closing the question chooses the last.
  virtual int Ask(const std::string& title, const std::string& question, const std::vector<std::string>& answers) = 0;
};

// A back end plays every role.
class Toolkit : public WindowSystem, public Dialogs, public Clock, public TextPainter {};

// The roles the program is handed; each may come from another object (a
// benchmark keeps the real windows and replaces only the clock).
struct ToolkitRoles {
  // Implicit: one back end serves all roles.
  ToolkitRoles(Toolkit& toolkit) : windows(toolkit), dialogs(toolkit), clock(toolkit), text(toolkit) {}
  ToolkitRoles(WindowSystem& windowSystem, Dialogs& dialogBoxes, Clock& clocks, TextPainter& painter)
      : windows(windowSystem), dialogs(dialogBoxes), clock(clocks), text(painter) {}

  WindowSystem& windows;
  Dialogs& dialogs;
  Clock& clock;
  TextPainter& text;
};

}  // namespace brakovel
