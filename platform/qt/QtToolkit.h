#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/SystemClock.h"
#include "platform/Toolkit.h"

// Kept out of this header so that users of the toolkit need no Qt headers.
class QWidget;

namespace brakovel {

// The Toolkit on Qt 6 Widgets. It makes the application object itself unless
// one exists already, and makes none when no display can be reached: then
// NewWindow returns 0 and nothing else is ever created.
class QtToolkit : public Toolkit {
 public:
  QtToolkit();
  ~QtToolkit() override;
  QtToolkit(const QtToolkit&) = delete;
  QtToolkit& operator=(const QtToolkit&) = delete;

  // False when no display could be reached at construction.
  bool HasDisplay() const;
  // The widget behind a window or control handle; nullptr for handles naming nothing.
  QWidget* WidgetOf(int handle) const;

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
  void DrawTextAt(Image& image, int x, int y, const std::string& text, Colour textColour,
                  Colour backgroundColour) override;
  PointerSample SamplePointer(WindowHandle window) override;
  std::int64_t PerformanceCounter() override;
  void Sleep(int milliseconds) override;
  void SleepUntil(std::int64_t counter) override;
  std::int32_t TickCount() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  SystemClock clock_;
};

}  // namespace brakovel
