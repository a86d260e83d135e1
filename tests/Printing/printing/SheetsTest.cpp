// The sheets that come out: the margins every printer keeps, and pages
// shown on their side going out on sheets of their own orientation.

#include "Printing/document/PreviewItemsU.h"
#include "Printing/printing/PrinterSettingsU.h"

#include "PaperMeasure.h"
#include "TestSupport.h"
#include "platform/QtPrinter.h"

#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace PaperMeasure;

namespace {

// The Qt printer object on the PDF-file printer, installed as the program's
// printer for the life of the fixture.
class PdfPrinterTest : public ::testing::Test {
protected:
  PdfPrinterTest() {
    auto owned = std::make_unique<TQtPrinter>();
    qt = owned.get();
    previous = SetPrinter(std::move(owned));
    qt->SetPrinterIndex(static_cast<int>(qt->Printers().indexOf(TQtPrinter::PdfPrinterName())));
    qt->SetPdfFileName(dir.filePath(QStringLiteral("out.pdf")));
  }
  ~PdfPrinterTest() override { SetPrinter(std::move(previous)); }

  void SelectPaper(int Code) {
    TDeviceMode mode;
    mode.Fields = TDeviceMode::dmPaperSize;
    mode.PaperSize = Code;
    ASSERT_TRUE(qt->UpdateDeviceMode(mode));
    ASSERT_EQ(CurrentPaperSize(), Code);
  }

  QList<int> Metrics() const {
    QList<int> m;
    for (TDeviceCap cap : {HORZRES, VERTRES, PHYSICALWIDTH, PHYSICALHEIGHT, PHYSICALOFFSETX, PHYSICALOFFSETY})
      m << qt->GetDeviceCaps(cap);
    return m;
  }

  QTemporaryDir dir;
  TQtPrinter* qt = nullptr;
  std::unique_ptr<TPrinter> previous;
};

}  // namespace

// The named layouts are made for a printable area of the paper less 5 mm
// (1/4 inch on papers measured in inches): a printer that claims to print to
// the edge, such as a PDF file, gets those margins, so that a named size
// prints at its size and nothing reaches the edges of the paper.
TEST_F(PdfPrinterTest, EveryPaperKeepsTheMarginsOfARealPrinter) {
  struct {
    int Code;
    double Margin;  // mm
  } cases[] = {{9, 5.0}, {11, 5.0}, {8, 5.0}, {1, 6.35}, {5, 6.35}};
  for (const auto& c : cases) {
    SelectPaper(c.Code);
    TPrinterSettings s;
    FillPrinterSettings(s, 0, 0, 0, 0, false);
    for (int m : {s.MarginLeft, s.MarginTop, s.MarginRight, s.MarginBottom})
      EXPECT_NEAR(m / 10.0, c.Margin, 0.2) << PaperSizeName(c.Code).toStdString();
    EXPECT_NEAR(s.UsableWidth / 10.0, s.PaperWidth / 10.0 - 2 * c.Margin, 0.4) << c.Code;
  }
}

// Margins set in the print dialog (its page properties) stay as chosen, down
// to none for a borderless print, until another paper is chosen.
TEST_F(PdfPrinterTest, MarginsChosenInTheDialogStayUntilThePaperChanges) {
  SelectPaper(9);
  qt->QtPrinter().setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  qt->TakeDialogChoice();
  EXPECT_EQ(qt->GetDeviceCaps(PHYSICALOFFSETX), 0);
  EXPECT_EQ(qt->PageWidth(), qt->GetDeviceCaps(PHYSICALWIDTH));
  SelectPaper(1);
  EXPECT_NEAR(Mm(qt->GetDeviceCaps(PHYSICALOFFSETX), qt->GetDeviceCaps(LOGPIXELSX)), 6.35, 0.2);
}

