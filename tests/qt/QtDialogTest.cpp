// The file dialogs, the message and the check box set by the program, on real
// widgets under Qt's offscreen platform. A modal call returns only when the
// user answers, so each case answers from a timer inside the dialog's loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/Program.h"
#include "platform/qt/QtToolkit.h"
#include "tests/support/Files.h"

// Failures show the text, not its UTF-16 units.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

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

TEST_F(QtDialogTest, TheFileListsColumnsFitTheirContentsAndAllShow) {
  testing::WriteFile(folder.Path("die Brücke über den breiten Fluss mit drei Pfeilern.brakovel"), {1});
  testing::WriteFile(folder.Path("turm.brakovel"), {1});
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "save" : "open");
    int checked = 0;
    bool answering = false;  // the waits below let the next tick of WhenModal in
    WhenModal([&](QWidget* modal) {
      if (answering) {
        return;
      }
      answering = true;
      auto* list = modal->findChild<QTreeView*>(QStringLiteral("treeView"));
      ASSERT_NE(list, nullptr);
      // The folder is listed in a thread of its own.
      ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) == 2; }, 5000));
      QCoreApplication::processEvents();
      // The dialog widens once the columns have taken their widths.
      const auto allInView = [&] {
        const bool screenWide = modal->frameGeometry().width() >= modal->screen()->availableGeometry().width();
        return list->horizontalScrollBar()->maximum() == 0 || screenWide;
      };
      EXPECT_TRUE(QTest::qWaitFor(allInView, 5000)) << "every column in view";
      const QHeaderView& header = *list->header();
      for (int column = 0; column < header.count(); ++column) {
        if (header.isSectionHidden(column)) {
          continue;
        }
        const std::string title = list->model()->headerData(column, Qt::Horizontal).toString().toStdString();
        EXPECT_GE(header.sectionSize(column), header.sectionSizeHint(column)) << title;
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
          const QModelIndex cell = list->model()->index(row, column, list->rootIndex());
          EXPECT_GE(header.sectionSize(column), list->sizeHintForIndex(cell).width()) << title;
        }
        ++checked;
      }
      qobject_cast<QDialog*>(modal)->reject();
      answering = false;
    });
    if (save) {
      toolkit->ChooseFileToSave("Szene speichern", folder.Path() + "/");
    } else {
      toolkit->ChooseFileToOpen("Szene öffnen", folder.Path() + "/");
    }
    EXPECT_GE(checked, 2) << "names and at least one more column";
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

// Whether a button's text marks a mnemonic with & depends on the platform theme.
QString WithoutMnemonic(QString text) { return text.remove(QLatin1Char('&')); }

// Alt and an answer's first letter choose it too where the platform has
// mnemonics; the end-to-end test answers so under X.
TEST_F(QtDialogTest, AQuestionOffersItsAnswersAndEscapeChoosesTheLast) {
  const std::vector<std::string> answers = {"Speichern", "Verwerfen", "Abbrechen"};
  const struct {
    const char* name;
    std::function<void(QMessageBox&)> answer;
    int chosen;
  } cases[] = {
      {"the second button", [](QMessageBox& box) { box.buttons().at(1)->click(); }, 1},
      {"Return: the first, the default", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, 0},
      {"Escape: the last", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList shown;
    QString text;
    QWidget* parent = nullptr;
    WhenModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      text = box->text();
      parent = box->parentWidget();
      shown.clear();
      for (QAbstractButton* button : box->buttons()) {
        shown.append(WithoutMnemonic(button->text()));
      }
      c.answer(*box);
    });
    EXPECT_EQ(toolkit->Ask("Brakovel", "Änderungen speichern?", answers), c.chosen);
    EXPECT_EQ(text, QStringLiteral("Änderungen speichern?"));
    EXPECT_EQ(parent, toolkit->WidgetOf(main.window));
    QStringList expected;
    for (const std::string& answer : answers) {
      expected.append(QString::fromStdString(answer));
    }
    shown.sort();
    expected.sort();
    EXPECT_EQ(shown, expected);
  }
}

// Qt's German texts are loaded with the application, whatever the locale the suite runs in.
TEST_F(QtDialogTest, QtsOwnButtonsAreGerman) {
  struct Case {
    QDialogButtonBox::StandardButton button;
    const char* text;
  };
  const Case cases[] = {
      {QDialogButtonBox::Cancel, "Abbrechen"}, {QDialogButtonBox::Save, "Speichern"},
      {QDialogButtonBox::Open, "Öffnen"},      {QDialogButtonBox::Discard, "Verwerfen"},
      {QDialogButtonBox::Close, "Schließen"},  {QDialogButtonBox::Yes, "Ja"},
      {QDialogButtonBox::No, "Nein"},
  };
  for (const Case& c : cases) {
    QDialogButtonBox box(c.button);
    EXPECT_EQ(WithoutMnemonic(box.button(c.button)->text()), QString::fromUtf8(c.text));
  }
}

// The program's file dialogs are Qt's own widgets: their labels, buttons and column titles come
// from Qt's translation too.
TEST_F(QtDialogTest, TheFileDialogsAreGerman) {
  const auto textOf = [](QWidget* dialog, const char* name) {
    auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
    return label != nullptr ? WithoutMnemonic(label->text()) : QStringLiteral("(missing)");
  };
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "save" : "open");
    QStringList labels;
    QString accept;
    QString cancel;
    QStringList columns;
    WhenModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      labels = {textOf(dialog, "lookInLabel"), textOf(dialog, "fileNameLabel"), textOf(dialog, "fileTypeLabel")};
      auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
      ASSERT_NE(buttons, nullptr);
      accept = WithoutMnemonic(buttons->button(save ? QDialogButtonBox::Save : QDialogButtonBox::Open)->text());
      cancel = WithoutMnemonic(buttons->button(QDialogButtonBox::Cancel)->text());
      auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
      ASSERT_NE(details, nullptr);
      for (int column = 0; column < details->model()->columnCount(); ++column) {
        columns << details->model()->headerData(column, Qt::Horizontal).toString();
      }
      dialog->reject();
    });
    if (save) {
      toolkit->ChooseFileToSave("Szene speichern", folder.Path("a.brakovel"));
    } else {
      toolkit->ChooseFileToOpen("Szene öffnen", "");
    }
    EXPECT_EQ(labels, QStringList({"Suchen in:", "Dateiname:", "Dateien des Typs:"}));
    EXPECT_EQ(accept, save ? QStringLiteral("Speichern") : QString::fromUtf8("Öffnen"));
    EXPECT_EQ(cancel, QStringLiteral("Abbrechen"));
    EXPECT_EQ(columns, QStringList({"Name", QString::fromUtf8("Größe"), "Typ", QString::fromUtf8("Änderungsdatum")}));
  }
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
