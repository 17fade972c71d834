// The real program in a real X server (Xvfb), driven by real X input (xdotool)
// and checked by the pixels of its window.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/MainWindowLayout.h"
#include "tests/support/TestDisplays.h"

extern char** environ;

namespace brakovel {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr MainWindowLayout kLayout = kMainWindowLayout;
constexpr int kClientWidth = kLayout.clientWidth;
constexpr int kClientHeight = kLayout.clientHeight;
constexpr int kViewLeft = kWorldViewLeft;
constexpr int kViewSize = kWorldViewSize;
// Longer than several passes of the main loop, stopped (10 ms) or running.
constexpr milliseconds kPause{120};

void Pause(milliseconds duration = kPause) { std::this_thread::sleep_for(duration); }

// A child process that cannot outlive the test, even when the test is killed.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Kill(); }

  // `keepFd` stays open in the child; stdout and stderr go to the files given ("" keeps the test's).
  void Start(const std::vector<std::string>& args, const std::vector<std::string>& environment,
             const std::string& outPath = "", const std::string& errPath = "", int keepFd = -1) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment) {
      envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) {
        _exit(127);
      }
      const auto redirect = [](const std::string& path, int target) {
        if (!path.empty()) {
          std::FILE* file = std::fopen(path.c_str(), "w");
          if (file != nullptr) {
            dup2(fileno(file), target);
          }
        }
      };
      redirect(outPath, STDOUT_FILENO);
      redirect(errPath, STDERR_FILENO);
      for (int fd = 3; fd < 256; ++fd) {
        if (fd != keepFd) {
          close(fd);
        }
      }
      execvpe(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }

  bool Started() const { return pid_ > 0; }

  // The exit code (128 + signal for a killed child), or nothing if it still runs at the deadline.
  std::optional<int> WaitFor(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (pid_ > 0) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (Clock::now() > deadline) {
        return std::nullopt;
      }
      Pause(milliseconds(10));
    }
    return exitCode_;
  }

  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
};

// The test's environment without anything that picks a display or a Qt platform.
std::vector<std::string> CleanEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (name != "DISPLAY" && name != "QT_QPA_PLATFORM" && name != "WAYLAND_DISPLAY" && name != "XDG_SESSION_TYPE" &&
        name != "XDG_RUNTIME_DIR") {
      environment.push_back(text);
    }
  }
  return environment;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::filesystem::path NewTemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "brakovel-e2e-XXXXXX").string();
  const char* made = mkdtemp(pattern.data());
  return made != nullptr ? std::filesystem::path(made) : std::filesystem::path();
}

// 0xRRGGBB, as the X server's 24-bit pixels read.
constexpr std::uint32_t Rgb(int red, int green, int blue) {
  return (static_cast<std::uint32_t>(red) << 16U) | (static_cast<std::uint32_t>(green) << 8U) |
         static_cast<std::uint32_t>(blue);
}

constexpr std::uint32_t kBlack = Rgb(0, 0, 0);
constexpr std::uint32_t kWhite = Rgb(255, 255, 255);
constexpr std::uint32_t kFixedGrey = Rgb(100, 100, 100);
constexpr std::uint32_t kRestLinkGrey = Rgb(50, 50, 50);
constexpr std::uint32_t kBendySolid = Rgb(200, 200, 150);
constexpr std::uint32_t kPreviewYellow = Rgb(255, 255, 0);

// The window's client area as the screen shows it.
struct Shot {
  std::vector<std::uint32_t> pixels;

  bool Valid() const { return pixels.size() == static_cast<std::size_t>(kClientWidth) * kClientHeight; }
  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * kClientWidth + static_cast<std::size_t>(x)] & 0xFFFFFFU;
  }
  // In view coordinates.
  std::uint32_t View(int x, int y) const { return At(kViewLeft + x, y); }
  bool InView(int x, int y) const { return x >= 0 && y >= 0 && x < kViewSize && y < kViewSize; }

  int Count(int x0, int y0, int x1, int y1, const std::function<bool(std::uint32_t)>& matches) const {
    int count = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, kClientHeight); ++y) {
      for (int x = std::max(x0, 0); x < std::min(x1, kClientWidth); ++x) {
        count += matches(At(x, y)) ? 1 : 0;
      }
    }
    return count;
  }
};

struct Box {
  int left = 0;
  int top = 0;
  int right = -1;  // inclusive
  int bottom = -1;
  bool Empty() const { return right < left; }
};

// Below the frame-rate text, whose smoothed edges may take any colour.
constexpr int kBelowText = 30;

// Where a colour lies in the view below the text, as a bounding box.
Box ViewExtentOf(const Shot& shot, std::uint32_t colour) {
  Box box{kViewSize, kViewSize, -1, -1};
  for (int y = kBelowText; y < kViewSize; ++y) {
    for (int x = 0; x < kViewSize; ++x) {
      if (shot.View(x, y) == colour) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
      }
    }
  }
  return box;
}

// Runs of grey floor dots along one view row: the start x of each.
std::vector<int> GreyRunsInRow(const Shot& shot, int viewY) {
  std::vector<int> starts;
  bool inside = false;
  for (int x = 0; x < kViewSize; ++x) {
    const bool grey = shot.View(x, viewY) == kFixedGrey;
    if (grey && !inside) {
      starts.push_back(x);
    }
    inside = grey;
  }
  return starts;
}

// The floor row as drawn with the pan: dots at x 10, 20, ... 590, y 590, each
// covering x - 2 ... x + 1 on its middle rows.
void ExpectFloorRow(const Shot& shot, int panX, int panY) {
  const int row = 590 + panY;
  int expected = 0;
  for (int k = 1; k <= 59; ++k) {
    const int x = 10 * k + panX;
    if (x + 1 >= 0 && x - 2 < kViewSize) {
      ++expected;
    }
    if (x - 1 >= 0 && x - 1 < kViewSize) {
      EXPECT_EQ(shot.View(x - 1, row), kFixedGrey) << "floor dot " << k;
      EXPECT_EQ(shot.View(x - 1, row - 1), kFixedGrey) << "floor dot " << k;
    }
    if (x + 4 >= 0 && x + 4 < kViewSize) {
      EXPECT_NE(shot.View(x + 4, row), kFixedGrey) << "gap after floor dot " << k;
    }
  }
  EXPECT_EQ(static_cast<int>(GreyRunsInRow(shot, row).size()), expected);
}

