// Start-up against displays that are missing, mute or small: the probes that
// keep Qt from aborting or hanging, and the scale factor the window fits at.
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/Program.h"
#include "platform/Colour.h"
#include "platform/Image.h"
#include "platform/qt/DisplayProbe.h"
#include "platform/qt/QtToolkit.h"
#include "tests/support/TestDisplays.h"

namespace brakovel {
namespace {

using testing::MuteServer;
using testing::MuteX11Display;

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Sets environment variables for one scope and puts the old values back.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

  // An empty value unsets the variable.
  void Set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    if (value.empty()) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A compositor that answers the first request of each client with some bytes.
class AnsweringWayland {
 public:
  explicit AnsweringWayland(const std::string& path) : server_(path) {
    thread_ = std::thread([this] {
      const int client = accept(server_.Fd(), nullptr, nullptr);
      if (client >= 0) {
        char request[12];
        if (recv(client, request, sizeof(request), MSG_WAITALL) == static_cast<ssize_t>(sizeof(request))) {
          const char reply[12] = {2};
          (void)send(client, reply, sizeof(reply), MSG_NOSIGNAL);
        }
        close(client);
      }
    });
  }
  AnsweringWayland(const AnsweringWayland&) = delete;
  AnsweringWayland& operator=(const AnsweringWayland&) = delete;
  ~AnsweringWayland() {
    shutdown(server_.Fd(), SHUT_RDWR);
    thread_.join();
  }
  bool Listening() const { return server_.Listening(); }

 private:
  MuteServer server_;
  std::thread thread_;
};

class DisplayProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    directory_ = std::filesystem::temp_directory_path() / ("brakovel-probe-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR"}) {
      environment_.Set(name, "");
    }
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  ScopedEnvironment environment_;
  std::filesystem::path directory_;
};

constexpr milliseconds kTimeout{300};

struct ProbeCase {
  const char* name;
  const char* platform;  // QT_QPA_PLATFORM, "" unset
  const char* display;   // "mute" for the mute X server, "" unset
  const char* wayland;   // "mute", "answering", "missing" (no socket), "" no runtime directory
  bool reachable;
  bool forceXcb;
};

void PrintTo(const ProbeCase& probe, std::ostream* out) { *out << probe.name; }

class ProbeTableTest : public DisplayProbeTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTableTest, ReachableOnlyWhenTheServerAnswersInTime) {
  const ProbeCase& probe = GetParam();
  MuteX11Display muteX11;
  ASSERT_TRUE(muteX11.server) << "no free display number";
  environment_.Set("QT_QPA_PLATFORM", probe.platform);
  environment_.Set("DISPLAY", std::string(probe.display) == "mute" ? muteX11.display : probe.display);
  const std::string wayland = probe.wayland;
  std::unique_ptr<MuteServer> muteWayland;
  std::unique_ptr<AnsweringWayland> answering;
  if (!wayland.empty()) {
    environment_.Set("XDG_RUNTIME_DIR", directory_.string());
    const std::string socketPath = (directory_ / "wayland-0").string();
    if (wayland == "mute") {
      muteWayland = std::make_unique<MuteServer>(socketPath);
      ASSERT_TRUE(muteWayland->Listening());
    } else if (wayland == "answering") {
      answering = std::make_unique<AnsweringWayland>(socketPath);
      ASSERT_TRUE(answering->Listening());
    }
  }

  const auto start = Clock::now();
  const PlatformChoice choice = ChoosePlatform(kTimeout);
  const auto taken = Clock::now() - start;
  EXPECT_EQ(choice.reachable, probe.reachable);
  EXPECT_EQ(choice.forceXcb, probe.forceXcb);
  EXPECT_EQ(choice.x11, nullptr);  // no X server here answers
  // A mute server costs one timeout per probe of it, never more.
  EXPECT_LT(taken, 2 * kTimeout + milliseconds(500));
  std::filesystem::remove(directory_ / "wayland-0");
}

