/*
 * Tests for the picture item of the print preview: how it loads a picture, reduces its preview,
 * keeps or drops cached data under each memory policy, draws the error picture, calls the loading
 * and saving handlers, and keeps its own bytes after its file changes. The fixture builds a parent
 * widget and a print preview of fixed size, then calls Loaded on it. Each test makes its items
 * through NewImage or the preview's Add calls. The handlers set on doc record what the item asks
 * for, such as sizes, streams, change texts and progress texts.
 */
#include "Printing/document/PreviewItemsU.h"

#include "TestSupport.h"
#include "platform/Paths.h"
#include "platform/Exceptions.h"
#include "platform/images/HeifFixtures.h"
#include "platform/images/Images.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ImageItemTest : public ::testing::Test {
protected:
  // The preview is named, sized and given its geometry first; Loaded is called last, once that
  // setup is done.
  ImageItemTest() {
    form = std::make_unique<QWidget>();
    doc = new TPrintPreview(form.get(), form.get());
    doc->SetName(QStringLiteral("PrintPreview"));
    doc->setGeometry(0, 0, 706, 624);
    doc->Loaded();
  }

  // The image is linked to doc before any load, so LoadFromFile sees the handlers and keep policy
  // a test has already set on doc.
  TPreviewImage* NewImage() {
    auto* image = new TPreviewImage(form.get());
    image->SetPrintPreview(doc);
    return image;
  }

  // Members are destroyed in reverse order, so the form goes first, then the temporary directory,
  // and the printer scope last.
  TTestPrinterScope printer;
  QTemporaryDir dir;
  std::unique_ptr<QWidget> form;
  TPrintPreview* doc;
};

}  // namespace

// Worked case: 3000 x 2000 halves to 1500 x 1000, then 750 x 500, then 375 x 250, and stops once
// both sides are at most 512. 1025 x 10 halves once to 512 x 5 with integer division. 512 x 512
// already fits, so the limit includes 512 itself.
TEST_F(ImageItemTest, PreviewsAreHalvedUntilTheyFitTheCachedSize) {
  struct {
    int w, h, pw, ph;
  } cases[] = {{3000, 2000, 375, 250}, {400, 300, 400, 300}, {1025, 10, 512, 5}, {512, 512, 512, 512}};
  for (const auto& c : cases) {
    TPreviewImage* image = NewImage();
    image->LoadFromFile(WritePicture(dir, QStringLiteral("p%1x%2.png").arg(c.w).arg(c.h), c.w, c.h));
    ASSERT_TRUE(image->HasPreview(0));
    EXPECT_EQ(image->GetPreview(0).size(), QSize(c.pw, c.ph)) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(image->ContentRatio(), static_cast<float>(c.w) / c.h);
    EXPECT_FALSE(image->HasBitmap());  // only while it is needed
    // GetBitmap(false) decodes the full picture on demand, whatever size the preview has.
    EXPECT_EQ(image->GetBitmap(false).size(), QSize(c.w, c.h));
    image->ReleaseBitmap();
    EXPECT_FALSE(image->HasBitmap());
  }
}

// Each row gives what should still be held after a turn: the rotation-0 preview, the full bitmap,
// and the file's bytes.
TEST_F(ImageItemTest, KeepingPoliciesAfterATurn) {
  const QString file = WritePicture(dir, QStringLiteral("turn.png"), 400, 300);
  struct {
    TBitmapCache policy;
    bool keepsRotation0, keepsBitmap, keepsStream;
  } cases[] = {
      {bcNone, false, false, false},
      {bcCompressed, false, false, true},
      {bcUncompressed, true, true, false},
  };
  for (const auto& c : cases) {
    doc->SetKeepBitmapsInMemory(c.policy);
    TPreviewImage* image = NewImage();
    image->LoadFromFile(file);
    image->Rotate(1);
    // One quarter turn swaps the sides, so 400 x 300 previews as 300 x 400.
    EXPECT_EQ(image->GetPreview(1).size(), QSize(300, 400));
    EXPECT_TRUE(image->HasPreview(1));
    EXPECT_EQ(image->HasPreview(0), c.keepsRotation0) << c.policy;
    EXPECT_EQ(image->HasBitmap(), c.keepsBitmap) << c.policy;
    EXPECT_EQ(image->HasStream() && image->Stream().size() > 0, c.keepsStream) << c.policy;
    // AspectRatio follows the turn, 300 / 400 = 0.75, while ContentRatio stays the unturned 400 /
    // 300.
    EXPECT_FLOAT_EQ(image->AspectRatio(), 0.75f);
    // FreeCache(true) drops even the preview of the current rotation, under every policy.
    image->FreeCache(true);
    EXPECT_FALSE(image->HasPreview(1));
  }
}

