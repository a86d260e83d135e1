// The document, its text boxes, the sizing frame and the thumbnail grid on
// a screen of twice the ordinary density (QT_SCALE_FACTOR=2, which this
// program sets for itself): what they show is drawn in device pixels, so
// a grab holds detail that a bitmap of the layout's pixels blown up to the
// screen cannot hold. Each check compares the screen's grab with a
// rendering of the same window into a bitmap of ratio 1.

#include "Printing/browser/IEFunctions.h"
#include "Printing/browser/ThumbCaches.h"
#include "Printing/browser/ThumbItemList.h"
#include "Printing/browser/lbxIEThumbGrid.h"
#include "Printing/document/PreviewItemsU.h"
#include "Printing/document/ResizerU.h"
#include "Printing/text/PreviewTextU.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Run on its own, the program still sees the dense screen: the variable is
// read when the application object is made, after this.
const bool kScaleSet = [] {
  if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "2");
  return true;
}();

// Black and white alternating at every pixel.
QImage Checker(int W, int H) {
  QImage image(W, H, QImage::Format_RGB888);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) image.setPixelColor(x, y, (x + y) % 2 ? Qt::black : Qt::white);
  return image;
}

// The window as a ratio-1 screen would show it.
QImage RenderAtRatioOne(QWidget& Form) {
  QImage image(Form.size(), QImage::Format_RGB32);
  image.fill(Qt::magenta);
  Form.render(&image);
  return image;
}