// A window's place on the root, in device pixels.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class XServerTest : public ::testing::Test {
 protected:
  // The server's screen, and what the desktop on it is like.
  struct Desktop {
    std::string screen = "1024x768x24";
    bool windowManager = false;
    int dpi = 0;  // Xft.dpi in the server's resources; 0 leaves it unset
  };

  XServerTest() = default;
  explicit XServerTest(Desktop desktop) : desktop_(std::move(desktop)) {}

  void SetUp() override {
    temporary_ = NewTemporaryDirectory();
    ASSERT_FALSE(temporary_.empty());
    StartXServer();
    ASSERT_NE(display_, -1) << "Xvfb did not start: " << ReadFile(temporary_ / "xvfb.err");
    connection_ = xcb_connect(DisplayName().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection_), 0);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    if (desktop_.dpi > 0) {
      // What xrdb -merge leaves on the root for "Xft.dpi: 144".
      const std::string resources = "Xft.dpi:\t" + std::to_string(desktop_.dpi) + "\n";
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                          static_cast<std::uint32_t>(resources.size()), resources.data());
      xcb_flush(connection_);
    }
    if (desktop_.windowManager) {
      StartWindowManager();
    }
  }

  void TearDown() override {
    program_.Kill();
    windowManager_.Kill();
    if (connection_ != nullptr) {
      xcb_disconnect(connection_);
    }
    xserver_.Kill();
    if (HasFailure()) {
      std::cerr << "program output:\n" << ReadFile(temporary_ / "program.err") << '\n';
    }
    std::error_code ignored;
    std::filesystem::remove_all(temporary_, ignored);
  }

  std::string DisplayName() const {
    std::string name = ":";
    name += std::to_string(display_);
    return name;
  }

  std::vector<std::string> DisplayEnvironment() const {
    std::vector<std::string> environment = CleanEnvironment();
    environment.push_back("DISPLAY=" + DisplayName());
    environment.push_back("XDG_RUNTIME_DIR=" + temporary_.string());
    return environment;
  }

  // Starts the program and waits for its window and, if asked, its first
  // frame (the screenshots need a window that lies wholly on the screen);
  // false if either never appears.
  // The arguments follow the program's name.
  bool StartProgram(bool waitForFirstFrame = true, const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> command = {BRAKOVEL_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    program_.Start(command, DisplayEnvironment(), (temporary_ / "program.out").string(),
                   (temporary_ / "program.err").string());
    window_ = 0;  // a program started again has a window of its own
    // The program calibrates its clock for a second before it opens the window.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline && window_ == 0) {
      // The title ends so, after the name of a scene opened at start-up too.
      for (const std::string& line : Lines(Xdotool({"search", "--onlyvisible", "--name", "Brakovel v 1\\.07$"}))) {
        const auto id = static_cast<xcb_window_t>(std::stoul(line));
        if (ClientSize(id) == std::make_pair(kClientWidth, kClientHeight)) {
          window_ = id;
        }
      }
      if (window_ == 0) {
        Pause(milliseconds(100));
      }
    }
    if (window_ == 0) {
      return false;
    }
    if (!waitForFirstFrame) {
      Pause(milliseconds(500));
      origin_ = ClientOrigin();
      return true;
    }
    // The first frame: the view is black with the frame-rate text in its corner.
    const auto firstFrame = [](const Shot& shot) { return shot.Count(kViewLeft, 0, kViewLeft + 60, 20, IsWhite) > 10; };
    const Shot shot = WaitForShot(firstFrame);
    // By now the window has its place: it moves only before its controls exist.
    origin_ = ClientOrigin();
    return shot.Valid() && firstFrame(shot);
  }

  // Screenshots until one satisfies `done` or the time is up; returns the last.
  Shot WaitForShot(const std::function<bool(const Shot&)>& done, milliseconds timeout = milliseconds(5000)) {
    const auto deadline = Clock::now() + timeout;
    Shot shot = Screenshot();
    while (!(shot.Valid() && done(shot)) && Clock::now() < deadline) {
      Pause(milliseconds(50));
      shot = Screenshot();
    }
    return shot;
  }

  Shot Screenshot() {
    Shot shot;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0, kClientWidth, kClientHeight, ~0U),
        nullptr);
    if (reply == nullptr) {
      return shot;
    }
    const auto bytes = static_cast<std::size_t>(xcb_get_image_data_length(reply));
    if (reply->depth == 24 && bytes == static_cast<std::size_t>(kClientWidth) * kClientHeight * 4) {
      shot.pixels.resize(bytes / 4);
      std::memcpy(shot.pixels.data(), xcb_get_image_data(reply), bytes);
    }
    std::free(reply);
    return shot;
  }

  // Real X input: move there (client coordinates), press, hold, release.
  void MoveTo(int clientX, int clientY) {
    Xdotool({"mousemove", std::to_string(origin_.first + clientX), std::to_string(origin_.second + clientY)});
  }
  void Press(int button) { Xdotool({"mousedown", std::to_string(button)}); }
  // A left click of 5 ms, a touchpad's tap: shorter than a pass of the loop.
  void Tap() { Xdotool({"mousedown", "1", "sleep", "0.005", "mouseup", "1"}); }
  // Wheel notches where the pointer is: button 4 turns away from the user, 5 towards.
  void Turn(int button) { Xdotool({"click", std::to_string(button)}); }
  void Release(int button) { Xdotool({"mouseup", std::to_string(button)}); }
  void Click(int clientX, int clientY) {
    MoveTo(clientX, clientY);
    Pause();
    Press(1);
    Pause();
    Release(1);
    Pause();
  }
  // What the view shows once the loop has seen a drag's press at its start
  // and once it has seen the button held at its end. A loaded machine can
  // starve the program for longer than a pause, so a drag whose outcome the
  // test checks waits for these before it moves on or releases.
  struct DragSeen {
    std::function<bool(const Shot&)> pressed;
    std::function<bool(const Shot&)> held;
  };

  // A drag with the given button through several pauses, so the loop sees
  // the press, every step held, and the release.
  void Drag(int button, int fromX, int fromY, int toX, int toY, const DragSeen& seen = {}) {
    MoveTo(fromX, fromY);
    Pause();
    Press(button);
    Pause();
    if (seen.pressed) {
      EXPECT_TRUE(seen.pressed(WaitForShot(seen.pressed))) << "the loop never showed the press";
    }
    constexpr int kSteps = 4;
    for (int step = 1; step <= kSteps; ++step) {
      MoveTo(fromX + (toX - fromX) * step / kSteps, fromY + (toY - fromY) * step / kSteps);
      Pause();
    }
    if (seen.held) {
      EXPECT_TRUE(seen.held(WaitForShot(seen.held))) << "the loop never showed the button held at the end";
    }
    Release(button);
    Pause();
  }
  // A box-tool drag in the view that waits until the preview shows its start and its far corner.
  void DragBox(int fromViewX, int fromViewY, int toViewX, int toViewY) {
    const auto previewAt = [](int x, int y) {
      return [x, y](const Shot& shot) { return shot.View(x, y) == kPreviewYellow; };
    };
    Drag(1, kViewLeft + fromViewX, fromViewY, kViewLeft + toViewX, toViewY,
         {previewAt(fromViewX, fromViewY), previewAt(fromViewX + (toViewX - fromViewX) / 20 * 20,
                                                     fromViewY + (toViewY - fromViewY) / 20 * 20)});
  }

  // Asks the window to close as the close box does: WM_DELETE_WINDOW.
  void RequestClose() {
    const xcb_atom_t protocols = Atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = Atom("WM_DELETE_WINDOW");
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window_;
    message.type = protocols;
    message.data.data32[0] = deleteWindow;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
  }

  // Answers the question "Änderungen speichern?" by a key: "alt+s" saves,
  // "alt+v" gives the changes up, "Escape" cancels.
  void AnswerSaveQuestion(const std::string& key) {
    ASSERT_TRUE(WindowAppears("^Brakovel$")) << "no question";
    ASSERT_TRUE(FocusWindowNamed("^Brakovel$"));
    Pause();
    Key(key);
    ASSERT_TRUE(WindowGoes("^Brakovel$"));
  }
  // Closes the window over unsaved work, giving it up when asked: exit code 0.
  void CloseDiscarding() {
    RequestClose();
    ASSERT_NO_FATAL_FAILURE(AnswerSaveQuestion("alt+v"));
    EXPECT_EQ(program_.WaitFor(milliseconds(5000)), std::optional<int>(0));
  }

  // Clicks "gefüllte Box" in the tool list, then "Fest (Biegsam)" in the material list.
  void ChooseBendySolidAndFilledBox();
  // Gives the window the keyboard focus, as a window manager would on a click.
  void FocusWindow() { Xdotool({"windowfocus", "--sync", std::to_string(window_)}); }
  // Real key presses (xdotool key names), each pressed and released, to the focused window.
  void Key(const std::string& name, int times = 1) {
    Xdotool({"key", "--repeat", std::to_string(times), "--delay", "30", name});
  }
  // Types the text, character by character, into the focused window.
  void Type(const std::string& text) { Xdotool({"type", "--delay", "20", text}); }
  // Gives the keyboard focus to the visible window whose title matches; false if there is none.
  bool FocusWindowNamed(const std::string& titlePattern) {
    const std::vector<std::string> found = Lines(Xdotool({"search", "--onlyvisible", "--name", titlePattern}));
    if (found.empty()) {
      return false;
    }
    Xdotool({"windowfocus", "--sync", found.front()});
    return true;
  }
  const std::filesystem::path& Temporary() const { return temporary_; }
  // Whether a visible window's title matches the pattern, within a few seconds.
  bool WindowAppears(const std::string& titlePattern) {
    for (const auto deadline = Clock::now() + std::chrono::seconds(5); Clock::now() < deadline;) {
      if (!Lines(Xdotool({"search", "--onlyvisible", "--name", titlePattern})).empty()) {
        return true;
      }
      Pause(milliseconds(100));
    }
    return false;
  }

  // Whether no visible window's title matches the pattern any more, within a few seconds.
  bool WindowGoes(const std::string& titlePattern) {
    for (const auto deadline = Clock::now() + std::chrono::seconds(5); Clock::now() < deadline;) {
      if (Lines(Xdotool({"search", "--onlyvisible", "--name", titlePattern})).empty()) {
        return true;
      }
      Pause(milliseconds(100));
    }
    return false;
  }

  static bool IsWhite(std::uint32_t pixel) { return pixel == kWhite; }

  // The window manager's frame around the window, or the window itself without one.
  Rect Frame() {
    xcb_window_t topLevel = window_;
    for (;;) {
      xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, topLevel), nullptr);
      if (tree == nullptr) {
        return {};
      }
      const xcb_window_t parent = tree->parent;
      std::free(tree);
      if (parent == root_ || parent == XCB_WINDOW_NONE) {
        break;
      }
      topLevel = parent;
    }
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, topLevel), nullptr);
    if (geometry == nullptr) {
      return {};
    }
    const Rect frame{geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                     geometry->height + 2 * geometry->border_width};
    std::free(geometry);
    return frame;
  }

  std::pair<int, int> Origin() const { return origin_; }

  bool Viewable() {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window_), nullptr);
    const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
  }

  // Minimises or restores the window through the window manager and waits until it has.
  // Minimised, the client is unmapped at once while openbox still shrinks its frame
  // for a while; `settle` also waits for the loop to see it.
  void Minimise(bool settle = true) { ChangeState({"windowminimize", std::to_string(window_)}, false, settle); }
  void Restore() { ChangeState({"windowactivate", std::to_string(window_)}, true); }

  // Another client's window over the client area's rectangle (client
  // coordinates), above everything; 0 when it could not be made.
  xcb_window_t CoverWith(int clientX, int clientY, int width, int height) {
    const xcb_window_t cover = xcb_generate_id(connection_);
    const std::uint32_t values[] = {0x336699U, 1U};  // background pixel, override-redirect
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, cover, root_,
                      static_cast<std::int16_t>(origin_.first + clientX),
                      static_cast<std::int16_t>(origin_.second + clientY), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, cover);
    Sync();
    return cover;
  }
  void Uncover(xcb_window_t cover) {
    xcb_destroy_window(connection_, cover);
    Sync();
  }

  Child program_;

 private:
  // A round trip: the server has done everything asked before.
  void Sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

  // Openbox with its default settings; ready once it has claimed the root.
  void StartWindowManager() {
    std::vector<std::string> environment = DisplayEnvironment();
    environment.push_back("XDG_CONFIG_HOME=" + temporary_.string());
    environment.push_back("XDG_CACHE_HOME=" + temporary_.string());
    windowManager_.Start({"openbox", "--sm-disable"}, environment, "", (temporary_ / "openbox.err").string());
    const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
    bool ready = false;
    for (const auto deadline = Clock::now() + std::chrono::seconds(10); !ready && Clock::now() < deadline;) {
      xcb_get_property_reply_t* reply = xcb_get_property_reply(
          connection_, xcb_get_property(connection_, 0, root_, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
      ready = reply != nullptr && xcb_get_property_value_length(reply) == 4;
      std::free(reply);
      if (!ready) {
        Pause(milliseconds(50));
      }
    }
    ASSERT_TRUE(ready) << "openbox did not start: " << ReadFile(temporary_ / "openbox.err");
  }

  // Openbox animates the change: a restored window is shown whole only once its frame is.
  void ChangeState(const std::vector<std::string>& command, bool viewable, bool settle = true) {
    Xdotool(command);
    const auto done = [&] { return Viewable() == viewable && (!viewable || Frame().height > kClientHeight); };
    for (const auto deadline = Clock::now() + std::chrono::seconds(5); !done() && Clock::now() < deadline;) {
      Pause(milliseconds(20));
    }
    ASSERT_TRUE(done()) << command[0];
    if (settle) {
      Pause();  // several passes of the loop see the new state
    }
  }

  void StartXServer() {
    int channel[2] = {-1, -1};
    ASSERT_EQ(pipe(channel), 0);
    // Xvfb picks a free display itself and writes its number to the descriptor.
    // A key whose release a busy machine holds back must not repeat (an extra undo).
    xserver_.Start({"Xvfb", "-displayfd", std::to_string(channel[1]), "-screen", "0", desktop_.screen, "-nolisten",
                    "tcp", "-noreset", "-ardelay", "60000"},
                   CleanEnvironment(), "", (temporary_ / "xvfb.err").string(), channel[1]);
    close(channel[1]);
    const std::string number = testing::ReadDisplayNumber(channel[0]);
    if (!number.empty()) {
      display_ = std::stoi(number);
    }
  }

  std::string Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    const std::filesystem::path out = temporary_ / "xdotool.out";
    Child tool;
    tool.Start(command, DisplayEnvironment(), out.string(), (temporary_ / "xdotool.err").string());
    const std::optional<int> code = tool.WaitFor(milliseconds(10000));
    if (args[0] != "search") {  // a search that finds nothing fails, and is tried again
      EXPECT_EQ(code, std::optional<int>(0)) << "xdotool " << args[0] << ": " << ReadFile(temporary_ / "xdotool.err");
    }
    return ReadFile(out);
  }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) {
        lines.push_back(line);
      }
    }
    return lines;
  }

  std::pair<int, int> ClientSize(xcb_window_t window) {
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (reply == nullptr) {
      return {0, 0};
    }
    const std::pair<int, int> size{reply->width, reply->height};
    std::free(reply);
    return size;
  }

  // Without a window manager there is no frame: the client origin is the window's own.
  std::pair<int, int> ClientOrigin() {
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window_, root_, 0, 0), nullptr);
    if (reply == nullptr) {
      return {0, 0};
    }
    const std::pair<int, int> origin{reply->dst_x, reply->dst_y};
    std::free(reply);
    return origin;
  }

  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
  }

  Desktop desktop_;
  std::filesystem::path temporary_;
  Child xserver_;
  Child windowManager_;
  int display_ = -1;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_window_t window_ = 0;
  std::pair<int, int> origin_{0, 0};
};