TEST_F(ImageItemTest, AMissingFileGivesTheErrorPicture) {
  TPreviewImage* image = NewImage();
  image->LoadFromFile(dir.filePath(QStringLiteral("gone/holiday.jpg")));
  // A missing file does not throw; the item switches to the square error picture, so ContentRatio
  // becomes 1.
  EXPECT_EQ(image->GetBitmap(true).size(), QSize(ErrorPictureSize, ErrorPictureSize));
  EXPECT_FLOAT_EQ(image->ContentRatio(), 1.0f);
  EXPECT_TRUE(image->GetDescription().startsWith(QStringLiteral("<P align=\"left\">Error loading file <BR>")))
      << image->GetDescription().toStdString();
  EXPECT_TRUE(image->GetDescription().endsWith(QStringLiteral("<BR>")));
  // The picture is not blank: something is written on it.
  const QImage& preview = image->GetPreview(0);
  // Scans for any pixel that is not white and stops at the first one it finds.
  bool ink = false;
  for (int y = 0; y < preview.height() && !ink; ++y)
    for (int x = 0; x < preview.width() && !ink; ++x) ink = preview.pixelColor(x, y) != QColor(Qt::white);
  EXPECT_TRUE(ink);
  // It tells why, with the name, where the pointer rests on it.
  EXPECT_TRUE(image->LoadError().contains(QStringLiteral("not found"))) << image->LoadError().toStdString();
  // The picture is saved only when the variable names a folder, so it can be looked at by eye.
  if (qEnvironmentVariableIsSet("TAVORA_SHOTS")) preview.save(qEnvironmentVariable("TAVORA_SHOTS") + "/error-picture.png");
  // An empty name throws, unlike a name whose file is missing.
  EXPECT_EQ(MessageOf<Exception>([&] { image->LoadFromFile(QString()); }),
            QStringLiteral("No filename provided in TPreviewImage.LoadFromFile"));
}

// The handler is called twice: once for the screen preview, with a size limit, and once for the
// full bitmap, with 0 meaning no limit.
TEST_F(ImageItemTest, ALoadingHandlerDecodesAndGetsTheReducedSizeForTheScreen) {
  const QString file = WritePicture(dir, QStringLiteral("handled.png"), 2048, 1024);
  QList<int> sizes;
  QList<qint64> streamSizes;
  doc->OnLoadingBitmap = [&](bool& handled, QImage& bitmap, const QString& name, QIODevice* stream, int maxSize) {
    sizes << maxSize;
    streamSizes << (stream ? stream->size() : -1);
    QImageReader reader(name);
    // The height is half the limit only because the test picture is 2 : 1, so 512 gives 512 x 256.
    if (maxSize > 0) reader.setScaledSize(QSize(maxSize, maxSize / 2));
    bitmap = reader.read().convertToFormat(QImage::Format_RGB888);
    handled = true;
  };
  TPreviewImage* image = NewImage();
  image->LoadFromFile(file);
  EXPECT_EQ(image->GetPreview(0).size(), QSize(512, 256));
  EXPECT_EQ(image->GetBitmap(false).size(), QSize(2048, 1024));  // full size for printing
  // The screen call asks for 512 and the print-size call for 0, in that order.
  EXPECT_EQ(sizes, (QList<int>{512, 0}));
  ASSERT_EQ(streamSizes.size(), 2);
  // The first call gets a stream that holds exactly the file's bytes.
  EXPECT_EQ(streamSizes[0], QFileInfo(file).size());  // the file's bytes are kept
}

