#pragma once

// The print wizards in the program's own window, for their tests: the main
// window on a test printer with settings of its own, the print wizards
// registered as the program start does, and the steps a user takes in a
// wizard (its buttons, typed numbers, the folder and picture dialogs
// answered), with generated pictures in a temporary folder.

#include "Printing/app/MainU.h"
#include "Printing/app/OpenPictureDialogU.h"
#include "Printing/app/Preview.h"
#include "Printing/app/TipsU.h"
#include "Printing/app/modSharedU.h"
#include "Printing/document/PreviewItemsU.h"
#include "Printing/wizards/BasePrintWizard.h"
#include "Printing/wizards/Wizards.h"
#include "SaneTestSupport.h"
#include "TestSupport.h"
#include "platform/IniFile.h"
#include "platform/QtPrinter.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

// A print wizard that takes one picture and shows it: the pages the
// thumbnail and poster wizards leave out (the turn buttons).
class TwizPick : public TwizPrintBase {
public:
  explicit TwizPick(QWidget* AOwner = nullptr) : TwizPrintBase(AOwner) {
    pageFileSelection->SetPageEnabled(true);
  }
};

const QString kThumbs = QStringLiteral("Thumbnail Wizard");
const QString kPoster = QStringLiteral("Poster Wizard");
const QString kPick = QStringLiteral("Pick One Picture");
const QString kCard = QStringLiteral("Greeting Card Wizard");
const QString kByLayout = QStringLiteral("Print Image(s) by Layout");
const QString kBySize = QStringLiteral("Print Image(s) by Size");

// The main window on a test printer with its own settings, the start-up
// dialog and tips silenced, the print wizards registered as the program
// start does.
class PrintWizards : public ::testing::Test {
protected:
  PrintWizards() : printer({TTestPrinter::TInfo()}) {
    SaneDir();
    WriteSaneConfig();
    shared = std::make_unique<TmodShared>();
    shared->SetDataFileName(QStringLiteral(TAVORA_TEST_SOURCE_DIR "/../data/tavora.data"));
    shared->SetIniFileName(dir.filePath(QStringLiteral("tavora.ini")));
    TIniFile& ini = shared->GetIniFile();
    ini.WriteBool(QStringLiteral("Dialogs"), QStringLiteral("Start-up Dialog"), false);
    // Scans come from SANE's test device without asking which, and are kept
    // in a folder of the test.
    ini.WriteString(QStringLiteral("Camera"), QStringLiteral("DefaultTWAINDevice"), QStringLiteral("test:0"));
    ini.WriteBool(QStringLiteral("Camera"), QStringLiteral("DefaultTWAINsource"), true);
    ini.WriteString(QStringLiteral("Camera"), QStringLiteral("TempTwainFolder"), dir.filePath(QStringLiteral("scans/")));
    SetTipsEnabled(false);
    TfrmMain::InstanceServerName = dir.filePath(QStringLiteral("instance.socket"));
    RegisterPrintWizards();
    RegisterWizard(kPick, QStringLiteral("Print one picture."), QString(), WizardClass<TwizPick>());
  }
  ~PrintWizards() override {
    shared->OpenPictureDialog1().OnExecute = nullptr;
    window.reset();
    TfrmMain::InstanceServerName.clear();
    if (previousPrinter) SetPrinter(std::move(previousPrinter));
  }

  // The PDF-file printer is the program's printer from now to the end of
  // the test.
  TQtPrinter& UsePdfPrinter() {
    auto owned = std::make_unique<TQtPrinter>();
    TQtPrinter& qt = *owned;
    std::unique_ptr<TPrinter> previous = SetPrinter(std::move(owned));
    if (!previousPrinter) previousPrinter = std::move(previous);
    qt.SetPrinterIndex(static_cast<int>(qt.Printers().indexOf(TQtPrinter::PdfPrinterName())));
    return qt;
  }

  TfrmMain& Open() {
    window = StartMainWindow({});
    return *window;
  }
  TfrmPreview& Frame() { return *window->Preview(); }
  TPrintPreview& Doc() { return *Frame().PrintPreview; }

  // Count pictures W x H (a colour gradient) in a folder of their own.
  QString Pictures(const QString& Folder, int Count, int W = 24, int H = 16) {
    QDir(dir.path()).mkpath(Folder);
    const QString path = dir.filePath(Folder);
    for (int i = 1; i <= Count; ++i) {
      QImage image(W, H, QImage::Format_RGB888);
      image.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
      image.save(QStringLiteral("%1/photo%2.png").arg(path).arg(i, 2, 10, QLatin1Char('0')));
    }
    return path;
  }

  // Runs the wizard of that name from the Wizards menu; Work gets it on
  // screen and works it. True when it was shown.
  bool Run(const QString& Name, const std::function<void(TwizPrintBase&)>& Work) {
    QAction* item = nullptr;
    for (QAction* a : Frame().tbiWizards->actions())
      if (a->text() == Name) item = a;
    EXPECT_NE(item, nullptr) << Name.toStdString();
    if (!item) return false;
    bool shown = false;
    script.Drive([&](QDialog& Dialog) {
      auto* wizard = dynamic_cast<TwizPrintBase*>(&Dialog);
      EXPECT_NE(wizard, nullptr);
      if (!wizard) return int(mrCancel);
      shown = true;
      Dialog.show();
      Work(*wizard);
      return Dialog.result();
    });
    item->trigger();
    return shown;
  }

