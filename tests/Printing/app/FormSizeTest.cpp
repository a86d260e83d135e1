#include "Printing/app/FormSizeU.h"

#include "Printing/app/modSharedU.h"
#include "TestSupport.h"
#include "platform/Paths.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString SettingsDir() { return Paths::UserSettingsDir(); }

QByteArray ReadAll(const QString& Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& Path, const QByteArray& Data) {
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(Data);
}

QRect ScreenRect() { return QGuiApplication::primaryScreen()->geometry(); }

class FormSizeTest : public ::testing::Test {
protected:
  FormSizeTest() {
    QFile::remove(SettingsDir() + QStringLiteral("/form.ini"));
    QFile::remove(SettingsDir() + QStringLiteral("/tavora.ini"));
    form = std::make_unique<QWidget>();
    form->setObjectName(QStringLiteral("frmTest"));
  }
  ~FormSizeTest() override {
    form.reset();
    QFile::remove(SettingsDir() + QStringLiteral("/form.ini"));
    QFile::remove(SettingsDir() + QStringLiteral("/tavora.ini"));
  }

  std::unique_ptr<QWidget> form;
};

}  // namespace

TEST_F(FormSizeTest, OnlyAFormWithoutAnotherStoreCanHoldOne) {
  QObject plain;
  QWidget child(form.get());
  EXPECT_EQ(MessageOf<EFormSizeError>([&] { TFormSize s(nullptr); }), QStringLiteral("Control parent must be a form!"));
  EXPECT_EQ(MessageOf<EFormSizeError>([&] { TFormSize s(&plain); }), QStringLiteral("Control parent must be a form!"));
  EXPECT_EQ(MessageOf<EFormSizeError>([&] { TFormSize s(&child); }), QStringLiteral("Control parent must be a form!"));
  new TFormSize(form.get());
  EXPECT_EQ(MessageOf<EFormSizeError>([&] { TFormSize s(form.get()); }),
            QStringLiteral("The form already contains a TFormSize component"));
}

// The file is SaveName's file name in lower case in the user's folder; the
// main window's store is the settings file itself.
TEST_F(FormSizeTest, TheStoreLivesInTheUsersFolderUnderItsSectionName) {
  auto* store = new TFormSize(form.get());
  EXPECT_EQ(store->SaveName(), QStringLiteral(".\\FORM.INI"));
  EXPECT_EQ(store->IniFileName(), SettingsDir() + QStringLiteral("/form.ini"));
  store->SetSaveName(QStringLiteral(".\\Tavora.INI"));
  EXPECT_EQ(store->IniFileName(), SettingsDir() + QStringLiteral("/tavora.ini"));
  store->SetSaveName(QStringLiteral("C:\\Program Files\\Tavora\\Other.Ini"));
  EXPECT_EQ(store->IniFileName(), SettingsDir() + QStringLiteral("/other.ini"));

  EXPECT_EQ(store->Section(), QStringLiteral("frmTest"));
  store->SetSaveKey(QStringLiteral("Main"));
  qputenv("USER", "alice");
  store->SetSaveUser(true);
  EXPECT_EQ(store->Section(), QStringLiteral("Main-alice"));
  store->SetSaveMachine(true);
  EXPECT_EQ(store->Section(), QStringLiteral("Main-alice-") + QSysInfo::machineHostName());
}

// A rectangle partly off the screen comes back onto it, keeping its size
// when it fits; one larger than the screen is made to fit.
TEST_F(FormSizeTest, ARectangleIsPulledBackOntoTheScreen) {
  const QRect screen(0, 0, 800, 600);
  struct {
    QRect stored, expected;
  } cases[] = {
      {{100, 50, 400, 300}, {100, 50, 400, 300}},    // on the screen
      {{600, 450, 400, 300}, {400, 300, 400, 300}},  // right and bottom beyond
      {{700, 100, 400, 300}, {400, 100, 400, 300}},
      {{-250, -40, 400, 300}, {0, 0, 400, 300}},     // left and top before
      {{50, 50, 1200, 900}, {0, 0, 800, 600}},       // larger than the screen
      {{5000, 5000, 10, 10}, {790, 590, 10, 10}},
  };
  for (const auto& c : cases) EXPECT_EQ(TFormSize::PullOntoScreen(c.stored, screen), c.expected) << c.stored.x();
  EXPECT_EQ(TFormSize::PullOntoScreen({1900, 100, 400, 300}, {1920, 0, 1280, 1024}), QRect(1920, 100, 400, 300));
}