// A turned sheet lies the other way (an A4 portrait printer writes a
// landscape page) and shows the page turned a quarter counter-clockwise, as
// the screen shows a page on its side; the canvas keeps the printer's axes
// and metrics. The next upright sheet and the printer are as before.
TEST_F(PdfPrinterTest, ATurnedSheetShowsThePageAsTheScreenDoes) {
  SelectPaper(9);
  qt->SetOrientation(poPortrait);
  const QList<int> before = Metrics();
  const int w = qt->PageWidth(), h = qt->PageHeight();
  const QRect mark(0, 0, w / 4, h / 8);  // the top left corner of the printable area

  qt->SetSheetTurned(true);
  qt->BeginDoc();
  EXPECT_EQ(Metrics(), before);
  EXPECT_EQ(qt->Orientation(), poPortrait);
  qt->Canvas()->fillRect(mark, QColor(255, 0, 0));
  qt->SetSheetTurned(false);
  qt->NewPage();
  qt->Canvas()->fillRect(mark, QColor(0, 0, 255));
  qt->EndDoc();
  EXPECT_EQ(Metrics(), before);
  EXPECT_FALSE(qt->SheetTurned());

  const QString file = qt->RunFiles().value(0);
  const QList<QSizeF> sizes = PdfPageSizes(file);
  ASSERT_EQ(sizes.size(), 2);
  EXPECT_EQ(sizes[0].toSize(), QSize(842, 595));
  EXPECT_EQ(sizes[1].toSize(), QSize(595, 842));

  // Where the mark lies on the paper, in fractions of the upright paper.
  const double pw = before[2], ph = before[3], left = before[4], top = before[5];
  const QRectF upright((left + mark.left()) / pw, (top + mark.top()) / ph, mark.width() / pw, mark.height() / ph);
  const int dpi = 40;
  const QImage turned = RenderPdfPage(file, 1, dpi);
  const QImage plain = RenderPdfPage(file, 2, dpi);
  ASSERT_FALSE(turned.isNull());
  ASSERT_FALSE(plain.isNull());
  ASSERT_GT(turned.width(), turned.height());
  // Turned counter-clockwise: the paper's left edge is the sheet's bottom,
  // its top edge the sheet's left.
  const QRectF seen(upright.top(), 1 - upright.right(), upright.height(), upright.width());
  const QRect red = ColourBounds(turned, qRgb(255, 0, 0));
  const QRect blue = ColourBounds(plain, qRgb(0, 0, 255));
  const double tx = 1.5 / turned.width(), ty = 1.5 / turned.height();
  EXPECT_NEAR(red.left() / double(turned.width()), seen.left(), tx);
  EXPECT_NEAR((red.right() + 1) / double(turned.width()), seen.right(), tx);
  EXPECT_NEAR(red.top() / double(turned.height()), seen.top(), ty);
  EXPECT_NEAR((red.bottom() + 1) / double(turned.height()), seen.bottom(), ty);
  EXPECT_NEAR(blue.left() / double(plain.width()), upright.left(), 1.5 / plain.width());
  EXPECT_NEAR(blue.top() / double(plain.height()), upright.top(), 1.5 / plain.height());
  EXPECT_NEAR((blue.right() + 1) / double(plain.width()), upright.right(), 1.5 / plain.width());
}

namespace {

// A picture of one colour on page Page of the document, at a place of its own.
void PutPicture(TPrintPreview& Doc, int Page, QRgb Colour) {
  QImage bitmap(16, 12, QImage::Format_RGB888);
  bitmap.fill(Colour);
  auto* item = dynamic_cast<TPreviewItem*>(Doc.AddBitmap(QStringLiteral("Photo"), bitmap, 0)->GetItem());
  ASSERT_NE(item, nullptr);
  if (item->PagePreview() != Doc.Pages()[Page]) {
    item->PagePreview()->RemoveFromLayout(item);
    Doc.Pages()[Page]->AddPreviewItem(item, false);
  }
  item->SetPrintBounds(400, 400, 800, 600);
}

}  // namespace

// Every sheet of a run lies as the page printed on it is shown: pages on
// their side on turned sheets, in one job or in a job per page; an empty
// page takes no sheet.
TEST(PrintRunSheets, EachSheetLiesAsItsPageIsShown) {
  TTestPrinterScope printer;
  QWidget form;
  TPrintPreview* doc = NewManualDocument(form, 700, 500);
  while (doc->PageCount() < 5) doc->NewPage();
  const TPrinterOrientation orientations[] = {poPortrait, poLandscape, poLandscape, poLandscape, poPortrait};
  for (int i = 0; i < 5; ++i) doc->Pages()[i]->SetPaperOrientation(orientations[i]);
  for (int i : {0, 1, 3, 4}) PutPicture(*doc, i, qRgb(200, 40, 40));
  ASSERT_TRUE(doc->Pages()[1]->LyingOnSide());
  ASSERT_FALSE(doc->Pages()[0]->LyingOnSide());

  doc->Print(1, 5);
  ASSERT_EQ(printer->Jobs().size(), 1u);
  EXPECT_EQ(printer->Jobs()[0].Turned, (QList<bool>{false, true, true, false}));
  EXPECT_FALSE(printer->SheetTurned());

  // From the second page: the first sheet already lies as that page.
  doc->Print(2, 5);
  EXPECT_EQ(printer->Jobs()[1].Turned, (QList<bool>{true, true, false}));

  doc->SetUserOptions(uoPrintSeparatePages);
  doc->SeparateJobPause = 0;
  doc->Print(1, 5);
  ASSERT_EQ(printer->Jobs().size(), 6u);
  for (size_t j = 2; j < 6; ++j) ASSERT_EQ(printer->Jobs()[j].Turned.size(), 1) << j;
  EXPECT_EQ(printer->Jobs()[2].Turned[0], false);
  EXPECT_EQ(printer->Jobs()[3].Turned[0], true);
  EXPECT_EQ(printer->Jobs()[4].Turned[0], true);
  EXPECT_EQ(printer->Jobs()[5].Turned[0], false);
  delete doc;
}

