#pragma once

// Display servers for the start-up tests of the Qt back end and of the real
// program: mute ones, and the number of a started Xvfb. Header-only, so that
// the end-to-end test can use it without linking any library.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace brakovel::testing {

// A Unix socket that takes connections into its backlog and never answers:
// a display server that has stopped.
class MuteServer {
 public:
  // A name starting with '\0' is an abstract socket.
  explicit MuteServer(const std::string& name) : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::min(name.size(), sizeof(address.sun_path) - 1);
    name.copy(address.sun_path, length);
    listening_ = fd_ >= 0 &&
                 bind(fd_, reinterpret_cast<const sockaddr*>(&address),
                      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length)) == 0 &&
                 listen(fd_, 8) == 0;
  }
  MuteServer(const MuteServer&) = delete;
  MuteServer& operator=(const MuteServer&) = delete;
  ~MuteServer() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }

  bool Listening() const { return listening_; }
  int Fd() const { return fd_; }

 private:
  int fd_;
  bool listening_ = false;
};

// A mute X server on a display number no other server uses, on the abstract
// socket that libxcb tries first.
struct MuteX11Display {
  MuteX11Display() {
    for (int number = 600; number < 700 && !server; ++number) {
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
      std::string abstract(path.size() + 1, '\0');
      path.copy(abstract.data() + 1, path.size());
      auto candidate = std::make_unique<MuteServer>(abstract);
      if (candidate->Listening() && !std::filesystem::exists(path)) {
        server = std::move(candidate);
        display = std::to_string(number).insert(0, 1, ':');
      }
    }
  }

  std::unique_ptr<MuteServer> server;  // none when every number was taken
  std::string display;
};

// The display number an Xvfb started with -displayfd writes to `fd`, as
// digits; empty when it writes none within 10 s. Closes `fd`.
inline std::string ReadDisplayNumber(int fd) {
  std::string number;
  pollfd ready{fd, POLLIN, 0};
  char byte = 0;
  while (poll(&ready, 1, 10000) > 0 && read(fd, &byte, 1) == 1 && byte != '\n') {
    number += byte;
  }
  close(fd);
  return !number.empty() && std::all_of(number.begin(), number.end(), ::isdigit) ? number : std::string();
}

}  // namespace brakovel::testing
