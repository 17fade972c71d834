#pragma once

#include <chrono>
#include <memory>

struct xcb_connection_t;

namespace brakovel {

// How long a display server may take to answer a new client.
inline constexpr std::chrono::milliseconds kDisplayAnswerTimeout{5000};

// Whether Qt's platform plugin can start. Qt aborts the process when its
// platform cannot connect, so the display is probed before Qt sees it.
struct PlatformChoice {
  bool reachable = false;
  // No platform was named: the program runs on X11, where it reads the buttons.
  bool forceXcb = false;
  // The probe's X connection, to be held until Qt has made its own: a server
  // whose last client leaves resets and refuses new clients for a moment.
  std::shared_ptr<xcb_connection_t> x11;
};

// A connection to the X display DISPLAY names; none when the server refuses,
// fails or does not answer within `timeout`.
std::shared_ptr<xcb_connection_t> ConnectX11(std::chrono::milliseconds timeout = kDisplayAnswerTimeout);

// Follows QT_QPA_PLATFORM as Qt does: each platform of a ';'-separated list in
// turn. X11 and Wayland displays count as reachable only when their server
// answers within `timeout`; other platforms are left to Qt.
PlatformChoice ChoosePlatform(std::chrono::milliseconds timeout = kDisplayAnswerTimeout);

}  // namespace brakovel
