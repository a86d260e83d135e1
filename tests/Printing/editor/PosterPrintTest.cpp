// A poster printed by the editor to the PDF-file printer, rendered at the
// printer's resolution: sheets that overlap print their common strips
// alike, and the sheets cut at their marks and laid together give the page
// as the screen shows it. Without overlap the sheets are those the program
// printed before sheets could overlap.

#include "Printing/app/ChooseXY.h"
#include "Printing/document/PreviewItemsU.h"

#include "PaperMeasure.h"
#include "PrintingEditor.h"
#include "TestSupport.h"
#include "platform/QtPrinter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPainter>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace PaperMeasure;

namespace {

// Blocks of colour, none of them black or white: 4 across, 3 down.
const QRgb kBlocks[3][4] = {{qRgb(230, 40, 40), qRgb(40, 170, 40), qRgb(40, 60, 220), qRgb(240, 200, 30)},
                            {qRgb(160, 40, 200), qRgb(30, 190, 200), qRgb(250, 130, 40), qRgb(120, 120, 120)},
                            {qRgb(90, 60, 30), qRgb(200, 120, 170), qRgb(60, 110, 60), qRgb(170, 170, 240)}};

bool IsMark(QRgb C) { return qRed(C) < 40 && qGreen(C) < 40 && qBlue(C) < 40; }
bool IsPaper(QRgb C) { return qRed(C) > 245 && qGreen(C) > 245 && qBlue(C) > 245; }
bool Near(QRgb A, QRgb B, int Tolerance) {
  return std::abs(qRed(A) - qRed(B)) <= Tolerance && std::abs(qGreen(A) - qGreen(B)) <= Tolerance &&
         std::abs(qBlue(A) - qBlue(B)) <= Tolerance;
}
// The pixel lies inside an area of one colour, Radius pixels each way.
bool Inside(const QImage& Image, QPoint At, int Radius) {
  const QRgb c = Image.pixel(At);
  for (int dy = -Radius; dy <= Radius; dy += 2)
    for (int dx = -Radius; dx <= Radius; dx += 2) {
      const QPoint p = At + QPoint(dx, dy);
      if (Image.rect().contains(p) && !Near(Image.pixel(p), c, 16)) return false;
    }
  return true;
}

// The bounding boxes of the marks of a sheet: groups of mark pixels that
// touch side by side.
QList<QRect> MarkBoxes(const QImage& Sheet) {
  QList<QRect> boxes;
  const int w = Sheet.width(), h = Sheet.height();
  std::vector<char> mark(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(Sheet.constScanLine(y));
    for (int x = 0; x < w; ++x) mark[size_t(y) * w + x] = IsMark(line[x]);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!mark[size_t(y) * w + x]) continue;
      QRect box(x, y, 1, 1);
      QList<QPoint> todo{{x, y}};
      mark[size_t(y) * w + x] = 0;
      while (!todo.isEmpty()) {
        const QPoint p = todo.takeLast();
        box |= QRect(p, QSize(1, 1));
        for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
          const QPoint q = p + d;
          if (q.x() < 0 || q.y() < 0 || q.x() >= w || q.y() >= h || !mark[size_t(q.y()) * w + q.x()]) continue;
          mark[size_t(q.y()) * w + q.x()] = 0;
          todo << q;
        }
      }
      boxes << box;
    }
  return boxes;
}

class PosterPrintTest : public ::testing::Test {
protected:
  // A paper of 90 x 70 mm, which prints 80 x 60 mm (5 mm margins).
  PosterPrintTest() {
    auto owned = std::make_unique<TQtPrinter>();
    qt = owned.get();
    previous = SetPrinter(std::move(owned));
    qt->SetPrinterIndex(static_cast<int>(qt->Printers().indexOf(TQtPrinter::PdfPrinterName())));
    qt->SetPdfFileName(editorDir.filePath(QStringLiteral("poster.pdf")));
    TDeviceMode mode;
    mode.Fields = TDeviceMode::dmPaperSize | TDeviceMode::dmPaperWidth | TDeviceMode::dmPaperLength;
    mode.PaperSize = 256;
    mode.PaperWidth = 900;
    mode.PaperLength = 700;
    qt->UpdateDeviceMode(mode);
    editor = std::make_unique<TPrintingEditor>();
  }
  ~PosterPrintTest() override {
    editor.reset();
    SetPrinter(std::move(previous));
  }

  TfrmPreview& Frame() { return editor->Frame(); }
  TPrintPreview& Doc() { return editor->Doc(); }
  TPagePreview* Page() { return Doc().Pages()[0]; }

