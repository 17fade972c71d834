#include "platform/qt/DisplayProbe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace brakovel {
namespace {

// One connection attempt, shared with the thread that makes it.
struct X11Attempt {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  xcb_connection_t* connection = nullptr;
};

void Disconnect(xcb_connection_t* connection) {
  if (connection != nullptr) {
    xcb_disconnect(connection);
  }
}

}  // namespace

// xcb_connect waits for the server's answer without a limit, so it runs on its
// own thread; a thread left waiting on a mute server drops its connection
// should the server ever answer.
std::shared_ptr<xcb_connection_t> ConnectX11(std::chrono::milliseconds timeout) {
  auto attempt = std::make_shared<X11Attempt>();
  std::thread([attempt] {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const std::lock_guard<std::mutex> lock(attempt->mutex);
    if (attempt->abandoned) {
      Disconnect(connection);
      return;
    }
    attempt->connection = connection;
    attempt->done = true;
    attempt->finished.notify_one();
  }).detach();
  std::unique_lock<std::mutex> lock(attempt->mutex);
  if (!attempt->finished.wait_for(lock, timeout, [&] { return attempt->done; })) {
    attempt->abandoned = true;
    return nullptr;
  }
  std::shared_ptr<xcb_connection_t> connection(attempt->connection, Disconnect);
  if (connection == nullptr || xcb_connection_has_error(connection.get()) != 0 ||
      xcb_setup_roots_length(xcb_get_setup(connection.get())) <= 0) {
    return nullptr;
  }
  return connection;
}

namespace {

// The compositor's socket where libwayland looks for it: WAYLAND_DISPLAY
// (wayland-0 when unset), as an absolute path or under XDG_RUNTIME_DIR.
std::string WaylandSocketPath() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const std::string name = display != nullptr && display[0] != '\0' ? display : "wayland-0";
  if (name[0] == '/') {
    return name;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] == '\0') {
    return {};
  }
  return std::string(runtime) + "/" + name;
}

// Whether a compositor answers a wl_display.sync within the timeout. The
// connect does not wait either: a full backlog counts as no answer.
bool WaylandAnswers(std::chrono::milliseconds timeout) {
  if (const char* handed = std::getenv("WAYLAND_SOCKET"); handed != nullptr && handed[0] != '\0') {
    return true;  // a connection the parent made; only Qt may use it
  }
  const std::string path = WaylandSocketPath();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) {
    return false;
  }
  path.copy(address.sun_path, path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    return false;
  }
  bool answered = false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
    // wl_display (object 1) sync, opcode 0, 12 bytes, new callback object 2.
    const std::array<std::uint32_t, 3> sync = {1U, 12U << 16U, 2U};
    if (send(fd, sync.data(), sizeof(sync), MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(sync))) {
      pollfd reply{fd, POLLIN, 0};
      char byte = 0;
      answered = poll(&reply, 1, static_cast<int>(timeout.count())) > 0 && recv(fd, &byte, 1, 0) == 1;
    }
  }
  close(fd);
  return answered;
}

}  // namespace

PlatformChoice ChoosePlatform(std::chrono::milliseconds timeout) {
  const char* requested = std::getenv("QT_QPA_PLATFORM");
  if (requested == nullptr || requested[0] == '\0') {
    // The button state is read from the X server, so without a named
    // platform the program runs on X11 (under Wayland through XWayland).
    std::shared_ptr<xcb_connection_t> x11 = ConnectX11(timeout);
    return {x11 != nullptr, true, x11};
  }
  // Qt tries the platforms of the list in turn; ':' starts a platform's options.
  const std::string platforms = requested;
  for (std::size_t start = 0; start <= platforms.size();) {
    const std::size_t end = std::min(platforms.find(';', start), platforms.size());
    const std::string entry = platforms.substr(start, end - start);
    const std::string name = entry.substr(0, entry.find(':'));
    start = end + 1;
    if (name == "xcb") {
      if (std::shared_ptr<xcb_connection_t> x11 = ConnectX11(timeout)) {
        return {true, false, x11};
      }
    } else if (name.rfind("wayland", 0) == 0) {
      if (WaylandAnswers(timeout)) {
        return {true, false, nullptr};
      }
    } else if (!name.empty()) {
      return {true, false, nullptr};
    }
  }
  return {};
}

}  // namespace brakovel
