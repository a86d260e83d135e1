/*
 * Drives whole print runs of a document on a test printer whose paper is 2100 x 2970 units with a
 * margin of 50, and checks the jobs, sheets and messages that come out. The fixture builds a
 * manual document, records each progress message and counts the after-print calls. PictureOn
 * places a one-colour bitmap at a print position on a chosen page, and At renders one sheet of one
 * recorded job to read a pixel. TFailingSample throws from its printing, so error reports and
 * stopping can be followed. The last test puts in the PDF-file printer and restores the earlier
 * one when it ends.
 */
#include "Printing/document/PreviewItemsU.h"

#include "TestSupport.h"
#include "platform/Exceptions.h"
#include "platform/QtPrinter.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// An item whose printing fails, or stops the run.
class TFailingSample : public TPreviewItem {
  Q_OBJECT
public:
  // Gives the item a print size of 300 x 200 and a description, which the error report quotes as
  // the item's name.
  TFailingSample(QObject* AOwner, bool AStop) : TPreviewItem(AOwner), FStop(AStop) {
    FPrintWidth = 300;
    FPrintHeight = 200;
    SetDescription(QStringLiteral("broken.jpg"));
  }
  // Never returns: FStop chooses EAbort, which ends the whole run, over an ordinary Exception,
  // which the run reports and passes over.
  bool PrintTo(QPainter*, int, int) override {
    if (FStop) throw EAbort();
    throw Exception(QStringLiteral("The disk is gone"));
  }

private:
  bool FStop;
};

namespace {

// A manual document: pictures stay where the test puts them.
class PrintRunTest : public ::testing::Test {
protected:
  PrintRunTest() : printer(QList<TTestPrinter::TInfo>{UnitPrinter(2100, 2970, 50)}) {
    form = std::make_unique<QWidget>();
    doc = new TPrintPreview(form.get(), form.get());
    doc->SetName(QStringLiteral("PrintPreview"));
    doc->SetDefaultLayoutType(ltManual);
    doc->setGeometry(0, 0, 706, 624);
    // Every message is kept in order, so tests can check the last one and whether a given one
    // appeared at all.
    doc->OnProgress = [this](QObject*, const QString& m, float) { progress << m; };
    doc->OnAfterPrint = [this](QObject*) { ++afterPrint; };
    doc->Loaded();
  }

  // A one-colour picture at a print position on a page.
  TPreviewImage* PictureOn(int PageIndex, int Left, int Top, QColor Colour, int W = 400, int H = 300) {
    while (doc->PageCount() <= PageIndex) doc->NewPage();
    // The bitmap is a quarter of the print size each way, 100 x 75 for the default 400 x 300;
    // SetPrintBounds below gives the print size it is brought up to.
    QImage bitmap(W / 4, H / 4, QImage::Format_RGB888);
    bitmap.fill(Colour);
    auto* image = dynamic_cast<TPreviewImage*>(doc->AddBitmap(QStringLiteral("pic"), bitmap, 0)->GetItem());
    // AddBitmap puts the picture on a page of its own choosing, so it is taken off that page's
    // layout and added to the wanted one.
    if (image->PagePreview() != doc->Pages()[PageIndex]) {
      image->PagePreview()->RemoveFromLayout(image);
      doc->Pages()[PageIndex]->AddPreviewItem(image, false);
    }
    image->SetPrintBounds(Left, Top, W, H);
    return image;
  }

  // Job and Sheet count from 0; X and Y lie within the printable area, so the paper's (100, 100)
  // is (50, 50) here with the margin of 50.
  QColor At(int Job, int Sheet, int X, int Y) { return printer->RenderPage(Job, Sheet).pixelColor(X, Y); }

  TTestPrinterScope printer;
  std::unique_ptr<QWidget> form;
  TPrintPreview* doc;
  QStringList progress;
  int afterPrint = 0;
};

}  // namespace

