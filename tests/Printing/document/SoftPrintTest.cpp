#include "Printing/document/PreviewItemsU.h"

#include "Printing/text/PreviewTextU.h"
#include "TestSupport.h"
#include "platform/images/Images.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// Pictures that will print at fewer pixels per inch of paper than the
// document's LowResolutionWarning: which are marked, and how the mark looks.

namespace {

class SoftPrintTest : public ::testing::Test {
protected:
  SoftPrintTest() {
    form = std::make_unique<QWidget>();
    form->resize(706, 624);
    doc = new TPrintPreview(form.get(), form.get());
    doc->SetName(QStringLiteral("PrintPreview"));
    doc->setGeometry(0, 0, 706, 624);
    doc->Loaded();
    form->show();
  }

  // A picture of W x H pixels on the first page, turned by Turns quarters,
  // printing in a box of BoxW x BoxH tenths of a millimetre.
  TPreviewImage* Placed(int W, int H, int Turns, int BoxW, int BoxH) {
    auto* image = new TPreviewImage(form.get());
    doc->RegisterItem(image);
    image->LoadFromFile(WritePicture(dir, QStringLiteral("p%1.png").arg(++made), W, H));
    image->Rotate(Turns);
    doc->Pages()[0]->AddPreviewItem(image, false);
    image->SetPrintBounds(200, 200, BoxW, BoxH);
    return image;
  }

  // Pixels of the warning yellow inside Area (the test pictures have none:
  // their blue is 90 throughout).
  static int YellowPixels(const QImage& Shot, const QRect& Area) {
    int count = 0;
    const QRect inside = Area & Shot.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      for (int x = inside.left(); x <= inside.right(); ++x) {
        const QColor c = Shot.pixelColor(x, y);
        if (c.red() > 220 && c.green() > 170 && c.blue() < 60) ++count;
      }
    return count;
  }
  // Those in the item's top right corner, as the page display shows it.
  static int SignPixels(TPreviewImage* Image) {
    const QImage shot = Image->grab().toImage();
    return YellowPixels(shot, QRect(shot.width() - 24, 0, 24, 24));
  }

  TTestPrinterScope printer;
  QTemporaryDir dir;
  std::unique_ptr<QWidget> form;
  TPrintPreview* doc;
  int made = 0;
};

}  // namespace

