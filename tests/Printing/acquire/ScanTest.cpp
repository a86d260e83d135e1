// Scanning through the TWAIN layer with SANE's own "test" backend
// (SaneTestSupport.h).

#include "Printing/acquire/SaneU.h"
#include "Printing/acquire/ScanU.h"
#include "Printing/acquire/TwainDialogsU.h"
#include "Printing/acquire/TwainU.h"
#include "Printing/document/PreviewItemsU.h"
#include "Printing/document/PrintPreviewU.h"
#include "SaneTestSupport.h"
#include "TestSupport.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// Checks image acquisition through the TWAIN-style layer against SANE's "test" backend, then the
// editor's TScanner, which saves acquired pictures and adds them to a print preview document. Each
// test first writes the backend configuration with WriteSaneConfig. It then queues dialog answers
// in a TDialogScript, which are used in the order the code asks, and only after that calls
// AcquireImages or a TScanner method. Sane::OnBeforeStart runs before each page starts, so a test
// can change a backend option for one page and make that read fail. The fixtures clear that hook
// on both ends and require the layer to be back at TWAIN state 1 after every test.
TAVORA_SANE_TEST_PROGRAM

namespace {

// Caption that TwainErrors filters on; a box with any other caption is not counted as a TWAIN
// error.
const QString kTwainError = QStringLiteral("TWAIN Error");

// Gives an empty array when the file cannot be opened, so a missing file never compares equal to
// non-empty expected content.
QByteArray ReadAll(const QString& Name) {
  QFile f(Name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates any earlier content. A failing ASSERT_TRUE here returns only from this helper, so the
// calling test goes on and fails at its own later checks.
void WriteAll(const QString& Name, const QByteArray& Bytes) {
  QFile f(Name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Name.toStdString();
  f.write(Bytes);
}

using TDriver = TDialogDriver;

// Forwards the combo choices, given as pairs of object name and text to pick, and the resolution
// to ScanDriver unchanged; by default there are no choices and the resolution is 0.
TDriver Scan(const QList<std::pair<const char*, QString>>& Choices = {}, int Resolution = 0) {
  return ScanDriver(Choices, Resolution);
}

// Clicks the btnCancel child of whichever dialog is shown next. The scan dialog and the source
// selection dialog are both cancelled this way.
TDriver PressCancel() {
  return [](QDialog& Dialog) -> int {
    Dialog.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    return Dialog.result();
  };
}

// Each pair names a combo box in the scan dialog and the item text to pick in it; kFeeder makes
// the test backend scan page after page.
const std::pair<const char*, QString> kFeeder{"cbxSource", QStringLiteral("Automatic Document Feeder")};
const std::pair<const char*, QString> kColour{"cbxMode", QStringLiteral("Color")};

// Acquires through the layer and takes the bitmaps (freeing the handles).
QList<QImage> Acquire(QWidget* Window = nullptr) {
  // The 0 flag is passed to every acquisition here. Each bitmap is copied into the list before its
  // handle is freed. ImageCount still reports the acquired number after freeing, as the feeder
  // test checks.
  AcquireImages(Window, 0);
  QList<QImage> images;
  for (int i = 0; i < ImageCount(); ++i) {
    const TW_HANDLE handle = ImageHandle(i);
    images.append(*DibBitmap(handle));
    FreeDib(handle);
  }
  return images;
}

// The texts of the "TWAIN Error" boxes shown.
QStringList TwainErrors(const TDialogScript& Script) {
  // Keeps the order in which the boxes were asked, so a test can compare the whole sequence with
  // one list.
  QStringList out;
  for (const TDialogRequest& r : Script.Asked())
    if (r.Caption == kTwainError) out << r.Text;
  return out;
}

// One entry per dialog asked, in order: the caption, or the text when the caption is empty.
QStringList Captions(const TDialogScript& Script) {
  QStringList out;
  for (const TDialogRequest& r : Script.Asked()) out << (r.Caption.isEmpty() ? r.Text : r.Caption);
  return out;
}

// QImage::pixel gives opaque ARGB and qRgb sets alpha to 255, so the two compare directly. An
// empty image counts as all one colour.
bool AllPixels(const QImage& Image, QRgb Colour) {
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x)
      if (Image.pixel(x, y) != Colour) return false;
  return true;
}

// Base fixture. SetUp points the tests at the SANE configuration folder and writes the default
// configuration, which every test may then overwrite.
class ScanTest : public ::testing::Test {
protected:
  // Clears the page hook so that a hook capturing an earlier test's locals can never run again.
  void SetUp() override {
    SaneDir();
    WriteSaneConfig();
    Sane::OnBeforeStart = nullptr;
  }
  // State 1 means every source and session was closed again, even in tests that cancelled or
  // failed.
  void TearDown() override {
    Sane::OnBeforeStart = nullptr;
    EXPECT_EQ(TWAIN_State(), 1);
  }
};

}  // namespace

// --- The layer: what a native transfer delivers ----------------------------------------------

struct TFrameCase {
  // Used as the test name suffix, so each name must be unique and valid as a gtest name.
  const char* Name;
  // Extra backend configuration lines, added on top of the default configuration.
  QStringList Conf;
  // The QImage format the layer is expected to deliver for this mode and depth.
  QImage::Format Format;
  QRgb Pixel;  // every pixel of the solid picture
};

// Runs once for each TFrameCase listed in the Frames instantiation below.
class FrameTest : public ScanTest, public ::testing::WithParamInterface<TFrameCase> {};

// Every case scans the default area once and must deliver exactly one solid image, with no error
// box and no recorded error.
TEST_P(FrameTest, OneImageOfTheScanArea) {
  WriteSaneConfig(GetParam().Conf);
  TDialogScript script;
  script.Drive(Scan());
  const QList<QImage> images = Acquire();
  ASSERT_EQ(images.size(), 1);
  // 20 x 30 mm at 75 dpi.
  EXPECT_EQ(images[0].width(), 59);
  // 30 mm / 25.4 * 75 = 88.58, and the width 20 mm gives 59.06: both are truncated, not rounded,
  // which is why the height is 88 and not 89.
  EXPECT_EQ(images[0].height(), 88);
  EXPECT_EQ(images[0].format(), GetParam().Format);
  // Checks every pixel, so a single stray byte from a wrong bit order or channel layout fails the
  // case.
  EXPECT_TRUE(AllPixels(images[0], GetParam().Pixel));
  EXPECT_TRUE(TwainErrors(script).isEmpty());
  // teNone shows that a successful acquisition leaves no error behind from the session.
  EXPECT_EQ(TWAIN_LastError().Code, teNone);
}

// The cases show how modes are delivered: 1-bit grey becomes Format_Mono, 1-bit colour is widened
// to RGB888, and 16-bit grey is reduced to Grayscale8. The white variants make sure a 1-bit value
// is not inverted.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameTest,
    ::testing::Values(
        TFrameCase{"ColourAt75Dpi", {QStringLiteral("mode Color")}, QImage::Format_RGB888, qRgb(0, 0, 0)},
        TFrameCase{"GreyAt75Dpi", {}, QImage::Format_Grayscale8, qRgb(0, 0, 0)},
        TFrameCase{"WhiteGrey", {QStringLiteral("test-picture \"Solid white\"")}, QImage::Format_Grayscale8,
                   qRgb(255, 255, 255)},
        TFrameCase{"LineArtOneIsBlack", {QStringLiteral("depth 1")}, QImage::Format_Mono, qRgb(0, 0, 0)},
        TFrameCase{"LineArtWhite", {QStringLiteral("depth 1"), QStringLiteral("test-picture \"Solid white\"")},
                   QImage::Format_Mono, qRgb(255, 255, 255)},
        TFrameCase{"OneBitColour", {QStringLiteral("mode Color"), QStringLiteral("depth 1")}, QImage::Format_RGB888,
                   qRgb(0, 0, 0)},
        TFrameCase{"OneBitColourWhite",
                   {QStringLiteral("mode Color"), QStringLiteral("depth 1"),
                    QStringLiteral("test-picture \"Solid white\"")},
                   QImage::Format_RGB888, qRgb(255, 255, 255)},
        TFrameCase{"SixteenBitGrey", {QStringLiteral("depth 16")}, QImage::Format_Grayscale8, qRgb(0, 0, 0)},
        TFrameCase{"ThreePassWhite",
                   {QStringLiteral("mode Color"), QStringLiteral("three-pass true"),
                    QStringLiteral("test-picture \"Solid white\"")},
                   QImage::Format_RGB888, qRgb(255, 255, 255)}),
    [](const ::testing::TestParamInfo<TFrameCase>& Info) { return std::string(Info.param.Name); });

// The colour pattern scanned in other ways gives the same picture as a
// plain one-pass colour scan: three-pass frames fill their channels in any
// order, small reads add up.
struct TSamePictureCase {
  // Suffix of the test name.
  const char* Name;
  // Lines added to the colour-pattern configuration to change how the frame is delivered.
  QStringList Conf;
};

// Runs once for each TSamePictureCase below.
class SamePictureTest : public ScanTest, public ::testing::WithParamInterface<TSamePictureCase> {};

// The reference scan and the variant scan use the same pattern and area, so any difference comes
// only from how the layer puts the frames together.
TEST_P(SamePictureTest, AsAOnePassEightBitScan) {
  const QStringList pattern{QStringLiteral("mode Color"), QStringLiteral("test-picture \"Color pattern\"")};
  WriteSaneConfig(pattern);
  QImage reference;
  {
    TDialogScript script;
    script.Drive(Scan());
    const QList<QImage> images = Acquire();
    ASSERT_EQ(images.size(), 1);
    reference = images[0];
  }
  ASSERT_FALSE(AllPixels(reference, reference.pixel(0, 0)));  // a pattern, not a solid picture
  // The variant lines come after the pattern lines in the configuration.
  WriteSaneConfig(pattern + GetParam().Conf);
  TDialogScript script;
  script.Drive(Scan());
  const QList<QImage> images = Acquire();
  ASSERT_EQ(images.size(), 1);
  // Converted first so that only pixel values are compared, not the format.
  EXPECT_EQ(images[0].convertToFormat(QImage::Format_RGB888), reference);
  EXPECT_TRUE(TwainErrors(script).isEmpty());
}

// With read-limit-size 7, one line of 59 colour pixels is 177 bytes, and 177 is not a multiple of
// 7. Reads therefore split pixels and lines, and the layer has to join them across calls.
INSTANTIATE_TEST_SUITE_P(
    Pictures, SamePictureTest,
    ::testing::Values(TSamePictureCase{"ThreePass", {QStringLiteral("three-pass true")}},
                      TSamePictureCase{"ThreePassBlueFirst",
                                       {QStringLiteral("three-pass true"), QStringLiteral("three-pass-order BGR")}},
                      TSamePictureCase{"SmallReads",
                                       {QStringLiteral("read-limit true"), QStringLiteral("read-limit-size 7")}}),
    [](const ::testing::TestParamInfo<TSamePictureCase>& Info) { return std::string(Info.param.Name); });

TEST_F(ScanTest, SixteenBitSamplesAreInHostByteOrder) {
  // Row 4 of the test backend's 16-bit colour pattern starts with a red
  // ramp 256, 512, ... 2560 from x = 5 on (as scanimage shows it): its high
  // bytes are 1 to 10, where the wrong byte order would read 0.
  WriteSaneConfig({QStringLiteral("mode Color"), QStringLiteral("depth 16"),
                   QStringLiteral("test-picture \"Color pattern\"")});
  TDialogScript script;
  script.Drive(Scan());
  const QList<QImage> images = Acquire();
  ASSERT_EQ(images.size(), 1);
  // For x = 5 the sample is 256, whose high byte is 1, so the 8-bit red must be x - 4; x = 14
  // gives 2560, which is 10.
  for (int x = 5; x < 15; ++x) EXPECT_EQ(qRed(images[0].pixel(x, 4)), x - 4) << x;
}

// Small reads of 100 bytes make the layer grow its buffer many times before the device reports the
// end of the frame.
TEST_F(ScanTest, AHandScannerFrameOfUnknownHeightGrowsUntilItsEnd) {
  WriteSaneConfig({QStringLiteral("hand-scanner true"), QStringLiteral("read-limit true"),
                   QStringLiteral("read-limit-size 100")});
  TDialogScript script;
  script.Drive([](QDialog& Dialog) {
    // The dialog says the height comes with the scan.
    EXPECT_TRUE(Dialog.findChild<QLabel*>(QStringLiteral("lblImageSize"))->text().contains(QStringLiteral("height")));
    // After the label check, the scan itself goes through the usual driver.
    return Scan()(Dialog);
  });
  const QList<QImage> images = Acquire();
  ASSERT_EQ(images.size(), 1);
  // The test backend's hand-scanner is 11 cm wide.
  EXPECT_EQ(images[0].width(), int(110 / 25.4 * 75));
  // The height is fixed only by where the device ends the frame, so the test just requires some
  // lines.
  EXPECT_GT(images[0].height(), 0);
  EXPECT_TRUE(AllPixels(images[0], qRgb(0, 0, 0)));
}

// Edits the area in the dialog before scanning and checks that the label and the delivered image
// follow the edit.
TEST_F(ScanTest, TheScanDialogSetsModeResolutionAndArea) {
  TDialogScript script;
  script.Drive([](QDialog& Dialog) {
    auto* width = Dialog.findChild<QDoubleSpinBox*>(QStringLiteral("sedtWidth"));
    auto* height = Dialog.findChild<QDoubleSpinBox*>(QStringLiteral("sedtHeight"));
    EXPECT_EQ(width->suffix(), QStringLiteral(" mm"));
    // The dialog opens on the default area of 20 x 30 mm.
    EXPECT_DOUBLE_EQ(width->value(), 20.0);
    EXPECT_DOUBLE_EQ(height->value(), 30.0);
    width->setValue(10.0);
    height->setValue(5.0);
    // The label still uses 75 dpi here: 10 mm gives 29.5, shown as 29, and 5 mm gives 14.76, shown
    // as 14.
    EXPECT_EQ(Dialog.findChild<QLabel*>(QStringLiteral("lblImageSize"))->text(),
              QStringLiteral("Image size: 29 × 14 pixels"));
    // The resolution passed here replaces 75 only after the label check above.
    return Scan({kColour}, 150)(Dialog);
  });
  const QList<QImage> images = Acquire();
  ASSERT_EQ(images.size(), 1);
  // At 150 dpi, 10 mm gives 59.06 and 5 mm gives 29.53, both truncated.
  EXPECT_EQ(images[0].size(), QSize(59, 29));  // 10 x 5 mm at 150 dpi
  EXPECT_EQ(images[0].format(), QImage::Format_RGB888);
}

// With the feeder source and no failure set, the test backend delivers ten pages, and the layer
// keeps starting pages until the feeder reports that it is empty.
TEST_F(ScanTest, ADocumentFeederGivesOneImagePerPageUntilItIsEmpty) {
  TDialogScript script;
  int progressShown = 0;
  // Counts the starts, including the one that finds no paper.
  Sane::OnBeforeStart = [&](SANE_Handle, int) { ++progressShown; };
  script.Drive(Scan({kFeeder}));
  const QList<QImage> images = Acquire();
  EXPECT_EQ(images.size(), 10);
  EXPECT_EQ(progressShown, 11);  // the eleventh start finds the feeder empty
  EXPECT_TRUE(TwainErrors(script).isEmpty());
  // Checks that the count survives Acquire freeing every handle.
  EXPECT_EQ(ImageCount(), 10);
}

struct TFailureCase {
  // Suffix of the test name.
  const char* Name;
  // Name of a SANE status, written into the backend's "read-return-value" option.
  const char* ReturnValue;
  // Text the single TWAIN error box must show.
  QString Message;
  // TWAIN condition code the failure must be mapped to.
  TW_UINT16 Condition;
};

// Runs once for each TFailureCase in the Failures instantiation.
class FailingReadTest : public ScanTest, public ::testing::WithParamInterface<TFailureCase> {};

// Page numbers start at 1, so pages 1 and 2 are read, the third fails, and the two images already
// taken are still returned.
TEST_P(FailingReadTest, EndsTheAcquisitionKeepingTheImagesBefore) {
  // The third page fails to read.
  Sane::OnBeforeStart = [](SANE_Handle Handle, int Page) {
    // Earlier pages keep the default return value.
    if (Page != 3) return;
    // Reads the option list from the open handle each time, so the option can be found on the
    // device in use.
    Sane::TSaneOptions options = Sane::ReadOptions(Handle);
    SANE_Int info = 0;
    Sane::SetOption(Handle, *Sane::FindOption(options, "read-return-value"),
                    QString::fromLatin1(GetParam().ReturnValue), info);
  };
  TDialogScript script;
  script.Drive(Scan({kFeeder}));
  const QList<QImage> images = Acquire();
  // The failing page adds nothing, and acquisition stops there instead of going on to page 4.
  EXPECT_EQ(images.size(), 2);
  EXPECT_EQ(TwainErrors(script), QStringList{GetParam().Message});
  EXPECT_EQ(TWAIN_LastError().Code, teTransfer);
  EXPECT_EQ(TWAIN_LastError().ReturnCode, TWRC_FAILURE);
  // Each SANE status is mapped to its own condition code, while the code and return code stay the
  // same for both cases.
  EXPECT_EQ(TWAIN_LastError().ConditionCode, GetParam().Condition);
}

// The message is "Failed to transfer the image: " followed by the SANE status text. I/O errors map
// to TWCC_OPERATIONERROR and jams to TWCC_PAPERJAM.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailingReadTest,
    ::testing::Values(TFailureCase{"IoError", "SANE_STATUS_IO_ERROR",
                                   QStringLiteral("Failed to transfer the image: Error during device I/O."),
                                   TWCC_OPERATIONERROR},
                      TFailureCase{"Jammed", "SANE_STATUS_JAMMED",
                                   QStringLiteral("Failed to transfer the image: Document feeder jammed."),
                                   TWCC_PAPERJAM}),
    [](const ::testing::TestParamInfo<TFailureCase>& Info) { return std::string(Info.param.Name); });