// Client positions of the controls the tests use: their centres.
constexpr int CentreX(const ControlBox& box) { return box.x + box.width / 2; }
constexpr int CentreY(const ControlBox& box) { return box.y + box.height / 2; }
constexpr int kStartX = CentreX(kLayout.startStopButton);
constexpr int kStartY = CentreY(kLayout.startStopButton);
constexpr int kClearX = CentreX(kLayout.clearButton);
constexpr int kClearY = CentreY(kLayout.clearButton);
constexpr int kGravityX = CentreX(kLayout.gravityCheckBox);
constexpr int kGravityY = CentreY(kLayout.gravityCheckBox);

// The horizontal extent of the caption's dark ink inside the Start/Stop button.
Box CaptionInk(const Shot& shot) {
  // Four pixels in from the button's edges.
  const ControlBox& button = kLayout.startStopButton;
  Box ink{kClientWidth, kClientHeight, -1, -1};
  for (int y = button.y + 4; y < button.y + button.height - 4; ++y) {
    for (int x = button.x + 4; x < button.x + button.width - 4; ++x) {
      const std::uint32_t pixel = shot.At(x, y);
      const int luminance = static_cast<int>(((pixel >> 16U) & 0xFFU) + ((pixel >> 8U) & 0xFFU) + (pixel & 0xFFU)) / 3;
      if (luminance < 110) {
        ink.left = std::min(ink.left, x);
        ink.top = std::min(ink.top, y);
        ink.right = std::max(ink.right, x);
        ink.bottom = std::max(ink.bottom, y);
      }
    }
  }
  return ink;
}