// The order in which the sheets of a poster come out, as a person sees the
// page on the screen: an upright page column by column from the top left,
// a page on its side (a landscape page on a portrait printer) row by row
// from the bottom left. The help on posters tells people this order.
TEST_F(PdfPrinterTest, PosterSheetsComeOutInTheOrderTheHelpGives) {
  SelectPaper(9);
  qt->SetOrientation(poPortrait);
  const QRgb colours[] = {qRgb(220, 30, 30), qRgb(30, 180, 30), qRgb(30, 30, 220), qRgb(230, 200, 20)};
  enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };
  struct {
    TPrinterOrientation Orientation;
    QList<Corner> Order;
  } cases[] = {{poPortrait, {TopLeft, BottomLeft, TopRight, BottomRight}},
               {poLandscape, {BottomLeft, BottomRight, TopLeft, TopRight}}};
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Orientation == poPortrait ? "portrait" : "landscape");
    QWidget form;
    form.resize(600, 600);
    TPrintPreview* doc = NewManualDocument(form, 600, 600);
    // Small pictures on a poster print soft: their yellow warning signs on
    // the screen would be taken for the yellow picture.
    doc->SetLowResolutionWarning(0);
    doc->SetDisplayPagesHorizontal(1);
    doc->SetDisplayPagesVertical(1);
    TPagePreview* page = doc->Pages()[0];
    page->SetPaperOrientation(c.Orientation);
    page->SetSheetsHorizontal(2);
    page->SetSheetsVertical(2);
    ASSERT_EQ(page->LyingOnSide(), c.Orientation == poLandscape);
    // One picture in the middle of each sheet's share, in the printer's axes.
    const int w = page->PrinterSettings.UsableWidth, h = page->PrinterSettings.UsableHeight;
    for (int i = 0; i < 4; ++i) {
      QImage bitmap(16, 12, QImage::Format_RGB888);
      bitmap.fill(colours[i]);
      auto* item = dynamic_cast<TPreviewItem*>(doc->AddBitmap(QStringLiteral("Photo"), bitmap, 0)->GetItem());
      ASSERT_NE(item, nullptr);
      if (item->PagePreview() != page) {
        item->PagePreview()->RemoveFromLayout(item);
        page->AddPreviewItem(item, false);
      }
      const int x = (i % 2) * w + w / 4, y = (i / 2) * h + h / 4;
      item->SetPrintBounds(x, y, w / 2, h / 2);
    }
    form.show();
    doc->SetDisplayPageStart(0);
    QApplication::processEvents();

    // Where each colour is on the screen's page.
    const QImage shown = doc->grab().toImage();
    QRgb at[4] = {};
    for (int i = 0; i < 4; ++i) {
      const QRect r = ColourBounds(shown, colours[i]);
      ASSERT_TRUE(r.isValid()) << i;
      const bool right = r.center().x() > shown.width() / 2, bottom = r.center().y() > shown.height() / 2;
      at[(bottom ? 2 : 0) + (right ? 1 : 0)] = colours[i];
    }

    qt->SetPdfFileName(dir.filePath(QStringLiteral("poster%1.pdf").arg(run++)));
    doc->Print(1, 1);
    const QString file = qt->RunFiles().value(0);
    ASSERT_EQ(PdfPageSizes(file).size(), 4);
    for (int sheet = 0; sheet < 4; ++sheet) {
      const QImage printed = RenderPdfPage(file, sheet + 1, 20);
      EXPECT_TRUE(ColourBounds(printed, at[c.Order[sheet]]).isValid()) << "sheet " << sheet + 1;
    }
    delete doc;
  }
}