// Running out after some pages is the normal end of a feeder scan, so pages 1 to 3 are kept and no
// box is shown.
TEST_F(ScanTest, AFeederThatRunsOutWhileReadingEndsQuietly) {
  Sane::OnBeforeStart = [](SANE_Handle Handle, int Page) {
    if (Page != 4) return;
    Sane::TSaneOptions options = Sane::ReadOptions(Handle);
    SANE_Int info = 0;
    Sane::SetOption(Handle, *Sane::FindOption(options, "read-return-value"), QStringLiteral("SANE_STATUS_NO_DOCS"),
                    info);
  };
  TDialogScript script;
  script.Drive(Scan({kFeeder}));
  EXPECT_EQ(Acquire().size(), 3);
  EXPECT_TRUE(TwainErrors(script).isEmpty());
}

// When even the first page finds no documents, the layer reports it, unlike an empty feeder after
// some pages.
TEST_F(ScanTest, AnEmptyFeederIsReported) {
  // Applies to every page, including the first.
  Sane::OnBeforeStart = [](SANE_Handle Handle, int) {
    Sane::TSaneOptions options = Sane::ReadOptions(Handle);
    SANE_Int info = 0;
    Sane::SetOption(Handle, *Sane::FindOption(options, "read-return-value"), QStringLiteral("SANE_STATUS_NO_DOCS"),
                    info);
  };
  TDialogScript script;
  script.Drive(Scan({kFeeder}));
  EXPECT_TRUE(Acquire().isEmpty());
  EXPECT_EQ(TwainErrors(script),
            QStringList{QStringLiteral("Failed to transfer the image: Document feeder out of documents.")});
  EXPECT_EQ(TWAIN_LastError().ConditionCode, TWCC_NOMEDIA);
}