TEST_F(PrintRunTest, ThePageRangeIsCutToTheDocument) {
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
  for (int i = 0; i < 3; ++i) PictureOn(i, 100, 100, colours[i]);
  struct {
    int from, to, sheets;
  } cases[] = {{2, 99, 2}, {0, 1, 1}, {1, 3, 3}};
  for (const auto& c : cases) {
    const size_t before = printer->Jobs().size();
    doc->Print(c.from, c.to);
    ASSERT_EQ(printer->Jobs().size(), before + 1);
    EXPECT_EQ(printer->Jobs().back().Pages.size(), c.sheets) << c.from << "-" << c.to;
    EXPECT_EQ(printer->Jobs().back().Title, QStringLiteral("Tavora"));
  }
  // Page 2 of the first run is the document's page 2: its colour at (50, 50)
  // of the printable area, the picture's corner at (100, 100) on the paper.
  EXPECT_EQ(At(0, 0, 60, 60), QColor(Qt::green));
  EXPECT_EQ(progress.last(), QStringLiteral("Printing complete."));
  EXPECT_TRUE(progress.contains(QStringLiteral("Spooling.")));
  // One after-print call for each of the three runs.
  EXPECT_EQ(afterPrint, 3);
  EXPECT_FALSE(doc->IsModifiedSincePrint());
}

TEST_F(PrintRunTest, AReversedRangePrintsNothing) {
  PictureOn(0, 100, 100, Qt::red);
  try {
    // A start after the end is refused with an exception before any job begins, so the printer
    // records none.
    doc->Print(3, 2);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Must have StartPage<=endpage"));
  }
  EXPECT_TRUE(printer->Jobs().empty());
}

TEST_F(PrintRunTest, AnEmptyPageUsesNoSheet) {
  PictureOn(0, 100, 100, Qt::red);
  doc->NewPage();  // page 2 stays empty
  PictureOn(2, 100, 100, Qt::blue);
  // Three pages, one of them empty: the job has two sheets, and the blue page is the second.
  doc->Print(1, 3);
  ASSERT_EQ(printer->Jobs().size(), 1u);
  ASSERT_EQ(printer->Jobs()[0].Pages.size(), 2);
  EXPECT_EQ(At(0, 1, 60, 60), QColor(Qt::blue));
}

TEST_F(PrintRunTest, SeparateJobsGetTheirOwnTitles) {
  doc->SetUserOptions(uoPrintSeparatePages);
  doc->SetPrinterTitle(QStringLiteral("Job"));
  doc->SeparateJobPause = 10;
  PictureOn(0, 100, 100, Qt::red);
  PictureOn(1, 100, 100, Qt::blue);
  doc->Print(1, 2);
  ASSERT_EQ(printer->Jobs().size(), 2u);
  EXPECT_EQ(printer->Jobs()[0].Title, QStringLiteral("Job"));
  // The first job keeps the plain title; a later one adds its page number.
  EXPECT_EQ(printer->Jobs()[1].Title, QStringLiteral("Job: Page 2"));
  EXPECT_EQ(printer->Jobs()[1].Pages.size(), 1);
  EXPECT_TRUE(printer->Jobs()[1].Ended);
}