// Pixels per inch: each side of the print box gets the pixels of the
// picture's side that lies along it, which a quarter turn exchanges.
TEST_F(SoftPrintTest, APictureBelowTheThresholdOnEitherAxisIsMarked) {
  struct TCase {
    const char* What;
    int Turns, BoxW, BoxH;
    int Ppi;
    bool Soft;
  } cases[] = {
      {"15 x 10 cm", 0, 1500, 1000, 101, true},
      {"6 x 4 cm", 0, 600, 400, 254, false},
      {"9 x 6 cm", 0, 900, 600, 169, false},
      {"turned, 6 x 9 cm", 1, 600, 900, 169, false},
      {"turned, 10 x 15 cm", 1, 1000, 1500, 101, true},
      {"turned twice, 15 x 10 cm", 2, 1500, 1000, 101, true},
      {"turned three times, 4 x 6 cm", 3, 400, 600, 254, false},
      {"stretched down to 6 x 10 cm", 0, 600, 1000, 101, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TPreviewImage* image = Placed(600, 400, c.Turns, c.BoxW, c.BoxH);
    EXPECT_EQ(image->SourcePixelSize(), QSize(600, 400));
    EXPECT_EQ(image->PrintedPixelsPerInch(), c.Ppi);
    EXPECT_EQ(image->PrintsSoft(), c.Soft);
    EXPECT_EQ(SignPixels(image) > 10, c.Soft) << SignPixels(image);
    EXPECT_EQ(image->SoftPrintHint().isEmpty(), !c.Soft);
  }
  EXPECT_EQ(doc->SoftPictureCount(), 4);
}

TEST_F(SoftPrintTest, TheHintSaysAtHowManyPixelsPerInchThePictureWillPrint) {
  TPreviewImage* image = Placed(600, 400, 0, 1500, 1000);
  EXPECT_EQ(image->SoftPrintHint(), QStringLiteral("Prints at 101 pixels per inch, below 150: it may look soft."));
  doc->SetLowResolutionWarning(300);
  TPreviewImage* sharp = Placed(600, 400, 0, 600, 400);
  EXPECT_EQ(sharp->SoftPrintHint(), QStringLiteral("Prints at 254 pixels per inch, below 300: it may look soft."));
}

// Scanned pictures count like files; text boxes never do, and a threshold
// of 0 marks nothing.
TEST_F(SoftPrintTest, ScansCountTextBoxesNeverAndZeroSwitchesTheWarningOff) {
  QImage scan(600, 400, QImage::Format_RGB888);
  scan.fill(Qt::darkGreen);
  auto* scanned = dynamic_cast<TPreviewImage*>(doc->AddBitmap(QStringLiteral("TWAIN"), scan, 0)->GetItem());
  ASSERT_NE(scanned, nullptr);
  // The document's 6 x 4 inch box: 100 pixels per inch.
  EXPECT_EQ(scanned->PrintedPixelsPerInch(), 100);
  doc->AddText(QStringLiteral("Holiday"));
  EXPECT_EQ(doc->SoftPictureCount(), 1);
  EXPECT_GT(SignPixels(scanned), 10);

  doc->SetLowResolutionWarning(0);
  EXPECT_EQ(doc->SoftPictureCount(), 0);
  EXPECT_FALSE(scanned->PrintsSoft());
  EXPECT_EQ(SignPixels(scanned), 0);
  EXPECT_TRUE(scanned->SoftPrintHint().isEmpty());
  doc->SetLowResolutionWarning(-5);
  EXPECT_EQ(doc->LowResolutionWarning(), 0);
}

// A picture read reduced for the screen is judged by the pixels of the
// whole file, which is what prints.
TEST_F(SoftPrintTest, APictureReadReducedIsJudgedByItsWholeFile) {
  doc->OnLoadingBitmap = PictureLayerLoader();
  QImage photo(4000, 3000, QImage::Format_RGB888);
  photo.fill(QColor(30, 120, 200));
  const QString file = dir.filePath(QStringLiteral("photo.jpg"));
  Images::WriteFile(photo, file);
  auto* image = new TPreviewImage(form.get());
  image->SetPrintPreview(doc);
  image->LoadFromFile(file);
  doc->Pages()[0]->AddPreviewItem(image, false);
  image->SetPrintBounds(0, 0, 6000, 4500);  // 60 x 45 cm
  EXPECT_EQ(image->SourcePixelSize(), QSize(4000, 3000));
  EXPECT_EQ(image->PrintedPixelsPerInch(), 169);
  EXPECT_FALSE(image->PrintsSoft());
}

// The mark belongs to the page display: what goes to the printer is the
// picture alone, also where a small print takes the screen's preview.
TEST_F(SoftPrintTest, TheMarkIsNeverPrinted) {
  doc->SetLowResolutionWarning(1200);
  TPreviewImage* image = Placed(600, 400, 0, 300, 200);  // 30 x 20 mm: 508 pixels per inch
  ASSERT_TRUE(image->PrintsSoft());
  ASSERT_GT(SignPixels(image), 10);
  QImage printed;
  image->OnPrintImage = [&](bool& Handled, const QImage& Bitmap, QPainter*, const TPrinterSettings&, int, int, int,
                            int) {
    printed = Bitmap;
    Handled = true;
  };
  printer->BeginDoc();
  image->PrintTo(printer->Canvas(), 0, 0);
  printer->EndDoc();
  ASSERT_EQ(printed.size(), QSize(600, 400));
  EXPECT_EQ(YellowPixels(printed, printed.rect()), 0);
}

// An item read from a document file learns its size when it is first asked.
TEST_F(SoftPrintTest, APictureNotYetLoadedIsReadWhenAsked) {
  auto* image = new TPreviewImage(form.get());
  doc->RegisterItem(image);
  image->SetFileName(WritePicture(dir, QStringLiteral("later.png"), 600, 400));
  doc->Pages()[0]->AddPreviewItem(image, false);
  image->SetPrintBounds(0, 0, 1500, 1000);
  EXPECT_EQ(doc->SoftPictureCount(), 1);
  EXPECT_FALSE(image->HasBitmap());
  // A file that cannot be read shows the error picture, which is not judged.
  auto* missing = new TPreviewImage(form.get());
  doc->RegisterItem(missing);
  missing->SetFileName(dir.filePath(QStringLiteral("gone.png")));
  doc->Pages()[0]->AddPreviewItem(missing, false);
  missing->SetPrintBounds(0, 0, 1500, 1000);
  EXPECT_EQ(missing->PrintedPixelsPerInch(), 0);
  EXPECT_EQ(doc->SoftPictureCount(), 1);
}
