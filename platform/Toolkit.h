#pragma once

#include <cstdint>
#include <string>

#include "platform/Colour.h"
#include "platform/Image.h"
#include "platform/Services.h"
#include "platform/TextPainter.h"

namespace brakovel {

// Handles of windows and controls; 0 names nothing.
using WindowHandle = int;
using ControlHandle = int;

enum class ToolkitEventKind { None, Control, Close, Other };

struct ToolkitEvent {
  ToolkitEventKind kind = ToolkitEventKind::None;
};

enum class MouseButton { Left = 1, Right = 2 };

// What the program needs of the windowing system and of the operating system.
class Toolkit : public TickSource, public TextPainter {
 public:
  // A centred window with a fixed client area and a close box only; 0 when it
  // cannot be opened. Controls added next belong to it.
  virtual WindowHandle NewWindow(const std::string& title, int clientWidth, int clientHeight) = 0;
  virtual ControlHandle AddButton(int x, int y, int width, int height, const std::string& caption) = 0;
  virtual ControlHandle AddCheckBox(int x, int y, int width, int height, const std::string& caption) = 0;
  virtual ControlHandle AddIconList(int x, int y, int width, int height, const std::string& columnTitle,
                                    int columnWidth, bool keepSelectionVisible) = 0;
  virtual ControlHandle AddFrame(int x, int y, int width, int height, const std::string& caption) = 0;
  virtual ControlHandle AddImageView(int x, int y, int width, int height, const Image& image) = 0;
  virtual void InsertListItem(ControlHandle list, int position, const std::string& text, const Image& icon) = 0;
  virtual void SetControlText(ControlHandle control, const std::string& text) = 0;
  // Check box: 1 checked, 0 not. Icon list: the selected row, -1 when none.
  virtual int GetControlState(ControlHandle control) = 0;
  // Shows the image's present pixels before returning.
  virtual void SetViewImage(ControlHandle view, const Image& image) = 0;
  // Never waits: None when nothing is pending, else the next event.
  virtual ToolkitEvent PollEvent() = 0;
  // The control of the last Control event.
  virtual ControlHandle EventSource() = 0;
  // Pointer position in the client area; -1 for each coordinate when outside.
  virtual int PointerX(WindowHandle window) = 0;
  virtual int PointerY(WindowHandle window) = 0;
  // DrawTextAt comes from TextPainter.

  // System-wide button state, wherever the pointer is.
  virtual bool IsButtonDown(MouseButton button) = 0;
  // High-resolution counter, calibrated by the program.
  virtual std::int64_t PerformanceCounter() = 0;
  virtual void Sleep(int milliseconds) = 0;
};

}  // namespace brakovel