// The existing 4 s estimate: 200 mm at 150 dpi is 1181 pixels, and 1181 x 1181 x 3 bytes is about
// 4.18 MB. That is roughly 64 blocks of 64 KB, each 60 ms (60000 µs) apart, about 3.8 s.
// Cancelling at 10 % must end the read long before that.
TEST_F(ScanTest, CancelDuringAReadReachesTheDeviceAndTheWindowKeepsWorking) {
  // About 4 s to read: 1181 x 1181 colour pixels reach the frontend in
  // blocks of 64 KB, 60 ms apart.
  WriteSaneConfig({QStringLiteral("mode Color"), QStringLiteral("resolution 150"), QStringLiteral("br_x 200.0"),
                   QStringLiteral("br_y 200.0"), QStringLiteral("read-delay true"),
                   QStringLiteral("read-delay-duration 60000")});
  // A shown main window gives the acquisition a parent to disable while it runs.
  QWidget window;
  window.setObjectName(QStringLiteral("frmMain"));
  window.resize(300, 200);
  window.show();
  TDialogScript script;
  bool windowDisabled = false;
  // Records, while the scan dialog is open, whether the main window has been disabled.
  script.Drive([&](QDialog& Dialog) {
    windowDisabled = !window.isEnabled();
    return Scan()(Dialog);
  });
  // A user watching the progress and pressing Cancel half-way.
  int ticks = 0;
  // Highest progress bar value seen, to prove that progress reached the dialog before the cancel.
  int progressSeen = 0;
  bool cancelled = false;
  QElapsedTimer clock;
  // A 10 ms timer stands in for a user. It can fire only if the GUI event loop keeps running
  // during the read.
  QTimer user;
  user.setInterval(10);
  QObject::connect(&user, &QTimer::timeout, [&] {
    ++ticks;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // Matches the progress dialog by object name, and does nothing more once cancel has been
      // clicked, so it is clicked only once.
      if (w->objectName() != QLatin1String("dlgScanProgress") || !w->isVisible() || cancelled) continue;
      auto* bar = w->findChild<QProgressBar*>(QStringLiteral("pbrProgress"));
      progressSeen = std::max(progressSeen, bar->value());
      // The bar counts in tenths of a percent: the progress dialog check further down shows 400 of
      // 1000 bytes as the value 400.
      if (bar->value() >= 100) {  // 10 %
        auto* cancel = w->findChild<QPushButton*>(QStringLiteral("btnCancel"));
        // The cancel button and its dialog must take input while the read runs; otherwise the
        // click below would not reach the device.
        EXPECT_TRUE(cancel->isEnabled());
        EXPECT_TRUE(w->isEnabled());
        cancel->click();
        cancelled = true;
      }
    }
  });
  user.start();
  clock.start();
  // Passes the window, so the layer disables it during the scan and enables it again afterwards.
  const QList<QImage> images = Acquire(&window);
  const qint64 elapsed = clock.elapsed();
  user.stop();
  EXPECT_TRUE(cancelled);
  EXPECT_GT(progressSeen, 0);
  EXPECT_TRUE(images.isEmpty());
  EXPECT_TRUE(TwainErrors(script).isEmpty());  // a cancel is quiet
  // Well below the roughly 3.8 s a full read would take.
  EXPECT_LT(elapsed, 2500);                    // the read did not run to its end
  // More than ten ticks means more than 100 ms of timer events were handled while reading.
  EXPECT_GT(ticks, 10);                        // the GUI thread kept running meanwhile
  EXPECT_TRUE(windowDisabled);
  // The window must be enabled again even though the acquisition ended by a cancel.
  EXPECT_TRUE(window.isEnabled());
}