TEST_F(FormSizeTest, TheStoredGeometryIsAppliedWhenTheFormIsFirstShown) {
  const QRect screen = ScreenRect();
  WriteAll(SettingsDir() + QStringLiteral("/form.ini"),
           QStringLiteral("[frmTest]\nLeft=%1\nTop=40\nRight=%2\nBottom=340\nMaximized=0\n")
               .arg(screen.width() - 100)
               .arg(screen.width() + 300)
               .toUtf8());
  new TFormSize(form.get());
  form->show();
  // Pulled back onto the screen, frame and all.
  EXPECT_EQ(form->geometry().size(), QSize(400, 300));
  EXPECT_EQ(form->frameGeometry().right(), screen.right());
  EXPECT_EQ(form->geometry().top(), 40);
}

// A window from a bigger screen, or larger than this one, is moved and
// shrunk so that it lies whole in the screen's free area.
TEST_F(FormSizeTest, AFormLargerThanTheScreenIsFittedIntoIt) {
  const QRect area = form->screen()->availableGeometry();
  WriteAll(SettingsDir() + QStringLiteral("/form.ini"),
           QStringLiteral("[frmTest]\nLeft=300\nTop=200\nRight=1900\nBottom=1400\nMaximized=0\n").toUtf8());
  auto* size = new TFormSize(form.get());
  form->show();
  EXPECT_TRUE(area.contains(form->frameGeometry())) << form->frameGeometry().width();
  form->setGeometry(area.left() - 50, area.top() + 40, area.width() + 200, area.height());
  size->FitToScreen();
  EXPECT_TRUE(area.contains(form->frameGeometry())) << form->frameGeometry().width();
}

TEST_F(FormSizeTest, NothingStoredLeavesTheFormWhereItIs) {
  form->setGeometry(30, 40, 320, 200);
  new TFormSize(form.get());
  form->show();
  EXPECT_EQ(form->geometry(), QRect(30, 40, 320, 200));
  EXPECT_FALSE(form->isMaximized());
}

// Hiding (closing) the form writes its normal rectangle and whether it is
// maximised; a maximised form comes back maximised over its old rectangle.
TEST_F(FormSizeTest, TheGeometryIsWrittenWhenTheFormIsHiddenAndComesBack) {
  const QString file = SettingsDir() + QStringLiteral("/form.ini");
  new TFormSize(form.get());
  form->setGeometry(60, 70, 300, 200);
  form->show();
  form->close();
  EXPECT_EQ(ReadAll(file), QByteArray("[frmTest]\nLeft=60\nTop=70\nRight=360\nBottom=270\nMaximized=0\n"));

  WriteAll(file, "[frmTest]\nLeft=20\nTop=30\nRight=220\nBottom=130\nMaximized=1\n");
  auto second = std::make_unique<QWidget>();
  second->setObjectName(QStringLiteral("frmTest"));
  auto* store = new TFormSize(second.get());
  store->SetSaveSize(false);
  second->resize(250, 150);
  second->show();
  EXPECT_TRUE(second->isMaximized());
  EXPECT_EQ(second->normalGeometry().topLeft(), QPoint(20, 30));
  EXPECT_EQ(second->normalGeometry().size(), QSize(250, 150));  // the size is not stored
  second->showNormal();
  second->close();
  EXPECT_EQ(ReadAll(file), QByteArray("[frmTest]\nLeft=20\nTop=30\nRight=220\nBottom=130\nMaximized=0\n"));
}