INSTANTIATE_TEST_SUITE_P(
    Displays, ProbeTableTest,
    ::testing::Values(ProbeCase{"NoPlatformMuteX11", "", "mute", "", false, true},
                      ProbeCase{"NoPlatformNoDisplay", "", "", "", false, true},
                      ProbeCase{"XcbNobodyListening", "xcb", ":9999", "", false, false},
                      ProbeCase{"XcbMute", "xcb", "mute", "", false, false},
                      ProbeCase{"WaylandWithoutRuntimeDirectory", "wayland", "", "", false, false},
                      ProbeCase{"WaylandWithoutSocket", "wayland", "", "missing", false, false},
                      ProbeCase{"WaylandMute", "wayland", "", "mute", false, false},
                      ProbeCase{"WaylandAnswering", "wayland", "", "answering", true, false},
                      ProbeCase{"WaylandEglWithOptionsAnswering", "wayland-egl:foo", "", "answering", true, false},
                      ProbeCase{"WaylandThenMuteX11", "wayland;xcb", "mute", "mute", false, false},
                      ProbeCase{"WaylandThenOffscreen", "wayland;offscreen", "", "missing", true, false},
                      ProbeCase{"Offscreen", "offscreen", "", "", true, false}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

TEST_F(DisplayProbeTest, MuteX11ServerGivesNoApplicationAndNoWindow) {
  MuteX11Display muteX11;
  ASSERT_TRUE(muteX11.server);
  environment_.Set("DISPLAY", muteX11.display);
  QtToolkit toolkit;
  EXPECT_FALSE(toolkit.HasDisplay());
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
  MainWindow main;
  EXPECT_FALSE(OpenMainWindow(main, toolkit));
}

struct ScreenCase {
  const char* name;
  int width;
  int height;
  int logicalDpi;
  int factor;  // the window's device pixel ratio
};

void PrintTo(const ScreenCase& screen, std::ostream* out) { *out << screen.name; }

// Offscreen screens of a given size and density.
class ScaleFitTest : public ::testing::TestWithParam<ScreenCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const ScreenCase& screen = GetParam();
    config_ = std::filesystem::temp_directory_path() / ("brakovel-screen-" + std::to_string(getpid()) + ".json");
    std::ofstream(config_) << R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": )" << screen.width
                           << R"(, "height": )" << screen.height << R"(, "logicalDpi": )" << screen.logicalDpi
                           << R"(, "logicalBaseDpi": 96, "dpr": 1}]})";
    environment_.Set("QT_QPA_PLATFORM", "offscreen:configfile=" + config_.string());
    for (const char* name :
         {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI"}) {
      environment_.Set(name, "");
    }
  }
  void TearDown() override { std::filesystem::remove(config_); }

  ScopedEnvironment environment_;
  std::filesystem::path config_;
};

TEST_P(ScaleFitTest, LargestWholeFactorAtWhichTheWindowFitsTheScreen) {
  const ScreenCase& screen = GetParam();
  QtToolkit toolkit;
  ASSERT_TRUE(toolkit.HasDisplay());
  MainWindow main;
  ASSERT_TRUE(OpenMainWindow(main, toolkit));
  QWidget* window = toolkit.WidgetOf(main.window);
  EXPECT_EQ(window->devicePixelRatioF(), screen.factor);
  EXPECT_EQ(toolkit.WidgetOf(main.worldView)->devicePixelRatioF(), screen.factor);
  EXPECT_EQ(window->size(), QSize(710, 600));
  // The factor is the user's setting again for whatever starts next.
  EXPECT_EQ(std::getenv("QT_SCALE_FACTOR"), nullptr);
  // Placed on the screen: centred, or at its top-left corner when larger.
  const QRect available = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  EXPECT_GE(frame.top(), available.top());
  EXPECT_GE(frame.left(), available.left());
  if (frame.width() <= available.width() && frame.height() <= available.height()) {
    EXPECT_TRUE(available.contains(frame));
    EXPECT_LE(std::abs(frame.center().x() - available.center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - available.center().y()), 1);
  }

  // Text in the world image is as tall on every screen: the image's own 96 DPI.
  const Colour blue = PackColour(0, 0, 255);
  Image image = NewImage(200, 60);
  FillBox(image, 0, 0, 200, 60, blue);
  toolkit.DrawTextAt(image, 0, 0, "FPS: 0.0", PackColour(255, 255, 255), PackColour(0, 0, 0));
  int rows = 0;
  while (rows < image.Height() && image.ColourAt(0, rows) != blue) {
    ++rows;
  }
  QImage at96Dpi(1, 1, QImage::Format_RGB32);
  at96Dpi.setDotsPerMeterX(3780);
  at96Dpi.setDotsPerMeterY(3780);
  EXPECT_EQ(rows, QFontMetrics(QGuiApplication::font(), &at96Dpi).height());
}

INSTANTIATE_TEST_SUITE_P(Screens, ScaleFitTest,
                         ::testing::Values(ScreenCase{"FullHdAt150Percent", 1920, 1080, 144, 1},
                                           ScreenCase{"UhdAt150Percent", 3840, 2160, 144, 2},
                                           ScreenCase{"QhdAt300Percent", 2560, 1440, 288, 2},
                                           ScreenCase{"ExactlyTwiceTheWindowAt200Percent", 1420, 1200, 192, 2},
                                           ScreenCase{"TwoPixelsShortAt200Percent", 1420, 1198, 192, 1},
                                           ScreenCase{"SmallAt100Percent", 640, 480, 96, 1},
                                           ScreenCase{"UhdAt100Percent", 3840, 2160, 96, 1}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

// The X11 path on an Xvfb of its own, without a window manager.
class X11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    int channel[2] = {-1, -1};
    ASSERT_EQ(pipe(channel), 0);
    // Xvfb picks a free display itself and writes its number to the descriptor.
    const std::string fd = std::to_string(channel[1]);
    std::vector<std::string> args = {"Xvfb",        "-displayfd", fd,    "-screen", "0",
                                     "1024x768x24", "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawnp(&server_, "Xvfb", nullptr, nullptr, argv.data(), environ), 0);
    close(channel[1]);
    std::string number = testing::ReadDisplayNumber(channel[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    environment_.Set("DISPLAY", number.insert(0, 1, ':'));
    environment_.Set("QT_QPA_PLATFORM", "");
    own_ = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(own_), 0);
  }

  void TearDown() override {
    if (own_ != nullptr) {
      xcb_disconnect(own_);
    }
    if (server_ > 0) {
      kill(server_, SIGKILL);
      waitpid(server_, nullptr, 0);
    }
  }

  // Another client's window at a root rectangle, above everything.
  xcb_window_t Cover(QRect area) {
    const xcb_window_t cover = xcb_generate_id(own_);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(own_, XCB_COPY_FROM_PARENT, cover, xcb_setup_roots_iterator(xcb_get_setup(own_)).data->root,
                      static_cast<std::int16_t>(area.x()), static_cast<std::int16_t>(area.y()),
                      static_cast<std::uint16_t>(area.width()), static_cast<std::uint16_t>(area.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_map_window(own_, cover);
    Sync();
    return cover;
  }

  void Sync() { std::free(xcb_get_input_focus_reply(own_, xcb_get_input_focus(own_), nullptr)); }

  // Puts the pointer over the view, where samples taken after the window's
  // events see it within a few seconds.
  static void PointAtTheView(QtToolkit& toolkit, const MainWindow& main) {
    QCursor::setPos(toolkit.WidgetOf(main.window)->mapToGlobal(QPoint(400, 300)));
    for (const auto deadline = Clock::now() + std::chrono::seconds(5);
         SampleAfterEvents(toolkit, main).x != 400 && Clock::now() < deadline;) {
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
  static PointerSample SampleAfterEvents(QtToolkit& toolkit, const MainWindow& main) {
    QCoreApplication::processEvents();
    return toolkit.SamplePointer(main.window);
  }

  ScopedEnvironment environment_;
  pid_t server_ = -1;
  xcb_connection_t* own_ = nullptr;
};

TEST_F(X11Test, OneRequestPerSampleAndOutsideWhereTheClientIsNotSeen) {
  QtToolkit toolkit;
  ASSERT_TRUE(toolkit.HasDisplay());
  MainWindow main;
  ASSERT_TRUE(OpenMainWindow(main, toolkit));
  QWidget* window = toolkit.WidgetOf(main.window);
  xcb_connection_t* qt = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
  const QPoint overTheView = window->mapToGlobal(QPoint(400, 300));
  const auto sampleAfterEvents = [&] { return SampleAfterEvents(toolkit, main); };
  PointAtTheView(toolkit, main);
  ASSERT_EQ(toolkit.SamplePointer(main.window).y, 300);

  // Buttons, position and the window under the pointer in one request, the
  // client's map state in another, both in a single round trip.
  const unsigned before = xcb_no_operation(qt).sequence;
  const PointerSample sample = toolkit.SamplePointer(main.window);
  const unsigned after = xcb_no_operation(qt).sequence;
  EXPECT_EQ(after - before, 3U) << "the sample's own requests, and the second no-op";
  EXPECT_EQ(sample.x, 400);
  EXPECT_FALSE(sample.left);

  // Under another client's window the client area is not what the user sees.
  const xcb_window_t cover = Cover(QRect(overTheView - QPoint(20, 20), QSize(40, 40)));
  EXPECT_EQ(sampleAfterEvents().x, -1);
  EXPECT_EQ(toolkit.SamplePointer(main.window).y, -1);
  xcb_destroy_window(own_, cover);
  Sync();
  EXPECT_EQ(sampleAfterEvents().x, 400);

  // Nor while the window is unmapped.
  window->hide();
  EXPECT_EQ(sampleAfterEvents().x, -1);
}

// A window manager that minimises a window unmaps it at once, while the frame
// it put around it may stay on the screen a while longer (openbox shrinks it
// for a fifth of a second, longer on a busy machine). The sample must see the
// unmapping even before Qt has taken the news of it from its event queue.
TEST_F(X11Test, OutsideAsSoonAsTheServerUnmapsTheClientInItsFrame) {
  QtToolkit toolkit;
  ASSERT_TRUE(toolkit.HasDisplay());
  MainWindow main;
  ASSERT_TRUE(OpenMainWindow(main, toolkit));
  QWidget* window = toolkit.WidgetOf(main.window);
  const auto client = static_cast<xcb_window_t>(window->winId());
  // A frame as a window manager makes one: the client reparented into it where it stood.
  const QPoint corner = window->mapToGlobal(QPoint(0, 0));
  const xcb_window_t frame = xcb_generate_id(own_);
  xcb_create_window(own_, XCB_COPY_FROM_PARENT, frame, xcb_setup_roots_iterator(xcb_get_setup(own_)).data->root,
                    static_cast<std::int16_t>(corner.x()), static_cast<std::int16_t>(corner.y()),
                    static_cast<std::uint16_t>(window->width()), static_cast<std::uint16_t>(window->height()), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_reparent_window(own_, client, frame, 0, 0);
  xcb_map_window(own_, frame);
  Sync();
  PointAtTheView(toolkit, main);
  ASSERT_EQ(toolkit.SamplePointer(main.window).x, 400) << "inside, in its frame";

  xcb_unmap_window(own_, client);
  Sync();
  EXPECT_EQ(toolkit.SamplePointer(main.window).x, -1) << "no event taken since the unmapping";
  EXPECT_EQ(SampleAfterEvents(toolkit, main).x, -1);
}

}  // namespace
}  // namespace brakovel
