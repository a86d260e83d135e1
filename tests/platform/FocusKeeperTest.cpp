#include "platform/FocusKeeper.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A window with two edits, the second one holding the keyboard.
struct TWindow {
  TWindow() {
    Window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(Window.get());
    First = new QLineEdit(Window.get());
    Second = new QLineEdit(Window.get());
    layout->addWidget(First);
    layout->addWidget(Second);
    Window->resize(300, 120);
    Window->show();
    Window->activateWindow();
    Second->setFocus();
  }
  std::unique_ptr<QWidget> Window;
  QLineEdit* First;
  QLineEdit* Second;
};

bool HasKeyboard(const TWindow& W) {
  return QApplication::activeWindow() == W.Window.get() && QApplication::focusWidget() == W.Second;
}

}  // namespace

class FocusKeeper : public ::testing::Test {
protected:
  FocusKeeper() { TFocusKeeper::Install(); }
};

// A dialog without a parent (as the file dialogs and a tip may be) hands the
// keyboard back to the window that was active when it opened.
TEST_F(FocusKeeper, TheWindowThatOpenedADialogHasTheKeyboardAgainWhenItCloses) {
  TWindow w;
  ASSERT_TRUE(QTest::qWaitFor([&] { return HasKeyboard(w); }));
  for (bool modal : {false, true}) {
    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    if (modal)
      dialog.open();
    else
      dialog.show();
    dialog.activateWindow();
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }));
    dialog.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return HasKeyboard(w); })) << (modal ? "modal" : "modeless");
  }
}

// A window disabled while a long job ran (a scan) loses its focused widget;
// enabled again, the widget has the keyboard back.
TEST_F(FocusKeeper, AWindowEnabledAgainGivesTheKeyboardBackToItsWidget) {
  TWindow w;
  ASSERT_TRUE(QTest::qWaitFor([&] { return HasKeyboard(w); }));
  w.Window->setEnabled(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != w.Second; }));
  w.Window->setEnabled(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return HasKeyboard(w); }));
}

// Whoever has the keyboard keeps it: a window closing does not take it from
// a window the user went to meanwhile.
TEST_F(FocusKeeper, AWindowTheUserWentToKeepsTheKeyboard) {
  TWindow w;
  ASSERT_TRUE(QTest::qWaitFor([&] { return HasKeyboard(w); }));
  QDialog dialog;
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }));
  TWindow other;
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == other.Window.get(); }));
  QSignalSpy settled(TFocusKeeper::Install(), &TFocusKeeper::Settled);
  dialog.close();
  ASSERT_TRUE(settled.wait(5000));
  EXPECT_EQ(QApplication::activeWindow(), other.Window.get());
}