TEST_F(XServerTest, WindowShowsTheBlackViewTheControlsAndTheFloorAndClosesWithExitCodeZero) {
  ASSERT_TRUE(StartProgram()) << "no window titled \"Brakovel v 1.07\"";
  const Shot shot = Screenshot();
  ASSERT_TRUE(shot.Valid());

  // Black view with white "FPS: " text in its top-left corner and nothing white elsewhere.
  EXPECT_GT(shot.Count(kViewLeft, 0, kViewLeft + 60, 20, IsWhite), 10);
  EXPECT_EQ(shot.Count(kViewLeft, 30, kClientWidth, kClientHeight, IsWhite), 0);
  const int viewBlack = shot.Count(kViewLeft, 0, kClientWidth, kClientHeight, [](auto p) { return p == kBlack; });
  EXPECT_GT(viewBlack, kViewSize * kViewSize * 97 / 100);
  // The control column is painted in the window's colours, not black.
  const int columnNotBlack = shot.Count(0, 0, kViewLeft, kClientHeight, [](auto p) { return p != kBlack; });
  EXPECT_GT(columnNotBlack, kViewLeft * kClientHeight * 8 / 10);
  EXPECT_FALSE(CaptionInk(shot).Empty());  // "Start" is written on its button

  ExpectFloorRow(shot, 0, 0);

  RequestClose();
  EXPECT_EQ(program_.WaitFor(milliseconds(5000)), std::optional<int>(0));
}

TEST_F(XServerTest, ClickOnStartChangesTheCaptionToStopAndBack) {
  ASSERT_TRUE(StartProgram());
  const Box start = CaptionInk(Screenshot());
  ASSERT_FALSE(start.Empty());

  Click(kStartX, kStartY);
  // "Stop" is one letter shorter than "Start", centred on the same button.
  const Shot running = WaitForShot([&](const Shot& shot) { return CaptionInk(shot).right < start.right; });
  const Box stop = CaptionInk(running);
  EXPECT_GT(stop.left, start.left);
  EXPECT_LT(stop.right, start.right);
  EXPECT_LT(stop.right - stop.left, start.right - start.left);

  Click(kStartX, kStartY);
  const Box again = CaptionInk(WaitForShot([&](const Shot& shot) { return CaptionInk(shot).right == start.right; }));
  EXPECT_EQ(again.left, start.left);
  EXPECT_EQ(again.right, start.right);

  RequestClose();
  EXPECT_EQ(program_.WaitFor(milliseconds(5000)), std::optional<int>(0));
}

TEST_F(XServerTest, ClearingKeepsTheFloorRow) {
  ASSERT_TRUE(StartProgram());
  Click(kClearX, kClearY);
  Pause();
  ExpectFloorRow(Screenshot(), 0, 0);
  Click(kStartX, kStartY);  // cleared while running, too
  Click(kClearX, kClearY);
  Pause();
  ExpectFloorRow(Screenshot(), 0, 0);

  // A sanitized build reports leaks of the cleared worlds only at a normal exit.
  RequestClose();
  EXPECT_EQ(program_.WaitFor(milliseconds(5000)), std::optional<int>(0));
}

// The client y of a list row found by its icon: the rows where `isIconRow` holds.
int RowOfIcon(const Shot& shot, const ControlBox& list, const std::function<bool(const Shot&, int)>& isIconRow) {
  int sum = 0;
  int count = 0;
  for (int y = list.y; y < list.y + list.height; ++y) {
    if (isIconRow(shot, y)) {
      sum += y;
      ++count;
    }
  }
  return count > 0 ? sum / count : -1;
}

// "Fest (Biegsam)": the row with the disc of its colour.
int BendySolidRow(const Shot& shot) {
  return RowOfIcon(shot, kLayout.materialList, [](const Shot& shown, int y) {
    return shown.Count(0, y, 30, y + 1, [](auto p) { return p == kBendySolid; }) > 0;
  });
}

// "gefüllte Box": the one icon of a solid black 16 x 16 square.
int FilledBoxRow(const Shot& shot) {
  return RowOfIcon(shot, kLayout.toolList, [](const Shot& shown, int y) {
    int run = 0;
    for (int x = 0; x < 30; ++x) {
      run = shown.At(x, y) == kBlack ? run + 1 : 0;
      if (run >= 16) {
        return true;
      }
    }
    return false;
  });
}

void XServerTest::ChooseBendySolidAndFilledBox() {
  const Shot start = Screenshot();
  const int materialRow = BendySolidRow(start);
  const int toolRow = FilledBoxRow(start);
  ASSERT_GT(materialRow, kLayout.materialList.y);
  ASSERT_GT(toolRow, kLayout.toolList.y);
  // The tool first. Over the control column a tool acts as in the view: had the
  // material come first, the release of the tool's click would place a box from
  // the drag start before it whenever the loop saw the press before the new tool
  // (a busy machine), partly in view. Chosen after the tool, the material's
  // click places at most one particle, under the column.
  Click(60, toolRow);
  Click(60, materialRow);
}

