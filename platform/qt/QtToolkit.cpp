#include "platform/qt/QtToolkit.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMargins>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "platform/qt/DisplayProbe.h"
#include "platform/qt/QtTranslations.h"
#include "platform/qt/X11Window.h"

namespace brakovel {

namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Captions are shown as given: a '&' is not a mnemonic marker here.
QString Caption(const std::string& text) { return FromUtf8(text).replace(QLatin1Char('&'), QLatin1String("&&")); }

QColor ColourOf(Colour colour) { return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour)); }

// Copies the image's pixels into `target`, which takes its size; both hold 0xFFRRGGBB words.
void CopyPixels(const Image& image, QImage& target) {
  if (image.Width() <= 0 || image.Height() <= 0) {
    target = QImage();
    return;
  }
  if (target.width() != image.Width() || target.height() != image.Height() || target.format() != QImage::Format_RGB32) {
    target = QImage(image.Width(), image.Height(), QImage::Format_RGB32);
  }
  const auto rowBytes = static_cast<std::size_t>(image.Width()) * sizeof(std::uint32_t);
  for (int y = 0; y < image.Height(); ++y) {
    std::memcpy(target.scanLine(y), image.Row(y), rowBytes);
  }
}

// The image holds the pixels `target` holds, at its size.
bool SamePixels(const Image& image, const QImage& target) {
  if (image.Width() <= 0 || image.Height() <= 0) {
    return target.isNull();
  }
  if (target.width() != image.Width() || target.height() != image.Height() || target.format() != QImage::Format_RGB32) {
    return false;
  }
  const auto rowBytes = static_cast<std::size_t>(image.Width()) * sizeof(std::uint32_t);
  for (int y = 0; y < image.Height(); ++y) {
    if (std::memcmp(target.constScanLine(y), image.Row(y), rowBytes) != 0) {
      return false;
    }
  }
  return true;
}

// The client area of a top-level window. The close box asks, it does not close.
class WindowWidget : public QWidget {
 public:
  explicit WindowWidget(std::function<void()> onCloseRequest) : onCloseRequest_(std::move(onCloseRequest)) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    onCloseRequest_();
  }

 private:
  std::function<void()> onCloseRequest_;
};

// Shows its own copy of an image 1:1 in logical pixels; on HiDPI screens the
// whole device pixel ratio scales it without smoothing.
class ImageViewWidget : public QWidget {
 public:
  explicit ImageViewWidget(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

  // False when the image is the picture already shown: a stopped world is
  // rendered every pass, and copying and painting it again would cost far more
  // than this comparison.
  bool Show(const Image& image) {
    if (SamePixels(image, picture_)) {
      return false;
    }
    CopyPixels(image, picture_);
    return true;
  }

  // Told of each press and release of the left button in the view.
  void OnLeftButton(std::function<void(bool pressed)> onLeftButton) { onLeftButton_ = std::move(onLeftButton); }

  void TakePictureSize() {
    if (!picture_.isNull() && size() != picture_.size()) {
      resize(picture_.size());
    }
  }

  // Called with whole notches of the wheel and the pointer's position then.
  void OnWheel(std::function<void(int, QPoint)> turned) { turned_ = std::move(turned); }

 protected:
  // A notch is 120 eighths of a degree; finer wheels and touchpads add up
  // to whole notches.
  void wheelEvent(QWheelEvent* event) override {
    event->accept();
    wheelEighths_ += event->angleDelta().y();
    const int notches = wheelEighths_ / 120;
    wheelEighths_ -= notches * 120;
    if (notches != 0 && turned_) {
      turned_(notches, event->position().toPoint());
    }
  }

  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect shown(QPoint(0, 0), picture_.size());
    if (!picture_.isNull()) {
      painter.drawImage(shown, picture_);
    }
    // Whatever the picture does not cover stays black, like an undrawn image.
    const QRegion rest = QRegion(rect()).subtracted(QRegion(shown));
    for (const QRect& part : rest) {
      painter.fillRect(part, Qt::black);
    }
  }

  // The window system delivers a press and its release here even when both
  // fall between two samples of the button state.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && onLeftButton_) {
      onLeftButton_(true);
    }
    QWidget::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && onLeftButton_) {
      onLeftButton_(false);
    }
    QWidget::mouseReleaseEvent(event);
  }

 private:
  QImage picture_;
  std::function<void(bool)> onLeftButton_;
  std::function<void(int, QPoint)> turned_;
  int wheelEighths_ = 0;
};

// Shown as far as Qt knows: mapped and not minimised.
bool Shown(const QWidget* window) { return window != nullptr && window->isVisible() && !window->isMinimized(); }