  // The picture of blocks, 2 x 2 sheets with the overlap (mm) chosen in the
  // Multiple Sheets dialog, the picture fitted to the page.
  void MakePoster(double OverlapMm) {
    QImage blocks(4 * 8, 3 * 8, QImage::Format_RGB888);
    for (int y = 0; y < blocks.height(); ++y)
      for (int x = 0; x < blocks.width(); ++x) blocks.setPixel(x, y, kBlocks[y / 8][x / 8]);
    const QString file = editor->Dir.filePath(QStringLiteral("blocks.png"));
    ASSERT_TRUE(blocks.save(file));
    Frame().actManualLayout->trigger();
    Frame().AddFiles({file}, 0);
    ASSERT_EQ(Doc().Items().Count(), 1);
    TDialogScript script;
    script.Drive([&](QDialog& D) {
      auto* dialog = dynamic_cast<TdlgChooseSheets*>(&D);
      EXPECT_NE(dialog, nullptr);
      if (!dialog) return int(QDialog::Rejected);
      dialog->sedtX->setValue(2);
      dialog->sedtY->setValue(2);
      dialog->sedtOverlap->setValue(OverlapMm);
      EXPECT_TRUE(dialog->cbxCutMarks->isChecked());  // by default
      return int(QDialog::Accepted);
    });
    Doc().SelectPage(Page(), true);
    Frame().actMultipleSheets->trigger();
    ASSERT_EQ(Page()->SheetsX(), 2);
    ASSERT_EQ(Page()->SheetsY(), 2);
    Doc().SelectItem(Doc().Items().Item(0), true);
    Frame().actFitPage->trigger();
  }

  // The four sheets printed, rendered at the printer's resolution; in the
  // order they come out (column by column).
  QList<QImage> PrintSheets() {
    const QString file = editor->Print().value(0);
    EXPECT_EQ(PdfPageSizes(file).size(), 4);
    QList<QImage> sheets;
    for (int i = 1; i <= 4; ++i) sheets << RenderPdfPage(file, i, TQtPrinter::PdfResolution);
    return sheets;
  }

  // Where the printable area lies on a rendered sheet.
  QRect Printable() {
    const TPrinterSettings& s = Page()->PrinterSettings;
    return QRect(s.HardOffsetLeftPx, s.HardOffsetTopPx, s.PrintableWidthPx, s.PrintableHeightPx);
  }

  QTemporaryDir editorDir;
  TQtPrinter* qt = nullptr;
  std::unique_ptr<TPrinter> previous;
  std::unique_ptr<TPrintingEditor> editor;
};

void Shot(const QImage& Image, const QString& Name) {
  if (qEnvironmentVariableIsSet("TAVORA_SHOTS")) Image.save(qEnvironmentVariable("TAVORA_SHOTS") + QLatin1Char('/') + Name);
}

}  // namespace