TEST_F(XServerTest, BoxOfBendySolidFallsSettlesPansAndIsCleared) {
  ASSERT_TRUE(StartProgram());
  ChooseBendySolidAndFilledBox();

  // A 6 x 6 grid from view (200, 300) to (300, 400), every 20 pixels.
  DragBox(200, 300, 300, 400);
  // Each dot's links cross its middle; its pixel above-left of the centre stays its own.
  const Shot built = WaitForShot([](const Shot& shot) { return shot.View(199, 298) == kBendySolid; });
  for (int gx = 200; gx <= 300; gx += 20) {
    for (int gy = 300; gy <= 400; gy += 20) {
      EXPECT_EQ(built.View(gx - 1, gy - 2), kBendySolid) << "dot at " << gx << ", " << gy;
      if (gx < 300) {
        EXPECT_EQ(built.View(gx + 10, gy), kRestLinkGrey) << "link right of " << gx << ", " << gy;
      }
      if (gy < 400) {
        EXPECT_EQ(built.View(gx, gy + 10), kRestLinkGrey) << "link below " << gx << ", " << gy;
      }
    }
  }
  EXPECT_EQ(built.View(310, 300), kBlack);  // nothing past the pointer's corner
  const Box box = ViewExtentOf(built, kBendySolid);
  EXPECT_EQ(box.left, 198);
  EXPECT_EQ(box.top, 298);
  EXPECT_EQ(box.right, 301);
  EXPECT_EQ(box.bottom, 401);

  // Gravity on, start: the box falls onto the floor and comes to rest there.
  Click(kGravityX, kGravityY);
  Click(kStartX, kStartY);
  // At rest: two screenshots 300 ms apart show the box in the same place, low down.
  Shot settled = Screenshot();
  Box rest = ViewExtentOf(settled, kBendySolid);
  for (const auto deadline = Clock::now() + std::chrono::seconds(20); Clock::now() < deadline;) {
    Pause(milliseconds(300));
    const Box previous = rest;
    settled = Screenshot();
    rest = ViewExtentOf(settled, kBendySolid);
    if (!rest.Empty() && rest.bottom > 500 && std::abs(rest.bottom - previous.bottom) <= 1 &&
        std::abs(rest.top - previous.top) <= 1) {
      break;
    }
  }
  ASSERT_FALSE(rest.Empty());
  EXPECT_GT(rest.bottom, 540);
  EXPECT_LT(rest.bottom, 592);            // on the floor, not through it
  EXPECT_GT(rest.bottom - rest.top, 60);  // still a box, not a heap
  ExpectFloorRow(settled, 0, 0);

  // Stopped, a right-drag moves the whole picture by the drag.
  Click(kStartX, kStartY);
  Pause();
  const Shot before = Screenshot();
  constexpr int kPanX = -40;
  constexpr int kPanY = -30;
  Drag(3, kViewLeft + 300, 300, kViewLeft + 300 + kPanX, 300 + kPanY,
       {nullptr, [&](const Shot& shot) {
          return ViewExtentOf(shot, kBendySolid).top == ViewExtentOf(before, kBendySolid).top + kPanY;
        }});
  const Shot after = WaitForShot([&](const Shot& shot) { return ViewExtentOf(shot, kBendySolid).top != rest.top; });
  int compared = 0;
  int differing = 0;
  for (int y = 40; y < kViewSize; ++y) {
    for (int x = 0; x < kViewSize; ++x) {
      if (after.InView(x + kPanX, y + kPanY) && y + kPanY >= 40) {
        ++compared;
        differing += after.View(x + kPanX, y + kPanY) != before.View(x, y) ? 1 : 0;
      }
    }
  }
  EXPECT_GT(compared, 400 * 400);
  EXPECT_EQ(differing, 0);
  ExpectFloorRow(after, kPanX, kPanY);

  // "Leeren": only the floor row is left, where the pan puts it.
  Click(kClearX, kClearY);
  const Shot cleared = WaitForShot([](const Shot& shot) { return ViewExtentOf(shot, kBendySolid).Empty(); });
  EXPECT_TRUE(ViewExtentOf(cleared, kBendySolid).Empty());
  ExpectFloorRow(cleared, kPanX, kPanY);
  const int others =
      cleared.Count(kViewLeft, 30, kClientWidth, kClientHeight, [](auto p) { return p != kBlack && p != kFixedGrey; });
  EXPECT_EQ(others, 0);
  const Box floor = ViewExtentOf(cleared, kFixedGrey);
  EXPECT_EQ(floor.top, 590 + kPanY - 2);
  EXPECT_EQ(floor.bottom, 590 + kPanY + 1);

  CloseDiscarding();
}

// The pixels of a control's box, to compare what it shows.
std::vector<std::uint32_t> PixelsOf(const Shot& shot, const ControlBox& box) {
  std::vector<std::uint32_t> pixels;
  for (int y = box.y; y < box.y + box.height; ++y) {
    for (int x = box.x; x < box.x + box.width; ++x) {
      pixels.push_back(shot.At(x, y));
    }
  }
  return pixels;
}

TEST_F(XServerTest, KeysActAsTheirControlsWhileAListHasTheFocus) {
  ASSERT_TRUE(StartProgram());
  ChooseBendySolidAndFilledBox();  // the material list keeps the focus: typed letters would move its selection
  DragBox(300, 100, 320, 120);
  FocusWindow();
  const Shot built = WaitForShot([](const Shot& shot) { return !ViewExtentOf(shot, kBendySolid).Empty(); });
  const Box box = ViewExtentOf(built, kBendySolid);
  ASSERT_FALSE(box.Empty());
  const auto lists = [](const Shot& shot) {
    auto pixels = PixelsOf(shot, kLayout.materialList);
    const auto tools = PixelsOf(shot, kLayout.toolList);
    pixels.insert(pixels.end(), tools.begin(), tools.end());
    return pixels;
  };
  const auto listsBefore = lists(built);
  const auto paceBefore = PixelsOf(built, kLayout.paceChoice);
  const auto gravityBefore = PixelsOf(built, kLayout.gravityCheckBox);
  const Box startInk = CaptionInk(built);

  // Space: "Start" becomes "Stop" and back, as by a click.
  Key("space");
  EXPECT_LT(CaptionInk(WaitForShot([&](const Shot& shot) { return CaptionInk(shot).right < startInk.right; })).right,
            startInk.right);
  Key("space");
  EXPECT_EQ(CaptionInk(WaitForShot([&](const Shot& shot) { return CaptionInk(shot).right == startInk.right; })).right,
            startInk.right);

  // G checks "Schwerkraft"; then S steps the stopped world one step per press.
  Key("g");
  EXPECT_NE(
      PixelsOf(WaitForShot([&](const Shot& shot) { return PixelsOf(shot, kLayout.gravityCheckBox) != gravityBefore; }),
               kLayout.gravityCheckBox),
      gravityBefore);
  Pause();
  EXPECT_EQ(ViewExtentOf(Screenshot(), kBendySolid).top, box.top) << "stopped, nothing moves by itself";
  Key("s", 40);
  // The loop takes one key per pass, so a busy machine may still be stepping: wait until it stands.
  int movedTop = ViewExtentOf(Screenshot(), kBendySolid).top;
  for (const auto deadline = Clock::now() + std::chrono::seconds(10); Clock::now() < deadline;) {
    Pause(milliseconds(400));
    const int previous = movedTop;
    movedTop = ViewExtentOf(Screenshot(), kBendySolid).top;
    if (movedTop >= box.top + 5 && movedTop == previous) {
      break;
    }
  }
  EXPECT_GE(movedTop, box.top + 5) << "40 steps with gravity";
  EXPECT_LT(movedTop, box.top + 60) << "and no more than those steps";
  Pause(milliseconds(400));
  EXPECT_EQ(ViewExtentOf(Screenshot(), kBendySolid).top, movedTop) << "stopped again once the keys are used up";

  // Minus picks the next slower pace, plus the next faster one.
  Key("minus");
  EXPECT_NE(PixelsOf(WaitForShot([&](const Shot& shot) { return PixelsOf(shot, kLayout.paceChoice) != paceBefore; }),
                     kLayout.paceChoice),
            paceBefore);
  Key("plus");
  EXPECT_EQ(PixelsOf(WaitForShot([&](const Shot& shot) { return PixelsOf(shot, kLayout.paceChoice) == paceBefore; }),
                     kLayout.paceChoice),
            paceBefore);
  EXPECT_EQ(lists(Screenshot()), listsBefore) << "no key moved a list's selection";

  // F1 opens the help beside the main window, whose loop and keys go on.
  Key("F1");
  EXPECT_TRUE(WindowAppears("^Hilfe$"));
  Key("space");
  EXPECT_LT(CaptionInk(WaitForShot([&](const Shot& shot) { return CaptionInk(shot).right < startInk.right; })).right,
            startInk.right);
  const Shot running =
      WaitForShot([&](const Shot& shot) { return ViewExtentOf(shot, kBendySolid).top >= movedTop + 20; });
  EXPECT_GE(ViewExtentOf(running, kBendySolid).top, movedTop + 20) << "running, the box falls on";
  // Escape, pressed in the help window, closes it.
  ASSERT_TRUE(FocusWindowNamed("^Hilfe$"));
  Key("Escape");
  EXPECT_TRUE(WindowGoes("^Hilfe$"));
  CloseDiscarding();
}