// The scan dialog is the only dialog shown; the cancel raises no error box and leaves no images.
TEST_F(ScanTest, CancellingTheScanDialogAcquiresNothingQuietly) {
  TDialogScript script;
  script.Drive(PressCancel());
  EXPECT_EQ(AcquireImages(nullptr, 0), nullptr);
  EXPECT_EQ(ImageCount(), 0);
  EXPECT_EQ(Captions(script), QStringList{QStringLiteral("Scan")});
}

// The backend is configured without devices (second argument false). Opening fails with TWCC_NODS,
// and the error box is the only dialog shown, since no driver was queued.
TEST_F(ScanTest, WithoutDevicesTheDefaultSourceCannotBeOpened) {
  WriteSaneConfig({}, false);
  TDialogScript script;
  EXPECT_EQ(AcquireImages(nullptr, 0), nullptr);
  EXPECT_EQ(TwainErrors(script), QStringList{QStringLiteral("Unable to open default Data Source.")});
  EXPECT_EQ(TWAIN_LastError().Code, teOpenSource);
  EXPECT_EQ(TWAIN_LastError().ConditionCode, TWCC_NODS);
  EXPECT_EQ(script.Asked().size(), 1);
}

// With no devices the selection dialog still opens. It has an empty list, a disabled Select button
// and a visible lblNone note, and rejecting it returns false without an error box.
TEST_F(ScanTest, WithoutDevicesTheSelectionDialogSaysSo) {
  WriteSaneConfig({}, false);
  TDialogScript script;
  bool sawNote = false;
  script.Drive([&](QDialog& Dialog) {
    EXPECT_EQ(Dialog.findChild<QListWidget*>(QStringLiteral("lbxSources"))->count(), 0);
    EXPECT_FALSE(Dialog.findChild<QPushButton*>(QStringLiteral("btnSelect"))->isEnabled());
    // isHidden is used instead of isVisible because it reports the label's own flag, whatever the
    // state of its parents.
    sawNote = !Dialog.findChild<QLabel*>(QStringLiteral("lblNone"))->isHidden();
    Dialog.reject();
    return Dialog.result();
  });
  EXPECT_FALSE(TWAIN_SelectImageSource(nullptr));
  EXPECT_TRUE(sawNote);
  EXPECT_TRUE(TwainErrors(script).isEmpty());
}

// Pins each field of the application identity, so a change to any of them fails here.
TEST_F(ScanTest, TheApplicationIdentityIsTheOneEveryCallSends) {
  const TW_IDENTITY& id = TWAIN_AppIdentity();
  EXPECT_EQ(id.Id, 0u);
  EXPECT_EQ(id.Version.MajorNum, 1);
  EXPECT_EQ(id.Version.MinorNum, 0);
  EXPECT_EQ(id.Version.Language, 13);
  EXPECT_EQ(id.Version.Country, 1);
  EXPECT_STREQ(id.Version.Info, "<?>");
  EXPECT_EQ(id.ProtocolMajor, 1);
  EXPECT_EQ(id.ProtocolMinor, 6);
  EXPECT_EQ(id.SupportedGroups, 3u);
  EXPECT_STREQ(id.Manufacturer, "<?>");
  EXPECT_STREQ(id.ProductFamily, "<?>");
  EXPECT_STREQ(id.ProductName, "<?>");
}

// Copies a 10 x 6 block taken from (30, 40) of the scan to (5, 2) in a white target.
// Pixel-for-pixel equality with the source shows that nothing was scaled.
TEST_F(ScanTest, DrawDibCopiesUnscaled) {
  WriteSaneConfig({QStringLiteral("mode Color"), QStringLiteral("test-picture \"Color pattern\"")});
  TDialogScript script;
  script.Drive(Scan());
  AcquireImages(nullptr, 0);
  ASSERT_EQ(ImageCount(), 1);
  const TW_HANDLE handle = ImageHandle(0);
  QImage target(20, 10, QImage::Format_RGB888);
  target.fill(Qt::white);
  {
    QPainter painter(&target);
    DrawDib(painter, 5, 2, 10, 6, handle, 30, 40);
  }
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(target.pixel(5 + x, 2 + y), DibBitmap(handle)->pixel(30 + x, 40 + y));
  // Outside the drawn block the target stays white.
  EXPECT_EQ(target.pixel(0, 0), qRgb(255, 255, 255));
  // 59 x 88 is the default 20 x 30 mm area at 75 dpi.
  EXPECT_EQ(DibWidth(handle), 59);
  EXPECT_EQ(DibHeight(handle), 88);
  FreeDib(handle);
  // Freeing a null handle must be harmless, and a null handle reports width 0.
  FreeDib(nullptr);
  EXPECT_EQ(DibWidth(nullptr), 0);
}