TEST_F(PosterPrintTest, OverlappedSheetsShareTheirStripsAndAssembleAtTheMarks) {
  MakePoster(10.0);
  ASSERT_EQ(Doc().PosterOverlap(), 100);
  const QList<QImage> sheets = PrintSheets();
  ASSERT_EQ(sheets.size(), 4);
  const QRect area = Printable();
  for (const QImage& s : sheets) ASSERT_TRUE(s.rect().contains(area));
  const int step = Page()->SheetPlace(1, 1).Origin.x() - Page()->SheetPlace(0, 1).Origin.x();
  const int stepY = Page()->SheetPlace(1, 1).Origin.y() - Page()->SheetPlace(1, 0).Origin.y();
  const int ox = area.width() - step, oy = area.height() - stepY;
  // 10 mm at 600 dpi.
  ASSERT_NEAR(ox, 236, 1);
  ASSERT_NEAR(oy, 236, 1);

  // Sheet (column, row) is printed as sheet number 2 column + row.
  const auto sheet = [&](int Column, int Row) -> const QImage& { return sheets[2 * Column + Row]; };
  // The strips neighbours share: the same pixels, marks aside. The PDF
  // keeps pictures compressed with loss, in tiles that lie differently on
  // the two sheets, so colours are compared inside the blocks (a few
  // pixels away from every edge, and from the marks).
  struct Strip {
    int A, B;  // the sheets' numbers
    QRect OnA, OnB;
  };
  const Strip strips[] = {
      {0, 2, QRect(area.right() + 1 - ox, area.top(), ox, area.height()), QRect(area.left(), area.top(), ox, area.height())},
      {1, 3, QRect(area.right() + 1 - ox, area.top(), ox, area.height()), QRect(area.left(), area.top(), ox, area.height())},
      {0, 1, QRect(area.left(), area.bottom() + 1 - oy, area.width(), oy), QRect(area.left(), area.top(), area.width(), oy)},
      {2, 3, QRect(area.left(), area.bottom() + 1 - oy, area.width(), oy), QRect(area.left(), area.top(), area.width(), oy)},
  };
  for (const Strip& s : strips) {
    SCOPED_TRACE(testing::Message() << "sheets " << s.A + 1 << " and " << s.B + 1);
    const QImage a = sheets[s.A].copy(s.OnA), b = sheets[s.B].copy(s.OnB);
    int compared = 0, different = 0, picture = 0;
    for (int y = 4; y < a.height() - 4; ++y)
      for (int x = 4; x < a.width() - 4; ++x) {
        const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
        if (!Inside(a, QPoint(x, y), 4) || !Inside(b, QPoint(x, y), 4)) continue;
        ++compared;
        different += !Near(pa, pb, 12);
        picture += !IsPaper(pa);
      }
    EXPECT_EQ(different, 0);
    EXPECT_GT(compared, (a.width() - 8) * (a.height() - 8) * 3 / 4);
    EXPECT_GT(picture, compared / 2);
  }

  // The shares, found from the marks: lines on the inner edges of each
  // sheet's share, going on from the share into the strips.
  QRect shares[2][2];
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 2; ++r) {
      SCOPED_TRACE(testing::Message() << "sheet " << 2 * c + r + 1);
      QList<int> xs, ys;
      for (const QRect& m : MarkBoxes(sheet(c, r))) {
        ASSERT_TRUE(area.contains(m));
        const bool across = m.width() > m.height();
        const bool right = m.center().x() > area.center().x(), below = m.center().y() > area.center().y();
        if (right == (c == 0)) xs << (across ? (c == 0 ? m.left() : m.right() + 1) : (c == 0 ? m.right() + 1 : m.left()));
        if (below == (r == 0)) ys << (across ? (r == 0 ? m.bottom() + 1 : m.top()) : (r == 0 ? m.top() : m.bottom() + 1));
      }
      ASSERT_GE(xs.size(), 3);
      ASSERT_GE(ys.size(), 3);
      for (int x : xs) EXPECT_EQ(x, xs.first());
      for (int y : ys) EXPECT_EQ(y, ys.first());
      const int cutX = xs.first(), cutY = ys.first();
      shares[c][r] = QRect(QPoint(c == 0 ? area.left() : cutX, r == 0 ? area.top() : cutY),
                           QPoint(c == 0 ? cutX - 1 : area.right(), r == 0 ? cutY - 1 : area.bottom()));
      // The cut lies in the middle of the common strip.
      EXPECT_NEAR(c == 0 ? area.right() + 1 - cutX : cutX - area.left(), ox / 2.0, 1.0);
      EXPECT_NEAR(r == 0 ? area.bottom() + 1 - cutY : cutY - area.top(), oy / 2.0, 1.0);
    }
  ASSERT_EQ(shares[0][0].height(), shares[1][0].height());
  ASSERT_EQ(shares[0][0].width(), shares[0][1].width());
  const int w0 = shares[0][0].width(), h0 = shares[0][0].height();
  QImage poster(w0 + shares[1][0].width(), h0 + shares[0][1].height(), QImage::Format_RGB32);
  poster.fill(Qt::red);
  {
    QPainter p(&poster);
    for (int c = 0; c < 2; ++c)
      for (int r = 0; r < 2; ++r) p.drawImage(QPoint(c * w0, r * h0), sheet(c, r).copy(shares[c][r]));
  }
  // Together the shares are the poster: 2 sheets less the overlap each way.
  EXPECT_EQ(poster.width(), 2 * area.width() - ox);
  EXPECT_EQ(poster.height(), 2 * area.height() - oy);
  for (int i = 0; i < 4; ++i) Shot(sheets[i], QStringLiteral("poster-overlap-sheet%1.png").arg(i + 1));
  Shot(poster, QStringLiteral("poster-overlap-assembled.png"));

  // The picture whole, at its size on the page: nothing lost at the joints.
  TPreviewItem* item = Doc().Items().Item(0);
  const TPrinterSettings& s = Page()->PrinterSettings;
  const double px = double(s.PrintableWidthPx) / s.PrintableWidth, py = double(s.PrintableHeightPx) / s.PrintableHeight;
  QRect picture;
  for (int y = 0; y < poster.height(); ++y)
    for (int x = 0; x < poster.width(); ++x)
      if (!IsPaper(poster.pixel(x, y)) && !IsMark(poster.pixel(x, y))) picture |= QRect(x, y, 1, 1);
  // (Within 0.2 mm: the PDF page is a whole number of points.)
  EXPECT_NEAR(picture.left(), item->PrintLeft() * px - s.HardOffsetLeftPx, 5);
  EXPECT_NEAR(picture.right() + 1, item->PrintRight() * px - s.HardOffsetLeftPx, 5);
  EXPECT_NEAR(picture.top(), item->PrintTop() * py - s.HardOffsetTopPx, 5);
  EXPECT_NEAR(picture.bottom() + 1, item->PrintBottom() * py - s.HardOffsetTopPx, 5);
  EXPECT_GT(picture.width(), area.width() + area.height() / 2);

  // The page as the screen shows it: every screen pixel inside a block (its
  // neighbours alike) has the colour of the poster at that place.
  QApplication::processEvents();
  const QImage screen = Doc().grab().toImage().convertToFormat(QImage::Format_RGB32);
  Shot(screen, QStringLiteral("poster-overlap-screen.png"));
  TPagePreview* page = Page();
  const double scale = page->Scale();
  int compared = 0, different = 0;
  for (int sy = 2; sy < page->DisplayHeight() - 2; ++sy)
    for (int sx = 2; sx < page->DisplayWidth() - 2; ++sx) {
      const QPoint at(page->x() + page->Displayleft() + sx, page->y() + page->DisplayTop() + sy);
      const QRgb shown = screen.pixel(at);
      bool even = true;
      for (int dy = -2; dy <= 2 && even; ++dy)
        for (int dx = -2; dx <= 2 && even; ++dx) even = Near(screen.pixel(at + QPoint(dx, dy)), shown, 8);
      if (!even) continue;
      // Units on the page, then pixels of the poster.
      const int x = static_cast<int>((sx + 0.5) / scale * px) - s.HardOffsetLeftPx;
      const int y = static_cast<int>((sy + 0.5) / scale * py) - s.HardOffsetTopPx;
      if (!poster.rect().contains(x, y)) continue;
      ++compared;
      if (!Near(poster.pixel(x, y), shown, 24)) ++different;
    }
  EXPECT_GT(compared, page->DisplayWidth() * page->DisplayHeight() / 2);
  EXPECT_LE(different, compared / 1000);
}