TEST_F(PrintRunTest, APosterPagePrintsEverySheetColumnByColumn) {
  TPagePreview* page = doc->Pages()[0];
  // Two sheets across and two down make the page's usable area twice a sheet's each way.
  page->SetSheets(2, 2);
  // One picture over the middle of the four sheets, another only on the
  // second column's first sheet.
  const int usableW = page->PrinterSettings.UsableWidth, usableH = page->PrinterSettings.UsableHeight;
  PictureOn(0, usableW - 200, usableH - 200, Qt::red, 400, 400);
  PictureOn(0, usableW + 500, 300, Qt::blue);
  doc->Print(1, 1);
  ASSERT_EQ(printer->Jobs().size(), 1u);
  ASSERT_EQ(printer->Jobs()[0].Pages.size(), 4);
  // Sheets: (column 0, row 0), (0, 1), (1, 0), (1, 1); sheet (c, r) shows
  // the paper from (2000 c + 50, 2870 r + 50). The red picture, paper
  // (1800..2200, 2670..3070), touches each at its inner corner; the blue
  // one, paper (2500, 300), only sheet 3.
  ASSERT_EQ(usableW, 2000);
  ASSERT_EQ(usableH, 2870);
  auto sheet = [&](int index, int paperX, int paperY) {
    // Sheets come column by column: for index 2, c = 2 / 2 = 1 and r = 2 % 2 = 0, so paper (2100,
    // 2800) lies at (2100 - 2000 - 50, 2800 - 50) = (50, 2750) on it.
    const int c = index / 2, r = index % 2;
    return At(0, index, paperX - 2000 * c - 50, paperY - 2870 * r - 50);
  };
  EXPECT_EQ(sheet(0, 2000, 2800), QColor(Qt::red));
  EXPECT_EQ(sheet(1, 2000, 3000), QColor(Qt::red));
  EXPECT_EQ(sheet(2, 2100, 2800), QColor(Qt::red));
  EXPECT_EQ(sheet(3, 2100, 3000), QColor(Qt::red));
  EXPECT_EQ(sheet(2, 2510, 310), QColor(Qt::blue));
  // The blue picture lies in row 0 only, so the same place one sheet lower is blank.
  EXPECT_EQ(sheet(3, 2510, 3000 + 310), QColor(Qt::white));
  EXPECT_EQ(At(0, 0, 1000, 1000), QColor(Qt::white));
}

TEST_F(PrintRunTest, AHandlerThatTakesThePictureStopsTheDocumentDrawingIt) {
  TPreviewImage* image = PictureOn(0, 100, 100, Qt::red);
  QList<QRect> offered;
  // Setting handled tells the document the handler drew the picture; the handler gets
  // printable-area coordinates, (50, 50) 400 x 300 for print (100, 100).
  image->OnPrintImage = [&](bool& handled, const QImage& bitmap, QPainter*, const TPrinterSettings&, int x, int y,
                            int w, int h) {
    offered << QRect(x, y, w, h);
    EXPECT_FALSE(bitmap.isNull());
    handled = true;
  };
  doc->Print(1, 1);
  EXPECT_EQ(offered, QList<QRect>{QRect(50, 50, 400, 300)});
  // The document drew nothing itself, so the sheet stays white where the picture would be.
  EXPECT_EQ(At(0, 0, 60, 60), QColor(Qt::white));

  // Without a taker the picture is resampled by the resample handler, then
  // drawn 1 : 1.
  image->OnPrintImage = nullptr;
  QList<QSize> resampled;
  image->OnResampleBitmap = [&](bool& handled, QImage& bitmap, int w, int h, TResampleOptions) {
    // Asked for the print size, 400 x 300, from the 100 x 75 bitmap.
    resampled << QSize(w, h);
    bitmap = bitmap.scaled(w, h);
    handled = true;
  };
  doc->Print(1, 1);
  EXPECT_EQ(resampled, QList<QSize>{QSize(400, 300)});
  // The second run is job 1.
  EXPECT_EQ(At(1, 0, 60, 60), QColor(Qt::red));
}

TEST_F(PrintRunTest, AFailingItemIsReportedAndTheOthersStillPrint) {
  // The script collects the texts of the dialogs the run shows.
  TDialogScript script;
  auto* broken = new TFailingSample(form.get(), false);
  // Queued straight into the print run, not onto a page's layout; its failure is reported with its
  // description and the run goes on to draw the red picture.
  doc->AddItemToPrintQueue(broken);
  PictureOn(0, 1000, 1000, Qt::red);
  doc->Print(1, 1);
  EXPECT_EQ(script.Texts(),
            QStringList{QStringLiteral("Error \"The disk is gone\" occurred in printing item \"broken.jpg\".")});
  EXPECT_EQ(At(0, 0, 1000, 1000), QColor(Qt::red));
  // A failing item does not keep the run from counting as printed.
  EXPECT_FALSE(doc->IsModifiedSincePrint());
}

