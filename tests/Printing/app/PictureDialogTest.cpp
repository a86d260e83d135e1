#include "Printing/app/OpenPictureDialogU.h"

#include "Printing/app/modSharedU.h"
#include "TestSupport.h"
#include "platform/images/HeifFixtures.h"
#include "platform/images/Images.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QListView>
#include <QTreeView>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A photo-like picture, quick to make at any size.
QString WritePhoto(const QTemporaryDir& Dir, const QString& Name, int W, int H) {
  QImage image(W, H, QImage::Format_RGB888);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, H);
  sky.setColorAt(0, QColor(70, 130, 200));
  sky.setColorAt(0.6, QColor(200, 220, 240));
  sky.setColorAt(0.61, QColor(60, 120, 50));
  sky.setColorAt(1, QColor(30, 70, 20));
  p.fillRect(image.rect(), sky);
  QRadialGradient sun(W * 0.7, H * 0.25, H * 0.15);
  sun.setColorAt(0, QColor(255, 240, 150));
  sun.setColorAt(1, QColor(255, 200, 80, 0));
  p.setBrush(sun);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(W * 0.7, H * 0.25), H * 0.15, H * 0.15);
  p.setBrush(QColor(120, 60, 30));
  p.drawRect(QRectF(W * 0.2, H * 0.45, W * 0.2, H * 0.25));
  p.end();
  const QString path = Dir.filePath(Name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Images::WriteJpeg(image));
  return path;
}

class PictureDialogTest : public ::testing::Test {
protected:
  PictureDialogTest() { shared = std::make_unique<TmodShared>(); }
  TOpenPictureDialog& Dialog() { return shared->OpenPictureDialog1(); }

  QTemporaryDir dir;
  std::unique_ptr<TmodShared> shared;
};

}  // namespace

TEST_F(PictureDialogTest, TheFiltersAreAllGraphicsThenOnePerFormat) {
  const QStringList names{"All graphics",
                          "TIFF Bitmap (TIF;TIFF)",
                          "CompuServe Bitmap (GIF)",
                          "JPEG Bitmap (JPG;JPEG;JPE)",
                          "PaintBrush (PCX)",
                          "Windows Bitmap (BMP;DIB;RLE)",
                          "Windows Icon (ICO)",
                          "Windows Cursor (CUR)",
                          "Portable Network Graphics (PNG)",
                          "Windows Metafile (WMF)",
                          "Enhanced Windows Metafile (EMF)",
                          "Targa Bitmap (TGA;TARGA;VDA;ICB;VST;PIX)",
                          "Portable Pixmap, GreyMap, BitMap (PXM;PPM;PGM;PBM)",
                          "High Efficiency Image File (HEIC;HEIF;AVIF)",
                          "Video for Windows (AVI)"};
  EXPECT_EQ(TOpenPictureDialog::PictureFilterNames(), names);
  EXPECT_EQ(Dialog().nameFilters(), TOpenPictureDialog::PictureFilters());
  auto* combo = Dialog().findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(combo, nullptr);
  QStringList shown;
  for (int i = 0; i < combo->count(); ++i) shown.append(combo->itemText(i));
  EXPECT_EQ(shown, names);  // the patterns stay behind the names
  EXPECT_FALSE(Dialog().testOption(QFileDialog::DontUseNativeDialog) == false);
}

// Patterns match file names whatever their case: cameras write
// IMG_0001.JPG.
TEST_F(PictureDialogTest, PatternsMatchFileNamesInAnyCase) {
  const QStringList filters = TOpenPictureDialog::PictureFilters();
  auto matches = [&](int Filter, const QString& File) {
    const QString f = filters[Filter];
    const QString patterns = f.mid(f.lastIndexOf(QLatin1Char('(')) + 1).chopped(1);
    for (const QString& p : patterns.split(QLatin1Char(' ')))
      if (QRegularExpression::fromWildcard(p, Qt::CaseSensitive).match(File).hasMatch()) return true;
    return false;
  };
  struct {
    int filter;
    const char* file;
    bool expected;
  } cases[] = {
      {3, "IMG_0001.JPG", true}, {3, "holiday.jpeg", true}, {3, "scan.Jpe", true}, {3, "notes.png", false},
      {0, "IMG_0001.JPG", true}, {0, "photo.TIFF", true},   {0, "clip.Avi", true}, {0, "notes.txt", false},
      {11, "old.VST", true},     {12, "grey.pgm", true},    {1, "a.tif.txt", false},
      {13, "IMG_0001.HEIC", true}, {13, "photo.heif", true}, {13, "photo.Avif", true}, {0, "IMG_0001.HEIC", true},
      {0, "photo.avif", true},   {13, "photo.jpg", false},
  };
  for (const auto& c : cases) EXPECT_EQ(matches(c.filter, QString::fromLatin1(c.file)), c.expected) << c.file;
}