// Without overlap the sheets are those of the page cut by whole printable
// areas, pixel for pixel: drawn here as the print run drew them before, and
// compared with what it prints now (cut marks on, as by default).
TEST_F(PosterPrintTest, WithoutOverlapThePosterPrintsAsBefore) {
  MakePoster(0);
  ASSERT_EQ(Doc().PosterOverlap(), 0);
  ASSERT_TRUE(Doc().PosterCutMarks());
  const QString printed = editor->Print().value(0);
  ASSERT_EQ(PdfPageSizes(printed).size(), 4);

  TPreviewItem* item = Doc().Items().Item(0);
  const TPrinterSettings& s = Page()->PrinterSettings;
  qt->SetPdfFileName(editorDir.filePath(QStringLiteral("before.pdf")));
  qt->BeginRun();
  qt->SetTitle(Doc().PrinterTitle());
  qt->BeginDoc();
  for (int sx = 0; sx < 2; ++sx)
    for (int sy = 0; sy < 2; ++sy) {
      if (sx + sy > 0) qt->NewPage();
      item->PrintTo(qt->Canvas(), s.PrintableWidthPx * sx + s.HardOffsetLeftPx,
                    s.PrintableHeightPx * sy + s.HardOffsetTopPx);
    }
  qt->EndDoc();
  const QString before = qt->RunFiles().value(0);
  ASSERT_EQ(PdfPageSizes(before).size(), 4);
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    const QImage now = RenderPdfPage(printed, i, 150), then = RenderPdfPage(before, i, 150);
    ASSERT_FALSE(now.isNull());
    int picture = 0;
    for (int y = 0; y < now.height(); ++y)
      for (int x = 0; x < now.width(); ++x) picture += !IsPaper(now.pixel(x, y));
    EXPECT_GT(picture, now.width() * now.height() / 10);
    EXPECT_TRUE(now == then);
  }
}
