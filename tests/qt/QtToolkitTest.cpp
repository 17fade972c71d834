/*
 * Drives the Qt toolkit and the main window built on it with real widgets, and compares what Qt
 * then shows or reports with the layout constants, the catalogues and the drawn images. A fixture
 * makes its toolkit on the first call of Toolkit(), so environment variables set earlier still
 * shape how Qt starts. User actions go in through QTest or as sent Qt events, and come back out
 * through PollEvent, GetControlState or SamplePointer. Because polling and sampling use up what
 * they report, the order of the checks within a test matters. The last test runs without a fixture
 * and needs a process in which no Qt application is alive.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QWindow>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/HelpPage.h"
#include "app/Keys.h"
#include "app/MainWindowLayout.h"
#include "app/Program.h"
#include "editing/Materials.h"
#include "editing/Tools.h"
#include "platform/Colour.h"
#include "platform/Image.h"
#include "platform/qt/QtToolkit.h"
#include "world/Containers.h"

namespace brakovel {
namespace {

// Real widgets without a display: every case runs on Qt's offscreen platform.
class QtFixture : public ::testing::Test {
 protected:
  // Qt picks its platform when the application object is constructed, so the variable has to be in
  // place before any test of the suite calls Toolkit(). The last argument 1 replaces a value that
  // the caller's environment may already hold.
  static void SetUpTestSuite() { setenv("QT_QPA_PLATFORM", "offscreen", 1); }

  // Builds the toolkit on first use instead of in a constructor, so that a derived SetUp can still
  // change the environment Qt starts with. HiDpiTest depends on this.
  QtToolkit& Toolkit() {
    if (!toolkit_) {
      toolkit_.emplace();
    }
    return *toolkit_;
  }

  // Lets Qt deliver what a user action queued, without taking our events.
  static void Settle() { QCoreApplication::processEvents(); }

  // Window-system events still queued (a moved cursor's, say) would reach the
  // next case's application, which would crash on them.
  void TearDown() override {
    // A test that used no toolkit is skipped here, as there is nothing to settle. GoogleTest calls
    // TearDown before it destroys the fixture, so the toolkit is still alive while the events are
    // processed.
    if (toolkit_) {
      Settle();
    }
  }

  // Every event PollEvent hands out now, with the source of each Control event.
  std::vector<std::pair<ToolkitEventKind, ControlHandle>> DrainEvents() {
    // Polls until the first None, so the queue is empty afterwards. A call whose result is ignored
    // therefore serves to discard events, as KeyTest does before it starts counting.
    std::vector<std::pair<ToolkitEventKind, ControlHandle>> events;
    for (ToolkitEvent event = Toolkit().PollEvent(); event.kind != ToolkitEventKind::None;
         event = Toolkit().PollEvent()) {
      events.emplace_back(event.kind, event.source);
    }
    return events;
  }

 private:
  // Each test has a fixture object of its own and so at most one toolkit, which goes with the
  // fixture. Members of derived fixtures, such as the main window and the catalogues, are
  // destroyed before it.
  std::optional<QtToolkit> toolkit_;
};

// Opens the complete main window before every test. The fatal assertions in SetUp keep a test body
// from running with handles that were never filled in.
class MainWindowTest : public QtFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Toolkit().HasDisplay());
    ASSERT_TRUE(OpenMainWindow(main, Toolkit()));
  }

  // The result is null for a handle without a widget, such as 999 or the help action, so a test
  // that may meet one checks the pointer first.
  QWidget* Widget(int handle) { return Toolkit().WidgetOf(handle); }

  // The point is in the widget's own coordinates, which is what QTest's mouse functions expect.
  // The widget is used unchecked, so the handle must belong to one.
  QPoint CentreOf(int handle) { return Widget(handle)->rect().center(); }

  MainWindow main;
};

TEST_F(MainWindowTest, WindowHasTitleFixedClientAreaAndCloseBoxOnly) {
  QWidget* window = Widget(main.window);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isWindow());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle().toStdString(), "Brakovel v 1.07");
  const QSize client(kMainWindowLayout.clientWidth, kMainWindowLayout.clientHeight);
  // A window cannot be resized when its minimum and maximum both equal its size, so the three
  // checks together prove the fixed client area.
  EXPECT_EQ(window->size(), client);
  EXPECT_EQ(window->minimumSize(), client);
  EXPECT_EQ(window->maximumSize(), client);

  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

  const QRect available = window->screen()->availableGeometry();
  // Centres are whole pixels, so an odd difference in size can shift them by one. On a screen 800
  // wide starting at 0 the centre is 399, while a frame 641 wide starting at 80 has its centre at
  // 400.
  EXPECT_LE(std::abs(window->frameGeometry().center().x() - available.center().x()), 1);
  EXPECT_LE(std::abs(window->frameGeometry().center().y() - available.center().y()), 1);
}

TEST_F(MainWindowTest, WindowCarriesTheDesktopEntrysIconInEverySize) {
  QWidget* window = Widget(main.window);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), "org.brakovel.Brakovel");
  const QList<QSize> sizes = window->windowIcon().availableSizes();
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
  }
  // Not blank: the black world view with particles of more than one colour.
  const QImage large = window->windowIcon().pixmap(QSize(256, 256)).toImage();
  // The centre must be opaque, and two points above and below it must differ in colour, which an
  // icon filled with a single colour would fail.
  EXPECT_EQ(large.pixelColor(128, 128).alpha(), 255);
  EXPECT_NE(large.pixelColor(128, 68), large.pixelColor(128, 184));
}

struct ControlCase {
  const char* name;
  // A pointer to member, so that a row names the handle field and the value is read from the
  // opened window as main.*handle.
  ControlHandle MainWindow::*handle;
  ControlBox box;
  const char* caption;  // caption, frame title, column title or chosen entry; empty for the view
};

TEST_F(MainWindowTest, EveryControlAtItsPlaceWithItsCaption) {
  const ControlCase cases[] = {
      {"worldView", &MainWindow::worldView, kMainWindowLayout.worldView, ""},
      {"startStopButton", &MainWindow::startStopButton, kMainWindowLayout.startStopButton, "Start"},
      {"materialList", &MainWindow::materialList, kMainWindowLayout.materialList, "Material"},
      {"toolList", &MainWindow::toolList, kMainWindowLayout.toolList, "Werkzeug"},
      {"worldFrame", &MainWindow::worldFrame, kMainWindowLayout.worldFrame, "Welt"},
      {"clearButton", &MainWindow::clearButton, kMainWindowLayout.clearButton, "Leeren"},
      {"gravityCheckBox", &MainWindow::gravityCheckBox, kMainWindowLayout.gravityCheckBox, "Schwerkraft"},
      {"stepButton", &MainWindow::stepButton, kMainWindowLayout.stepButton, "Schritt"},
      {"paceLabel", &MainWindow::paceLabel, kMainWindowLayout.paceLabel, "Tempo"},
      {"paceChoice", &MainWindow::paceChoice, kMainWindowLayout.paceChoice, "max"},
      {"particleCountLabel", &MainWindow::particleCountLabel, kMainWindowLayout.particleCountLabel, "Teilchen: 0"},
  };
  for (const ControlCase& expected : cases) {
    SCOPED_TRACE(expected.name);
    QWidget* control = Widget(main.*expected.handle);
    ASSERT_NE(control, nullptr);
    // geometry() is relative to the parent widget, so the comparison with the layout box below
    // only means client coordinates if the parent is the main window itself.
    EXPECT_EQ(control->parentWidget(), Widget(main.window));
    EXPECT_TRUE(control->isVisible());
    EXPECT_EQ(control->geometry(), QRect(expected.box.x, expected.box.y, expected.box.width, expected.box.height));
    // Stays empty for a widget that is none of the kinds tried below, which is what the view's row
    // expects.
    QString caption;
    // Push buttons and check boxes both derive from QAbstractButton, so this one branch reads the
    // caption of either. The checks after the loop tell the two kinds apart.
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      caption = button->text();
    } else if (auto* frame = qobject_cast<QGroupBox*>(control)) {
      caption = frame->title();
    } else if (auto* list = qobject_cast<QTreeWidget*>(control)) {
      caption = list->headerItem()->text(0);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
      caption = label->text();
    } else if (auto* choice = qobject_cast<QComboBox*>(control)) {
      caption = choice->currentText();
    }
    EXPECT_EQ(caption.toStdString(), expected.caption);
  }
  EXPECT_NE(qobject_cast<QPushButton*>(Widget(main.startStopButton)), nullptr);
  EXPECT_NE(qobject_cast<QPushButton*>(Widget(main.clearButton)), nullptr);
  EXPECT_NE(qobject_cast<QCheckBox*>(Widget(main.gravityCheckBox)), nullptr);
  EXPECT_EQ(Toolkit().GetControlState(main.gravityCheckBox), 0);
}

// A label never cuts its text: at its longest content it shrinks its font
// to fit, and any shorter one keeps the window's font.
TEST_F(MainWindowTest, EveryLabelShowsItsLongestContentWhole) {
  const struct {
    ControlHandle MainWindow::*label;
    std::string shortest;
    std::string longest;
  } labels[] = {
      {&MainWindow::paceLabel, "Tempo", "Tempo"},
      {&MainWindow::particleCountLabel, "Teilchen: 0", "Teilchen: " + std::to_string(kMaxParticles)},
      // A billion steps: more than a day of running at the fastest paces.
      {&MainWindow::stepCountLabel, "Schritte: 0", "Schritte: 1000000000"},
      {&MainWindow::zoomLabel, "Zoom 1:1", "Zoom 1:64"},
  };
  // Counts every QLabel below the window, so a label added to the window without a row in this
  // table fails here instead of going unchecked.
  EXPECT_EQ(Widget(main.window)->findChildren<QLabel*>().size(), std::size(labels)) << "every label is checked";
  const QFont windowFont = Widget(main.window)->font();
  for (const auto& entry : labels) {
    SCOPED_TRACE(entry.longest);
    auto* label = qobject_cast<QLabel*>(Widget(main.*entry.label));
    ASSERT_NE(label, nullptr);
    const QRect place = label->geometry();
    // The longest text goes first and the shortest second, so the font check at the end also
    // proves that a shrunken label gets its full size back.
    Toolkit().SetControlText(main.*entry.label, entry.longest);
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->contentsRect().width());
    EXPECT_GE(label->font().pointSizeF(), 6.0) << "still readable";
    // Only the font may give way. A label that grew to hold its text would pass the width check
    // above but could run into its neighbours.
    EXPECT_EQ(label->geometry(), place);
    Toolkit().SetControlText(main.*entry.label, entry.shortest);
    EXPECT_EQ(label->font(), windowFont);
  }
}

TEST_F(MainWindowTest, ListsHaveOneTitledColumnAndKeepTheirSelectionVisible) {
  for (const ControlHandle handle : {main.materialList, main.toolList}) {
    auto* list = qobject_cast<QTreeWidget*>(Widget(handle));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->columnCount(), 1);
    EXPECT_FALSE(list->isHeaderHidden());
    EXPECT_EQ(list->header()->sectionSize(0), 100);
    EXPECT_EQ(list->iconSize(), QSize(16, 16));
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    // For a list, -1 means that no row is selected, since 0 already stands for the first row.
    EXPECT_EQ(Toolkit().GetControlState(handle), -1);
    const QPalette palette = list->palette();
    // Qt paints a selection with the Inactive colours while the window is not the active one. With
    // equal colours in both groups the chosen row looks the same either way.
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight),
              palette.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::HighlightedText),
              palette.color(QPalette::Active, QPalette::HighlightedText));
  }
}

TEST_F(MainWindowTest, CataloguesFillTheListsWithTheirNamesAndIcons) {
  MaterialCatalogue materials;
  ToolCatalogue tools;
  BuildMaterialCatalogue(materials, Toolkit(), main.materialList);
  BuildToolCatalogue(tools, Toolkit(), main.toolList);

  struct ListCase {
    ControlHandle handle;
    // Each row points at the icon inside its catalogue entry, so the catalogues must stay alive
    // and unchanged while the rows are in use. That is why both are built before the rows are
    // collected.
    std::vector<std::pair<std::string, const Image*>> rows;
  };
  ListCase lists[] = {{main.materialList, {}}, {main.toolList, {}}};
  for (const MaterialEntry& entry : materials) {
    lists[0].rows.emplace_back(entry.name, &entry.icon);
  }
  for (const ToolEntry& entry : tools) {
    lists[1].rows.emplace_back(entry.name, &entry.icon);
  }
  ASSERT_EQ(lists[0].rows.size(), 7U);
  ASSERT_EQ(lists[1].rows.size(), 6U);
  for (const ListCase& expected : lists) {
    auto* list = qobject_cast<QTreeWidget*>(Widget(expected.handle));
    // Fatal on a mismatch, because the loop below indexes the expected rows with the list's own
    // row numbers and would run past their end if the list were longer.
    ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(expected.rows.size()));
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
      SCOPED_TRACE(expected.rows[static_cast<std::size_t>(row)].first);
      QTreeWidgetItem* item = list->topLevelItem(row);
      EXPECT_EQ(item->text(0).toStdString(), expected.rows[static_cast<std::size_t>(row)].first);
      // The column cuts long names short; the row's tip shows the whole name.
      EXPECT_EQ(item->toolTip(0).toStdString(), expected.rows[static_cast<std::size_t>(row)].first);
      // Asking for a pixel ratio of 1.0 gives exactly 16 by 16 pixels to compare. Format_RGB32
      // makes pixel() return an alpha of 255, so an opaque icon can be compared as whole 32-bit
      // values.
      const QImage shown = item->icon(0).pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_RGB32);
      ASSERT_EQ(shown.size(), QSize(16, 16));
      const Image& icon = *expected.rows[static_cast<std::size_t>(row)].second;
      int differing = 0;
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
          differing += shown.pixel(x, y) != icon.Row(y)[x] ? 1 : 0;
        }
      }
      EXPECT_EQ(differing, 0);
    }
    // Filling a list must not select its first row; the state is still the one of an untouched
    // list.
    EXPECT_EQ(Toolkit().GetControlState(expected.handle), -1);
  }
}

TEST_F(MainWindowTest, ClickOnStartIsOneControlEventFromThatButton) {
  // Opening the window must leave no event behind, otherwise the count of one after the click
  // would prove nothing.
  EXPECT_TRUE(DrainEvents().empty());
  QTest::mouseClick(Widget(main.startStopButton), Qt::LeftButton, {}, CentreOf(main.startStopButton));
  const auto events = DrainEvents();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].first, ToolkitEventKind::Control);
  EXPECT_EQ(events[0].second, main.startStopButton);

  Toolkit().SetControlText(main.startStopButton, "Stop");
  EXPECT_EQ(qobject_cast<QPushButton*>(Widget(main.startStopButton))->text().toStdString(), "Stop");
  EXPECT_TRUE(DrainEvents().empty());  // a new caption is no click
}

TEST_F(MainWindowTest, ControlsShowTheirTips) {
  EXPECT_FALSE(Widget(main.startStopButton)->toolTip().isEmpty()) << "the program's own tip";
  for (const ControlHandle handle : {main.startStopButton, main.materialList, main.worldFrame, main.gravityCheckBox}) {
    // The handle's number goes into the text so that each control gets a different tip, and a tip
    // set on the wrong control would show up.
    Toolkit().SetControlTip(handle, "Tipp für " + std::to_string(handle));
    EXPECT_EQ(Widget(handle)->toolTip().toStdString(), "Tipp für " + std::to_string(handle));
  }
  // There is nothing to compare afterwards; the step passes if the call returns.
  Toolkit().SetControlTip(999, "nichts");  // a handle that names nothing
}

// All three clicks happen before the first poll, so the toolkit has to keep several events waiting
// and hand them out oldest first. The check box goes from 0 to 1 with the first click on it and
// back to 0 with the second.
TEST_F(MainWindowTest, EventsArriveOnePerPollInTheirOrder) {
  QTest::mouseClick(Widget(main.clearButton), Qt::LeftButton, {}, CentreOf(main.clearButton));
  QTest::mouseClick(Widget(main.gravityCheckBox), Qt::LeftButton, {}, CentreOf(main.gravityCheckBox));
  QTest::mouseClick(Widget(main.startStopButton), Qt::LeftButton, {}, CentreOf(main.startStopButton));

  // Builds the complete expected event, so that the comparisons cover all fields of an event and
  // not only its kind and source.
  const auto control = [](ControlHandle source) { return ToolkitEvent{ToolkitEventKind::Control, source}; };
  EXPECT_EQ(Toolkit().PollEvent(), control(main.clearButton));
  EXPECT_EQ(Toolkit().PollEvent(), control(main.gravityCheckBox));
  EXPECT_EQ(Toolkit().GetControlState(main.gravityCheckBox), 1);
  EXPECT_EQ(Toolkit().PollEvent(), control(main.startStopButton));
  EXPECT_EQ(Toolkit().PollEvent(), ToolkitEvent{});  // None names no source

  QTest::mouseClick(Widget(main.gravityCheckBox), Qt::LeftButton, {}, CentreOf(main.gravityCheckBox));
  ASSERT_EQ(Toolkit().PollEvent().kind, ToolkitEventKind::Control);
  EXPECT_EQ(Toolkit().GetControlState(main.gravityCheckBox), 0);
}

TEST_F(MainWindowTest, TheWheelOverTheViewIsAnEventOfWholeNotchesWithThePointersPlaceInTheView) {
  QWidget* view = Widget(main.worldView);
  // Qt measures wheel turns in eighths of a degree, and 120 of them make one notch. The event is
  // sent straight to the view, so it has been handled by the time the lambda returns.
  const auto turn = [view](int eighths, QPoint at) {
    QWheelEvent event(at, view->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, eighths), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &event);
  };
  const auto wheel = [&](int notches, int x, int y) {
    return ToolkitEvent{ToolkitEventKind::Wheel, main.worldView, notches, x, y};
  };
  turn(120, {250, 100});
  EXPECT_EQ(Toolkit().PollEvent(), wheel(1, 250, 100));
  // Turning the other way gives a negative count: -240 / 120 = -2 notches, reported as one event
  // and not as two.
  turn(-240, {0, 599});
  EXPECT_EQ(Toolkit().PollEvent(), wheel(-2, 0, 599));
  // A fine wheel's steps add up to a notch.
  turn(40, {5, 6});
  // Together the two turns make 80 of the 120 needed, so the poll finds nothing yet. The third
  // brings the sum to 120 and gives one event, carrying the place of that last turn, 7, 8, and not
  // of the earlier ones.
  turn(40, {5, 6});
  EXPECT_EQ(Toolkit().PollEvent(), ToolkitEvent{});
  turn(40, {7, 8});
  EXPECT_EQ(Toolkit().PollEvent(), wheel(1, 7, 8));
  EXPECT_EQ(Toolkit().PollEvent(), ToolkitEvent{});
}

TEST_F(MainWindowTest, SelectingARowIsAControlEventAndTheListsState) {
  Image icon = NewImage(16, 16);
  // Both go in at row 0, so the list reads "c" and then "ac". Inserting "b" at row 1 gives "abc",
  // and row 99 lies past the end, so "d" is appended.
  for (const char* text : {"c", "a"}) {
    Toolkit().InsertListItem(main.toolList, 0, text, icon);
  }
  Toolkit().InsertListItem(main.toolList, 1, "b", icon);
  Toolkit().InsertListItem(main.toolList, 99, "d", icon);  // past the end appends
  auto* list = qobject_cast<QTreeWidget*>(Widget(main.toolList));
  std::string order;
  for (int row = 0; row < list->topLevelItemCount(); ++row) {
    order += list->topLevelItem(row)->text(0).toStdString();
  }
  EXPECT_EQ(order, "abcd");
  EXPECT_TRUE(DrainEvents().empty());  // filling a list selects nothing

  // Row 2 comes first and row 0 second, so each click changes the selection, and the first row is
  // seen to report 0 and not the -1 of an empty selection.
  for (const int row : {2, 0}) {
    const QRect rowArea = list->visualItemRect(list->topLevelItem(row));
    // visualItemRect gives viewport coordinates, so the click has to go to the viewport; sent to
    // the list itself it would be offset by the header.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowArea.center());
    const auto events = DrainEvents();
    ASSERT_EQ(events.size(), 1U) << "row " << row;
    EXPECT_EQ(events[0], std::make_pair(ToolkitEventKind::Control, main.toolList));
    EXPECT_EQ(Toolkit().GetControlState(main.toolList), row);
  }
  EXPECT_EQ(Toolkit().GetControlState(main.materialList), -1);
}

TEST_F(MainWindowTest, CloseBoxIsACloseEventAndTheWindowStaysOpen) {
  QWidget* window = Widget(main.window);
  ASSERT_NE(window->windowHandle(), nullptr);
  // What the window system delivers for the close box.
  QCloseEvent request;
  // Sent to the native window's object and not to the widget, so the request takes the same way
  // through Qt as one from the window system.
  QCoreApplication::sendEvent(window->windowHandle(), &request);
  const auto events = DrainEvents();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].first, ToolkitEventKind::Close);
  // Gives a hide or a deletion that was merely queued the chance to happen before the window is
  // checked.
  Settle();
  EXPECT_TRUE(window->isVisible());
  EXPECT_NE(Widget(main.startStopButton), nullptr);
}

// Pixels of a widget as Qt paints it now, in our pixel form.
std::uint32_t ShownPixel(const QImage& picture, int x, int y) { return picture.pixel(x, y) | 0xFF000000U; }

// Makes an image in which a shift, a swapped axis or a wrong scale changes many pixels. The
// remainders keep the channels within 0 to 255, provided the seed is not negative. With seed 1,
// the pixel at x 10, y 5 gets 71, 16 and 15, the last being 10 ^ 5.
Image Pattern(int width, int height, int seed) {
  Image image = NewImage(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.Row(y)[x] = PixelOf(PackColour((x * 7 + seed) % 256, (y * 3 + seed) % 256, (x ^ y) % 256));
    }
  }
  return image;
}

// Counts the pixels that differ. Pictures of different size give -1, so a caller that expects 0
// checks the size along with the content.
int DifferingPixels(const QImage& shown, const Image& expected) {
  if (shown.width() != expected.Width() || shown.height() != expected.Height()) {
    return -1;
  }
  int differing = 0;
  for (int y = 0; y < expected.Height(); ++y) {
    for (int x = 0; x < expected.Width(); ++x) {
      differing += ShownPixel(shown, x, y) != expected.Row(y)[x] ? 1 : 0;
    }
  }
  return differing;
}

TEST_F(MainWindowTest, ViewShowsACopyOfTheImageAtOnce) {
  QWidget* view = Widget(main.worldView);
  QScreen* screen = Widget(main.window)->screen();
  const auto onScreen = [&] {
    // What has reached the screen, not a fresh paint of the widget.
    const QPoint origin = view->mapToGlobal(QPoint(0, 0));
    // Window id 0 stands for the whole screen, so the area is given in global coordinates,
    // starting at the view's top left corner.
    return screen->grabWindow(0, origin.x(), origin.y(), kWorldViewSize, kWorldViewSize).toImage();
  };
  EXPECT_EQ(DifferingPixels(view->grab().toImage(), NewImage(kWorldViewSize, kWorldViewSize)), 0);  // starts black

  // The loop polls before its first render; that lets the window system expose the window.
  EXPECT_EQ(Toolkit().PollEvent().kind, ToolkitEventKind::None);
  Image image = Pattern(kWorldViewSize, kWorldViewSize, 1);
  Toolkit().SetViewImage(main.worldView, image);
  EXPECT_EQ(DifferingPixels(onScreen(), image), 0);

  // Keeps the pattern for comparison, because the same image object is painted white next. If the
  // view merely referred to that object, the following grab would show white.
  const Image shown = image;
  FillBox(image, 0, 0, kWorldViewSize, kWorldViewSize, PackColour(255, 255, 255));
  EXPECT_EQ(DifferingPixels(view->grab().toImage(), shown), 0);  // later drawing waits for the next call

  Toolkit().SetViewImage(main.worldView, image);
  EXPECT_EQ(DifferingPixels(onScreen(), image), 0);
}

TEST_F(MainWindowTest, ViewTakesTheSizeOfANewImage) {
  const Image small = Pattern(300, 200, 5);
  Toolkit().SetViewImage(main.worldView, small);
  QWidget* view = Widget(main.worldView);
  // The view keeps its left edge and its top and takes the image's 300 by 200 pixels in place of
  // its size from the layout.
  EXPECT_EQ(view->geometry(), QRect(kWorldViewLeft, 0, 300, 200));
  EXPECT_EQ(DifferingPixels(view->grab().toImage(), small), 0);
}

struct PointerCase {
  QPoint client;
  int x;
  int y;
};

TEST_F(MainWindowTest, PointerIsInClientPixelsAndMinusOneOutside) {
  constexpr int kRight = kMainWindowLayout.clientWidth;
  constexpr int kBottom = kMainWindowLayout.clientHeight;
  // The rows sit on both sides of each edge: clientWidth - 1 is the last column inside and
  // clientWidth the first outside. Leaving by one axis makes both coordinates -1, so -1, 50 does
  // not keep its 50.
  const PointerCase cases[] = {
      {{0, 0}, 0, 0},
      {{120, 50}, 120, 50},
      {{kWorldViewLeft - 1, kBottom - 1}, kWorldViewLeft - 1, kBottom - 1},
      {{kRight - 1, kBottom - 1}, kRight - 1, kBottom - 1},
      {{-1, 50}, -1, -1},
      {{50, -1}, -1, -1},
      {{kRight, 50}, -1, -1},
      {{50, kBottom}, -1, -1},
  };
  QWidget* window = Widget(main.window);
  for (const PointerCase& expected : cases) {
    SCOPED_TRACE(testing::Message() << expected.client.x() << ", " << expected.client.y());
    QCursor::setPos(window->mapToGlobal(expected.client));
    const PointerSample sample = Toolkit().SamplePointer(main.window);
    EXPECT_EQ(sample.x, expected.x);
    EXPECT_EQ(sample.y, expected.y);
  }
  EXPECT_EQ(Toolkit().SamplePointer(main.startStopButton).x, -1);  // not a window
}

// Over the client area, but the user does not see it there.
TEST_F(MainWindowTest, PointerIsOutsideWhereTheClientAreaIsNotSeen) {
  QWidget* window = Widget(main.window);
  const QPoint overTheView = window->mapToGlobal(QPoint(400, 300));
  QCursor::setPos(overTheView);
  // A pointer that is not over the visible client area gives -1, so finding the 400 it was placed
  // at is enough to tell the two cases apart.
  const auto inside = [&] { return Toolkit().SamplePointer(main.window).x == 400; };
  ASSERT_TRUE(inside());

  {
    // Another window on top.
    QWidget cover;
    // A square of 100 pixels around the pointer, which therefore lies well inside the covering
    // window.
    cover.setGeometry(QRect(overTheView - QPoint(50, 50), QSize(100, 100)));
    cover.show();
    Settle();
    EXPECT_EQ(Toolkit().SamplePointer(main.window).x, -1);
    EXPECT_EQ(Toolkit().SamplePointer(main.window).y, -1);
  }
  // The covering window was destroyed at the end of the block. Qt processes what that left behind
  // before the pointer is sampled again.
  Settle();
  EXPECT_TRUE(inside());

  // Minimised, and unmapped.
  window->showMinimized();
  Settle();
  EXPECT_FALSE(inside());
  window->showNormal();
  Settle();
  EXPECT_TRUE(inside());
  window->hide();
  // Each change of the window is settled before the next sample, so that the sample sees its
  // outcome and not the state before it.
  Settle();
  EXPECT_FALSE(inside());
  window->show();
  Settle();
  EXPECT_TRUE(inside());
}

// Presses and releases overlap on purpose: the left button goes up while the right one is still
// down, so a single shared flag for both buttons would fail.
TEST_F(MainWindowTest, ButtonStateFollowsPressAndRelease) {
  QWidget* view = Widget(main.worldView);
  const QPoint inside(300, 300);
  const auto buttons = [&] {
    const PointerSample sample = Toolkit().SamplePointer(main.window);
    return std::make_pair(sample.left, sample.right);
  };
  EXPECT_EQ(buttons(), std::make_pair(false, false));
  QTest::mousePress(view, Qt::LeftButton, {}, inside);
  EXPECT_EQ(buttons(), std::make_pair(true, false));
  QTest::mousePress(view, Qt::RightButton, {}, inside);
  EXPECT_EQ(buttons(), std::make_pair(true, true));
  QTest::mouseRelease(view, Qt::LeftButton, {}, inside);
  EXPECT_EQ(buttons(), std::make_pair(false, true));
  QTest::mouseRelease(view, Qt::RightButton, {}, inside);
  EXPECT_EQ(buttons(), std::make_pair(false, false));
}

TEST_F(MainWindowTest, ClicksInTheViewAreLatchedUntilTheNextSample) {
  QWidget* view = Widget(main.worldView);
  const QPoint inside(300, 300);
  // Each call takes a sample, and a sample clears the latch. An additional call between two checks
  // would swallow the click that the next one expects.
  const auto latched = [&] {
    const ClickLatched click = Toolkit().SamplePointer(main.window).click;
    return std::make_pair(click.tapped, click.released);
  };
  EXPECT_EQ(latched(), std::make_pair(false, false));
  // Press and release both fall between two samples, so neither sample finds the button down. The
  // latch is the only trace of the click, hence tapped and released together.
  QTest::mouseClick(view, Qt::LeftButton, {}, inside);
  EXPECT_EQ(latched(), std::make_pair(true, true)) << "a tap no sample saw";
  EXPECT_EQ(latched(), std::make_pair(false, false)) << "told once";
  // Here a sample is taken while the button is held, so the press needs no latch. Only the release
  // that follows is reported, without a tap.
  QTest::mousePress(view, Qt::LeftButton, {}, inside);
  EXPECT_EQ(latched(), std::make_pair(false, false)) << "seen down";
  QTest::mouseRelease(view, Qt::LeftButton, {}, inside);
  EXPECT_EQ(latched(), std::make_pair(false, true)) << "its release";
  QTest::mouseClick(view, Qt::RightButton, {}, inside);
  QTest::mouseClick(Widget(main.startStopButton), Qt::LeftButton, {}, CentreOf(main.startStopButton));
  EXPECT_EQ(latched(), std::make_pair(false, false)) << "the right button, and clicks outside the view";
}

TEST_F(MainWindowTest, ATipAtAPointShowsAtOnce) {
  // QToolTip keeps one tip for the whole application, reached through static functions, so it can
  // be checked without a widget of its own.
  Toolkit().ShowTipAt(main.worldView, 200, 150, "Erst Material und Werkzeug wählen");
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text().toStdString(), "Erst Material und Werkzeug wählen");
  QToolTip::hideText();
}

TEST_F(MainWindowTest, HandlesThatNameNothingAreIgnored) {
  // The last two handles are real ones, but neither names a list or has a state to report. Their
  // state is 0, unlike the -1 of a list without a selection.
  for (const int handle : {0, -3, 999, main.worldFrame, main.worldView}) {
    Toolkit().SetControlText(handle, "x");
    Toolkit().InsertListItem(handle, 0, "x", NewImage(16, 16));
    // The view is replaced by 0 here because it is the one handle in the row that does accept an
    // image.
    Toolkit().SetViewImage(handle == main.worldView ? 0 : handle, NewImage(4, 4));
    EXPECT_EQ(Toolkit().GetControlState(handle), 0);
  }
  EXPECT_EQ(Toolkit().WidgetOf(999), nullptr);
  // The frame did take the text, since it has a title. Being ignored as a list does not make its
  // handle invalid for other calls.
  EXPECT_EQ(qobject_cast<QGroupBox*>(Widget(main.worldFrame))->title().toStdString(), "x");
}

TEST_F(MainWindowTest, PaceChoiceListsThePacesAndTheActionHasNoWidget) {
  auto* choice = qobject_cast<QComboBox*>(Widget(main.paceChoice));
  ASSERT_NE(choice, nullptr);
  QStringList entries;
  for (int entry = 0; entry < choice->count(); ++entry) {
    entries << choice->itemText(entry);
  }
  // The position in this row is the control's state: "max" is 0 and "960/s" is 1, so a higher
  // state means a slower pace.
  EXPECT_EQ(entries.join(QLatin1Char(' ')).toStdString(), "max 960/s 480/s 240/s 120/s 60/s 30/s 15/s");
  EXPECT_EQ(Toolkit().GetControlState(main.paceChoice), 0);
  EXPECT_NE(main.helpAction, 0);
  // An action has a handle like any control, so it can be the source of events, but there is no
  // widget to look up for it.
  EXPECT_EQ(Widget(main.helpAction), nullptr);
  Toolkit().SetControlText(main.particleCountLabel, "Teilchen: 12345");
  EXPECT_EQ(qobject_cast<QLabel*>(Widget(main.particleCountLabel))->text().toStdString(), "Teilchen: 12345");
}

TEST_F(MainWindowTest, ChoosingAnEntryIsAControlEventAndTheBoxsState) {
  auto* choice = qobject_cast<QComboBox*>(Widget(main.paceChoice));
  ASSERT_NE(choice, nullptr);
  choice->setFocus();
  // The box starts at entry 0, so one step down chooses entry 1, which is the state expected
  // below.
  QTest::keyClick(choice, Qt::Key_Down);  // the user's own choice, by the arrow key
  const auto events = DrainEvents();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0], std::make_pair(ToolkitEventKind::Control, main.paceChoice));
  EXPECT_EQ(Toolkit().GetControlState(main.paceChoice), 1);
}

// The main window active, as the window system makes it, with the keys bound.
class KeyTest : public MainWindowTest {
 protected:
  void SetUp() override {
    // The window must be open first, because the catalogues put their rows into its lists.
    MainWindowTest::SetUp();
    BuildMaterialCatalogue(materials, Toolkit(), main.materialList);
    BuildToolCatalogue(tools, Toolkit(), main.toolList);
    QWidget* window = Widget(main.window);
    window->activateWindow();
    // Qt reports a focus widget only while one of the application's windows is active. The wait is
    // limited in time, and the assertion ends the test if the window did not become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    Settle();
    // Drops whatever filling the lists and activating the window may have queued, so the tests can
    // count events from zero.
    DrainEvents();
  }

  // Presses the key where the focus is, as the keyboard would.
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Without a focus widget the key goes to the main window, so there is always a receiver.
    QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : Widget(main.window);
    QTest::keyClick(focus, key, modifiers);
  }

  MaterialCatalogue materials;
  ToolCatalogue tools;
};

TEST_F(KeyTest, EachKeyRaisesItsControlsEventWhateverHasTheFocusAndNeverMovesAListsSelection) {
  auto* materialList = qobject_cast<QTreeWidget*>(Widget(main.materialList));
  auto* toolList = qobject_cast<QTreeWidget*>(Widget(main.toolList));
  materialList->setCurrentItem(materialList->topLevelItem(0));  // "Flüssig"
  toolList->setCurrentItem(toolList->topLevelItem(4));          // "markieren / schieben"
  // Selecting the two rows in code may count as a choice, so those events are discarded before the
  // first key is pressed.
  DrainEvents();
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    ControlHandle control;  // 0: no event
    // The paces follow from the rows before: two presses of minus go from 0 to 2, and two of plus
    // go back to 0. A new row has to fit into this chain, and the chain must end at 0 because the
    // next round of focus starts there.
    int paceAfter;
  } presses[] = {
      // S and G would jump to "Sprengstoff" and "Gummi" if the list saw them.
      {Qt::Key_Space, Qt::NoModifier, main.startStopButton, 0},
      {Qt::Key_S, Qt::NoModifier, main.stepButton, 0},
      {Qt::Key_G, Qt::NoModifier, main.gravityCheckBox, 0},
      {Qt::Key_Minus, Qt::NoModifier, main.paceChoice, 1},
      {Qt::Key_Minus, Qt::KeypadModifier, main.paceChoice, 2},
      {Qt::Key_Plus, Qt::KeypadModifier, main.paceChoice, 1},
      {Qt::Key_Plus, Qt::NoModifier, main.paceChoice, 0},
      {Qt::Key_Plus, Qt::NoModifier, 0, 0},  // already the fastest
      {Qt::Key_F1, Qt::NoModifier, main.helpAction, 0},
      {Qt::Key_Z, Qt::ControlModifier, main.undoAction, 0},
      {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, main.redoAction, 0},
      {Qt::Key_Y, Qt::ControlModifier, main.redoAction, 0},
      {Qt::Key_S, Qt::ControlModifier, main.saveAction, 0},
      {Qt::Key_O, Qt::ControlModifier, main.openAction, 0},
      // A list would move its selection by these.
      {Qt::Key_PageUp, Qt::NoModifier, main.zoomInAction, 0},
      {Qt::Key_PageDown, Qt::NoModifier, main.zoomOutAction, 0},
      {Qt::Key_Home, Qt::NoModifier, main.zoomHomeAction, 0},
      {Qt::Key_X, Qt::NoModifier, 0, 0},
  };
  // Widgets of these kinds have keys of their own. A focused push button, for one, is clicked by
  // Space, yet the single event expected is that of the start button and not of clearButton.
  for (const ControlHandle focus :
       {main.materialList, main.toolList, main.clearButton, main.paceChoice, main.gravityCheckBox}) {
    Widget(focus)->setFocus();
    for (const auto& press : presses) {
      SCOPED_TRACE(::testing::Message() << "focus on " << focus << ", key " << press.key);
      // The table toggles gravity once per round and the box is not reset between rounds, so the
      // expected state is worked out from the one before the key.
      const int gravityBefore = Toolkit().GetControlState(main.gravityCheckBox);
      Press(press.key, press.modifiers);
      const auto events = DrainEvents();
      if (press.control == 0) {
        EXPECT_TRUE(events.empty());
      } else {
        ASSERT_EQ(events.size(), 1U);
        EXPECT_EQ(events[0], std::make_pair(ToolkitEventKind::Control, press.control));
      }
      EXPECT_EQ(Toolkit().GetControlState(main.paceChoice), press.paceAfter);
      EXPECT_EQ(Toolkit().GetControlState(main.gravityCheckBox),
                press.control == main.gravityCheckBox ? 1 - gravityBefore : gravityBefore)
          << "G toggles the box as a click does";
      // Rows 0 and 4 were selected at the start of the test and have to survive every key in every
      // round.
      EXPECT_EQ(Toolkit().GetControlState(main.materialList), 0);
      EXPECT_EQ(Toolkit().GetControlState(main.toolList), 4);
    }
  }
}

TEST_F(KeyTest, ADisabledControlTakesNoKeyAndARebindingReplacesTheOldOne) {
  // One of the two has a widget and the other is a mere action, so disabling is checked for both
  // kinds.
  for (const ControlHandle control : {main.stepButton, main.helpAction}) {
    Toolkit().SetControlEnabled(control, false);
  }
  Press(Qt::Key_S);
  Press(Qt::Key_F1);
  EXPECT_TRUE(DrainEvents().empty());
  for (const ControlHandle control : {main.stepButton, main.helpAction}) {
    Toolkit().SetControlEnabled(control, true);
  }
  Press(Qt::Key_S);
  Press(Qt::Key_F1);
  const auto enabled = DrainEvents();
  ASSERT_EQ(enabled.size(), 2U);
  EXPECT_EQ(enabled[0].second, main.stepButton);
  EXPECT_EQ(enabled[1].second, main.helpAction);

  // Ctrl+Z and S were bound to the undo action and the step button before. Exactly one event per
  // key, from the new target, shows that the old binding is gone and not just joined by another.
  const ControlHandle undo = Toolkit().AddAction();
  Toolkit().BindKey("Ctrl+Z", undo, KeyGesture::Click);
  Toolkit().BindKey("S", main.clearButton, KeyGesture::Click);
  // A name that is no key must bind nothing and leave the S binding of the same button alone.
  Toolkit().BindKey("no such key at all", main.clearButton, KeyGesture::Click);
  QTest::keyClick(Widget(main.window), Qt::Key_Z, Qt::ControlModifier);
  Press(Qt::Key_S);
  const auto rebound = DrainEvents();
  ASSERT_EQ(rebound.size(), 2U);
  EXPECT_EQ(rebound[0].second, undo);
  EXPECT_EQ(rebound[1].second, main.clearButton) << "the latest binding only";
}

TEST_F(KeyTest, TheTextWindowIsNonModalKeepsTheKeysAndItsCloseBoxOnlyHidesIt) {
  Toolkit().ShowTextWindow(kKeyOverviewCaption, KeyOverview());
  // The toolkit hands out no handle for this window, so it is found among the top-level widgets by
  // its title.
  QWidget* shown = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowTitle().toStdString() == kKeyOverviewCaption) {
      shown = widget;
    }
  }
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isVisible());
  EXPECT_FALSE(shown->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // Every cell of the text in a label of its own, each wholly inside the window.
  const auto cells = [&] {
    std::vector<std::string> texts;
    for (const QLabel* label : shown->findChildren<QLabel*>()) {
      texts.push_back(label->text().toStdString());
      EXPECT_TRUE(shown->rect().contains(label->geometry())) << texts.back();
      // A label at least as wide as its size hint shows its text uncut.
      EXPECT_GE(label->width(), label->sizeHint().width()) << texts.back();
    }
    return texts;
  };
  std::vector<std::string> expected;
  // Splits the text the way the window is expected to: lines at the newlines and cells at the
  // tabs, in reading order. The comparison is between sequences, so the labels must come in that
  // order too.
  for (const QString& line : QString::fromStdString(KeyOverview()).split(QLatin1Char('\n'))) {
    for (const QString& cell : line.split(QLatin1Char('\t'))) {
      expected.push_back(cell.toStdString());
    }
  }
  EXPECT_EQ(cells(), expected);

  shown->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
  QTest::keyClick(shown, Qt::Key_Space);
  const auto keys = DrainEvents();
  ASSERT_EQ(keys.size(), 1U);
  EXPECT_EQ(keys[0].second, main.startStopButton) << "the keys work from the text window too";

  QCloseEvent request;
  // Goes to the window's native object, as for the main window's close box, but here the window
  // does hide and no Close event reaches the program.
  QCoreApplication::sendEvent(shown->windowHandle(), &request);
  Settle();
  EXPECT_FALSE(shown->isVisible());
  EXPECT_TRUE(DrainEvents().empty()) << "closing it is no close request of the program";
  EXPECT_TRUE(Widget(main.window)->isVisible());

  Toolkit().ShowTextWindow("Zweiter", "a\tb");
  // The pointer found at the first showing is used again, which works because closing hides the
  // window instead of deleting it.
  EXPECT_TRUE(shown->isVisible()) << "shown again, the same window";
  EXPECT_EQ(shown->windowTitle().toStdString(), "Zweiter");
  EXPECT_EQ(cells(), (std::vector<std::string>{"a", "b"})) << "the new text replaces the old";
}

TEST_F(KeyTest, TheHelpHasAPageEachAndEscapeClosesIt) {
  // A form feed separates pages and the first line of each page is its tab's title. So "Eins" and
  // "Zwei" become tabs and not cells, and "Überschrift", a line without a tab character, gives a
  // single cell.
  Toolkit().ShowTextWindow("Hilfe", "Eins\na\tb\fZwei\nÜberschrift\nc\td");
  QWidget* shown = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowTitle() == QStringLiteral("Hilfe")) {
      shown = widget;
    }
  }
  ASSERT_NE(shown, nullptr);
  auto* tabs = shown->findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("Eins"));
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("Zwei"));
  const auto cells = [&](int page) {
    std::vector<std::string> texts;
    for (const QLabel* label : tabs->widget(page)->findChildren<QLabel*>()) {
      texts.push_back(label->text().toStdString());
    }
    return texts;
  };
  EXPECT_EQ(cells(0), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(cells(1), (std::vector<std::string>{"Überschrift", "c", "d"}));

  // From the help window and from the main window alike.
  for (QWidget* where : {shown, Widget(main.window)}) {
    // Each round shows the window anew, as the Escape of the round before has hidden it. The title
    // stays the same while the text now has no form feed.
    Toolkit().ShowTextWindow("Hilfe", "a\tb");
    ASSERT_TRUE(shown->isVisible());
    QTest::keyClick(where, Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(shown->isVisible());
    EXPECT_TRUE(DrainEvents().empty()) << "Escape is no key of the program's controls";
    EXPECT_TRUE(Widget(main.window)->isVisible());
  }
  // The last round left the help hidden, so this Escape finds nothing to close and must not reach
  // the main window as a request to close.
  QTest::keyClick(Widget(main.window), Qt::Key_Escape);
  Settle();
  EXPECT_FALSE(shown->isVisible()) << "once hidden, Escape does nothing";
  EXPECT_TRUE(Widget(main.window)->isVisible());
}

// The program's own help fits the smallest screen the end-to-end test uses.
TEST_F(KeyTest, TheHelpFitsASmallScreen) {
  // Uses the text that HelpPages gives for the catalogues SetUp filled, and not a short sample as
  // in the test above, since the size depends on the content.
  Toolkit().ShowTextWindow(kHelpTitle, HelpPages(materials, tools));
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowTitle().toStdString() == kHelpTitle) {
      EXPECT_LE(widget->width(), 1000);
      EXPECT_LE(widget->height(), 700);
    }
  }
}

// Text is drawn into images in memory, so these tests need the toolkit but open no main window.
class TextTest : public QtFixture {};

struct TextCase {
  int x;
  int y;
};

TEST_F(TextTest, TextIsPaintedOnAnOpaqueBoxWithItsTopLeftAtThePoint) {
  const Colour blue = PackColour(0, 0, 255);
  // Two points lie inside, one is up and left of the image, and one is near the lower right
  // corner, where only 10 by 10 pixels are left for the text.
  const TextCase cases[] = {{0, 0}, {10, 5}, {-4, -3}, {150, 30}};
  for (const TextCase& where : cases) {
    SCOPED_TRACE(testing::Message() << where.x << ", " << where.y);
    Image image = NewImage(160, 40);
    FillBox(image, 0, 0, 160, 40, blue);
    Toolkit().DrawTextAt(image, where.x, where.y, "FPS: 0.0", PackColour(255, 255, 255), PackColour(0, 0, 0));

    // Both start one past the last column and row, so an image without any text keeps 160 and 40
    // and fails the checks after the loop.
    int left = 160;
    int top = 40;
    int white = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 160; ++x) {
        const Colour colour = image.ColourAt(x, y);
        // The image was filled with blue beforehand, so any other colour belongs to the text or
        // its box, including the blended edges of the letters.
        if (colour != blue) {
          left = std::min(left, x);
          top = std::min(top, y);
          EXPECT_GE(x, where.x);
          EXPECT_GE(y, where.y);
        }
        white += colour == PackColour(255, 255, 255) ? 1 : 0;
      }
    }
    // The background box starts exactly at the point, clipped to the image.
    EXPECT_EQ(left, std::max(where.x, 0));
    EXPECT_EQ(top, std::max(where.y, 0));
    if (where.x >= 0 && where.y >= 0) {
      EXPECT_EQ(image.ColourAt(where.x, where.y), PackColour(0, 0, 0));
    }
    EXPECT_GT(white, 10);
    for (int y = 0; y < 40; ++y) {
      // The top byte of a pixel is its alpha, which the drawing has to leave at 255.
      EXPECT_EQ(image.Row(y)[0] >> 24U, 0xFFU);  // stays opaque
    }
  }
}

TEST_F(TextTest, LongerTextCoversMoreAndOutsideTextChangesNothing) {
  // Counts the pixels that drawing the text changed. The colour of the box differs from the blue
  // ground, so the count covers the whole visible box and not just the letters.
  const auto covered = [&](const std::string& text, int x, int y) {
    Image image = NewImage(200, 40);
    FillBox(image, 0, 0, 200, 40, PackColour(0, 0, 255));
    Toolkit().DrawTextAt(image, x, y, text, PackColour(255, 255, 255), PackColour(0, 0, 0));
    int count = 0;
    for (int row = 0; row < 40; ++row) {
      for (int column = 0; column < 200; ++column) {
        count += image.ColourAt(column, row) != PackColour(0, 0, 255) ? 1 : 0;
      }
    }
    return count;
  };
  EXPECT_GT(covered("FPS: 120.0", 0, 0), covered("FPS: 0.0", 0, 0));
  // Column 200 and row 40 are the first ones outside the image, and the last case ends long before
  // it begins. Such text must leave every pixel blue.
  EXPECT_EQ(covered("FPS: 0.0", 200, 0), 0);
  EXPECT_EQ(covered("FPS: 0.0", 0, 40), 0);
  EXPECT_EQ(covered("FPS: 0.0", -1000, -1000), 0);
}

struct DensityCase {
  // Text, because it goes into an environment variable unchanged; the ratio below is the same
  // density as a number to calculate with.
  const char* screenFactor;
  int pixelRatio;
};

// GoogleTest finds this function by the type of its argument and uses it to describe a failing
// case; otherwise it would print the raw bytes of the struct.
void PrintTo(const DensityCase& density, std::ostream* out) { *out << "screen factor " << density.screenFactor; }

// Screens of whole densities: every image pixel is a solid square of device
// pixels. Fractional densities the system reports are rounded to whole ones.
class HiDpiTest : public QtFixture, public ::testing::WithParamInterface<DensityCase> {
 protected:
  // Takes effect because no toolkit exists yet: the test body makes it with its first call of
  // Toolkit().
  void SetUp() override { setenv("QT_SCREEN_SCALE_FACTORS", GetParam().screenFactor, 1); }
  // The variable would otherwise outlast the test and scale the windows of the tests that run
  // later in this process.
  void TearDown() override { unsetenv("QT_SCREEN_SCALE_FACTORS"); }
};

TEST_P(HiDpiTest, ViewScalesByAWholeRatioWithoutSmoothing) {
  MainWindow main;
  ASSERT_TRUE(OpenMainWindow(main, Toolkit()));
  // Polling once lets the window system expose the window before the view is given its image.
  EXPECT_EQ(Toolkit().PollEvent().kind, ToolkitEventKind::None);
  QWidget* view = Toolkit().WidgetOf(main.worldView);
  const int ratio = GetParam().pixelRatio;
  EXPECT_EQ(view->devicePixelRatioF(), ratio);
  EXPECT_EQ(QGuiApplication::highDpiScaleFactorRoundingPolicy(), Qt::HighDpiScaleFactorRoundingPolicy::Round);
  // Widget sizes are in device-independent pixels, so they stay the same at each density. Only the
  // grabbed picture below grows by the ratio.
  EXPECT_EQ(view->size(), QSize(kWorldViewSize, kWorldViewSize));

  const Image image = Pattern(kWorldViewSize, kWorldViewSize, 3);
  Toolkit().SetViewImage(main.worldView, image);
  const QImage shown = view->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(kWorldViewSize * ratio, kWorldViewSize * ratio));
  int differing = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      // Whole division maps a square of device pixels to one image pixel. At ratio 2, columns 0
      // and 1 give image column 0, and columns 2 and 3 give column 1. Smoothing would mix
      // neighbours and raise the count.
      differing += ShownPixel(shown, x, y) != image.Row(y / ratio)[x / ratio] ? 1 : 0;
    }
  }
  EXPECT_EQ(differing, 0);
}

// Each density runs with a fixture of its own, so Qt starts anew with that screen factor.
INSTANTIATE_TEST_SUITE_P(Densities, HiDpiTest,
                         ::testing::Values(DensityCase{"1", 1}, DensityCase{"2", 2}, DensityCase{"3", 3}));

// An X11 platform with no server to reach: no application is made, so Qt
// cannot abort, and the toolkit opens nothing.
TEST(QtNoDisplayTest, NoWindowAndNothingElseWhenTheDisplayIsUnreachable) {
  // Qt allows one application object at a time, and the toolkit must be seen to make none, so none
  // may be left over from an earlier test.
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  const char* savedPlatform = std::getenv("QT_QPA_PLATFORM");
  // Copies the value, because the setenv calls below may invalidate the pointer getenv returned.
  // An empty optional means the variable was not set, which is different from being set to an
  // empty text.
  const std::optional<std::string> platform = savedPlatform ? std::optional<std::string>(savedPlatform) : std::nullopt;
  const char* savedDisplay = std::getenv("DISPLAY");
  const std::optional<std::string> display = savedDisplay ? std::optional<std::string>(savedDisplay) : std::nullopt;
  // Replaces the offscreen platform that the fixtures put into this process's environment, since
  // that one works without any display.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("DISPLAY", ":9999", 1);
  {
    // Lives in a block of its own so that it is gone before the environment is restored.
    QtToolkit toolkit;
    EXPECT_FALSE(toolkit.HasDisplay());
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    // 0 is the handle for nothing, the answer when no window or button could be made.
    EXPECT_EQ(toolkit.NewWindow("Brakovel v 1.07", kMainWindowLayout.clientWidth, kMainWindowLayout.clientHeight), 0);
    const ControlBox& start = kMainWindowLayout.startStopButton;
    EXPECT_EQ(toolkit.AddButton(start.x, start.y, start.width, start.height, "Start"), 0);
    EXPECT_EQ(toolkit.PollEvent().kind, ToolkitEventKind::None);
    const PointerSample sample = toolkit.SamplePointer(0);
    EXPECT_FALSE(sample.left);
    EXPECT_EQ(sample.x, -1);
    Image image = NewImage(20, 20);
    FillBox(image, 0, 0, 20, 20, PackColour(0, 0, 255));
    toolkit.DrawTextAt(image, 0, 0, "FPS: 0.0", PackColour(255, 255, 255), PackColour(0, 0, 0));
    // Without an application there are no fonts to draw with, so the image keeps its blue, box and
    // all.
    EXPECT_EQ(image.ColourAt(0, 0), PackColour(0, 0, 255));
    MainWindow main;
    // The failed opening has to leave the main window as empty as it began, with no world image
    // and with handles that name nothing.
    EXPECT_FALSE(OpenMainWindow(main, toolkit));
    EXPECT_EQ(main.worldImage.Width(), 0);
    EXPECT_EQ(main.startStopButton, 0);
  }
  // A variable that was not set before is removed again and not set to an empty text, so tests
  // that run later see the environment as it was.
  const auto restore = [](const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  };
  restore("QT_QPA_PLATFORM", platform);
  restore("DISPLAY", display);
}

}  // namespace
}  // namespace brakovel