TEST_F(XServerTest, ClicksOfFiveMillisecondsPlaceAsSlowOnesDo) {
  ASSERT_TRUE(StartProgram());
  const Shot start = Screenshot();
  const int materialRow = BendySolidRow(start);
  const int boxRow = FilledBoxRow(start);
  ASSERT_GT(materialRow, kLayout.materialList.y);
  ASSERT_GT(boxRow, kLayout.toolList.y);
  // "Punkt" is two rows above "gefüllte Box", as "Fest (Biegsam)" is four rows down its list.
  const int rowHeight = ((materialRow - kLayout.materialList.y) - (boxRow - kLayout.toolList.y)) / 2;
  Click(60, boxRow - 2 * rowHeight);
  Click(60, materialRow);
  constexpr int kClicks = 5;
  for (int k = 0; k < kClicks; ++k) {
    MoveTo(kViewLeft + 100 + 80 * k, 200);
    Pause();
    Tap();
    Pause();
  }
  const auto allPlaced = [](const Shot& shot) {
    for (int k = 0; k < kClicks; ++k) {
      if (shot.View(100 + 80 * k - 1, 198) != kBendySolid) {
        return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(allPlaced(WaitForShot(allPlaced))) << "every tap placed its particle";
  CloseDiscarding();
}

// Openbox frames the window; the view takes drags only where the user sees it.
class WindowManagerTest : public XServerTest {
 protected:
  WindowManagerTest() : XServerTest(Desktop{"1024x768x24", true, 0}) {}
};

bool BoxPlaced(const Shot& shot) {
  EXPECT_TRUE(shot.Valid());
  return shot.Valid() && !ViewExtentOf(shot, kBendySolid).Empty();
}

TEST_F(WindowManagerTest, FrameIsCentredAndDragsOnAHiddenViewPlaceNothing) {
  ASSERT_TRUE(StartProgram());
  const Rect frame = Frame();
  EXPECT_GT(frame.height, kClientHeight);  // a title bar above the client area
  EXPECT_LE(std::abs(frame.x + frame.width / 2 - 512), 1);
  EXPECT_LE(std::abs(frame.y + frame.height / 2 - 384), 1);
  ASSERT_NO_FATAL_FAILURE(ChooseBendySolidAndFilledBox());
  const auto dragAcrossTheView = [&] { Drag(1, kViewLeft + 200, 300, kViewLeft + 300, 400); };

  // In its frame and in front, the view takes the drag.
  dragAcrossTheView();
  ASSERT_TRUE(BoxPlaced(WaitForShot(BoxPlaced)));
  Click(kClearX, kClearY);
  ASSERT_FALSE(BoxPlaced(WaitForShot([](const Shot& shot) { return !BoxPlaced(shot); })));

  // Minimised: the same drag over the desktop where the view was places nothing.
  ASSERT_NO_FATAL_FAILURE(Minimise());
  dragAcrossTheView();
  ASSERT_NO_FATAL_FAILURE(Restore());
  EXPECT_FALSE(BoxPlaced(Screenshot()));

  // Under another window: likewise.
  const xcb_window_t cover = CoverWith(kViewLeft, 0, kViewSize, kViewSize);
  dragAcrossTheView();
  Uncover(cover);
  Pause();
  EXPECT_FALSE(BoxPlaced(Screenshot()));

  // Seen again, it takes drags again.
  dragAcrossTheView();
  EXPECT_TRUE(BoxPlaced(WaitForShot(BoxPlaced)));
  CloseDiscarding();
}

// Busy processes, more than the machine has hardware threads, so that the
// program, the window manager and the X server all wait for a processor. Each
// ends itself after `limit` should the test never get to stop it.
class CpuLoad {
 public:
  CpuLoad(int processes, std::chrono::seconds limit) {
    for (int k = 0; k < processes; ++k) {
      const pid_t child = fork();
      if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        alarm(static_cast<unsigned>(limit.count()));
        volatile std::uint64_t spin = 0;
        for (;;) {
          spin = spin + 1;
        }
      }
      if (child > 0) {
        children_.push_back(child);
      }
    }
  }
  CpuLoad(const CpuLoad&) = delete;
  CpuLoad& operator=(const CpuLoad&) = delete;
  ~CpuLoad() {
    for (const pid_t child : children_) {
      kill(child, SIGKILL);
    }
    for (const pid_t child : children_) {
      waitpid(child, nullptr, 0);
    }
  }
  std::size_t Count() const { return children_.size(); }

 private:
  std::vector<pid_t> children_;
};

// Under heavy load the loop may sample the pointer before Qt has taken the
// window manager's news of the minimising, while openbox still shows the
// shrinking frame under the pointer: a drag made at once must still place nothing.
TEST_F(WindowManagerTest, UnderLoadADragRightAfterMinimisingPlacesNothing) {
  ASSERT_TRUE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(ChooseBendySolidAndFilledBox());
  // A box placed and cleared: the tool keeps its drag start, so a release
  // taken as inside the view would place the same box again.
  Drag(1, kViewLeft + 200, 300, kViewLeft + 300, 400);
  ASSERT_TRUE(BoxPlaced(WaitForShot(BoxPlaced)));
  Click(kClearX, kClearY);
  ASSERT_FALSE(BoxPlaced(WaitForShot([](const Shot& shot) { return !BoxPlaced(shot); })));
  {
    // Five more than the processors the test may use: a load of some 20 on
    // 15 cores, where the fault was once seen.
    cpu_set_t usable;
    CPU_ZERO(&usable);
    const int processors = sched_getaffinity(0, sizeof(usable), &usable) == 0 ? CPU_COUNT(&usable) : 1;
    const CpuLoad load(processors + 5, std::chrono::seconds(90));
    ASSERT_GT(load.Count(), 0U);
    for (int round = 0; round < 4 && !HasFailure(); ++round) {
      SCOPED_TRACE(round);
      ASSERT_NO_FATAL_FAILURE(Minimise(false));
      MoveTo(kViewLeft + 200, 300);
      Press(1);
      MoveTo(kViewLeft + 300, 400);
      Release(1);
      ASSERT_NO_FATAL_FAILURE(Restore());
      EXPECT_FALSE(BoxPlaced(Screenshot()));
    }
  }
  CloseDiscarding();
}

// A 150 % screen (Xft.dpi 144) of 1920 x 1080: at Qt's rounded factor of 2 the
// window would be 1420 x 1200 device pixels, taller than the screen.
class HighDensityTest : public XServerTest {
 protected:
  HighDensityTest() : XServerTest(Desktop{"1920x1080x24", true, 144}) {}
};

TEST_F(HighDensityTest, WindowFitsTheScreenAtFactorOne) {
  ASSERT_TRUE(StartProgram()) << "no window of 710 x 600 device pixels";
  const Rect frame = Frame();
  EXPECT_GE(frame.x, 0);
  EXPECT_GE(frame.y, 0);
  EXPECT_LE(frame.x + frame.width, 1920);
  EXPECT_LE(frame.y + frame.height, 1080);
  ExpectFloorRow(Screenshot(), 0, 0);  // the view's pixels, one device pixel each
}

// A screen lower than the framed window: the title bar and its close box stay on it.
class SmallScreenTest : public XServerTest {
 protected:
  SmallScreenTest() : XServerTest(Desktop{"800x600x24", true, 0}) {}
};

TEST_F(SmallScreenTest, TitleBarStaysOnTheScreen) {
  ASSERT_TRUE(StartProgram(false));
  const Rect frame = Frame();
  EXPECT_EQ(frame.y, 0);
  EXPECT_GT(Origin().second, frame.y);  // the title bar is above the client area
  EXPECT_GE(frame.x, 0);
  EXPECT_LE(frame.x + frame.width, 800);
  EXPECT_LE(std::abs(frame.x + frame.width / 2 - 400), 1);
}

struct NoDisplayCase {
  const char* name;
  std::vector<std::string> environment;  // "DISPLAY=mute" names the mute X server
  bool waylandRuntime;                   // XDG_RUNTIME_DIR set, with no compositor in it
};

// No display, a display nobody serves, an X server that never answers, and
// Wayland without a compositor: one line on stderr and exit code 1 each.
// The view below the frame-rate text: what a scene shows.
std::vector<std::uint32_t> ViewPicture(const Shot& shot) {
  return PixelsOf(shot, {kViewLeft, kBelowText, kViewSize, kViewSize - kBelowText});
}

bool operator==(const Box& a, const Box& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::ostream& operator<<(std::ostream& out, const Box& box) {
  return out << box.left << ", " << box.top << " ... " << box.right << ", " << box.bottom;
}

// Real wheel notches (buttons 4 and 5) over the view and the zoom's keys.
TEST_F(XServerTest, TheWheelZoomsAboutThePointerThePageKeysAboutTheCentreAndHomeComesBack) {
  ASSERT_TRUE(StartProgram());
  ChooseBendySolidAndFilledBox();
  DragBox(200, 300, 300, 400);
  const Shot built = WaitForShot([](const Shot& shot) { return shot.View(199, 298) == kBendySolid; });
  const std::vector<std::uint32_t> actualSize = ViewPicture(built);
  // The box's extent; the particle that choosing the material placed under
  // the control column comes into view zoomed out, left of x 120.
  const auto boxExtent = [](const Shot& shot) {
    Box box{kViewSize, kViewSize, -1, -1};
    for (int y = kBelowText; y < kViewSize; ++y) {
      for (int x = 120; x < kViewSize; ++x) {
        if (shot.View(x, y) == kBendySolid) {
          box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
        }
      }
    }
    return box;
  };
  const auto shows = [&](const Box& expected) {
    return boxExtent(WaitForShot([&](const Shot& s) { return boxExtent(s) == expected; }));
  };

  // A notch towards the user at view (250, 350): 1:2 about that point, where
  // the box's dots, 10 pixels apart, are small crosses.
  MoveTo(kViewLeft + 250, 350);
  Pause();
  Turn(5);
  EXPECT_EQ(shows({224, 324, 276, 376}), (Box{224, 324, 276, 376}));
  // Two notches away from the user: back to 1:1, the picture as it was, then 2:1.
  Turn(4);
  EXPECT_EQ(ViewPicture(WaitForShot([&](const Shot& s) { return ViewPicture(s) == actualSize; })), actualSize);
  Turn(4);
  EXPECT_EQ(shows({146, 246, 353, 453}), (Box{146, 246, 353, 453}));

  // PageDown steps out about the view's centre, Home goes back to 1:1 at the start's pan.
  FocusWindow();
  Key("Next");
  EXPECT_EQ(shows({223, 273, 326, 376}), (Box{223, 273, 326, 376}));
  ExpectFloorRow(Screenshot(), 25, -25);
  Key("Prior");
  Key("Home");
  EXPECT_EQ(ViewPicture(WaitForShot([&](const Shot& s) { return ViewPicture(s) == actualSize; })), actualSize);
  CloseDiscarding();
}

class SceneFileTest : public XServerTest {
 protected:
  // Answers the file dialog that the key opened, as a user does: the path
  // typed into its name field, then Return.
  void AnswerFileDialog(const std::string& path) {
    const std::string dialog = "^Szene ";
    ASSERT_TRUE(WindowAppears(dialog));
    ASSERT_TRUE(FocusWindowNamed(dialog));
    Pause();
    Type(path);
    Pause();
    Key("Return");
    // A completion list that was open takes the first Return.
    if (!WindowGoes(dialog)) {
      Key("Return");
    }
    ASSERT_TRUE(WindowGoes(dialog));
    FocusWindow();
  }

  // Waits until the view shows the picture; true if it does.
  bool Shows(const std::vector<std::uint32_t>& picture) {
    return ViewPicture(WaitForShot([&](const Shot& shot) { return ViewPicture(shot) == picture; })) == picture;
  }

  // The client y of "markieren / schieben", two rows below "gefüllte Box":
  // both lists have rows of one height under a header of one height.
  int GrabToolRow() {
    const Shot shot = Screenshot();
    const int materialRow = BendySolidRow(shot);
    const int toolRow = FilledBoxRow(shot);
    const int rowHeight = ((materialRow - kLayout.materialList.y) - (toolRow - kLayout.toolList.y)) / 2;
    return toolRow + 2 * rowHeight;
  }
};

TEST_F(SceneFileTest, SavedThroughTheDialogClearedOpenedAgainAndUndoneByKeys) {
  ASSERT_TRUE(StartProgram());
  const std::vector<std::uint32_t> floorOnly = ViewPicture(Screenshot());
  const int grabRow = GrabToolRow();
  ASSERT_NO_FATAL_FAILURE(ChooseBendySolidAndFilledBox());
  Drag(1, kViewLeft + 200, 300, kViewLeft + 300, 400);
  FocusWindow();
  const Shot built = WaitForShot([](const Shot& shot) { return shot.View(199, 298) == kBendySolid; });
  ASSERT_EQ(built.View(199, 298), kBendySolid);
  const std::vector<std::uint32_t> box = ViewPicture(built);

  const std::filesystem::path folder = Temporary() / "scenes";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::string path = (folder / "box.brakovel").string();
  Key("ctrl+s");
  AnswerFileDialog(path);
  // The program writes the file once the dialog has gone, a moment after the test sees it go.
  for (const auto deadline = Clock::now() + std::chrono::seconds(10);
       !std::filesystem::exists(path) && Clock::now() < deadline;) {
    Pause(milliseconds(100));
  }
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_GT(std::filesystem::file_size(path), 12U);

  // With a placing tool, the click on the button would place particles (out of view) on its release.
  Click(60, grabRow);
  Click(kClearX, kClearY);
  EXPECT_TRUE(Shows(floorOnly)) << "cleared";
  FocusWindow();
  Key("ctrl+o");
  ASSERT_NO_FATAL_FAILURE(AnswerSaveQuestion("alt+v")) << "the clearing since the save is given up";
  AnswerFileDialog(path);
  EXPECT_TRUE(Shows(box)) << "opened: the same picture";

  // Undo the opening, redo it by either key; then undo back past "Leeren" to the floor.
  Key("ctrl+z");
  EXPECT_TRUE(Shows(floorOnly));
  Key("ctrl+shift+z");
  EXPECT_TRUE(Shows(box));
  Key("ctrl+z");
  EXPECT_TRUE(Shows(floorOnly));
  Key("ctrl+y");
  EXPECT_TRUE(Shows(box));
  // One key at a time, each seen: the box shown before the keys is no sign of their work.
  Key("ctrl+z");
  EXPECT_TRUE(Shows(floorOnly)) << "the opening undone again";
  Key("ctrl+z");
  EXPECT_TRUE(Shows(box)) << "\"Leeren\" undone";
  Key("ctrl+z");
  EXPECT_TRUE(Shows(floorOnly)) << "the drawn box undone";

  CloseDiscarding();

  // The file named on the command line opens at start-up.
  ASSERT_TRUE(StartProgram(true, {path}));
  EXPECT_TRUE(Shows(box));
  EXPECT_EQ(ReadFile(Temporary() / "program.err").find("brakovel:"), std::string::npos);
  RequestClose();
  EXPECT_EQ(program_.WaitFor(milliseconds(5000)), std::optional<int>(0));
}

TEST_F(SceneFileTest, ACloseOverChangesAsksAbbrechenKeepsRunningAndAfterSavingTheCloseEndsAtOnce) {
  ASSERT_TRUE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(ChooseBendySolidAndFilledBox());
  DragBox(200, 300, 260, 360);
  ASSERT_TRUE(BoxPlaced(WaitForShot(BoxPlaced)));

  RequestClose();
  ASSERT_NO_FATAL_FAILURE(AnswerSaveQuestion("Escape"));
  EXPECT_EQ(program_.WaitFor(milliseconds(1000)), std::nullopt) << "\"Abbrechen\" keeps the program running";
  FocusWindow();
  const Box startInk = CaptionInk(Screenshot());
  Key("space");
  EXPECT_LT(CaptionInk(WaitForShot([&](const Shot& shot) { return CaptionInk(shot).right < startInk.right; })).right,
            startInk.right)
      << "and its loop takes keys";
  Key("space");
  EXPECT_EQ(CaptionInk(WaitForShot([&](const Shot& shot) { return CaptionInk(shot).right == startInk.right; })).right,
            startInk.right);

  const std::string path = (Temporary() / "bruecke.brakovel").string();
  Key("ctrl+s");
  AnswerFileDialog(path);
  EXPECT_TRUE(WindowAppears("^bruecke\\.brakovel – Brakovel v 1\\.07$")) << "the title names the saved file";
  RequestClose();
  EXPECT_EQ(program_.WaitFor(milliseconds(5000)), std::optional<int>(0)) << "saved: no question";
}

// The first Ctrl+O starts among the shipped examples, which the build wrote
// beside the program: the name alone opens one.
TEST_F(SceneFileTest, TheFirstOpenStartsAmongTheExamples) {
  ASSERT_TRUE(StartProgram());
  FocusWindow();
  Key("ctrl+o");
  AnswerFileDialog("bruecke.brakovel");
  const Shot shot = WaitForShot([](const Shot& in) { return !ViewExtentOf(in, kBendySolid).Empty(); });
  const Box deck = ViewExtentOf(shot, kBendySolid);
  const Box posts = ViewExtentOf(shot, kFixedGrey);
  ASSERT_FALSE(deck.Empty()) << "the bridge's deck";
  ASSERT_FALSE(posts.Empty()) << "and its posts";
  EXPECT_LT(posts.left, deck.left);
  EXPECT_GT(posts.right, deck.right);
  EXPECT_GT(posts.bottom, deck.bottom) << "the posts stand on the floor, the deck between their tops";
  RequestClose();
  EXPECT_EQ(program_.WaitFor(milliseconds(5000)), std::optional<int>(0));
}

TEST_F(SceneFileTest, ABadFileOnTheCommandLineIsNamedInTheWindowAndOnStderrAndTheProgramStartsEmpty) {
  const std::filesystem::path bad = Temporary() / "bad.brakovel";
  std::ofstream(bad) << "not a scene\n";
  ASSERT_TRUE(StartProgram(false, {bad.string()}));
  ASSERT_TRUE(WindowAppears("^Brakovel$")) << "the message";
  const std::string error = ReadFile(Temporary() / "program.err");
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  EXPECT_EQ(error.rfind("brakovel: Szene", 0), 0U) << error;
  EXPECT_NE(error.find(bad.string()), std::string::npos) << error;
  ASSERT_TRUE(FocusWindowNamed("^Brakovel$"));
  Key("Return");
  EXPECT_TRUE(WindowGoes("^Brakovel$"));
  const Shot shot =
      WaitForShot([](const Shot& in) { return in.Count(kViewLeft, 0, kViewLeft + 60, 20, IsWhite) > 10; });
  ExpectFloorRow(shot, 0, 0);
  RequestClose();
  EXPECT_EQ(program_.WaitFor(milliseconds(5000)), std::optional<int>(0));
}

TEST(NoDisplayTest, OneClearLineAndExitCodeOne) {
  const std::filesystem::path temporary = NewTemporaryDirectory();
  ASSERT_FALSE(temporary.empty());
  const testing::MuteX11Display mute;
  ASSERT_TRUE(mute.server) << "no free display number";
  const NoDisplayCase cases[] = {
      {"no DISPLAY", {}, false},
      {"nobody serves :9999", {"DISPLAY=:9999"}, false},
      {"a mute X server", {"DISPLAY=mute"}, false},
      {"Wayland without a compositor", {"QT_QPA_PLATFORM=wayland"}, true},
      {"Wayland, no runtime directory", {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-0"}, false},
  };
  for (const NoDisplayCase& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    std::vector<std::string> environment = CleanEnvironment();
    for (const std::string& entry : testCase.environment) {
      environment.push_back(entry == "DISPLAY=mute" ? "DISPLAY=" + mute.display : entry);
    }
    if (testCase.waylandRuntime) {
      environment.push_back("XDG_RUNTIME_DIR=" + temporary.string());
    }
    Child program;
    program.Start({BRAKOVEL_PROGRAM}, environment, (temporary / "out").string(), (temporary / "err").string());
    // A mute server is given a few seconds to answer.
    EXPECT_EQ(program.WaitFor(milliseconds(20000)), std::optional<int>(1));
    const std::string error = ReadFile(temporary / "err");
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_NE(error.find("display"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(temporary / "out"), "");
  }
  std::error_code ignored;
  std::filesystem::remove_all(temporary, ignored);
}

struct CommandLineCase {
  std::vector<std::string> arguments;
  int exitCode;
  const char* outStart;  // what stdout starts with
  const char* errStart;  // what stderr starts with
};

// Without a display, so none of these may need one.
TEST(CommandLineTest, HelpVersionAndRefusedArgumentsExitWithoutAWindow) {
  const std::filesystem::path temporary = NewTemporaryDirectory();
  ASSERT_FALSE(temporary.empty());
  const CommandLineCase cases[] = {
      {{"--help"}, 0, "Usage: brakovel", ""},
      {{"--version"}, 0, "brakovel 1.07\n", ""},
      {{"--bogus"}, 2, "", "brakovel: unknown option '--bogus'\nUsage: brakovel"},
      {{"a.brakovel", "b.brakovel"},
       2,
       "",
       "brakovel: only one scene file can be opened, not also 'b.brakovel'\nUsage: brakovel"},
      {{""}, 2, "", "brakovel: the scene file name is empty\nUsage: brakovel"},
      // A scene to open needs the window as well.
      {{"scene.brakovel"}, 1, "", "brakovel: cannot open the main window"},
  };
  for (const CommandLineCase& testCase : cases) {
    SCOPED_TRACE(testCase.arguments.front());
    std::vector<std::string> arguments = {BRAKOVEL_PROGRAM};
    arguments.insert(arguments.end(), testCase.arguments.begin(), testCase.arguments.end());
    Child program;
    program.Start(arguments, CleanEnvironment(), (temporary / "out").string(), (temporary / "err").string());
    EXPECT_EQ(program.WaitFor(milliseconds(5000)), std::optional<int>(testCase.exitCode));
    const std::string out = ReadFile(temporary / "out");
    const std::string error = ReadFile(temporary / "err");
    EXPECT_EQ(out.rfind(testCase.outStart, 0), 0U) << out;
    EXPECT_EQ(error.rfind(testCase.errStart, 0), 0U) << error;
    EXPECT_EQ(out.empty(), testCase.outStart[0] == '\0') << out;
    EXPECT_EQ(error.empty(), testCase.errStart[0] == '\0') << error;
  }
  std::error_code ignored;
  std::filesystem::remove_all(temporary, ignored);
}

}  // namespace
}  // namespace brakovel