// A folder (or a path ending with "/") is where the dialog opens, with no
// file name; any other path is offered as the file name.
TEST_F(PictureDialogTest, TheInitialPathIsAFolderOrAFileName) {
  QDir(dir.path()).mkdir(QStringLiteral("photos"));
  const QString photos = dir.filePath(QStringLiteral("photos"));
  const QString picture = WritePhoto(dir, QStringLiteral("a.jpg"), 64, 48);
  QString shownFolder, shownName;
  Dialog().OnExecute = [&](TOpenPictureDialog& D) {
    shownFolder = D.directory().absolutePath();
    shownName = D.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
  };
  struct {
    QString initial, folder, name;
  } cases[] = {
      {picture, dir.path(), "a.jpg"},
      {photos, photos, ""},
      {dir.filePath(QStringLiteral("photos/new.png")), photos, "new.png"},
      {dir.path() + QStringLiteral("/"), dir.path(), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shared->ChoosePicture(c.initial), QString()) << c.initial.toStdString();  // not accepted
    EXPECT_EQ(shownFolder, c.folder) << c.initial.toStdString();
    EXPECT_EQ(shownName, c.name) << c.initial.toStdString();
  }
}

TEST_F(PictureDialogTest, OneOrSeveralPicturesAreChosenAndCancelChoosesNone) {
  const QString a = WritePhoto(dir, QStringLiteral("a.jpg"), 64, 48);
  const QString b = WritePhoto(dir, QStringLiteral("b.jpg"), 48, 64);
  bool multiple = false;
  Dialog().OnExecute = [&](TOpenPictureDialog& D) {
    multiple = D.MultiSelect();
    // As the user does: b alone, or a and then b with Ctrl, in the file list.
    auto* view = D.findChild<QListView*>(QStringLiteral("listView"));
    auto* model = qobject_cast<QFileSystemModel*>(view->model());
    ASSERT_NE(model, nullptr);
    const auto flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    if (multiple) view->selectionModel()->select(model->index(a), flags);
    view->selectionModel()->select(model->index(b), flags);
    static_cast<QDialog&>(D).accept();  // as the Open button does
  };
  EXPECT_EQ(shared->ChoosePicture(dir.path()), b);
  EXPECT_FALSE(multiple);
  EXPECT_EQ(shared->ChoosePictures(dir.path()), (QStringList{a, b}));
  EXPECT_TRUE(multiple);

  Dialog().OnExecute = [](TOpenPictureDialog& D) { static_cast<QDialog&>(D).reject(); };
  EXPECT_EQ(shared->ChoosePicture(dir.path()), QString());
  EXPECT_EQ(shared->ChoosePictures(dir.path()), QStringList());

  // Without a hook the dialog runs through the dialog layer, which a test
  // answers by cancelling.
  Dialog().OnExecute = nullptr;
  EXPECT_EQ(shared->ChoosePictures(a), QStringList());
}

// Every use starts with nothing chosen, also in the folder of the last
// use: after names typed into the name field, a file added to the choice
// with Ctrl next time is the only one chosen (the folder itself, which the
// emptied name field stood for, is not).
TEST_F(PictureDialogTest, EveryUseStartsWithNothingChosen) {
  const QString a = WritePhoto(dir, QStringLiteral("a.jpg"), 64, 48);
  const QString b = WritePhoto(dir, QStringLiteral("b.jpg"), 48, 64);
  Dialog().OnExecute = [&](TOpenPictureDialog& D) {
    D.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("\"a.jpg\" \"b.jpg\""));
    static_cast<QDialog&>(D).accept();  // as the Open button does
  };
  EXPECT_EQ(shared->ChoosePictures(dir.path()), (QStringList{a, b}));
  Dialog().OnExecute = [&](TOpenPictureDialog& D) {
    auto* view = D.findChild<QListView*>(QStringLiteral("listView"));
    auto* model = qobject_cast<QFileSystemModel*>(view->model());
    ASSERT_NE(model, nullptr);
    view->selectionModel()->select(model->index(b), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    static_cast<QDialog&>(D).accept();
  };
  EXPECT_EQ(shared->ChoosePictures(dir.path()), QStringList{b});
}

