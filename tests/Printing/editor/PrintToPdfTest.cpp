// The editor's print commands on the PDF-file printer, measured on the PDF
// that comes out: named print sizes at their size, a landscape page on a
// landscape sheet where the screen shows it, and the PDF printer chosen in
// the print dialog and in Print Setup.

#include "Printing/document/PreviewItemsU.h"
#include "Printing/printing/PrintDialogsU.h"
#include "Printing/printing/PrinterSettingsU.h"

#include "PaperMeasure.h"
#include "PrintingEditor.h"
#include "TestSupport.h"
#include "platform/QtPrinter.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <memory>

using namespace PaperMeasure;

namespace {

const QRgb kRed = qRgb(220, 20, 20);

// The editor printing to the PDF-file printer on a paper of choice.
class PrintToPdfTest : public ::testing::Test {
protected:
  void Open(int PaperCode) {
    editor.reset();
    if (qt) SetPrinter(std::move(previous));
    auto owned = std::make_unique<TQtPrinter>();
    qt = owned.get();
    previous = SetPrinter(std::move(owned));
    qt->SetPrinterIndex(static_cast<int>(qt->Printers().indexOf(TQtPrinter::PdfPrinterName())));
    qt->SetPdfFileName(dir.filePath(QStringLiteral("out.pdf")));
    TDeviceMode mode;
    mode.Fields = TDeviceMode::dmPaperSize;
    mode.PaperSize = PaperCode;
    qt->UpdateDeviceMode(mode);
    editor = std::make_unique<TPrintingEditor>();
  }
  ~PrintToPdfTest() override {
    editor.reset();
    if (qt) SetPrinter(std::move(previous));
  }

  TfrmPreview& Frame() { return editor->Frame(); }
  QString Picture(const QString& Name, int W, int H) { return editor->Picture(Name, W, H, kRed); }
  QAction* Layout(const QString& Caption) { return editor->Layout(Caption); }
  QString Print() { return editor->Print().value(0); }

  QTemporaryDir dir;
  TQtPrinter* qt = nullptr;
  std::unique_ptr<TPrinter> previous;
  std::unique_ptr<TPrintingEditor> editor;
};

}  // namespace

// A cell that a layout names by a print size is that size on paper: the
// picture, of the cell's proportions, fills it.
TEST_F(PrintToPdfTest, NamedPrintSizesComeOutAtTheirSize) {
  const int dpi = 254;  // a pixel is 0.1 mm
  for (const TNamedPrintSize& c : NamedPrintSizes) {
    SCOPED_TRACE(c.Layout);
    Open(c.Paper);
    ASSERT_NE(Layout(QString::fromUtf8(c.Layout)), nullptr);
    const QString file = editor->PrintInLayout(c, kRed).value(0);
    ASSERT_FALSE(file.isEmpty());
    const QImage page = RenderPdfPage(file, 1, dpi);
    ASSERT_FALSE(page.isNull());
    const QRect picture = ColourBounds(page, kRed);
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_NEAR(Mm(picture.width(), dpi), c.W, 0.5);
    EXPECT_NEAR(Mm(picture.height(), dpi), c.H, 0.5);
    // Inside the margins a real printer keeps.
    EXPECT_GE(Mm(picture.left(), dpi), 4.8);
    EXPECT_GE(Mm(picture.top(), dpi), 4.8);
    EXPECT_GE(Mm(page.width() - 1 - picture.right(), dpi), 4.8);
    EXPECT_GE(Mm(page.height() - 1 - picture.bottom(), dpi), 4.8);
  }
}

// A landscape document gives landscape PDF pages, its picture where the
// screen shows it on the page.
TEST_F(PrintToPdfTest, ALandscapePagePrintsOnALandscapeSheetAsShown) {
  Open(9);
  Frame().actLandscape->trigger();
  Frame().AddFiles({Picture(QStringLiteral("wide.png"), 45, 30)}, 0);
  TPagePreview* page = Frame().PrintPreview->Pages()[0];
  ASSERT_EQ(page->PaperOrientation(), poLandscape);
  ASSERT_EQ(page->Items().Count(), 1);
  TPreviewItem* item = page->Items().Item(0);
  ASSERT_NE(item, nullptr);
  const QRect paper(page->x() + page->Displayleft(), page->y() + page->DisplayTop(), page->DisplayWidth(),
                    page->DisplayHeight());
  ASSERT_GT(paper.width(), paper.height());
  const QRectF onScreen(double(item->x() - paper.x()) / paper.width(), double(item->y() - paper.y()) / paper.height(),
                        double(item->width()) / paper.width(), double(item->height()) / paper.height());

  const QString file = Print();
  const QList<QSizeF> sizes = PdfPageSizes(file);
  ASSERT_EQ(sizes.size(), 1);
  EXPECT_EQ(sizes[0].toSize(), QSize(842, 595));
  const QImage sheet = RenderPdfPage(file, 1, 50);
  ASSERT_FALSE(sheet.isNull());
  const QRect picture = ColourBounds(sheet, kRed);
  ASSERT_FALSE(picture.isEmpty());
  const QRectF onPaper(double(picture.x()) / sheet.width(), double(picture.y()) / sheet.height(),
                       double(picture.width()) / sheet.width(), double(picture.height()) / sheet.height());
  const double tolerance = 0.012;  // a few screen pixels
  EXPECT_NEAR(onPaper.left(), onScreen.left(), tolerance);
  EXPECT_NEAR(onPaper.top(), onScreen.top(), tolerance);
  EXPECT_NEAR(onPaper.right(), onScreen.right(), tolerance);
  EXPECT_NEAR(onPaper.bottom(), onScreen.bottom(), tolerance);
}