// Keeps a client position only when it lies in the client area.
void TakeIfInside(PointerSample& sample, QPoint client, QSize size) {
  if (client.x() >= 0 && client.y() >= 0 && client.x() < size.width() && client.y() < size.height()) {
    sample.x = client.x();
    sample.y = client.y();
  }
}

// Where a frame of this size is centred on the available area; a frame larger
// than the area keeps its top-left corner, with the title bar, on it.
QPoint FramePosition(const QRect& available, const QSize& frame) {
  return {std::max(available.x(), available.x() + (available.width() - frame.width()) / 2),
          std::max(available.y(), available.y() + (available.height() - frame.height()) / 2)};
}

// Until then the window manager may not have framed the window; bounded, for
// a window manager that never maps it.
void WaitUntilExposed(QWidget& window) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (window.windowHandle() != nullptr && !window.windowHandle()->isExposed() &&
         std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Scale factors the user has set for Qt are the user's choice.
bool UserChoseScale() {
  for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI"}) {
    if (const char* value = std::getenv(name); value != nullptr && value[0] != '\0') {
      return true;
    }
  }
  return false;
}

// A frame in device pixels as logical pixels at this factor, rounded up.
QMargins LogicalFrame(const FrameExtents& frame, int factor) {
  const auto logical = [factor](int pixels) { return (pixels + factor - 1) / factor; };
  return {logical(frame.left), logical(frame.top), logical(frame.right), logical(frame.bottom)};
}

// The desktop entry's icon in every size that is embedded.
QIcon ProgramIcon() {
  QIcon icon;
  for (const QFileInfo& file : QDir(QStringLiteral(":/icons")).entryInfoList({QStringLiteral("*.png")})) {
    icon.addFile(file.filePath());
  }
  return icon;
}

// Right of the main window where the screen has room, else left of it, else at
// the screen's right edge: over the world view, never over the control column.
void PlaceBeside(QWidget& window, const QWidget& main) {
  const QScreen* screen = main.screen();
  if (screen == nullptr) {
    return;
  }
  const QRect available = screen->availableGeometry();
  const QRect beside = main.frameGeometry();
  const QSize size = window.size();
  int x = beside.right() + 1;
  if (x + size.width() > available.right() + 1) {
    x = beside.left() - size.width() >= available.left() ? beside.left() - size.width()
                                                         : available.right() + 1 - size.width();
  }
  const int y =
      std::clamp(beside.top(), available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
  window.move(std::max(x, available.left()), y);
}

}  // namespace

struct QtToolkit::Impl {
  struct Entry {
    QPointer<QWidget> widget;
    ControlKind kind = ControlKind::Window;
    bool actionEnabled = true;  // an action has no widget to hold it
  };

  // QApplication keeps references to argc and argv for its whole life.
  int argc = 1;
  char programName[9] = "brakovel";
  char platformOption[10] = "-platform";
  char platformName[4] = "xcb";
  char* argv[4] = {programName, nullptr, nullptr, nullptr};

  std::unique_ptr<QApplication> ownedApplication;
  QApplication* application = nullptr;
  xcb_connection_t* x11 = nullptr;
  xcb_window_t x11Root = 0;
  // The top-level window last seen under the pointer and whether it holds `seenFor`.
  xcb_window_t seenTopLevel = XCB_WINDOW_NONE;
  xcb_window_t seenFor = XCB_WINDOW_NONE;
  bool seenHoldsClient = false;

  // Declared after the application, so destroyed before it; children go with their window.
  std::vector<std::unique_ptr<QWidget>> windows;
  std::vector<Entry> entries = std::vector<Entry>(1);  // handle 0 names nothing
  QWidget* currentWindow = nullptr;
  std::deque<ToolkitEvent> pending;
  std::map<std::string, QPointer<QShortcut>> shortcuts;
  QPointer<QWidget> textWindow;
  // The left button's events in the world view between two samples.
  ClickLatch clickLatch;

  QWidget* Widget(int handle) const {
    if (handle <= 0 || static_cast<std::size_t>(handle) >= entries.size()) {
      return nullptr;
    }
    return entries[static_cast<std::size_t>(handle)].widget.data();
  }

  template <typename T>
  T* As(int handle, ControlKind kind) const {
    if (handle <= 0 || static_cast<std::size_t>(handle) >= entries.size() ||
        entries[static_cast<std::size_t>(handle)].kind != kind) {
      return nullptr;
    }
    return static_cast<T*>(entries[static_cast<std::size_t>(handle)].widget.data());
  }

  int Register(QWidget* widget, ControlKind kind) {
    entries.push_back({widget, kind, true});
    return static_cast<int>(entries.size()) - 1;
  }

  void Queue(ToolkitEventKind kind, ControlHandle source) { pending.push_back({kind, source}); }

  void StartApplication() {
    ownedApplication = std::make_unique<QApplication>(argc, argv);
    application = ownedApplication.get();
    LoadGermanQtTexts(*application);
    TakeX11Connection();
  }