// --- The editor's side ----------------------------------------------------------------------

namespace {

// Adds the editor side: an ini file in a temporary folder, camera settings, the import, an empty
// document and the TScanner on top. Each object is built from the previous ones.
class ScannerTest : public ScanTest {
protected:
  // Base SetUp runs first so the backend configuration exists before the scanner is built.
  void SetUp() override {
    ScanTest::SetUp();
    // Starting with no TWAIN folder makes file numbering begin at "TWAIN.jpg" in every test.
    QDir(twainFolder()).removeRecursively();
    // The ini file lives in the per-test folder, so a saved device choice can be read back from
    // disk.
    ini = std::make_unique<TIniFile>(dir.filePath(QStringLiteral("tavora.ini")));
    settings = std::make_unique<TCameraSettings>(*ini);
    import = std::make_unique<TCameraImport>(*settings);
    // 600 x 800 document, attached to the import right after this line.
    doc = NewManualDocument(form, 600, 800);
    import->SetDocument(doc);
    // The scanner takes the settings and the import, so it is created last and destroyed first.
    scanner = std::make_unique<TScanner>(*settings, *import);
    // Dialogs from the scanner get the test form as their window.
    scanner->SetWindow(&form);
    // The system's temporary folder of these tests.
    previousTmp = qgetenv("TMPDIR");
    // Points the system temporary folder at the per-test folder, so files the wizard writes there
    // can be checked and are removed with it.
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
  }
  void TearDown() override {
    // Restores the earlier value before anything else is torn down.
    qputenv("TMPDIR", previousTmp);
    // Destroying the scanner first unhooks its callbacks from settings and import, as the
    // constructor test shows, before those objects go.
    scanner.reset();
    import.reset();
    settings.reset();
    // The base TearDown checks for state 1 after the editor objects are gone.
    ScanTest::TearDown();
  }
  // The program's "temp" folder, the default temporary TWAIN folder.
  static QString twainFolder() { return Paths::WithTrailingSlash(Paths::UserDataDir()) + QStringLiteral("temp/"); }

  // One description per document item, in item order.
  QStringList Descriptions() const {
    QStringList out;
    for (int i = 0; i < doc->Items().Count(); ++i) out << doc->Items().Item(i)->GetDescription();
    return out;
  }
  // Only image items have a file name; items of other kinds are skipped.
  QStringList FileNames() const {
    QStringList out;
    for (int i = 0; i < doc->Items().Count(); ++i)
      if (auto* image = qobject_cast<TPreviewImage*>(doc->Items().Item(i))) out << image->FileName();
    return out;
  }

  // Three pages from the feeder: the fourth finds it empty.
  void ThreePages() {
    // Pages 1 to 3 are read, and page 4 meets NO_DOCS, which ends a feeder scan without a box.
    Sane::OnBeforeStart = [](SANE_Handle Handle, int Page) {
      if (Page != 4) return;
      Sane::TSaneOptions options = Sane::ReadOptions(Handle);
      SANE_Int info = 0;
      Sane::SetOption(Handle, *Sane::FindOption(options, "read-return-value"),
                      QStringLiteral("SANE_STATUS_NO_DOCS"), info);
    };
  }

  // Kept for the whole life of the fixture.
  TTestPrinterScope printer;
  // Holds the ini file and any file a test writes directly.
  QTemporaryDir dir;
  // The folder TMPDIR points to during each test.
  QTemporaryDir tmp;
  // TMPDIR as it was before SetUp, put back in TearDown.
  QByteArray previousTmp;
  // Parent of the document and window of the scanner's dialogs.
  QWidget form;
  TPrintPreview* doc = nullptr;
  std::unique_ptr<TIniFile> ini;
  std::unique_ptr<TCameraSettings> settings;
  std::unique_ptr<TCameraImport> import;
  std::unique_ptr<TScanner> scanner;
};

}  // namespace

// The three callbacks are set while the scanner lives and are cleared by its destructor.
TEST_F(ScannerTest, TheConstructorWiresTheCameraEvents) {
  EXPECT_TRUE(settings->OnScanPictures);
  EXPECT_TRUE(settings->OnScanPicture);
  EXPECT_TRUE(import->OnImportFromTwain);
  scanner.reset();
  EXPECT_FALSE(settings->OnScanPictures);
  EXPECT_FALSE(settings->OnScanPicture);
  EXPECT_FALSE(import->OnImportFromTwain);
}

// The first file has no number, and later ones get " 2", " 3" before the extension. The same paths
// appear as written files, as document items and as temporary files of the import.
TEST_F(ScannerTest, ThreePagesAreWrittenAsTWAINjpgIntoTheTempFolderAndAdded) {
  settings->SetDefaultTWAINsource(true);
  ThreePages();
  TDialogScript script;
  script.Drive(Scan({kFeeder}));
  scanner->AddFromScanner();
  const QString folder = twainFolder();
  const QStringList expected{folder + QStringLiteral("TWAIN.jpg"), folder + QStringLiteral("TWAIN 2.jpg"),
                             folder + QStringLiteral("TWAIN 3.jpg")};
  EXPECT_EQ(scanner->WrittenFiles(), expected);
  EXPECT_EQ(FileNames(), expected);
  // Each file must be non-empty, so a picture was really encoded into it.
  for (const QString& f : expected) EXPECT_TRUE(QFileInfo(f).size() > 0) << f.toStdString();
  // "FDeleteTempTWAINFiles" is on: all three go when the editor closes.
  EXPECT_EQ(import->TempFiles(), expected);
  EXPECT_EQ(Captions(script), QStringList{QStringLiteral("Scan")});
  // Adding the pages leaves the document's update lock balanced.
  EXPECT_EQ(doc->UpdateLock(), 0);
}

// An existing "TWAIN.jpg" makes the next scan start at "TWAIN 2.jpg" and keeps the earlier file
// unchanged. With deleting off, nothing is registered for deletion.
TEST_F(ScannerTest, ANextScanNumbersOnAndKeepsFilesWhenDeletingIsOff) {
  settings->SetDefaultTWAINsource(true);
  settings->SetDeleteTempTWAINFiles(false);
  QDir().mkpath(twainFolder());
  WriteAll(twainFolder() + QStringLiteral("TWAIN.jpg"), "earlier scan");
  TDialogScript script;
  script.Drive(Scan());
  scanner->AddFromScanner();
  EXPECT_EQ(scanner->WrittenFiles(), QStringList{twainFolder() + QStringLiteral("TWAIN 2.jpg")});
  EXPECT_EQ(ReadAll(twainFolder() + QStringLiteral("TWAIN.jpg")), QByteArray("earlier scan"));
  EXPECT_TRUE(import->TempFiles().isEmpty());
}