// 100 x 50 in RGB888 is 100 * 50 * 3 = 15000 bytes. This holds for the bitmap and for the preview,
// since 100 x 50 already fits and is not halved.
TEST_F(ImageItemTest, APictureFromABitmapKeepsItAndCountsItsMemory) {
  QImage bitmap(100, 50, QImage::Format_RGB888);
  bitmap.fill(Qt::red);
  TPreviewImage* image = NewImage();
  image->CopyBitmap(bitmap);
  ASSERT_TRUE(image->HasStream());
  const qint64 stream = image->Stream().size();
  // The encoded stream is larger than the raw 15000 pixel bytes.
  EXPECT_GT(stream, 15000);  // a lossless bitmap file
  // Memory counts the bitmap, the preview and the stream bytes.
  EXPECT_EQ(image->GetMemoryUsed(), 15000 + 15000 + stream);
  image->FreeCache(true);
  // A copied bitmap has no file to decode again from, so FreeCache keeps it and drops only the
  // preview's 15000 bytes.
  EXPECT_TRUE(image->HasBitmap());  // no file to read it again from
  EXPECT_EQ(image->GetMemoryUsed(), 15000 + stream);
  EXPECT_FLOAT_EQ(image->AspectRatio(), 2.0f);
  EXPECT_EQ(MessageOf<Exception>([&] { image->CopyBitmap(QImage()); }),
            QStringLiteral("No Bitmap provided in TPreviewImage.CopyBitmap"));

  // An encoding handler stores its own form.
  doc->OnSaveBitmap = [](bool& handled, QString&, bool toStream, const QImage& b, QIODevice* s) {
    // The handler is asked for the stream form, and the stored bytes then begin with the PNG
    // signature.
    EXPECT_TRUE(toStream);
    handled = b.save(s, "PNG");
  };
  TPreviewImage* encoded = NewImage();
  encoded->CopyBitmap(bitmap);
  EXPECT_TRUE(encoded->Stream().buffer().startsWith("\x89PNG"));
}

TEST_F(ImageItemTest, AddFileAndAddBitmapSizeAndPlaceThePicture) {
  QStringList changes;
  doc->OnChanged = [&](QObject*, const QString& d) { changes << d; };
  IPreviewable* landscape = doc->AddFile(WritePicture(dir, QStringLiteral("wide.png"), 300, 200), 0);
  ASSERT_NE(landscape, nullptr);
  // The numbers read as tenths of a millimetre: 6 in = 152.4 mm = 1524 and 4 in = 101.6 mm = 1016.
  EXPECT_EQ(landscape->GetPrintWidth(), 1524);  // the default 6 x 4 inch box
  EXPECT_EQ(landscape->GetPrintHeight(), 1016);
  EXPECT_EQ(landscape->GetDescription(), QStringLiteral("wide.png"));
  // A portrait picture turns the default box. afKeepSelection adds to the selection instead of
  // replacing it.
  IPreviewable* portrait = doc->AddFile(WritePicture(dir, QStringLiteral("tall.png"), 200, 300), afKeepSelection);
  EXPECT_EQ(portrait->GetPrintWidth(), 1016);  // turned box
  EXPECT_EQ(portrait->GetPrintHeight(), 1524);
  EXPECT_EQ(doc->SelectedCount(), 2);  // kept the first selected
  QImage scan(400, 400, QImage::Format_RGB888);
  scan.fill(Qt::blue);
  // Flags of 0 replace the selection, so only the new item stays selected. The given name becomes
  // its description.
  IPreviewable* scanned = doc->AddBitmap(QStringLiteral("TWAIN"), scan, 0);
  EXPECT_EQ(scanned->GetDescription(), QStringLiteral("TWAIN"));
  EXPECT_EQ(doc->SelectedCount(), 1);
  // Each add fires one change text, whether it came from a file or a bitmap.
  EXPECT_EQ(changes, (QStringList{"Add File(s)", "Add File(s)", "Add File(s)"}));
  // Every added item has a page preview.
  for (int i = 0; i < doc->Items().Count(); ++i) EXPECT_NE(doc->Items().Previewable(i)->GetPagePreview(), nullptr);
}