  void TakeX11Connection() {
    x11 = nullptr;
    if (auto* native = application->nativeInterface<QNativeInterface::QX11Application>()) {
      x11 = native->connection();
      if (x11 != nullptr) {
        x11Root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
      }
    }
  }

  // Qt rounds the screen's scale to the nearest whole factor, which can make
  // the window larger than the screen: then the application starts again with
  // the largest whole factor at which the window and its frame fit. Only
  // before the first window, and never against the user's own scale settings.
  // Returns the frame the window manager announced, in logical pixels.
  QMargins FitScaleFactor(QSize client) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
      return {};
    }
    const int factor = std::max(1, qRound(screen->devicePixelRatio()));
    FrameExtents frame;
    if (x11 != nullptr) {
      frame = ExpectedFrameExtents(x11, x11Root, client.width() * factor, client.height() * factor,
                                   std::chrono::milliseconds(250));
    }
    const QSize available = screen->availableGeometry().size() * factor;
    int fitting = factor;
    while (fitting > 1 && (client.width() * fitting + frame.left + frame.right > available.width() ||
                           client.height() * fitting + frame.top + frame.bottom > available.height())) {
      --fitting;
    }
    if (fitting < factor && windows.empty() && ownedApplication != nullptr && !UserChoseScale()) {
      RestartApplication(fitting, factor);
      return LogicalFrame(frame, fitting);
    }
    return LogicalFrame(frame, factor);
  }

  // Qt's global factor multiplies the screen's, text sizes included; it is
  // read when an application starts.
  void RestartApplication(int factor, int screenFactor) {
    // Held while no application is connected, so that the server does not reset.
    const std::shared_ptr<xcb_connection_t> keepServer = x11 != nullptr ? ConnectX11() : nullptr;
    x11 = nullptr;
    application = nullptr;
    ownedApplication.reset();
    char global[32];
    std::snprintf(global, sizeof(global), "%.17g", static_cast<double>(factor) / screenFactor);
    setenv("QT_SCALE_FACTOR", global, 1);
    StartApplication();
    unsetenv("QT_SCALE_FACTOR");
  }

  // One round trip: the buttons wherever the pointer is and whichever window
  // has the focus, the pointer on the root, and the top-level window under it.
  PointerSample SampleX11(const QWidget* client) {
    const xcb_query_pointer_cookie_t pointer = xcb_query_pointer(x11, x11Root);
    // The client's own map state, asked in the same round trip: the server
    // answers in the order it took the requests, so a window manager's
    // minimising is seen here even before Qt has read the news of it, while
    // the window manager may still show the frame shrinking under the pointer.
    const xcb_window_t own = client != nullptr ? static_cast<xcb_window_t>(client->internalWinId()) : xcb_window_t{XCB_WINDOW_NONE};
    xcb_get_window_attributes_reply_t* attributes =
        own != XCB_WINDOW_NONE
            ? xcb_get_window_attributes_reply(x11, xcb_get_window_attributes(x11, own), nullptr)
            : nullptr;
    const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(x11, pointer, nullptr);
    if (reply == nullptr) {
      return {};
    }
    PointerSample sample{(reply->mask & XCB_BUTTON_MASK_1) != 0, (reply->mask & XCB_BUTTON_MASK_3) != 0, -1, -1, {}};
    // Only where the user sees this client under the pointer: not when it is
    // unmapped, minimised, on another desktop or under another window.
    if (reply->same_screen != 0 && viewable && Shown(client) && HoldsClient(reply->child, own)) {
      // Qt keeps the position in logical pixels; the server counts device pixels.
      const qreal ratio = client->devicePixelRatioF();
      const QPointF screenOrigin = client->screen()->geometry().topLeft();
      const QPointF origin = screenOrigin + (QPointF(client->geometry().topLeft()) - screenOrigin) * ratio;
      const QPoint position(static_cast<int>(std::floor((reply->root_x - origin.x()) / ratio)),
                            static_cast<int>(std::floor((reply->root_y - origin.y()) / ratio)));
      TakeIfInside(sample, position, client->size());
    }
    std::free(reply);
    return sample;
  }

  // Whether the root's child under the pointer is the client or the frame the
  // window manager put it in. Asks the server only when that child changes.
  bool HoldsClient(xcb_window_t topLevel, xcb_window_t own) {
    if (topLevel == XCB_WINDOW_NONE) {
      return false;
    }
    if (topLevel == own) {
      return true;
    }
    if (topLevel != seenTopLevel || own != seenFor) {
      seenTopLevel = topLevel;
      seenFor = own;
      seenHoldsClient = RootLevelAncestor(x11, own) == topLevel;
    }
    return seenHoldsClient;
  }

  // Controls belong to the latest window; none exist without one.
  template <typename T>
  T* NewControl(int x, int y, int width, int height) {
    if (currentWindow == nullptr) {
      return nullptr;
    }
    auto* control = new T(currentWindow);
    control->setGeometry(x, y, width, height);
    control->show();
    return control;
  }

  // A push button or a check box: a caption, and a Control event on each click.
  template <typename T>
  ControlHandle NewClickable(int x, int y, int width, int height, const std::string& caption, ControlKind kind) {
    auto* control = NewControl<T>(x, y, width, height);
    if (control == nullptr) {
      return 0;
    }
    control->setText(Caption(caption));
    const int handle = Register(control, kind);
    QObject::connect(control, &QAbstractButton::clicked, [this, handle] { Queue(ToolkitEventKind::Control, handle); });
    return handle;
  }

  // What the user's own gesture on the control does, for a bound key.
  void Act(ControlHandle control, KeyGesture gesture) {
    if (control <= 0 || static_cast<std::size_t>(control) >= entries.size()) {
      return;
    }
    const Entry& entry = entries[static_cast<std::size_t>(control)];
    if (entry.kind == ControlKind::Action) {
      if (entry.actionEnabled && gesture == KeyGesture::Click) {
        Queue(ToolkitEventKind::Control, control);
      }
      return;
    }
    QWidget* widget = entry.widget.data();
    if (widget == nullptr || !widget->isEnabled()) {
      return;
    }
    if ((entry.kind == ControlKind::Button || entry.kind == ControlKind::CheckBox) && gesture == KeyGesture::Click) {
      // Toggles a check box and emits the click, exactly as the mouse does.
      static_cast<QAbstractButton*>(widget)->click();
    } else if (entry.kind == ControlKind::ChoiceBox && gesture != KeyGesture::Click) {
      auto* box = static_cast<QComboBox*>(widget);
      const int next = box->currentIndex() + (gesture == KeyGesture::ChooseNext ? 1 : -1);
      if (next >= 0 && next < box->count()) {
        box->setCurrentIndex(next);
        Queue(ToolkitEventKind::Control, control);
      }
    }
  }
};