// With no CUPS queue the print dialog shows the PDF-file printer with the
// file it would write; the name can be changed there.
TEST_F(PrintToPdfTest, WithoutAQueueThePrintDialogOffersThePdfFile) {
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "this machine has CUPS queues";
  Open(9);
  Frame().AddFiles({Picture(QStringLiteral("photo.png"), 30, 20)}, 0);
  const QString typed = dir.filePath(QStringLiteral("typed.pdf"));
  TPrintDialogView seen;
  TDialogScript script;
  script.Drive([&](QDialog& d) {
    seen = ShowPrintDialog(d);
    return PrintToFileIn(d, seen, typed);
  });
  Frame().actPrint->trigger();
  EXPECT_EQ(seen.Printers, QStringList{QStringLiteral("Print to File (PDF)")});
  EXPECT_EQ(seen.Shown, QStringLiteral("Print to File (PDF)"));
  EXPECT_EQ(seen.File, dir.filePath(QStringLiteral("out.pdf")));
  EXPECT_EQ(Frame().PrintPreview->LastPrintFiles(), QStringList{typed});
  EXPECT_EQ(PdfPageCount(typed), 1);
}

// Print Setup offers every printer, the PDF file's name, the papers and the
// orientation; the document takes the orientation, the layouts follow the
// paper, and the next print goes to the file named there.
TEST_F(PrintToPdfTest, PrintSetupChoosesThePdfFileItsPaperAndTheOrientation) {
  Open(9);
  ASSERT_NE(Layout(QStringLiteral("Two 10 x 15 cm")), nullptr);
  const QString named = dir.filePath(QStringLiteral("setup.pdf"));
  QStringList printers;
  QString shown, offered;
  bool editable = false;
  TDialogScript script;
  script.Drive([&](QDialog& d) {
    auto* dialog = dynamic_cast<TdlgPrinterSetup*>(&d);
    if (!dialog) return int(QDialog::Rejected);
    for (int i = 0; i < dialog->cbxPrinter->count(); ++i) printers << dialog->cbxPrinter->itemText(i);
    shown = dialog->cbxPrinter->currentText();
    offered = dialog->edtFileName->text();
    editable = dialog->edtFileName->isEnabled();
    dialog->edtFileName->setText(named);
    dialog->cbxPaperSize->setCurrentText(PaperSizeName(1));
    dialog->rbLandscape->click();
    if (qEnvironmentVariableIsSet("TAVORA_SHOTS"))
      dialog->grab().save(qEnvironmentVariable("TAVORA_SHOTS") + QStringLiteral("/print-setup.png"));
    return int(QDialog::Accepted);
  });
  Frame().actPrintSetup->trigger();
  EXPECT_EQ(printers, qt->Printers());
  EXPECT_EQ(shown, TQtPrinter::PdfPrinterName());
  EXPECT_EQ(offered, dir.filePath(QStringLiteral("out.pdf")));
  EXPECT_TRUE(editable);
  EXPECT_EQ(Frame().PrintPreview->PaperOrientation(), poLandscape);
  EXPECT_EQ(Printer().Orientation(), poPortrait);
  EXPECT_EQ(CurrentPaperSize(), 1);
  EXPECT_EQ(Layout(QStringLiteral("Two 10 x 15 cm")), nullptr);
  EXPECT_NE(Layout(QStringLiteral("Two 4 x 6 in")), nullptr);

  Frame().AddFiles({Picture(QStringLiteral("photo.png"), 30, 20)}, 0);
  EXPECT_EQ(Print(), named);
  const QList<QSizeF> sizes = PdfPageSizes(named);
  ASSERT_EQ(sizes.size(), 1);
  EXPECT_EQ(sizes[0].toSize(), QSize(792, 612));  // Letter, landscape
}