// The preview shows the picture under the cursor, reduced into its square;
// a file that is no picture, or a folder, shows no picture and the dialog
// goes on.
TEST_F(PictureDialogTest, ThePreviewShowsThePictureUnderTheCursor) {
  const QString photo = WritePhoto(dir, QStringLiteral("photo.jpg"), 3000, 2000);
  const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
  {
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xff\xd8\xff\xe0 not really a JPEG");
  }
  TOpenPictureDialog& d = Dialog();
  Q_EMIT d.currentChanged(photo);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.PreviewFile() == photo; })) << "d.PreviewFile()";
  const QPixmap shown = d.Preview()->pixmap();
  EXPECT_LE(shown.width(), TOpenPictureDialog::PreviewSize);
  EXPECT_EQ(shown.width() * 2, shown.height() * 3);

  Q_EMIT d.currentChanged(broken);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.Preview()->text() == QStringLiteral("(No preview)"); })) << "d.Preview()->text()";
  EXPECT_TRUE(d.PreviewFile().isEmpty());
  Q_EMIT d.currentChanged(dir.path());
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.Preview()->text() == QStringLiteral("(None)"); })) << "d.Preview()->text()";
}

// A phone's photo, held upright: stored landscape, turned by its EXIF
// orientation.
TEST_F(PictureDialogTest, ThePreviewShowsAPhonesHeicPhotoUpright) {
  if (ImageFixtures::HeifEncProgram().isEmpty()) GTEST_SKIP() << "heif-enc (package libheif-examples) is missing";
  QFile jpeg(WritePhoto(dir, QStringLiteral("source.jpg"), 600, 400));
  ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
  const QByteArray upright = ImageFixtures::WithExifOrientation(jpeg.readAll(), 6, false);
  const QString heic = dir.filePath(QStringLiteral("IMG_0001.HEIC"));
  ImageFixtures::WriteBytes(heic, ImageFixtures::HeifEnc(upright, "jpg", {"-q", "80"}, "heic"));
  TOpenPictureDialog& d = Dialog();
  d.setDirectory(dir.path());
  d.show();
  Q_EMIT d.currentChanged(heic);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.PreviewFile() == heic; })) << d.Preview()->text().toStdString();
  const QPixmap shown = d.Preview()->pixmap();
  EXPECT_EQ(shown.height() * 2, shown.width() * 3);
  // Turned a quarter clockwise: the sky (the top of the stored picture) is
  // on the right.
  const QImage image = shown.toImage();
  const QColor right = image.pixelColor(image.width() - 3, image.height() / 2);
  const QColor left = image.pixelColor(2, image.height() / 2);
  EXPECT_GT(right.blue(), right.green()) << right.name().toStdString();
  EXPECT_GT(left.green(), left.blue()) << left.name().toStdString();
  EXPECT_TRUE(d.grab().save(qEnvironmentVariable("TAVORA_GRAB_DIR", dir.path()) + QStringLiteral("/picture-dialog-heic.png")));
  d.hide();
}

// The dialog as the user sees it, with the preview of a photo.
TEST_F(PictureDialogTest, TheDialogShowsItsPreviewBesideTheFiles) {
  WritePhoto(dir, QStringLiteral("IMG_0001.JPG"), 2400, 1600);
  WritePhoto(dir, QStringLiteral("IMG_0002.JPG"), 1600, 2400);
  TOpenPictureDialog& d = Dialog();
  d.setDirectory(dir.path());
  d.show();
  // The user clicks the first photo once the folder is listed, in the list
  // or the detail view, whichever is shown.
  QAbstractItemView* view = d.findChild<QListView*>(QStringLiteral("listView"));
  if (!view->isVisible()) view = d.findChild<QTreeView*>(QStringLiteral("treeView"));
  auto* model = qobject_cast<QFileSystemModel*>(view->model());
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) == 2; }));
  const QModelIndex first = model->index(dir.filePath(QStringLiteral("IMG_0001.JPG")));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(first).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.PreviewFile() == dir.filePath(QStringLiteral("IMG_0001.JPG")); })) << "d.PreviewFile()";
  const QImage grab = d.grab().toImage();
  const QString out = qEnvironmentVariable("TAVORA_GRAB_DIR", dir.path()) + QStringLiteral("/picture-dialog.png");
  EXPECT_TRUE(grab.save(out));
  // The preview sits right of the file list and shows the picture.
  const QRect preview(d.Preview()->mapTo(&d, QPoint(0, 0)), d.Preview()->size());
  EXPECT_GT(preview.left(), d.width() / 2);
  const QColor middle = grab.pixelColor(preview.center() + QPoint(0, -preview.height() / 6));
  EXPECT_GT(middle.blue(), middle.red());  // sky
  d.hide();
}