QtToolkit::QtToolkit() : impl_(std::make_unique<Impl>()) {
  if (QCoreApplication::instance() != nullptr) {
    impl_->application = qobject_cast<QApplication*>(QCoreApplication::instance());
    impl_->TakeX11Connection();
    return;
  }
  const PlatformChoice choice = ChoosePlatform();
  if (!choice.reachable) {
    return;
  }
  if (choice.forceXcb) {
    impl_->argv[1] = impl_->platformOption;
    impl_->argv[2] = impl_->platformName;
    impl_->argc = 3;
  }
  // A whole device pixel ratio keeps the view's pixels sharp.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
  // Lets the desktop match the window to its desktop entry.
  QGuiApplication::setDesktopFileName(QStringLiteral(BRAKOVEL_DESKTOP_ID));
  impl_->StartApplication();
}

QtToolkit::~QtToolkit() = default;

bool QtToolkit::HasDisplay() const { return impl_->application != nullptr; }

QWidget* QtToolkit::WidgetOf(int handle) const { return impl_->Widget(handle); }

WindowHandle QtToolkit::NewWindow(const std::string& title, int clientWidth, int clientHeight) {
  if (impl_->application == nullptr || clientWidth <= 0 || clientHeight <= 0) {
    return 0;
  }
  Impl& impl = *impl_;
  const QMargins expectedFrame = impl.FitScaleFactor(QSize(clientWidth, clientHeight));
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    return 0;
  }
  auto window = std::make_unique<WindowWidget>([&impl] { impl.Queue(ToolkitEventKind::Close, 0); });
  window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint);
  window->setWindowTitle(FromUtf8(title));
  window->setWindowIcon(ProgramIcon());
  window->setFixedSize(clientWidth, clientHeight);
  // Maps where the frame the window manager announced will be centred, then
  // centres the frame it actually made once the window is shown.
  const QRect available = screen->availableGeometry();
  window->move(FramePosition(available, window->size().grownBy(expectedFrame)));
  window->show();
  WaitUntilExposed(*window);
  const QRect frame = window->frameGeometry();
  if (const QPoint centred = FramePosition(available, frame.size()); centred != frame.topLeft()) {
    window->move(centred);
  }
  impl.currentWindow = window.get();
  const int handle = impl.Register(window.get(), ControlKind::Window);
  impl.windows.push_back(std::move(window));
  return handle;
}

ControlHandle QtToolkit::AddButton(int x, int y, int width, int height, const std::string& caption) {
  return impl_->NewClickable<QPushButton>(x, y, width, height, caption, ControlKind::Button);
}

ControlHandle QtToolkit::AddCheckBox(int x, int y, int width, int height, const std::string& caption) {
  return impl_->NewClickable<QCheckBox>(x, y, width, height, caption, ControlKind::CheckBox);
}