// Values that make no rectangle keep the form's own size.
TEST_F(FormSizeTest, AStoredRectangleTurnedInsideOutKeepsTheFormsSize) {
  WriteAll(SettingsDir() + QStringLiteral("/form.ini"),
           "[frmTest]\nLeft=100\nTop=100\nRight=50\nBottom=20\nMaximized=maybe\n");
  form->resize(320, 240);
  new TFormSize(form.get());
  form->show();
  EXPECT_EQ(form->geometry(), QRect(100, 100, 320, 240));
  EXPECT_FALSE(form->isMaximized());
}

// The main window's store and the shared module write one settings file,
// and neither loses what the other wrote.
TEST_F(FormSizeTest, TheMainWindowsStoreSharesTheSettingsFile) {
  TmodShared shared;
  QMainWindow main;
  main.setObjectName(QStringLiteral("frmMain"));
  auto* store = new TFormSize(&main);
  store->SetSaveName(QStringLiteral(".\\Tavora.INI"));
  shared.GetIniFile().WriteInteger(QStringLiteral("frmMain"), QStringLiteral("BrowserWidth"), 273);
  main.setGeometry(10, 20, 400, 300);
  main.show();
  main.close();
  EXPECT_TRUE(IniReadBool(shared.GetIniFile(), QStringLiteral("frmMain"), QStringLiteral("Show Advanced"), false) ==
              false);
  QTRY_VERIFY(!shared.GetIniFile().Unsaved());  // the settings file holds its writes back a moment
  EXPECT_EQ(ReadAll(SettingsDir() + QStringLiteral("/tavora.ini")),
            QByteArray("[frmMain]\nBrowserWidth=273\nLeft=10\nTop=20\nRight=410\nBottom=320\nMaximized=0\n"
                       "Show Advanced=0\n"));
}

TEST_F(FormSizeTest, AWindowNearTheEdgesSnapsToThem) {
  const QRect work(0, 0, 800, 600);
  struct {
    QRect frame;
    QPoint expected;
  } cases[] = {
      {{20, 25, 200, 100}, {0, 0}},       // within 32 pixels of left and top
      {{-50, 300, 200, 100}, {0, 300}},   // beyond the left edge
      {{580, 480, 200, 100}, {600, 500}}, // near right and bottom
      {{100, 100, 200, 100}, {100, 100}}, // far from every edge
      {{33, 40, 200, 100}, {33, 40}},
  };
  for (const auto& c : cases) EXPECT_EQ(TFormSize::Snap(c.frame, work, 32), c.expected) << c.frame.x();

  auto* store = new TFormSize(form.get());
  store->SetMagnet(true);
  store->SetSavePosition(false);
  form->setGeometry(200, 200, 200, 100);
  form->show();
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  form->move(avail.left() + 10, avail.top() + 200);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->frameGeometry().left() == avail.left(); })) << "form->frameGeometry().left()";
}

// With DragAlways a press anywhere on the form, also on a label that does
// not take the mouse, moves the window with the mouse.
TEST_F(FormSizeTest, APressAnywhereDragsTheWindow) {
  auto* store = new TFormSize(form.get());
  store->SetDragAlways(true);
  store->SetSavePosition(false);
  auto* label = new QLabel(QStringLiteral("drag me"), form.get());
  label->setGeometry(10, 10, 100, 30);
  form->setGeometry(100, 100, 300, 200);
  form->show();
  const QPoint start = form->pos();
  const QPointF from = label->mapToGlobal(QPointF(5, 5));
  const QPointF to = label->mapToGlobal(QPointF(45, 25));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), from, Qt::LeftButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(label, &press);  // the label does not take it: the form does
  QMouseEvent move(QEvent::MouseMove, QPointF(45, 25), to, Qt::NoButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(form.get(), &move);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(45, 25), to, Qt::LeftButton, Qt::NoButton, {});
  QCoreApplication::sendEvent(form.get(), &release);
  EXPECT_EQ(form->pos(), start + QPoint(40, 20));
}