// With copying off, the pages are added as bitmap items described "TWAIN". Neither the system
// temporary folder nor the TWAIN folder gets a file, and the TWAIN folder is not even created.
TEST_F(ScannerTest, CopyingOffAddsBitmapItemsDescribedTWAINAndWritesNoFiles) {
  settings->SetDefaultTWAINsource(true);
  settings->SetCopyTWAINFilesToTempDir(false);
  ThreePages();
  TDialogScript script;
  script.Drive(Scan({kFeeder}));
  scanner->AddFromScanner();
  EXPECT_EQ(Descriptions(), (QStringList{QStringLiteral("TWAIN"), QStringLiteral("TWAIN"), QStringLiteral("TWAIN")}));
  EXPECT_TRUE(scanner->WrittenFiles().isEmpty());
  EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(twainFolder()));
  EXPECT_TRUE(import->TempFiles().isEmpty());
}

// The camera path writes lower-case "twain.jpg", "twain_2.jpg" and so on into the system temporary
// folder, even with copying off. It adds nothing to the document, and DeleteTempFiles removes
// every file it wrote.
TEST_F(ScannerTest, TheWizardsScannerWritesToTheSystemTempFolderAndTheFilesGoWithTheEditor) {
  settings->SetCopyTWAINFilesToTempDir(false);
  ThreePages();
  TDialogScript script;
  script.Drive(Scan({kFeeder}));
  // A TWAIN camera's pictures for a wizard: no selection step.
  settings->SetCameraType(ctTwainCamera);
  const QStringList files = settings->CameraPictures();
  const QString temp = tmp.path() + QLatin1Char('/');
  const QStringList expected{temp + QStringLiteral("twain.jpg"), temp + QStringLiteral("twain_2.jpg"),
                             temp + QStringLiteral("twain_3.jpg")};
  EXPECT_EQ(files, expected);
  EXPECT_EQ(doc->Items().Count(), 0);
  EXPECT_EQ(import->TempFiles(), expected);
  import->DeleteTempFiles();
  for (const QString& f : expected) EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
}

// ScanPictures goes straight to the scan dialog without asking for a source, even though the
// default source setting is not turned on here.
TEST_F(ScannerTest, ScanPicturesWithCopyingOnWritesIntoTheTwainFolder) {
  TDialogScript script;
  script.Drive(Scan());
  EXPECT_EQ(scanner->ScanPictures(), QStringList{twainFolder() + QStringLiteral("TWAIN.jpg")});
  EXPECT_EQ(Captions(script), QStringList{QStringLiteral("Scan")});  // no selection step
}

// With several pictures, the chooser is offered the last file written and its answer is returned.
// With one picture, the chooser is not called. After a cancel, the result is empty. Numbering goes
// on to "TWAIN 4.jpg" because the earlier files stay in the folder.
TEST_F(ScannerTest, OnePictureFromSeveralIsPickedInThePictureDialog) {
  ThreePages();
  QString offered;
  settings->OnChoosePicture = [&](QObject*, const QString& InitialPath) {
    offered = InitialPath;
    return twainFolder() + QStringLiteral("TWAIN 2.jpg");
  };
  TDialogScript script;
  script.Drive(Scan({kFeeder}));
  EXPECT_EQ(scanner->ScanPicture(), twainFolder() + QStringLiteral("TWAIN 2.jpg"));
  EXPECT_EQ(offered, twainFolder() + QStringLiteral("TWAIN 3.jpg"));
  // One picture is taken as it is.
  offered.clear();
  // Lets the single flatbed scan below run without the feeder hook.
  Sane::OnBeforeStart = nullptr;
  script.Drive(Scan());
  EXPECT_EQ(scanner->ScanPicture(), twainFolder() + QStringLiteral("TWAIN 4.jpg"));
  EXPECT_TRUE(offered.isEmpty());
  // None.
  script.Drive(PressCancel());
  EXPECT_EQ(scanner->ScanPicture(), QString());
}

// Two test devices are listed by the device name stored in Qt::UserRole, which differs from the
// shown text. Picking the second stores it in the settings and in the ini file, and the next
// selection preselects it.
TEST_F(ScannerTest, TheSelectionDialogListsTheDevicesAndRemembersTheChoice) {
  WriteSaneConfig({QStringLiteral("number_of_devices 2")});
  TDialogScript script;
  QStringList listed;
  script.Drive([&](QDialog& Dialog) {
    EXPECT_EQ(Dialog.objectName(), QStringLiteral("dlgSelectSource"));
    auto* list = Dialog.findChild<QListWidget*>(QStringLiteral("lbxSources"));
    for (int i = 0; i < list->count(); ++i) listed << list->item(i)->data(Qt::UserRole).toString();
    EXPECT_EQ(list->currentRow(), 0);
    list->setCurrentRow(1);
    Dialog.findChild<QPushButton*>(QStringLiteral("btnSelect"))->click();
    return Dialog.result();
  });
  QString scanned;
  script.Drive([&](QDialog& Dialog) {
    scanned = Dialog.findChild<QLabel*>(QStringLiteral("lblScanner"))->text();
    return Scan()(Dialog);
  });
  scanner->AddFromScanner();
  // The names come from the item data, not from the shown text.
  EXPECT_EQ(listed, (QStringList{QStringLiteral("test:0"), QStringLiteral("test:1")}));
  EXPECT_EQ(settings->DefaultTWAINDevice(), QStringLiteral("test:1"));
  EXPECT_TRUE(scanned.endsWith(QStringLiteral("(test:1)"))) << scanned.toStdString();
  EXPECT_EQ(doc->Items().Count(), 1);
  // The next start of the program reads it, and the dialog offers it first.
  TIniFile disk(dir.filePath(QStringLiteral("tavora.ini")));
  // A fresh TIniFile on the same path proves the choice was written to disk, not just kept in
  // memory.
  EXPECT_EQ(disk.ReadString(QStringLiteral("Camera"), QStringLiteral("DefaultTWAINDevice"), QString()),
            QStringLiteral("test:1"));
  int offered = -1;
  script.Drive([&](QDialog& Dialog) {
    offered = Dialog.findChild<QListWidget*>(QStringLiteral("lbxSources"))->currentRow();
    Dialog.reject();
    return Dialog.result();
  });
  scanner->AddFromScanner();
  EXPECT_EQ(offered, 1);
}

// Cancelling at source selection shows only that dialog, adds no items, writes no files and leaves
// the update lock balanced.
TEST_F(ScannerTest, CancellingTheSourceSelectionAcquiresNothingAndShowsNothing) {
  TDialogScript script;
  script.Drive(PressCancel());
  scanner->AddFromScanner();
  EXPECT_EQ(Captions(script), QStringList{QStringLiteral("Select Source")});
  EXPECT_EQ(doc->Items().Count(), 0);
  EXPECT_TRUE(scanner->WrittenFiles().isEmpty());
  // The single queued driver was used, so no other dialog was reached.
  EXPECT_EQ(script.Pending(), 0);
  EXPECT_EQ(doc->UpdateLock(), 0);
}