ControlHandle QtToolkit::AddIconList(int x, int y, int width, int height, const std::string& columnTitle,
                                     int columnWidth, bool keepSelectionVisible) {
  auto* list = impl_->NewControl<QTreeWidget>(x, y, width, height);
  if (list == nullptr) {
    return 0;
  }
  list->setColumnCount(1);
  list->setHeaderLabels({FromUtf8(columnTitle)});
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setUniformRowHeights(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setIconSize(QSize(16, 16));
  list->header()->setStretchLastSection(false);
  list->header()->setSectionsMovable(false);
  list->header()->resizeSection(0, columnWidth);
  if (keepSelectionVisible) {
    QPalette palette = list->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
      palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    list->setPalette(palette);
  }
  const int handle = impl_->Register(list, ControlKind::IconList);
  Impl& impl = *impl_;
  QObject::connect(list, &QTreeWidget::itemSelectionChanged,
                   [&impl, handle] { impl.Queue(ToolkitEventKind::Control, handle); });
  return handle;
}

ControlHandle QtToolkit::AddFrame(int x, int y, int width, int height, const std::string& caption) {
  auto* frame = impl_->NewControl<QGroupBox>(x, y, width, height);
  if (frame == nullptr) {
    return 0;
  }
  frame->setTitle(Caption(caption));
  // A frame encloses controls; it never hides them, whatever the order they were made in.
  frame->lower();
  return impl_->Register(frame, ControlKind::Frame);
}

ControlHandle QtToolkit::AddImageView(int x, int y, int width, int height, const Image& image) {
  auto* view = impl_->NewControl<ImageViewWidget>(x, y, width, height);
  if (view == nullptr) {
    return 0;
  }
  view->Show(image);
  ClickLatch& latch = impl_->clickLatch;
  view->OnLeftButton([&latch](bool pressed) { pressed ? latch.Press() : latch.Release(); });
  const int handle = impl_->Register(view, ControlKind::ImageView);
  Impl& impl = *impl_;
  view->OnWheel([&impl, handle](int notches, QPoint at) {
    impl.pending.push_back({ToolkitEventKind::Wheel, handle, notches, at.x(), at.y()});
  });
  return handle;
}

namespace {

// The smallest font a label shrinks to; below it the text is cut instead.
constexpr qreal kSmallestLabelPoints = 6.0;

// A label shows its whole text: in the font of its window, or, where that
// is too wide for the label, in the largest half-point size that fits.
void SetLabelText(QLabel& label, const QString& text) {
  label.setText(text);
  QFont font = label.parentWidget() != nullptr ? label.parentWidget()->font() : QApplication::font(&label);
  const int room = label.contentsRect().width();
  while (QFontMetrics(font).horizontalAdvance(text) > room && font.pointSizeF() - 0.5 >= kSmallestLabelPoints) {
    font.setPointSizeF(font.pointSizeF() - 0.5);
  }
  label.setFont(font);
}

}  // namespace

ControlHandle QtToolkit::AddLabel(int x, int y, int width, int height, const std::string& text) {
  auto* label = impl_->NewControl<QLabel>(x, y, width, height);
  if (label == nullptr) {
    return 0;
  }
  label->setTextFormat(Qt::PlainText);
  SetLabelText(*label, FromUtf8(text));
  return impl_->Register(label, ControlKind::Label);
}

ControlHandle QtToolkit::AddChoiceBox(int x, int y, int width, int height, const std::vector<std::string>& entries) {
  auto* box = impl_->NewControl<QComboBox>(x, y, width, height);
  if (box == nullptr) {
    return 0;
  }
  for (const std::string& entry : entries) {
    box->addItem(FromUtf8(entry));
  }
  const int handle = impl_->Register(box, ControlKind::ChoiceBox);
  Impl& impl = *impl_;
  // Only the user's choices: by the list, the wheel or the arrow keys.
  QObject::connect(box, &QComboBox::activated, [&impl, handle] { impl.Queue(ToolkitEventKind::Control, handle); });
  return handle;
}

ControlHandle QtToolkit::AddAction() {
  if (impl_->currentWindow == nullptr) {
    return 0;
  }
  return impl_->Register(nullptr, ControlKind::Action);
}

void QtToolkit::SetControlEnabled(ControlHandle control, bool enabled) {
  if (control <= 0 || static_cast<std::size_t>(control) >= impl_->entries.size()) {
    return;
  }
  Impl::Entry& entry = impl_->entries[static_cast<std::size_t>(control)];
  if (entry.kind == ControlKind::Action) {
    entry.actionEnabled = enabled;
  } else if (!entry.widget.isNull()) {
    entry.widget->setEnabled(enabled);
  }
}

void QtToolkit::SetControlTip(ControlHandle control, const std::string& tip) {
  if (QWidget* widget = impl_->Widget(control)) {
    widget->setToolTip(FromUtf8(tip));
  }
}

void QtToolkit::ShowTipAt(ControlHandle control, int x, int y, const std::string& tip) {
  QWidget* widget = impl_->Widget(control);
  if (widget == nullptr) {
    return;
  }
  // Qt puts the tip 16 pixels below the point, off the pointer. It goes after
  // 4 s, or once the pointer leaves the box around the point, which ends
  // above the tip: the pointer never gets over it, where the window system
  // would report the view hidden.
  constexpr int kStay = 24;
  constexpr int kBelow = 8;
  QToolTip::showText(widget->mapToGlobal(QPoint(x, y)), FromUtf8(tip), widget,
                     QRect(x - kStay, y - kStay, 2 * kStay, kStay + kBelow), 4000);
}

void QtToolkit::BindKey(const std::string& key, ControlHandle control, KeyGesture gesture) {
  Impl& impl = *impl_;
  const QKeySequence sequence(FromUtf8(key), QKeySequence::PortableText);
  if (impl.currentWindow == nullptr || sequence.isEmpty()) {
    return;
  }
  if (QShortcut* previous = impl.shortcuts[key].data()) {
    delete previous;
  }
  // Application-wide: it fires from the text window too, and before any
  // focused control sees the key, so typing never moves a list's selection.
  auto* shortcut = new QShortcut(sequence, impl.currentWindow);
  shortcut->setContext(Qt::ApplicationShortcut);
  // One press is one click, however long the key is held.
  shortcut->setAutoRepeat(false);
  QObject::connect(shortcut, &QShortcut::activated, [&impl, control, gesture] { impl.Act(control, gesture); });
  impl.shortcuts[key] = shortcut;
}

namespace {

// One label per cell, so the page takes exactly the size of its text; a line
// without a tab is a heading across the columns.
void FillPage(QWidget& page, const QStringList& lines) {
  auto* grid = new QGridLayout(&page);
  grid->setHorizontalSpacing(16);
  int columns = 1;
  for (const QString& line : lines) {
    columns = std::max(columns, static_cast<int>(line.count(QLatin1Char('\t'))) + 1);
  }
  for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
    const QStringList cells = lines[row].split(QLatin1Char('\t'));
    for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
      auto* cell = new QLabel(cells[column], &page);
      cell->setTextFormat(Qt::PlainText);
      if (cells.size() == 1) {
        QFont heading = cell->font();
        heading.setBold(true);
        cell->setFont(heading);
        grid->addWidget(cell, row, 0, 1, columns);
      } else {
        grid->addWidget(cell, row, column);
      }
    }
  }
  // Rows keep their height when a taller page stretches the tab.
  grid->setRowStretch(static_cast<int>(lines.size()), 1);
}

}  // namespace

