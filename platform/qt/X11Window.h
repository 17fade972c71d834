#pragma once

#include <xcb/xcb.h>

#include <chrono>

namespace brakovel {

// A window manager's frame around a top-level window, in device pixels.
struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

// The frame the window manager will put around a new top-level window of this
// size, asked for before any window is mapped (EWMH _NET_REQUEST_FRAME_EXTENTS).
// No frame without a window manager, or when it does not say within `wait`.
FrameExtents ExpectedFrameExtents(xcb_connection_t* connection, xcb_window_t root, int width, int height,
                                  std::chrono::milliseconds wait);

// The root's child that holds `window`: the window itself, or the frame a
// window manager has put it in. XCB_WINDOW_NONE when the server cannot say.
xcb_window_t RootLevelAncestor(xcb_connection_t* connection, xcb_window_t window);

}  // namespace brakovel