// With no devices, ImportFromTwain reports that it could not open the source and adds nothing.
TEST_F(ScannerTest, WithoutDevicesTheScannerCommandSaysSoAndAddsNothing) {
  WriteSaneConfig({}, false);
  settings->SetDefaultTWAINsource(true);
  TDialogScript script;
  scanner->ImportFromTwain(afAttachText);
  EXPECT_EQ(TwainErrors(script), QStringList{QStringLiteral("Unable to open default Data Source.")});
  EXPECT_EQ(doc->Items().Count(), 0);
}

// A plain file stands where a folder of the path should be, so the folder cannot be created. The
// error text ends with the folder, count is set to 0, and that message is the only dialog, so no
// scan is started.
TEST_F(ScannerTest, AFolderThatCannotBeCreatedIsReportedAndNothingIsAcquired) {
  WriteAll(dir.filePath(QStringLiteral("blocker")), "a file");
  const QString folder = dir.filePath(QStringLiteral("blocker/scans/"));
  settings->SetTempTwainFolder(folder);
  TDialogScript script;
  int count = -1;
  QString last;
  scanner->ScanImages(QString(), count, last, 0, sfAddToDocument);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(script.Texts(),
            QStringList{QStringLiteral("An error was encountered while creating the folder, ") + folder});
}

// A name without a folder is put in the TWAIN folder. The saved picture keeps the default 59 x 88
// size, and count and last report it.
TEST_F(ScannerTest, ABaseNameWithoutAFolderGoesIntoTheTwainFolder) {
  TDialogScript script;
  script.Drive(Scan());
  int count = 0;
  QString last;
  scanner->ScanImages(QStringLiteral("page.png"), count, last, afAttachText, sfAddToDocument);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(last, twainFolder() + QStringLiteral("page.png"));
  EXPECT_EQ(FileNames(), QStringList{last});
  EXPECT_EQ(QImage(last).size(), QSize(59, 88));
}

// The exception propagates out of AddFromScanner, yet nothing is added or written and the update
// lock is released.
TEST_F(ScannerTest, AnEmptyPictureStopsEverything) {
  // The device ends the frame before its first line.
  WriteSaneConfig({QStringLiteral("hand-scanner true"), QStringLiteral("read-status-code \"SANE_STATUS_EOF\"")});
  settings->SetDefaultTWAINsource(true);
  TDialogScript script;
  script.Drive(Scan());
  EXPECT_EQ(MessageOf<Exception>([&] { scanner->AddFromScanner(); }),
            QStringLiteral("Invalid file received from Twain"));
  EXPECT_EQ(doc->Items().Count(), 0);
  EXPECT_TRUE(scanner->WrittenFiles().isEmpty());
  EXPECT_EQ(doc->UpdateLock(), 0);
}

// --- Saving one picture ------------------------------------------------------------------------

struct TOverwriteCase {
  // Suffix of the test name.
  const char* Name;
  // Modal result the script gives to the overwrite question.
  int Answer;
  // What SaveImage must return for that answer.
  TScanner::TSaveResult Result;
  // Whether the old file's content must have been replaced.
  bool Replaced;
};

// Runs once for each TOverwriteCase in the Answers instantiation.
class OverwriteTest : public ScannerTest, public ::testing::WithParamInterface<TOverwriteCase> {};

// The count of 2 is passed with the picture. Only Yes writes the file, and then it is registered
// both as written and as a temporary file to delete. No skips this picture and Cancel refuses it.
TEST_P(OverwriteTest, AnExistingFileIsReplacedOnlyAfterYes) {
  const QString name = dir.filePath(QStringLiteral("scan.png"));
  WriteAll(name, "old");
  QImage picture(8, 6, QImage::Format_RGB888);
  picture.fill(Qt::red);
  TDialogScript script;
  script.Answer(GetParam().Answer);
  EXPECT_EQ(scanner->SaveImage(picture, name, true, 2), GetParam().Result);
  ASSERT_EQ(script.Asked().size(), 1);
  EXPECT_EQ(script.Asked()[0].Text, QStringLiteral("A file already exists by the name, ") + name +
                                        QStringLiteral(".  Are you sure you want to overwrite it?"));
  // Yes, No and Cancel map to srSaved, srSkipped and srRefused.
  EXPECT_EQ(script.Asked()[0].Buttons, TMsgDlgButtons(mbYes | mbNo | mbCancel));
  // Any content other than "old" means the file was rewritten.
  EXPECT_EQ(ReadAll(name) != QByteArray("old"), GetParam().Replaced);
  EXPECT_EQ(scanner->WrittenFiles(), GetParam().Replaced ? QStringList{name} : QStringList());
  EXPECT_EQ(import->TempFiles(), GetParam().Replaced ? QStringList{name} : QStringList());
}

// One case for each answer, named after it.
INSTANTIATE_TEST_SUITE_P(Answers, OverwriteTest,
                         ::testing::Values(TOverwriteCase{"Yes", mrYes, TScanner::srSaved, true},
                                           TOverwriteCase{"No", mrNo, TScanner::srSkipped, false},
                                           TOverwriteCase{"Cancel", mrCancel, TScanner::srRefused, false}),
                         [](const ::testing::TestParamInfo<TOverwriteCase>& Info) {
                           return std::string(Info.param.Name);
                         });

// The folder does not exist, so each save fails. With a count of 3, a warning asks whether to go
// on: Yes skips this picture and No refuses the rest. With a count of 1, the failure is thrown
// instead of asked.
TEST_F(ScannerTest, AWritingErrorAsksWithSeveralPicturesAndIsRaisedWithOne) {
  QImage picture(8, 6, QImage::Format_RGB888);
  picture.fill(Qt::blue);
  const QString name = dir.filePath(QStringLiteral("missing/scan.jpg"));
  const QString question = QStringLiteral(
      "An error was encountered while saving the acquired image.  Do you want to continue saving the remaining "
      "files?");
  TDialogScript script;
  script.Answer(mrYes).Answer(mrNo);
  EXPECT_EQ(scanner->SaveImage(picture, name, true, 3), TScanner::srSkipped);
  EXPECT_EQ(scanner->SaveImage(picture, name, true, 3), TScanner::srRefused);
  EXPECT_EQ(script.Texts(), (QStringList{question, question}));
  EXPECT_EQ(script.Asked()[0].DlgType, mtWarning);
  // MessageOf gives "<no exception>" when nothing is thrown, so this requires an exception.
  EXPECT_NE(MessageOf<Exception>([&] { scanner->SaveImage(picture, name, true, 1); }),
            QStringLiteral("<no exception>"));
  EXPECT_TRUE(scanner->WrittenFiles().isEmpty());
  EXPECT_TRUE(import->TempFiles().isEmpty());
}