void QtToolkit::ShowTextWindow(const std::string& title, const std::string& text) {
  Impl& impl = *impl_;
  if (impl.currentWindow == nullptr) {
    return;
  }
  if (impl.textWindow.isNull()) {
    // A window of its own that stays with the main window; closing it, by
    // its close box or Escape, only hides it. Escape acts from the main
    // window too, as the other keys do from this one, but only while this
    // window is shown: a shortcut of a hidden widget takes no keys.
    impl.textWindow = new QWidget(impl.currentWindow, Qt::Window);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), impl.textWindow.data());
    escape->setContext(Qt::ApplicationShortcut);
    QObject::connect(escape, &QShortcut::activated, impl.textWindow.data(), &QWidget::hide);
  }
  QWidget* window = impl.textWindow.data();
  delete window->layout();
  qDeleteAll(window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  const QStringList pages = FromUtf8(text).split(QLatin1Char('\f'));
  auto* layout = new QVBoxLayout(window);
  if (pages.size() == 1) {
    auto* page = new QWidget(window);
    FillPage(*page, pages.constFirst().split(QLatin1Char('\n')));
    layout->addWidget(page);
  } else {
    auto* tabs = new QTabWidget(window);
    for (const QString& pageText : pages) {
      QStringList lines = pageText.split(QLatin1Char('\n'));
      const QString caption = lines.takeFirst();
      auto* page = new QWidget(tabs);
      FillPage(*page, lines);
      tabs->addTab(page, caption);
    }
    layout->addWidget(tabs);
  }
  layout->setContentsMargins(0, 0, 0, 0);
  window->setWindowTitle(FromUtf8(title));
  window->setFixedSize(layout->sizeHint());
  if (!window->isVisible()) {
    PlaceBeside(*window, *impl.currentWindow);
  }
  window->show();
  window->raise();
  window->activateWindow();
}