  static void Press(QAbstractButton* Button) {
    ASSERT_TRUE(Button->isVisible()) << Button->objectName().toStdString();
    ASSERT_TRUE(Button->isEnabled()) << Button->objectName().toStdString();
    // On its left: a check box or radio button takes clicks on its box
    // and text only, not on the rest of its row.
    QTest::mouseClick(Button, Qt::LeftButton, Qt::NoModifier, QPoint(std::min(8, Button->width() / 2), Button->height() / 2));
  }
  static void Next(TwizPrintBase& W) { Press(W.KWizard->btnNext); }
  // Every control shown on the page lies inside it, and a label of one line
  // without a picture is as wide as its text (once the pending layouts are
  // done).
  static void ExpectPageFits(TKWizardPage* Page) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QWidget* child : Page->findChildren<QWidget*>()) {
      if (!child->isVisibleTo(Page)) continue;
      EXPECT_TRUE(Page->rect().contains(child->geometry())) << child->objectName().toStdString();
      auto* label = qobject_cast<QLabel*>(child);
      if (label && !label->wordWrap() && label->pixmap().isNull()) {
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
      }
    }
  }
  static void Back(TwizPrintBase& W) { Press(W.KWizard->btnBack); }
  // Next until Page shows.
  static void NextTo(TwizPrintBase& W, TKWizardPage* Page) {
    for (int i = 0; i < 6 && W.KWizard->ActivePage() != Page; ++i) Next(W);
    ASSERT_EQ(W.KWizard->ActivePage(), Page);
  }
  // A number typed into a spin edit, as the user does.
  static void Type(QSpinBox* Spin, int Value) {
    Spin->setFocus();
    Spin->selectAll();
    QTest::keyClicks(Spin, QString::number(Value));
    QTest::keyClick(Spin, Qt::Key_Tab);
    ASSERT_EQ(Spin->value(), Value);
  }

  // The folder option with the folder typed into the folder dialog.
  void ChooseFolder(TwizPrintBase& W, const QString& Folder) {
    NextTo(W, W.pageFileSelection);
    Press(W.rbSelectFromFolder);
    script.AnswerInput(true, Folder);
    Next(W);
    EXPECT_NE(W.KWizard->ActivePage(), W.pageFileSelection) << script.Texts().join(QLatin1Char('|')).toStdString();
  }
  // The picture dialog answers with these files of Folder.
  void AnswerPictures(const QString& Folder, const QStringList& Names) {
    shared->OpenPictureDialog1().OnExecute = [Folder, Names](TOpenPictureDialog& D) {
      D.setDirectory(Folder);
      if (Names.size() == 1) {
        D.selectFile(Folder + QLatin1Char('/') + Names.first());
      } else {
        QString typed;
        for (const QString& n : Names) typed += QLatin1Char('"') + n + QStringLiteral("\" ");
        D.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed.trimmed());
      }
      static_cast<QDialog&>(D).accept();  // as the Open button does
    };
  }

  // A poster of the picture over Across x Down sheets, up to its size page.
  void Poster(TwizPrintBase& W, const QString& Picture, int Across, int Down) {
    NextTo(W, W.pageFileSelection);
    AnswerPictures(QFileInfo(Picture).path(), {QFileInfo(Picture).fileName()});
    NextTo(W, W.pageLayoutNumbers);
    Type(W.sedtAcross, Across);
    Type(W.sedtDown, Down);
  }

  // The pictures of a page (captions not counted), and the captions of the
  // document.
  static int PicturesOn(TPagePreview* Page) {
    int n = 0;
    for (QObject* item : Page->Items()) n += qobject_cast<TPreviewImage*>(item) != nullptr;
    return n;
  }
  int Captions() {
    int n = 0;
    for (int i = 0; i < Doc().Items().Count(); ++i)
      if (TPreviewItem* item = Doc().Items().Item(i)) n += item->AttachedPreviewItem() != nullptr;
    return n;
  }
  int PictureCount() {
    int n = 0;
    for (QObject* item : Doc().Items()) n += qobject_cast<TPreviewImage*>(item) != nullptr;
    return n;
  }
  // The item fills its page's printable area on one side and stays inside
  // it on the other.
  static bool FitsPage(TPreviewItem* Item, TPagePreview* Page) {
    const int w = Item->PrintWidth(), h = Item->PrintHeight();
    const int pw = Page->PrintableWidth(), ph = Page->PrintableHeight();
    const bool inside = w <= pw + 1 && h <= ph + 1;
    return inside && (std::abs(w - pw) <= 1 || std::abs(h - ph) <= 1);
  }
  // The pages holding pictures.
  int FilledPages() {
    int n = 0;
    for (TPagePreview* page : Doc().Pages()) n += PicturesOn(page) > 0;
    return n;
  }
  TPreviewItem* FirstPicture() {
    for (QObject* item : Doc().Items())
      if (auto* image = qobject_cast<TPreviewImage*>(item)) return image;
    return nullptr;
  }

  TTestPrinterScope printer;
  std::unique_ptr<TPrinter> previousPrinter;  // while UsePdfPrinter's is in use
  QTemporaryDir dir;
  std::unique_ptr<TmodShared> shared;
  std::unique_ptr<TfrmMain> window;
  TDialogScript script;
};