TEST_F(ImageItemTest, AddFromDirectoryTakesTheMaskedNames) {
  // The files are empty, so only their names matter to the masks.
  for (const char* name : {"a.jpg", "b.PNG", "c.gif", "readme", "d."}) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // A folder named like a picture also matches a mask and is added.
  QDir(dir.path()).mkdir(QStringLiteral("sub.jpg"));
  EXPECT_TRUE(Paths::MatchesMaskList(QStringLiteral("x/a.jpg"), QStringLiteral("*.JPG;*.PNG;")));
  struct {
    QString masks;
    QStringList added;
  } cases[] = {
      {QStringLiteral("*.JPG;*.PNG;"), {"a.jpg", "b.PNG", "sub.jpg"}},
      {QStringLiteral("*.JPG;*.PNG"), {"a.jpg", "b.PNG", "sub.jpg"}},
      {QStringLiteral("*.*"), {"a.jpg", "b.PNG", "c.gif", "d.", "readme", "sub.jpg"}},
      // Names without an extension are taken by the catch-all only.
      {QStringLiteral("*.AAA;*.GIF"), {"c.gif"}},
  };
  for (const auto& c : cases) {
    // ClearAll empties the list so each case counts only its own additions.
    doc->ClearAll();
    QStringList progress;
    doc->OnProgress = [&](QObject*, const QString& m, float) { progress << m; };
    doc->AddFromDirectory(dir.path(), c.masks, 0);
    QStringList added;
    for (int i = 0; i < doc->Items().Count(); ++i) added << doc->Items().Previewable(i)->GetDescription();
    added.sort();
    EXPECT_EQ(added, c.added) << c.masks.toStdString();
    EXPECT_EQ(progress.last(), QStringLiteral("Adding files from directory: Complete"));
    // The update lock is back at zero after each run, and again after the failing call below.
    EXPECT_EQ(doc->UpdateLock(), 0);
  }
  EXPECT_EQ(MessageOf<Exception>([&] { doc->AddFromDirectory(dir.filePath(QStringLiteral("nope")), "*.*", 0); }),
            QStringLiteral("Invalid Directory: %1").arg(dir.filePath(QStringLiteral("nope"))));
  EXPECT_EQ(doc->UpdateLock(), 0);
}

TEST_F(ImageItemTest, CommandsOnTheSelectedItems) {
  QStringList changes;
  for (int i = 0; i < 3; ++i) doc->AddFile(WritePicture(dir, QStringLiteral("c%1.png").arg(i), 300, 200), afKeepSelection);
  doc->OnChanged = [&](QObject*, const QString& d) { changes << d; };
  // SelectItems(0) leaves nothing selected, so the delete and rotate calls after it fire no
  // change.
  doc->SelectItems(0);
  changes.clear();
  doc->DeleteSelected();  // nothing selected: nothing happens
  doc->RotateSelected(1);
  EXPECT_TRUE(changes.isEmpty());

  TPreviewItem* a = doc->Items().Item(0);
  TPreviewItem* b = doc->Items().Item(1);
  a->SetSelected(true);
  b->SetSelected(true);
  // A manual rotate clears poCanAutoRotate.
  a->SetOptions(a->GetOptions() | poCanAutoRotate);
  doc->RotateSelected(1);
  EXPECT_EQ(a->_IntRotation(), 1);
  EXPECT_EQ(b->_IntRotation(), 1);
  EXPECT_FALSE(a->GetOptions().testFlag(poCanAutoRotate));
  EXPECT_EQ(changes, QStringList{QStringLiteral("Rotate")});

  // On an automatic page the reflow fits the turned pictures (2 : 3) into
  // the new boxes again.
  doc->ResizeSelected(500, 400, 0);
  // The 300 x 200 pictures turn to 200 x 300. In the 500 x 400 box the height limits, so the width
  // is 400 * 2 / 3 = 266.7, which rounds to 267. The resize also clears poCanAutoSize.
  EXPECT_EQ(a->PrintWidth(), 267);
  EXPECT_EQ(a->PrintHeight(), 400);
  EXPECT_EQ(b->PrintHeight(), 400);
  EXPECT_FALSE(a->GetOptions().testFlag(poCanAutoSize));
  EXPECT_EQ(changes.last(), QStringLiteral("Item(s) resize"));

  // QPointer becomes null when an item is deleted, which shows that both selected items were
  // destroyed and not only removed from the list.
  const QPointer<TPreviewItem> pa = a, pb = b;
  doc->DeleteSelected();
  EXPECT_TRUE(pa.isNull());
  EXPECT_TRUE(pb.isNull());
  EXPECT_EQ(doc->Items().Count(), 1);
  EXPECT_EQ(doc->SelectedItem(), nullptr);
  EXPECT_EQ(changes.last(), QStringLiteral("Item(s) delete"));
}