namespace {

// Keeps a file dialog wide enough to show every column of its file list
// whole, as far as the screen allows; it never narrows the dialog. It looks
// again whenever a column widens or the list's visible area shrinks (as when
// the dialog takes the size an earlier one left in Qt's settings).
class ColumnFitter : public QObject {
 public:
  ColumnFitter(QDialog& dialog, QTreeView& list) : QObject(&dialog), dialog_(dialog), list_(list) {
    list.viewport()->installEventFilter(this);
    QObject::connect(list.header(), &QHeaderView::sectionResized, this, [this] { Widen(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      Widen();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void Widen() {
    const QHeaderView& header = *list_.header();
    int needed = 0;
    for (int column = 0; column < header.count(); ++column) {
      needed += header.isSectionHidden(column) ? 0 : header.sectionSize(column);
    }
    const int missing = needed - list_.viewport()->width();
    const QScreen* screen = dialog_.screen();
    if (missing <= 0 || screen == nullptr) {
      return;
    }
    const int frame = dialog_.frameGeometry().width() - dialog_.width();
    const int widest = std::max(dialog_.width(), screen->availableGeometry().width() - frame);
    dialog_.resize(std::min(dialog_.width() + missing, widest), dialog_.height());
  }

  QDialog& dialog_;
  QTreeView& list_;
};

// Qt's own dialog, the same on every desktop and under a bare X server.
std::string ChooseFile(QWidget* parent, bool save, const std::string& title, const std::string& suggested) {
  if (parent == nullptr) {
    return {};
  }
  QFileDialog dialog(parent, FromUtf8(title), QFile::decodeName(QByteArray::fromStdString(suggested)));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilters({QStringLiteral("Brakovel-Szenen (*.brakovel)"), QStringLiteral("Alle Dateien (*)")});
  dialog.setDefaultSuffix(QStringLiteral("brakovel"));
  // The columns of the file list take the width of what they show, whatever
  // widths an earlier dialog left in Qt's settings, and all of them show.
  if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    new ColumnFitter(dialog, *list);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return {};
  }
  // File names are bytes: the system's encoding, not UTF-8.
  return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
}

}  // namespace

std::string QtToolkit::ChooseFileToSave(const std::string& title, const std::string& suggested) {
  return ChooseFile(impl_->currentWindow, true, title, suggested);
}

std::string QtToolkit::ChooseFileToOpen(const std::string& title, const std::string& suggested) {
  return ChooseFile(impl_->currentWindow, false, title, suggested);
}

void QtToolkit::ShowMessage(const std::string& title, const std::string& text) {
  if (impl_->currentWindow == nullptr) {
    return;
  }
  QMessageBox box(QMessageBox::Warning, FromUtf8(title), FromUtf8(text), QMessageBox::Ok, impl_->currentWindow);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

int QtToolkit::Ask(const std::string& title, const std::string& question, const std::vector<std::string>& answers) {
  const int last = static_cast<int>(answers.size()) - 1;
  if (impl_->currentWindow == nullptr || answers.empty()) {
    return last;
  }
  QMessageBox box(QMessageBox::Question, FromUtf8(title), FromUtf8(question), QMessageBox::NoButton,
                  impl_->currentWindow);
  box.setTextFormat(Qt::PlainText);
  std::vector<QPushButton*> buttons;
  for (const std::string& answer : answers) {
    // Alt and the answer's first letter choose it, too.
    buttons.push_back(box.addButton(QStringLiteral("&") + Caption(answer), QMessageBox::ActionRole));
  }
  box.setDefaultButton(buttons.front());
  box.setEscapeButton(buttons.back());
  box.exec();
  const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
  return chosen == buttons.end() ? last : static_cast<int>(chosen - buttons.begin());
}

void QtToolkit::InsertListItem(ControlHandle list, int position, const std::string& text, const Image& icon) {
  auto* tree = impl_->As<QTreeWidget>(list, ControlKind::IconList);
  if (tree == nullptr) {
    return;
  }
  auto* item = new QTreeWidgetItem(QStringList{FromUtf8(text)});
  // The column may cut a long name short; its tip shows it whole.
  item->setToolTip(0, FromUtf8(text));
  QImage picture;
  CopyPixels(icon, picture);
  if (!picture.isNull()) {
    item->setIcon(0, QIcon(QPixmap::fromImage(picture.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation))));
  }
  tree->insertTopLevelItem(std::clamp(position, 0, tree->topLevelItemCount()), item);
}

void QtToolkit::SetControlText(ControlHandle control, const std::string& text) {
  if (control <= 0 || static_cast<std::size_t>(control) >= impl_->entries.size()) {
    return;
  }
  const Impl::Entry& entry = impl_->entries[static_cast<std::size_t>(control)];
  if (entry.widget.isNull()) {
    return;
  }
  switch (entry.kind) {
    case ControlKind::Window:
      entry.widget->setWindowTitle(FromUtf8(text));
      break;
    case ControlKind::Button:
    case ControlKind::CheckBox:
      static_cast<QAbstractButton*>(entry.widget.data())->setText(Caption(text));
      break;
    case ControlKind::Frame:
      static_cast<QGroupBox*>(entry.widget.data())->setTitle(Caption(text));
      break;
    case ControlKind::IconList:
      static_cast<QTreeWidget*>(entry.widget.data())->setHeaderLabels({FromUtf8(text)});
      break;
    case ControlKind::Label:
      SetLabelText(*static_cast<QLabel*>(entry.widget.data()), FromUtf8(text));
      break;
    case ControlKind::ImageView:
    case ControlKind::ChoiceBox:
    case ControlKind::Action:
      break;
  }
}

int QtToolkit::GetControlState(ControlHandle control) {
  if (auto* box = impl_->As<QCheckBox>(control, ControlKind::CheckBox)) {
    return box->isChecked() ? 1 : 0;
  }
  if (auto* box = impl_->As<QComboBox>(control, ControlKind::ChoiceBox)) {
    return box->currentIndex();
  }
  if (auto* tree = impl_->As<QTreeWidget>(control, ControlKind::IconList)) {
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    return selected.isEmpty() ? -1 : tree->indexOfTopLevelItem(selected.first());
  }
  return 0;
}

void QtToolkit::SetControlState(ControlHandle control, int state) {
  if (auto* box = impl_->As<QCheckBox>(control, ControlKind::CheckBox)) {
    // setChecked raises no click, so the loop sees no event.
    box->setChecked(state != 0);
  }
}

void QtToolkit::SetViewImage(ControlHandle view, const Image& image) {
  auto* widget = impl_->As<ImageViewWidget>(view, ControlKind::ImageView);
  if (widget == nullptr) {
    return;
  }
  if (widget->Show(image)) {
    widget->TakePictureSize();
    widget->repaint();
  }
}

ToolkitEvent QtToolkit::PollEvent() {
  if (impl_->application == nullptr) {
    return {};
  }
  // Dispatches only what is pending; repaints and our controls' signals run in here.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (impl_->pending.empty()) {
    return {};
  }
  const ToolkitEvent next = impl_->pending.front();
  impl_->pending.pop_front();
  return next;
}

PointerSample QtToolkit::SamplePointer(WindowHandle window) {
  QWidget* client = impl_->As<QWidget>(window, ControlKind::Window);
  if (impl_->x11 != nullptr) {
    PointerSample sample = impl_->SampleX11(client);
    sample.click = impl_->clickLatch.Sample(sample.left);
    return sample;
  }
  if (impl_->application == nullptr) {
    return {};
  }
  // Without X, only Qt's own windows can be told apart.
  const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
  PointerSample sample{buttons.testFlag(Qt::LeftButton), buttons.testFlag(Qt::RightButton), -1, -1, {}};
  const QPoint global = QCursor::pos();
  if (Shown(client) && QGuiApplication::topLevelAt(global) == client->windowHandle()) {
    TakeIfInside(sample, client->mapFromGlobal(global), client->size());
  }
  sample.click = impl_->clickLatch.Sample(sample.left);
  return sample;
}

void QtToolkit::DrawTextAt(Image& image, int x, int y, const std::string& text, Colour textColour,
                           Colour backgroundColour) {
  if (impl_->application == nullptr || image.Width() <= 0 || image.Height() <= 0) {
    return;
  }
  // Paints straight into our pixels: the QImage only borrows the buffer.
  QImage target(reinterpret_cast<uchar*>(image.Data()), image.Width(), image.Height(),
                static_cast<qsizetype>(image.Width()) * 4, QImage::Format_RGB32);
  // The image's own density, not the screen's: its text is the same on every screen.
  constexpr int kDotsPerMeterAt96Dpi = 3780;
  target.setDotsPerMeterX(kDotsPerMeterAt96Dpi);
  target.setDotsPerMeterY(kDotsPerMeterAt96Dpi);
  QPainter painter(&target);
  const QString shown = FromUtf8(text);
  const QFontMetrics metrics(painter.font());
  const QRect box(x, y, metrics.horizontalAdvance(shown), metrics.height());
  painter.fillRect(box, ColourOf(backgroundColour));
  painter.setPen(ColourOf(textColour));
  painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
}

std::int64_t QtToolkit::PerformanceCounter() { return SystemClock::PerformanceCounter(); }

void QtToolkit::Sleep(int milliseconds) { SystemClock::Sleep(milliseconds); }

void QtToolkit::SleepUntil(std::int64_t counter) { SystemClock::SleepUntil(counter); }

std::int32_t QtToolkit::TickCount() { return clock_.TickCount(); }

}  // namespace brakovel
