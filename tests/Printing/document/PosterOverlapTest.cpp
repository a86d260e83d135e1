// Posters whose sheets overlap: the page shrinks by the strips neighbouring
// sheets both print, those strips come out on both sheets, and cut marks
// show where each sheet's share of the poster ends. On a test printer at
// 254 dpi, so that a printer pixel is a unit.

#include "Printing/document/PreviewItemsU.h"

#include "TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Paper 600 x 500 with strips of 50 all round: a sheet prints 500 x 400.
class PosterOverlapTest : public ::testing::Test {
protected:
  PosterOverlapTest() : printer(QList<TTestPrinter::TInfo>{UnitPrinter(600, 500, 50)}) {
    form = std::make_unique<QWidget>();
    form->resize(500, 500);
    doc = NewManualDocument(*form, 500, 500);
    page = doc->Pages()[0];
  }

  // A picture W x H at (Left, Top) of the page, made of a colour gradient:
  // every printed pixel tells where on the picture it lies.
  TPreviewImage* Picture(int Left, int Top, int W, int H) {
    QImage bitmap(W, H, QImage::Format_RGB888);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) bitmap.setPixelColor(x, y, QColor(x * 255 / W, y * 255 / H, 100 + (x + y) % 100));
    auto* image = dynamic_cast<TPreviewImage*>(doc->AddBitmap(QStringLiteral("gradient"), bitmap, 0)->GetItem());
    if (image->PagePreview() != page) {
      image->PagePreview()->RemoveFromLayout(image);
      page->AddPreviewItem(image, false);
    }
    image->SetPrintBounds(Left, Top, W, H);
    return image;
  }

  // The sheets of the last job.
  QList<QImage> Sheets() {
    QList<QImage> sheets;
    const auto& job = printer->Jobs().back();
    for (int i = 0; i < job.Pages.size(); ++i)
      sheets << printer->RenderPage(static_cast<int>(printer->Jobs().size()) - 1, i);
    return sheets;
  }

  static bool IsMark(QRgb Pixel) { return qRed(Pixel) < 20 && qGreen(Pixel) < 20 && qBlue(Pixel) < 20; }
  static QList<QPoint> Marks(const QImage& Sheet) {
    QList<QPoint> marks;
    for (int y = 0; y < Sheet.height(); ++y)
      for (int x = 0; x < Sheet.width(); ++x)
        if (IsMark(Sheet.pixel(x, y))) marks << QPoint(x, y);
    return marks;
  }

  TTestPrinterScope printer;
  std::unique_ptr<QWidget> form;
  TPrintPreview* doc;
  TPagePreview* page;
};

}  // namespace

// Every joint between two sheets takes the overlap off the page; one sheet
// each way takes none. The overlap stays within 0 to 30 mm and within half
// a sheet, so that every sheet adds to the poster.
TEST_F(PosterOverlapTest, APosterPageShrinksByTheOverlapAtEveryJoint) {
  ASSERT_EQ(page->PrinterSettings.UsableWidth, 500);
  ASSERT_EQ(page->PrinterSettings.UsableHeight, 400);
  struct {
    int SheetsX, SheetsY, Overlap;
    int Kept, PaperW, PaperL, PrintableW, PrintableH;
  } cases[] = {
      {1, 1, 100, 100, 600, 500, 500, 400},    {2, 1, 0, 0, 1100, 500, 1000, 400},
      {3, 2, 100, 100, 1400, 800, 1300, 700},  {1, 3, 100, 100, 600, 1100, 500, 1000},
      {2, 2, 1000, 300, 1100 - 250, 900 - 200, 1000 - 250, 800 - 200},
      {2, 2, -5, 0, 1100, 900, 1000, 800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.SheetsX << " x " << c.SheetsY << ", overlap " << c.Overlap);
    page->SetSheets(c.SheetsX, c.SheetsY);
    doc->SetPosterOverlap(c.Overlap);
    EXPECT_EQ(doc->PosterOverlap(), c.Kept);
    EXPECT_EQ(page->PaperWidth(), c.PaperW);
    EXPECT_EQ(page->PaperLength(), c.PaperL);
    EXPECT_EQ(page->PrintableWidth(), c.PrintableW);
    EXPECT_EQ(page->PrintableHeight(), c.PrintableH);
  }
}

// A page laid out automatically places its pictures in the smaller poster
// at once.
TEST_F(PosterOverlapTest, AnAutomaticPosterIsLaidOutAgainInItsNewSize) {
  doc->SetLayout(QString(), ltAutoBySize);
  page->SetSheets(3, 1);
  doc->Relayout(page, false);
  ASSERT_EQ(page->Layout().PageRect.Width, 1500);
  doc->SetPosterOverlap(200);
  EXPECT_EQ(page->Layout().PageRect.Width, 1100);
  EXPECT_EQ(page->Layout().PageRect.Height, 400);
}