// The loading handler the program uses: the picture layer's scaled reader,
// the kept bytes first.
TEST_F(ImageItemTest, ThePictureLayerLoadsReducedForTheScreenAndFromTheKeptBytes) {
  // The loader used in the program.
  doc->OnLoadingBitmap = PictureLayerLoader();
  QImage photo(4000, 3000, QImage::Format_RGB888);
  photo.fill(QColor(30, 120, 200));
  const QString file = dir.filePath(QStringLiteral("photo.jpg"));
  Images::WriteFile(photo, file);
  TPreviewImage* image = NewImage();
  image->LoadFromFile(file);
  // Decoded at 1/4 (1000 x 750, at least 512 each way), then halved once.
  EXPECT_EQ(image->GetPreview(0).size(), QSize(500, 375));
  EXPECT_FLOAT_EQ(image->ContentRatio(), 4.0f / 3.0f);
  // The file goes; the kept bytes still print at full size.
  QFile::remove(file);
  // With the file removed, the full bitmap is decoded from the bytes the item kept.
  EXPECT_EQ(image->GetBitmap(false).size(), QSize(4000, 3000));
  image->ReleaseBitmap();
  // Without the kept bytes (policy bcNone) a vanished file gives the error picture.
  doc->SetKeepBitmapsInMemory(bcNone);
  Images::WriteFile(photo, file);
  TPreviewImage* uncached = NewImage();
  uncached->LoadFromFile(file);
  QFile::remove(file);
  EXPECT_EQ(uncached->GetBitmap(false).size(), QSize(ErrorPictureSize, ErrorPictureSize));
}

// A phone's photo goes on the page like any other; a damaged one becomes
// the error picture, with the picture layer's reason under the pointer.
TEST_F(ImageItemTest, HeifPhotosAreShownAndPrintedAndADamagedOneGivesTheErrorPicture) {
  // The test skips when the encoder program needed for the picture is missing.
  if (ImageFixtures::HeifEncProgram().isEmpty()) GTEST_SKIP() << "heif-enc (package libheif-examples) is missing";
  doc->OnLoadingBitmap = PictureLayerLoader();
  QImage photo(1200, 800, QImage::Format_RGB888);
  photo.fill(QColor(30, 120, 200));
  const QByteArray heic = ImageFixtures::HeifEncPicture(photo, "heic");
  const QString file = dir.filePath(QStringLiteral("IMG_0001.HEIC"));
  ImageFixtures::WriteBytes(file, heic);
  TPreviewImage* image = NewImage();
  image->LoadFromFile(file);
  EXPECT_TRUE(image->LoadError().isEmpty()) << image->LoadError().toStdString();
  EXPECT_FLOAT_EQ(image->ContentRatio(), 1.5f);
  // 1200 x 800 halves to 600 x 400, then to 300 x 200.
  EXPECT_EQ(image->GetPreview(0).size(), QSize(300, 200));  // halved until it fits
  // A tolerance of 12 allows for lossy encoding of the flat colour.
  ImageFixtures::ExpectNear(image->GetPreview(0).pixelColor(150, 100), QColor(30, 120, 200), 12);
  EXPECT_EQ(image->GetBitmap(false).size(), QSize(1200, 800));
  image->ReleaseBitmap();

  const QString cut = dir.filePath(QStringLiteral("IMG_0002.HEIC"));
  // Cutting the bytes to two thirds makes the decoder fail, and its reason ends up in LoadError.
  ImageFixtures::WriteBytes(cut, heic.left(heic.size() * 2 / 3));
  TPreviewImage* damaged = NewImage();
  damaged->LoadFromFile(cut);
  EXPECT_EQ(damaged->GetBitmap(true).size(), QSize(ErrorPictureSize, ErrorPictureSize));
  EXPECT_TRUE(damaged->LoadError().contains(QStringLiteral("Unable to read the HEIF picture")))
      << damaged->LoadError().toStdString();
}

