/*
 * Asks the X server, through blocking xcb round trips, how a window manager frames top-level
 * windows. One function creates a probe window that is never mapped, sends a request naming it to
 * the root, then polls a property on the probe until it is filled or time runs out. The other
 * climbs the window tree to the ancestor directly below the root. Failure shows only in the
 * results, a zero frame or XCB_WINDOW_NONE.
 */
#include "platform/qt/X11Window.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace brakovel {
namespace {

// The 0 for only_if_exists makes the server create an unknown name, so XCB_ATOM_NONE means the
// request itself failed.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// The first `count` 32-bit values of a property; false when it has fewer.
bool ReadCardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                   std::uint32_t* values, int count) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, type, 0, static_cast<std::uint32_t>(count)),
      nullptr);
  // The length is in bytes: four extents need 16. A property of another type comes back with no
  // value, so it fails here too.
  const bool complete = reply != nullptr && reply->format == 32 &&
                        xcb_get_property_value_length(reply) >= static_cast<int>(sizeof(std::uint32_t)) * count;
  if (complete) {
    std::memcpy(values, xcb_get_property_value(reply), sizeof(std::uint32_t) * static_cast<std::size_t>(count));
  }
  std::free(reply);
  return complete;
}

}  // namespace

FrameExtents ExpectedFrameExtents(xcb_connection_t* connection, xcb_window_t root, int width, int height,
                                  std::chrono::milliseconds wait) {
  std::uint32_t manager = 0;
  // Only the property's presence counts. Without it the function returns before making a probe or
  // waiting.
  if (!ReadCardinals(connection, root, Atom(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, &manager, 1)) {
    return {};
  }
  const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
  const xcb_atom_t extentsAtom = Atom(connection, "_NET_FRAME_EXTENTS");
  const xcb_window_t probe = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, root, 0, 0, static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                    nullptr);
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = probe;
  message.type = request;
  xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
  FrameExtents frame;
  std::uint32_t extents[4] = {0, 0, 0, 0};  // left, right, top, bottom
  // The property is read before the clock is checked, so even a zero `wait` gets one try.
  for (const auto deadline = std::chrono::steady_clock::now() + wait;;) {
    if (ReadCardinals(connection, probe, extentsAtom, XCB_ATOM_CARDINAL, extents, 4)) {
      frame = {static_cast<int>(extents[0]), static_cast<int>(extents[1]), static_cast<int>(extents[2]),
               static_cast<int>(extents[3])};
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Reached after an answer and after a timeout alike, so the probe never outlives the call.
  xcb_destroy_window(connection, probe);
  xcb_flush(connection);
  return frame;
}

xcb_window_t RootLevelAncestor(xcb_connection_t* connection, xcb_window_t window) {
  // Window managers nest a client a few levels deep at most.
  for (int level = 0; level < 16 && window != XCB_WINDOW_NONE; ++level) {
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (reply == nullptr) {
      return XCB_WINDOW_NONE;
    }
    const xcb_window_t parent = reply->parent;
    const xcb_window_t root = reply->root;
    std::free(reply);
    // With client 7 inside frame 5 under root 1, the second pass returns 5. The root has no parent
    // and returns itself.
    if (parent == root || parent == XCB_WINDOW_NONE) {
      return window;
    }
    window = parent;
  }
  return XCB_WINDOW_NONE;
}

}  // namespace brakovel