TEST_F(PrintRunTest, AFailingPageAsksWhetherToGoOn) {
  PictureOn(0, 100, 100, Qt::red);
  PictureOn(1, 100, 100, Qt::green);
  PictureOn(2, 100, 100, Qt::blue);
  doc->Changed(QStringLiteral("Add File(s)"));
  // Page 2's progress callback throws, so printing that page fails and the user is asked whether
  // to go on.
  doc->Pages()[1]->OnProgress = [](QObject*, const QString&, float) { throw Exception(QStringLiteral("jammed")); };
  for (int answer : {mrYes, mrNo}) {
    TDialogScript script;
    // Yes finishes the job with page 3 on its last sheet; No aborts the job and leaves the
    // document unprinted.
    script.Answer(answer);
    doc->Print(1, 3);
    EXPECT_EQ(script.Texts(),
              QStringList{QStringLiteral("There was an error printing page 2.  Do you want to continue")});
    const auto& job = printer->Jobs().back();
    if (answer == mrYes) {
      EXPECT_TRUE(job.Ended);
      EXPECT_EQ(At(static_cast<int>(printer->Jobs().size()) - 1, job.Pages.size() - 1, 60, 60), QColor(Qt::blue));
      EXPECT_FALSE(doc->IsModifiedSincePrint());
      // Marks the document changed again, so the No round starts as modified and its check means
      // something.
      doc->Changed(QStringLiteral("Rotate"));
    } else {
      EXPECT_TRUE(job.Aborted);
      EXPECT_TRUE(doc->IsModifiedSincePrint());  // not marked printed
    }
  }
  // Both rounds end with an after-print call, the aborted one too.
  EXPECT_EQ(afterPrint, 2);
}

TEST_F(PrintRunTest, AStopAbortsTheJobAndEndsTheRun) {
  auto* stop = new TFailingSample(form.get(), true);
  doc->AddItemToPrintQueue(stop);
  // EAbort passes out of Print, yet the job is aborted, the after-print call made and the closing
  // progress message sent.
  EXPECT_THROW(doc->Print(1, 1), EAbort);
  ASSERT_EQ(printer->Jobs().size(), 1u);
  EXPECT_TRUE(printer->Jobs()[0].Aborted);
  EXPECT_EQ(afterPrint, 1);
  EXPECT_EQ(progress.last(), QStringLiteral("Printing complete."));
}

TEST_F(PrintRunTest, StatisticsCountPicturesTextBoxesPagesAndMemory) {
  PictureOn(0, 100, 100, Qt::red);
  TPreviewImage* captioned = PictureOn(0, 100, 600, Qt::blue);
  captioned->CreateCaption();
  doc->AddText(QStringLiteral("note"));
  doc->NewPage();
  const TPrintPreview::TStatistics s = doc->Statistics();
  EXPECT_EQ(s.Images, 2);
  EXPECT_EQ(s.TextBoxes, 2);  // the caption counts
  EXPECT_EQ(s.Pages, 2);
  // At least the two pictures' bitmaps, 100 x 75 at 3 bytes a pixel each.
  EXPECT_GT(s.ItemMemory, 2 * 3 * 100 * 75);
  TDialogScript script;
  doc->ShowStatistics();
  ASSERT_EQ(script.Asked().size(), 1);
  EXPECT_EQ(script.Asked()[0].Caption, QStringLiteral("Statistics"));
  // The item memory figure follows the three counts, one on each line.
  EXPECT_TRUE(script.Asked()[0].Text.startsWith(QStringLiteral("Images: 2\nText Boxes: 2\nPages: 2\nItem Memory: ")));
}

#include "PrintRunTest.moc"