// Printing asks the loader for no more than the printed size.
TEST_F(ImageItemTest, PrintingReadsThePictureAtThePrintedSize) {
  QList<int> sizes;
  doc->OnLoadingBitmap = [&](bool& handled, QImage& bitmap, const QString& name, QIODevice* stream, int maxSize) {
    sizes << maxSize;
    bitmap = Images::ReadScaled(name, stream, maxSize);
    handled = true;
  };
  QImage photo(4000, 3000, QImage::Format_RGB888);
  photo.fill(QColor(200, 30, 30));
  const QString file = dir.filePath(QStringLiteral("print.jpg"));
  Images::WriteFile(photo, file);
  TPreviewImage* image = NewImage();
  image->LoadFromFile(file);
  // The image goes on the first page before its print bounds are set.
  doc->Pages()[0]->AddPreviewItem(image, false);
  // In tenths of a millimetre, 1000 is 100 mm, and 100 / 25.4 * 300 gives about 1181 pixels.
  image->SetPrintBounds(300, 300, 1000, 750);  // 300 dpi: 1181 x 886 pixels
  sizes.clear();
  QList<QSize> offered;
  image->OnPrintImage = [&](bool& handled, const QImage& bitmap, QPainter*, const TPrinterSettings&, int, int, int w,
                            int h) {
    offered << bitmap.size();
    EXPECT_GE(bitmap.width(), w);
    EXPECT_GE(bitmap.height(), h);
    handled = true;
  };
  printer->BeginDoc();
  image->PrintTo(printer->Canvas(), 0, 0);
  printer->EndDoc();
  ASSERT_EQ(sizes.size(), 1);
  // A single load is asked for at least the printed pixel width.
  EXPECT_GE(sizes[0], 1181);
  ASSERT_EQ(offered.size(), 1);
  // Decoding at 1/4 would give 1000 x 750, which is below 1181 x 886, so the reader takes 1/2 and
  // gives 2000 x 1500.
  EXPECT_EQ(offered[0], QSize(2000, 1500));  // decoded at 1/2, not at full size
  // The bitmap is released again once it has been printed.
  EXPECT_FALSE(image->HasBitmap());
}

// A picture keeps its own bytes: deleted, or replaced by another picture of
// the same name, its file still gives the picture it was when it was added,
// for printing and for saving; the kept bytes cost no private memory.
TEST_F(ImageItemTest, APictureOutlivesItsFileBeingDeletedOrReplaced) {
  doc->OnLoadingBitmap = PictureLayerLoader();
  struct TCase {
    const char* What;
    bool Replace;
  } cases[] = {{"deleted", false}, {"replaced", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const QString file = WritePicture(dir, QStringLiteral("beach.png"), 640, 480);
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    TPreviewImage* image = NewImage();
    image->LoadFromFile(file);
    // Only when the kept bytes are mapped from the file do they count as no memory. The preview
    // alone is then 320 x 240 x 3, since 640 x 480 halves once.
    if (image->Stream().IsMapped()) {
      EXPECT_EQ(image->GetMemoryUsed(), 3 * 320 * 240);  // the preview alone
    }
    ASSERT_TRUE(QFile::remove(file));
    if (c.Replace) {
      const QString other = WritePicture(dir, QStringLiteral("other.png"), 100, 700);
      // The 100 x 700 picture now has the old name. The item must still give 640 x 480.
      ASSERT_TRUE(QFile::rename(other, file));
    }
    const QImage full = image->GetBitmap(false);
    EXPECT_EQ(full.size(), QSize(640, 480));
    image->ReleaseBitmap();
    // The kept bytes are the original file's bytes.
    EXPECT_EQ(image->Stream().data(), bytes);
    QBuffer saved;
    saved.open(QIODevice::ReadWrite);
    image->WriteAdditionalData(saved, false, QStringLiteral("SAVE_IMAGES"));
    // Saving with the SAVE_IMAGES option writes the kept bytes; the test checks that the first 64
    // of them are found in the output.
    EXPECT_TRUE(saved.data().contains(bytes.left(64)));
    // The file is removed so the next case writes a fresh picture of the same name.
    QFile::remove(file);
  }
}