// The strip at the right of the first sheet is the strip at the left of
// the second, pixel for pixel; without overlap the second sheet goes on
// where the first ends.
TEST_F(PosterOverlapTest, NeighbouringSheetsPrintTheirCommonStripAlike) {
  doc->SetPosterCutMarks(false);
  page->SetSheets(2, 1);
  Picture(50, 50, 900, 400);
  for (int overlap : {0, 100}) {
    SCOPED_TRACE(overlap);
    doc->SetPosterOverlap(overlap);
    doc->Print(1, 1);
    const QList<QImage> sheets = Sheets();
    ASSERT_EQ(sheets.size(), 2);
    const int w = sheets[0].width(), h = sheets[0].height();
    ASSERT_EQ(w, 500);
    if (overlap > 0) {
      EXPECT_EQ(sheets[0].copy(w - overlap, 0, overlap, h), sheets[1].copy(0, 0, overlap, h));
    } else {
      // The picture's columns 499 and 500: no column printed twice.
      EXPECT_NE(sheets[0].copy(w - 1, 0, 1, h), sheets[1].copy(0, 0, 1, h));
      EXPECT_EQ(sheets[1].pixelColor(0, 10).red(), 500 * 255 / 900);
    }
  }
}

// Cut marks: black, on paper outside the sheet's share (cut off, or under
// the neighbouring sheet), at each inner corner of the share.
TEST_F(PosterOverlapTest, CutMarksLieOutsideEveryShareAtItsInnerCorners) {
  page->SetSheets(2, 2);
  doc->SetPosterOverlap(100);
  Picture(100, 100, 40, 30);  // on the first sheet only; not black
  doc->Print(1, 1);
  const QList<QImage> sheets = Sheets();
  ASSERT_EQ(sheets.size(), 4);
  // Sheets column by column: (0, 0), (0, 1), (1, 0), (1, 1).
  const QPoint order[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const QRect share = page->SheetPlace(order[i].x(), order[i].y()).Share;
    // Shares meet in the middle of the 100 wide strips.
    EXPECT_EQ(share.left(), order[i].x() == 0 ? 0 : 50);
    EXPECT_EQ(share.right() + 1, order[i].x() == 0 ? 450 : 500);
    EXPECT_EQ(share.top(), order[i].y() == 0 ? 0 : 50);
    EXPECT_EQ(share.bottom() + 1, order[i].y() == 0 ? 350 : 400);
    const QList<QPoint> marks = Marks(sheets[i]);
    ASSERT_FALSE(marks.isEmpty());
    for (const QPoint& m : marks) ASSERT_FALSE(share.contains(m)) << m.x() << ", " << m.y();
    // At the share's corners on the inner edges: the lines go on from the
    // share's edges into the strips.
    const int l = share.left(), t = share.top(), r = share.right() + 1, b = share.bottom() + 1;
    const QImage& s = sheets[i];
    if (order[i].x() == 0) {
      EXPECT_TRUE(IsMark(s.pixel(r, t)));      // along the top edge, to the right
      EXPECT_TRUE(IsMark(s.pixel(r + 40, b - 1)));
      EXPECT_FALSE(IsMark(s.pixel(r, t + 5)));  // thin
    } else {
      EXPECT_TRUE(IsMark(s.pixel(l - 1, t)));  // along the top edge, to the left
      EXPECT_TRUE(IsMark(s.pixel(0, b - 1)));
    }
    if (order[i].y() == 0) {
      EXPECT_TRUE(IsMark(s.pixel(l, b)));  // along the left edge, downwards
      EXPECT_TRUE(IsMark(s.pixel(r - 1, b + 40)));
    } else {
      EXPECT_TRUE(IsMark(s.pixel(l, t - 1)));  // along the left edge, upwards
      EXPECT_TRUE(IsMark(s.pixel(r - 1, 0)));
    }
  }
}

// No marks where there is nothing to cut: on a page of one sheet, on
// sheets that do not overlap (their shares fill the printable area), or
// with cut marks switched off; the screen never shows them.
TEST_F(PosterOverlapTest, NoCutMarksWithoutOverlapOrOnOneSheetOrOnTheScreen) {
  Picture(100, 100, 40, 30);
  struct {
    int Sheets, Overlap;
    bool CutMarks;
  } cases[] = {{1, 100, true}, {2, 0, true}, {2, 100, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Sheets << " sheets, overlap " << c.Overlap << ", marks " << c.CutMarks);
    page->SetSheets(c.Sheets, c.Sheets);
    doc->SetPosterOverlap(c.Overlap);
    doc->SetPosterCutMarks(c.CutMarks);
    doc->Print(1, 1);
    for (const QImage& sheet : Sheets()) EXPECT_TRUE(Marks(sheet).isEmpty());
  }
  page->SetSheets(2, 2);
  doc->SetPosterOverlap(100);
  form->show();
  QApplication::processEvents();
  doc->SetPosterCutMarks(false);
  const QImage without = page->grab().toImage();
  doc->SetPosterCutMarks(true);
  EXPECT_EQ(page->grab().toImage(), without);
}

// The screen draws the sheets' edges where the print cuts them: in the
// middle of the strip two sheets share.
TEST_F(PosterOverlapTest, TheScreenShowsWherePosterSheetsAreCut) {
  form->show();
  page->SetSheets(2, 1);
  doc->SetPosterOverlap(100);
  QApplication::processEvents();
  const QImage shown = page->grab().toImage();
  // The cut lies 450 into the printable area, 500 from the paper's edge.
  const int x = page->Displayleft() + static_cast<int>(500 * page->Scale());
  const int y = page->DisplayTop() + page->DisplayHeight() / 2;
  int dark = -1;
  for (int dx = -3; dx <= 3 && dark < 0; ++dx)
    if (qGray(shown.pixel(x + dx, y)) < 80) dark = x + dx;
  EXPECT_GE(dark, 0) << "no line near " << x;
  EXPECT_NEAR(page->PaperWidth() * page->Scale(), page->DisplayWidth(), 1.0);
}