// A ratio-1 picture blown up to twice its size, pixel by pixel.
QImage BlownUp(const QImage& Image) {
  return Image.scaled(Image.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// How many pixels of Area in A and B differ.
int Differing(const QImage& A, const QImage& B, const QRect& Area) {
  int n = 0;
  for (int y = Area.top(); y <= Area.bottom(); ++y)
    for (int x = Area.left(); x <= Area.right(); ++x) n += A.pixel(x, y) != B.pixel(x, y);
  return n;
}

// Sharp edges inside the 2 x 2 blocks of device pixels that stand for one
// layout pixel: neighbours (2i, 2i + 1) of strongly different lightness. A
// layout-sized bitmap blown up has none (blocky: equal; smoothed: half the
// contrast at most).
int SharpEdgesWithinBlocks(const QImage& Image, const QRect& Area) {
  int n = 0;
  for (int y = Area.top(); y <= Area.bottom(); ++y)
    for (int x = Area.left() & ~1; x + 1 <= Area.right(); x += 2)
      n += std::abs(qGray(Image.pixel(x, y)) - qGray(Image.pixel(x + 1, y))) > 160;
  return n;
}

// The bounding box of the dark pixels of Area.
QRect Ink(const QImage& Image, const QRect& Area) {
  QRect box;
  for (int y = Area.top(); y <= Area.bottom(); ++y)
    for (int x = Area.left(); x <= Area.right(); ++x)
      if (qGray(Image.pixel(x, y)) < 100) box |= QRect(x, y, 1, 1);
  return box;
}

QRect Doubled(const QRect& R) { return QRect(R.topLeft() * 2, R.size() * 2); }

// A manual A4 page on a unit printer, shown in 600 x 800.
class HighDensityTest : public ::testing::Test {
protected:
  HighDensityTest() : printer(QList<TTestPrinter::TInfo>{UnitPrinter(2100, 2970)}) {
    form = std::make_unique<QWidget>();
    form->resize(600, 800);
    doc = NewManualDocument(*form, 600, 800);
    // The pictures here are small for their print size; the sign that says
    // so would cover the pixels the tests look at.
    doc->SetLowResolutionWarning(0);
    form->show();
  }

  // Gives an item the print size that shows it Side x Side on screen.
  static void ShowAtSide(TPreviewItem& Item, int Left, int Top, int Side) {
    const double scale = Item.PagePreview()->Scale();
    int w = std::max(1, static_cast<int>(Side / scale) - 3);
    do Item.SetPrintBounds(Left, Top, w, w);
    while (Item.width() < Side && ++w < 100000);
  }

  TTestPrinterScope printer;
  std::unique_ptr<QWidget> form;
  TPrintPreview* doc;
};

}  // namespace

TEST_F(HighDensityTest, TheScreenHasTwiceTheDensity) {
  ASSERT_EQ(qApp->devicePixelRatio(), 2.0) << "run with QT_SCALE_FACTOR=2";
  EXPECT_EQ(form->grab().devicePixelRatio(), 2.0);
}

// A picture of a one-pixel checker pattern, shown at its pixel size in
// device pixels, with a text box and the sizing frame on the page. The
// screen's grab is kept as /tmp/hidpi-page.png.
TEST_F(HighDensityTest, APageShowsAPicturesEveryDevicePixel) {
  constexpr int Side = 64;  // layout pixels: 128 device pixels
  const QImage checker = Checker(2 * Side, 2 * Side);
  // Previews of 64 pixels at ratio 1: the picture held at the ratio's 128.
  doc->SetCachedBitmapSize(Side);
  auto* picture = dynamic_cast<TPreviewImage*>(doc->AddBitmap(QStringLiteral("Checker"), checker, 0)->GetItem());
  ASSERT_NE(picture, nullptr);
  ShowAtSide(*picture, 300, 300, Side);
  ASSERT_EQ(picture->size(), QSize(Side, Side));
  auto* text = dynamic_cast<TPreviewText*>(doc->AddText(QStringLiteral("<P><B>Summer</B> by the sea"))->GetItem());
  text->SetFont(QFont(QStringLiteral("DejaVu Sans"), 40));
  text->SetPrintBounds(300, 900, 1400, 400);
  auto* resizer = new TResizer(form.get(), doc);
  resizer->SetResizeControl(picture);

  const QPixmap grab = form->grab();
  ASSERT_EQ(grab.devicePixelRatio(), 2.0);
  ASSERT_TRUE(grab.save(QStringLiteral("/tmp/hidpi-page.png")));
  const QImage dense = grab.toImage().convertToFormat(QImage::Format_RGB32);

  // The preview is the picture itself, and each of its pixels is one
  // device pixel (inside the frame and the handles at its edges).
  EXPECT_EQ(picture->GetPreview(0).size(), checker.size());
  const QRect shown = Doubled(picture->geometry());
  const QImage expected = checker.convertToFormat(QImage::Format_RGB32);
  const QRect moveHandle = Doubled(resizer->Handle(hpMove)->geometry()).translated(-shown.topLeft());
  int wrong = 0;
  for (int y = 8; y < shown.height() - 8; ++y)
    for (int x = 8; x < shown.width() - 8; ++x)
      if (!moveHandle.contains(x, y)) wrong += dense.pixel(shown.x() + x, shown.y() + y) != expected.pixel(x, y);
  EXPECT_EQ(wrong, 0);

  // At ratio 1 the pattern cannot be shown: the same page blown up to the
  // grab's size differs from it across the picture.
  const QImage plain = RenderAtRatioOne(*form);
  const QRect inner = shown.adjusted(8, 8, -8, -8);
  EXPECT_GT(Differing(dense, BlownUp(plain), inner), inner.width() * inner.height() / 3);

  // The handles (here the top left one) are drawn in device pixels: 10 x 10
  // solid to their corners,
  // at twice their layout position.
  const QRect handle = Doubled(resizer->Handle(0)->geometry());
  ASSERT_EQ(handle.size(), QSize(10, 10));
  int black = 0;
  for (int y = handle.top(); y <= handle.bottom(); ++y)
    for (int x = handle.left(); x <= handle.right(); ++x) black += QColor(dense.pixel(x, y)) == QColor(Qt::black);
  EXPECT_EQ(black, 100);
  EXPECT_EQ(QColor(dense.pixel(handle.topLeft() - QPoint(1, 1))), QColor(Qt::white));

  // The text box's letters have edges within the device pixels of one
  // layout pixel.
  const QRect box = Doubled(text->geometry()).adjusted(6, 6, -6, -6);
  EXPECT_GT(SharpEdgesWithinBlocks(dense, box), 50);
  EXPECT_EQ(SharpEdgesWithinBlocks(BlownUp(plain), box), 0);

  // Drawn once at ratio 1, the picture is shown right again on the dense
  // screen.
  const QImage again = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(Differing(again, dense, inner), 0);
}

// A text box on the dense screen is rendered at its device size and at
// twice the resolution: the same text in the same place, finer.
TEST_F(HighDensityTest, ATextBoxIsRenderedAtItsDeviceSizeWithTheSameLayout) {
  auto* text = dynamic_cast<TPreviewText*>(doc->AddText(QStringLiteral("<P>Summer holidays by the sea"))->GetItem());
  text->SetFont(QFont(QStringLiteral("DejaVu Sans"), 24));
  text->SetPrintBounds(200, 400, 1600, 900);

  const QImage plain = RenderAtRatioOne(*form);
  const QRect box = text->geometry().adjusted(3, 3, -3, -3);
  const QRect plainInk = Ink(plain, box);

  const QImage dense = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(text->CachedRendering().size(), text->size() * 2);
  const QRect denseInk = Ink(dense, Doubled(box));
  ASSERT_FALSE(plainInk.isEmpty());
  ASSERT_FALSE(denseInk.isEmpty());
  // Where the letters lie: twice the ratio-1 box, give or take a pixel of
  // letter shapes at either size.
  const QRect twice = Doubled(plainInk);
  EXPECT_NEAR(denseInk.left(), twice.left(), 4);
  EXPECT_NEAR(denseInk.top(), twice.top(), 4);
  EXPECT_NEAR(denseInk.width(), twice.width(), 8);
  EXPECT_NEAR(denseInk.height(), twice.height(), 8);
}

// Previews are held within CachedBitmapSize times the ratio, and loaded at
// that size; drawn at another ratio they are made again for it.
TEST_F(HighDensityTest, PreviewsAreHeldWithinTheBitmapSizeTimesTheRatio) {
  QTemporaryDir dir;
  const QString file = WritePicture(dir, QStringLiteral("wide.png"), 1200, 800);
  doc->SetCachedBitmapSize(256);
  QList<int> maxSizes;
  const TOnLoadingBitmap loader = PictureLayerLoader();
  doc->OnLoadingBitmap = [&](bool& Handled, QImage& Bitmap, const QString& Name, QIODevice* Stream, int MaxSize) {
    maxSizes << MaxSize;
    loader(Handled, Bitmap, Name, Stream, MaxSize);
  };
  auto* picture = dynamic_cast<TPreviewImage*>(doc->AddFile(file, 0)->GetItem());
  ASSERT_NE(picture, nullptr);
  ASSERT_FALSE(maxSizes.isEmpty());
  EXPECT_EQ(maxSizes.first(), 512);
  EXPECT_EQ(picture->GetPreview(0).size(), QSize(300, 200));  // 1200 x 800 halved twice

  RenderAtRatioOne(*form);
  EXPECT_EQ(picture->PreviewRatio(), 1.0);
  EXPECT_EQ(picture->GetPreview(0).size(), QSize(150, 100));  // within 256
  form->grab();
  EXPECT_EQ(picture->PreviewRatio(), 2.0);
  EXPECT_EQ(picture->GetPreview(0).size(), QSize(300, 200));
}

// The grid makes its thumbnails at the box's device size: a picture of a
// one-pixel checker pattern as large as that shows pixel for pixel, and
// the disk cache names its thumbnail by that size.
TEST(HighDensityGrid, ThumbnailsAreMadeAtTheBoxsDeviceSize) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("checker.bmp"));
  const QImage checker = Checker(180, 150);  // a 90 x 75 box
  ASSERT_TRUE(checker.save(file, "BMP"));
  TIEFunctions functions;
  TThumbItemList list;
  TlbxIEThumbGrid grid;
  grid.SetDiskCacheDirectory(dir.filePath(QStringLiteral("cache")));
  grid.SetAttachedIEFunctions(&functions);
  grid.SetAttachedListbox(&list);
  grid.SetThumbDisplayType(tdtLargeIcon);
  grid.resize(300, 200);
  list.SetItems({file});
  grid.UpdateGrid(true, true);
  grid.EndUpdate(true, false);
  grid.show();
  QTRY_VERIFY_WITH_TIMEOUT((grid.viewport()->grab(), grid.PendingThumbnails() == 0 && grid.PlaceholderCells() == 0),
                           20000);
  EXPECT_EQ(grid.ThumbRatio(), 2.0);
  QImage held;
  ASSERT_TRUE(grid.MemoryCache().Find(file, RegularFiles::FileStamp(file), held));
  EXPECT_EQ(held.size(), QSize(180, 150));
  EXPECT_TRUE(grid.CacheFileName(file).startsWith(QStringLiteral("~x30")));

  const QImage dense = grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int pad = grid.CellPadding();
  const QPoint origin = (grid.ItemRect(0).topLeft() + QPoint(pad + 2, pad + 2)) * 2;
  const QImage expected = checker.convertToFormat(QImage::Format_RGB32);
  int wrong = 0;
  for (int y = 2; y < 148; ++y)
    for (int x = 2; x < 178; ++x) wrong += dense.pixel(origin.x() + x, origin.y() + y) != expected.pixel(x, y);
  EXPECT_EQ(wrong, 0);
}
