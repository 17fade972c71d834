// The file dialogs, the message and the check box set by the program, on real
// widgets under Qt's offscreen platform. A modal call returns only when the
// user answers, so each case answers from a timer inside the dialog's loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Program.h"
#include "platform/qt/QtToolkit.h"
#include "tests/support/Files.h"

namespace brakovel {
namespace {

class QtDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("QT_QPA_PLATFORM", "offscreen", 1); }

  void SetUp() override {
    toolkit.emplace();
    ASSERT_TRUE(toolkit->HasDisplay());
    ASSERT_TRUE(OpenMainWindow(main, *toolkit));
    QCoreApplication::processEvents();
    Drain();
  }

  // Once a modal window is open, `answer` gets it (from inside its loop), and
  // again every 10 ms until that window has closed: a file dialog whose file
  // list is still loading in its own thread can let an answer pass unheard.
  static void WhenModal(const std::function<void(QWidget*)>& answer) {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    auto answered = std::make_shared<std::optional<QPointer<QWidget>>>();
    QObject::connect(timer, &QTimer::timeout, [timer, answer, answered] {
      if (answered->has_value() && (answered->value().isNull() || !answered->value()->isVisible())) {
        timer->stop();
        timer->deleteLater();
        return;
      }
      QWidget* modal = QApplication::activeModalWidget();
      if (modal != nullptr && (!answered->has_value() || answered->value() == modal)) {
        *answered = QPointer<QWidget>(modal);
        answer(modal);
      }
    });
    timer->start();
  }

  // The number of Control and Close events pending.
  int Drain() {
    int events = 0;
    while (toolkit->PollEvent().kind != ToolkitEventKind::None) {
      ++events;
    }
    return events;
  }

  std::optional<QtToolkit> toolkit;
  MainWindow main;
  testing::TemporaryFolder folder;
};

TEST_F(QtDialogTest, TheSaveDialogIsQtsOwnStartsAtTheSuggestionAndAddsTheSuffix) {
  QWidget* window = toolkit->WidgetOf(main.window);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::keyClick(window, Qt::Key_G);
  ASSERT_EQ(Drain(), 1) << "without a dialog the key acts";
  const std::string suggested = folder.Path("last.brakovel");
  std::optional<QFileDialog::AcceptMode> mode;
  bool nonNative = false;
  QString title;
  QString startFile;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    mode = dialog->acceptMode();
    nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
    title = dialog->windowTitle();
    startFile = dialog->selectedFiles().value(0);
    // A name typed without a suffix, into the dialog's folder; the keys are
    // the dialog's own, not the program's (S steps, G is gravity, Space starts).
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->clear();
    QTest::keyClicks(name, QStringLiteral("gs plain"));
    QTest::keyClick(name, Qt::Key_Return);
  });
  EXPECT_EQ(toolkit->ChooseFileToSave("Szene speichern", suggested), folder.Path("gs plain.brakovel"));
  EXPECT_EQ(mode, QFileDialog::AcceptSave);
  EXPECT_TRUE(nonNative);
  EXPECT_EQ(title, QStringLiteral("Szene speichern"));
  EXPECT_EQ(startFile, QString::fromStdString(suggested));
  QCoreApplication::processEvents();
  EXPECT_EQ(Drain(), 0) << "no bound key acted while the dialog was open";
}

TEST_F(QtDialogTest, TheOpenDialogReturnsAnExistingFileAndACancelReturnsNothing) {
  const std::string existing = folder.Path("scene.brakovel");
  testing::WriteFile(existing, {1, 2, 3});
  std::optional<QFileDialog::AcceptMode> mode;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    mode = dialog->acceptMode();
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    // Typed, as a user would: selectFile leaves the name empty while the name
    // field has the focus and the folder's listing has not yet come in.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(existing));
    static_cast<QDialog*>(dialog)->accept();
  });
  EXPECT_EQ(toolkit->ChooseFileToOpen("Szene öffnen", ""), existing);
  EXPECT_EQ(mode, QFileDialog::AcceptOpen);

  for (const bool save : {false, true}) {
    WhenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(save ? toolkit->ChooseFileToSave("Szene speichern", existing)
                   : toolkit->ChooseFileToOpen("Szene öffnen", existing),
              "");
  }
}

TEST_F(QtDialogTest, TheMessageIsAModalWarningWithThePlainTextOverTheMainWindow) {
  const std::string text = "Szene „<b>a&b</b>.brakovel“ nicht geladen: die Datei gibt es nicht.";
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString shown;
  QString title;
  QWidget* parent = nullptr;
  WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    icon = box->icon();
    shown = box->text();
    title = box->windowTitle();
    parent = box->parentWidget();
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    box->button(QMessageBox::Ok)->click();
  });
  toolkit->ShowMessage("Brakovel", text);
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_EQ(shown, QString::fromUtf8(text.c_str()));
  EXPECT_EQ(title, QStringLiteral("Brakovel"));
  EXPECT_EQ(parent, toolkit->WidgetOf(main.window));
}

TEST_F(QtDialogTest, TheProgramSetsTheCheckBoxWithoutAnEvent) {
  auto* box = qobject_cast<QCheckBox*>(toolkit->WidgetOf(main.gravityCheckBox));
  ASSERT_NE(box, nullptr);
  for (const int state : {1, 1, 0}) {
    toolkit->SetControlState(main.gravityCheckBox, state);
    QCoreApplication::processEvents();
    EXPECT_EQ(box->isChecked(), state == 1);
    EXPECT_EQ(toolkit->GetControlState(main.gravityCheckBox), state);
    EXPECT_EQ(Drain(), 0);
  }
  toolkit->SetControlState(main.startStopButton, 1);  // no check box: nothing
  EXPECT_EQ(Drain(), 0);
}

}  // namespace
}  // namespace brakovel