// The PDF-file printer: each job of a run of separate pages writes a file of
// its own, a later print goes beside the earlier ones, and only a file the
// user chose in the print dialog is replaced.
TEST(PdfPrintRun, NoJobReplacesAFileItDidNotWrite) {
  QTemporaryDir dir;
  // SetPrinter hands back the printer it replaces; TRestore puts that one back however the test
  // ends, and the printer slot owns the PDF printer meanwhile.
  auto owned = std::make_unique<TQtPrinter>();
  TQtPrinter& qt = *owned;
  struct TRestore {
    std::unique_ptr<TPrinter> Previous;
    ~TRestore() { SetPrinter(std::move(Previous)); }
  } restore{SetPrinter(std::move(owned))};
  // Picks the PDF printer by its position in the printer list.
  qt.SetPrinterIndex(static_cast<int>(qt.Printers().indexOf(TQtPrinter::PdfPrinterName())));
  const QString base = dir.filePath(QStringLiteral("Holiday.pdf"));
  qt.SetPdfFileName(base);
  // Before any print the next file is the given name itself.
  EXPECT_EQ(qt.NextPdfFile(), base);

  QWidget form;
  TPrintPreview* doc = NewManualDocument(form, 706, 624);
  QStringList progress;
  doc->OnProgress = [&](QObject*, const QString& m, float) { progress << m; };
  QImage bitmap(40, 30, QImage::Format_RGB888);
  bitmap.fill(Qt::red);
  doc->AddBitmap(QStringLiteral("one"), bitmap, 0);
  doc->NewPage();
  auto* two = dynamic_cast<TPreviewItem*>(doc->AddBitmap(QStringLiteral("two"), bitmap, 0)->GetItem());
  // Moves the second picture onto page 2, so each page holds one picture.
  two->PagePreview()->RemoveFromLayout(two);
  doc->Pages()[1]->AddPreviewItem(two, false);
  ASSERT_EQ(doc->PageCount(), 2);
  ASSERT_EQ(doc->Pages()[1]->Items().Count(), 1);

  doc->SetUserOptions(uoPrintSeparatePages);
  doc->SeparateJobPause = 0;
  // Separate pages: one job and one file per page, the second named with -2.
  doc->Print(1, 2);
  const QString second = dir.filePath(QStringLiteral("Holiday-2.pdf"));
  EXPECT_EQ(doc->LastPrintFiles(), (QStringList{base, second}));
  EXPECT_EQ(PdfPageCount(base), 1);
  EXPECT_EQ(PdfPageCount(second), 1);
  EXPECT_EQ(progress.last(), QStringLiteral("Printed to \"%1\" and 1 more files beside it.").arg(base));
  // The next free name avoids both files just written.
  EXPECT_EQ(qt.NextPdfFile(), dir.filePath(QStringLiteral("Holiday (2).pdf")));

  // A later print, both pages in one job, goes beside them.
  QFile firstFile(base);
  // The first file's bytes are kept to show a later print leaves it alone.
  ASSERT_TRUE(firstFile.open(QIODevice::ReadOnly));
  const QByteArray firstBytes = firstFile.readAll();
  firstFile.close();
  doc->SetUserOptions({});
  doc->Print(1, 2);
  const QString third = dir.filePath(QStringLiteral("Holiday (2).pdf"));
  EXPECT_EQ(doc->LastPrintFiles(), QStringList{third});
  EXPECT_EQ(PdfPageCount(third), 2);
  EXPECT_EQ(progress.last(), QStringLiteral("Printed to \"%1\".").arg(third));
  ASSERT_TRUE(firstFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(firstFile.readAll(), firstBytes);
  firstFile.close();

  // The user picks the first file in the print dialog: it is replaced.
  qt.QtPrinter().setOutputFileName(base);
  doc->Print(1, 2);
  EXPECT_EQ(doc->LastPrintFiles(), QStringList{base});
  EXPECT_EQ(PdfPageCount(base), 2);
  // Still three files, Holiday, Holiday-2 and Holiday (2); none was added.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
  // The next print does not replace the chosen file either.
  doc->Print(1, 1);
  // The choice holds for one print only, so the next print goes to another name.
  EXPECT_NE(doc->LastPrintFiles().value(0), base);
  EXPECT_EQ(PdfPageCount(base), 2);
}