TEST_F(ScannerTest, AFailedOverwriteKeepsTheOldFileWhole) {
  // No writer takes the extension: the old file stays as it was.
  const QString name = dir.filePath(QStringLiteral("scan.nowriter"));
  WriteAll(name, "old picture");
  QImage picture(8, 6, QImage::Format_RGB888);
  picture.fill(Qt::green);
  TDialogScript script;
  script.Answer(mrYes);
  // The overwrite is confirmed, then writing fails with an exception.
  EXPECT_NE(MessageOf<Exception>([&] { scanner->SaveImage(picture, name, true, 1); }),
            QStringLiteral("<no exception>"));
  EXPECT_EQ(ReadAll(name), QByteArray("old picture"));
}

// The third argument decides registration when deleting is off. The file saved with false is still
// registered for deletion, and the one saved with true is not. Both count as written, in call
// order.
TEST_F(ScannerTest, SavedOutsideTheTwainFolderTheFilesAreAlwaysRegistered) {
  settings->SetDeleteTempTWAINFiles(false);
  QImage picture(8, 6, QImage::Format_RGB888);
  picture.fill(Qt::blue);
  const QString inside = dir.filePath(QStringLiteral("a.jpg"));
  const QString outside = dir.filePath(QStringLiteral("b.jpg"));
  EXPECT_EQ(scanner->SaveImage(picture, inside, true, 2), TScanner::srSaved);
  EXPECT_EQ(scanner->SaveImage(picture, outside, false, 2), TScanner::srSaved);
  EXPECT_EQ(import->TempFiles(), QStringList{outside});
  EXPECT_EQ(scanner->WrittenFiles(), (QStringList{inside, outside}));
}

// --- The dialogs as a user sees them ------------------------------------------------------------

TEST_F(ScanTest, TheDialogsShowWhatAUserNeeds) {
  const QString grabDir = qEnvironmentVariable("TAVORA_GRAB_DIR");  // to look at them
  // Each entry gives the device name, vendor, model and type, and the last argument preselects the
  // second. Its list text is "vendor model (type)".
  TdlgSelectSource select({{QStringLiteral("test:0"), QStringLiteral("Noname"), QStringLiteral("frontend-tester"),
                            QStringLiteral("virtual device")},
                           {QStringLiteral("genesys:libusb:001:004"), QStringLiteral("Canon"),
                            QStringLiteral("CanoScan LiDE 220"), QStringLiteral("flatbed scanner")}},
                          QStringLiteral("genesys:libusb:001:004"));
  select.show();
  auto* list = select.findChild<QListWidget*>(QStringLiteral("lbxSources"));
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("Canon CanoScan LiDE 220 (flatbed scanner)"));
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_TRUE(select.findChild<QPushButton*>(QStringLiteral("btnSelect"))->isEnabled());
  EXPECT_TRUE(select.findChild<QLabel*>(QStringLiteral("lblNone"))->isHidden());
  // Screenshots are saved only when TAVORA_GRAB_DIR is set.
  if (!grabDir.isEmpty()) select.grab().save(grabDir + QStringLiteral("/dlgSelectSource.png"));

  SANE_Handle handle = nullptr;
  // The SANE calls go through the same worker the layer uses. The handle is checked right after,
  // so Run returns only when they are done.
  Sane::TSaneWorker::Instance().Run([&] {
    SANE_Int version = 0;
    sane_init(&version, nullptr);
    sane_open("test:0", &handle);
  });
  ASSERT_NE(handle, nullptr);
  {
    // Opens the scan dialog on the test device's default options: Gray, Flatbed of two sources, 8
    // bits, 75 dpi in a spin box with the combo hidden, and the 20 x 30 mm area.
    TdlgScan scan(handle, QStringLiteral("Noname frontend-tester (test:0)"));
    scan.show();
    auto* mode = scan.findChild<QComboBox*>(QStringLiteral("cbxMode"));
    EXPECT_TRUE(mode->isVisible());
    EXPECT_EQ(mode->currentText(), QStringLiteral("Gray"));
    auto* source = scan.findChild<QComboBox*>(QStringLiteral("cbxSource"));
    EXPECT_EQ(source->count(), 2);
    EXPECT_EQ(source->currentText(), QStringLiteral("Flatbed"));
    EXPECT_EQ(scan.findChild<QComboBox*>(QStringLiteral("cbxDepth"))->currentText(), QStringLiteral("8 bits"));
    auto* resolution = scan.findChild<QSpinBox*>(QStringLiteral("sedtResolution"));
    EXPECT_TRUE(resolution->isVisible());
    EXPECT_EQ(resolution->value(), 75);
    EXPECT_EQ(resolution->suffix(), QStringLiteral(" dpi"));
    EXPECT_FALSE(scan.findChild<QComboBox*>(QStringLiteral("cbxResolution"))->isVisible());
    EXPECT_TRUE(scan.findChild<QWidget*>(QStringLiteral("grpArea"))->isVisible());
    // 20 x 30 mm at 75 dpi, truncated, gives 59 x 88.
    EXPECT_EQ(scan.findChild<QLabel*>(QStringLiteral("lblImageSize"))->text(),
              QStringLiteral("Image size: 59 × 88 pixels"));
    EXPECT_TRUE(scan.findChild<QPushButton*>(QStringLiteral("btnScan"))->isDefault());
    if (!grabDir.isEmpty()) scan.grab().save(grabDir + QStringLiteral("/dlgScan.png"));
    // The full area of the device.
    scan.findChild<QPushButton*>(QStringLiteral("btnFullArea"))->click();
    // The device's full width is 200 mm. 200 / 25.4 * 75 = 590.55, truncated to 590, and the
    // height gives the same.
    EXPECT_DOUBLE_EQ(scan.findChild<QDoubleSpinBox*>(QStringLiteral("sedtWidth"))->value(), 200.0);
    EXPECT_EQ(scan.findChild<QLabel*>(QStringLiteral("lblImageSize"))->text(),
              QStringLiteral("Image size: 590 × 590 pixels"));
  }
  {
    // 400 of 1000 bytes shows as 400 on the bar, so the bar counts in thousandths of the expected
    // bytes.
    Sane::TSaneProgress progress;
    progress.BytesExpected = 1000;
    progress.BytesRead = 400;
    TdlgScanProgress dialog(progress);
    dialog.SetStatus(QStringLiteral("Scanning page 2..."));
    dialog.show();
    EXPECT_EQ(dialog.findChild<QProgressBar*>(QStringLiteral("pbrProgress"))->value(), 400);
    if (!grabDir.isEmpty()) dialog.grab().save(grabDir + QStringLiteral("/dlgScanProgress.png"));
  }
  // Runs after the scan dialog's scope has ended, so the dialog no longer uses the handle when it
  // is closed.
  Sane::TSaneWorker::Instance().Run([&] {
    sane_close(handle);
    sane_exit();
  });
}
