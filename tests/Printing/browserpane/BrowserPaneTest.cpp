/*
 * Drives the browser pane, with its thumbnail grid and, when asked for, the preview frame, on a
 * test printer whose settings live in a temporary ini file. The fixture writes a units setup and
 * stores a "photos" folder as the saved current path, so each pane opens there. Make builds and
 * shows the widgets and records status reports. The helpers find commands by object name, click
 * grid cells, wait for thumbnails and sample their colours, and read back the pictures placed on
 * the document. The tests cover listing, the adding commands, display types, settings that are
 * read and written, the size limit, drives, the camera, favourites and dragging.
 */
#include "Printing/browser/BrowserU.h"

#include "Printing/acquire/CameraU.h"
#include "Printing/app/Preview.h"
#include "Printing/app/TipsU.h"
#include "Printing/app/modSharedU.h"
#include "Printing/browser/ThumbItemList.h"
#include "Printing/document/PreviewItemsU.h"
#include "TestShared.h"
#include "TestSupport.h"
#include "platform/IniFile.h"
#include "platform/images/HeifFixtures.h"
#include "platform/images/Images.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace {

const QColor kError(250, 0, 250);  // the error picture these tests give the grid


// An uncompressed 24-bit BMP of one colour: header and pixels, W x H.
void WriteBmp(const QString& File, int W, int H, QColor Colour) {
  // Each BMP row is padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded up to
  // 16; a width of 1000 gives 3000, which stays as it is.
  const int row = (W * 3 + 3) / 4 * 4;
  // The pixel bytes follow a 54-byte header; 1000 x 2000 gives 6,000,000 pixel bytes and 6,000,054
  // in all.
  const quint32 pixels = quint32(row) * quint32(H), size = 54 + pixels;
  QByteArray bytes(54, '\0');
  auto put32 = [&](int At, quint32 V) {
    for (int i = 0; i < 4; ++i) bytes[At + i] = char((V >> (8 * i)) & 0xff);
  };
  // The file signature, then the file size, the offset of the pixels, the info header size, the
  // width and the height.
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, quint32(W));
  put32(22, quint32(H));
  // One plane and 24 bits per pixel; the rest of the header stays zero, meaning no compression.
  bytes[26] = 1;
  bytes[28] = 24;
  put32(34, pixels);
  QByteArray line(row, '\0');
  // Pixels are stored blue, green, red.
  for (int x = 0; x < W; ++x) {
    line[3 * x] = char(Colour.blue());
    line[3 * x + 1] = char(Colour.green());
    line[3 * x + 2] = char(Colour.red());
  }
  bytes.reserve(int(size));
  // Every row is the same, so the bottom-up row order of a BMP does not matter here.
  for (int y = 0; y < H; ++y) bytes.append(line);
  QFile f(File);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), qint64(size));
}

// A small JPEG of one colour grown to at least Size bytes by comment
// segments after its start marker.
void WritePaddedJpeg(const QString& File, qint64 Size, QColor Colour) {
  const QByteArray jpeg = Images::WriteJpeg(SolidImage(80, 60, Colour));
  // Keeps the two start bytes, so that the padding segments follow them directly.
  QByteArray bytes = jpeg.left(2);
  bytes.reserve(Size + 70000);
  const QByteArray filler(65533, 'x');
  // Each segment is a comment marker with the length 0xFFFF, which counts its own two length bytes
  // plus the 65,533 filler bytes, so one segment adds 65,537 bytes. Segments are added until the
  // file, together with the rest of the real JPEG, reaches Size.
  while (bytes.size() + jpeg.size() - 2 < Size) {
    bytes.append(char(0xff)).append(char(0xfe)).append(char(0xff)).append(char(0xff)).append(filler);
  }
  // The real JPEG after its start marker ends the file, so it still decodes.
  bytes.append(jpeg.mid(2));
  QFile f(File);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// One report passed to the pane's OnStatus: its text and its progress.
struct TStatus {
  QString Text;
  float Progress;
};

// The pane and the editor frame on a test printer, with their own settings
// and data files, the pane opening at a folder of the test.
class BrowserPaneTest : public ::testing::Test {
protected:
  // One test printer with default info is in place for the whole test.
  BrowserPaneTest() : printer({TTestPrinter::TInfo()}) {
    // The ini text defines one unit, one paper size and one layout, with millimetres as the units
    // in use.
    shared = NewTestShared(dir,
                           "[Units]\nMillimetres=10\n[Short Units]\nMillimetres=mm\n[Sizes-Millimetres]\n"
                           "10 x 15 cm=1000,1500\n[Layouts]\nFull page=0.0000,0.0000,1.0000,1.0000;\n",
                           QStringLiteral("Millimetres"));
    // With tips off, no tip window appears over the pane.
    SetTipsEnabled(false);
    folder = dir.filePath(QStringLiteral("photos"));
    QDir().mkpath(folder);
    // The pane opens at the saved current path, so every test starts in its own photos folder.
    Ini().WriteString(QStringLiteral("Saved"), QStringLiteral("Current Path"), folder);
    // Dialogs recorded by earlier tests are cleared, so the counts of dialogs asked for start at
    // zero.
    TestDialogs().Clear();
  }
  // The pane, which SetPreview gave the frame, goes first, so the frame outlives it.
  ~BrowserPaneTest() override {
    browser.reset();
    frame.reset();
  }

  TIniFile& Ini() { return shared->GetIniFile(); }
  // Writes a W x H picture into the photos folder and returns its full path.
  QString Picture(const QString& Name, int W = 60, int H = 40) {
    return WritePicture(dir, QStringLiteral("photos/") + Name, W, H);
  }
  // Writes an 80 x 60 JPEG of one colour and returns its path; the colour is what ThumbColour
  // later looks for.
  QString Jpeg(const QString& Name, QColor Colour) {
    const QString file = folder + QLatin1Char('/') + Name;
    Images::WriteFileBytes(file, Images::WriteJpeg(SolidImage(80, 60, Colour)));
    return file;
  }

  // The frame (when asked for) and the pane, shown.
  void Make(bool WithFrame = true) {
    if (WithFrame) {
      // The frame is sized, shown and marked Loaded before the pane gets it through SetPreview.
      frame = std::make_unique<TfrmPreview>();
      frame->resize(500, 400);
      frame->show();
      frame->PrintPreview->Loaded();
    }
    browser = std::make_unique<TfrmBrowser>();
    browser->resize(300, 500);
    browser->SetPreview(frame.get());
    // Every status report is kept in order, so tests can check both the last report and the
    // reports about loading.
    browser->OnStatus = [this](QObject*, const QString& S, float P) { statuses.append({S, P}); };
    browser->show();
    // Waiting until the window is exposed lets clicks and grabs work on laid-out, painted widgets.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
  }

  TlbxIEThumbGrid& Grid() { return *browser->lbxIEThumbGrid1; }
  // Returns nullptr when the pane has no action of that object name.
  QAction* Action(const char* Name) { return browser->findChild<QAction*>(QString::fromLatin1(Name)); }
  // Asserts that the command exists and is enabled, so that a disabled command fails the test
  // instead of quietly doing nothing.
  void Trigger(const char* Name) {
    QAction* a = Action(Name);
    ASSERT_NE(a, nullptr) << Name;
    ASSERT_TRUE(a->isEnabled()) << Name;
    a->trigger();
  }
  void Click(int Index, Qt::KeyboardModifiers Modifiers = {}) {
    // Clicks the middle of the cell at Index in the grid's viewport.
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, Modifiers, Grid().ItemRect(Index).center());
  }
  // Paints, waits for every thumbnail asked for, and paints again.
  QImage Settled() {
    // The first grab paints, and painting asks for the thumbnails of the cells in view.
    Grid().viewport()->grab();
    // QTRY_VERIFY returns from its function on failure, so it runs inside a lambda returning void;
    // Settled returns an image. It waits up to 20 s.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(Grid().PendingThumbnails() == 0, 20000); }();
    return Grid().viewport()->grab().toImage();
  }
  // Samples the middle of the thumbnail area: cell origin, plus padding, plus 2, plus half the
  // thumbnail size. For a cell at (10, 20) with padding 4 and a 100 x 80 thumbnail, that is (66,
  // 66).
  QColor ThumbColour(const QImage& Shot, int Index) {
    const QRect cell = Grid().ItemRect(Index);
    const int pad = Grid().CellPadding();
    return Shot.pixelColor(cell.x() + pad + 2 + Grid().ThumbnailWidth() / 2,
                           cell.y() + pad + 2 + Grid().ThumbnailHeight() / 2);
  }

  // The pictures of the document in order, and whether each has a caption
  // attached and may be turned by the layout.
  struct TAdded {
    QString FileName;
    bool Captioned;
    bool AutoRotate;
  };
  // Only TPreviewImage items are listed; other items of the document are skipped. An attached item
  // counts as a caption.
  QList<TAdded> Added() {
    QList<TAdded> result;
    const TPreviewItems& items = frame->PrintPreview->Items();
    for (int i = 0; i < items.Count(); ++i)
      if (auto* image = qobject_cast<TPreviewImage*>(items[i]))
        result.append({image->FileName(), image->AttachedPreviewItem() != nullptr,
                       image->Options().testFlag(poCanAutoRotate)});
    return result;
  }
  QStringList AddedNames() {
    QStringList names;
    for (const TAdded& a : Added()) names.append(a.FileName);
    return names;
  }

  // The printer scope is declared first and so is destroyed last, after the pane and the frame.
  TTestPrinterScope printer;
  QTemporaryDir dir;
  QString folder;
  std::unique_ptr<TmodShared> shared;
  std::unique_ptr<TfrmPreview> frame;
  std::unique_ptr<TfrmBrowser> browser;
  QList<TStatus> statuses;
};

TEST_F(BrowserPaneTest, CommandsCarryTheirCaptionsAndShortcuts) {
  // No frame is needed, since only the commands are looked at.
  Make(false);
  struct TCase {
    const char* Name;
    const char* Caption;
    const char* Shortcut;
  };
  const TCase cases[] = {
      {"actPrintImage", "Add &Image(s)", "Ctrl+I"},
      {"actPrintImageWithText", "Add Image(s) With &Text", "Ctrl+Alt+I"},
      {"actAddAllImages", "&Add All Images", "Ctrl+Shift+A"},
      {"actAddAllImagesText", "Add All &With Text", "Ctrl+Alt+A"},
      {"actCamera", "Open &Camera Folder", ""},
      {"actCameraThumbs", "Create Camera T&humbnails", ""},
      {"actRefreshFolder", "Refresh Folder", ""},
      {"actAddFavorites", "Add Folder to &Favorites", ""},
      {"actDeleteFavorites", "&Remove Folder from Favorites", ""},
      {"actLargeIcon", "Large Icon", ""},
      {"actSmallIcon", "Small Icon", ""},
      {"actIconInfo", "Icon Info", ""},
      {"actFilename", "Show Filename only", ""},
  };
  for (const TCase& c : cases) {
    QAction* a = Action(c.Name);
    ASSERT_NE(a, nullptr) << c.Name;
    EXPECT_EQ(a->text(), QString::fromUtf8(c.Caption)) << c.Name;
    EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(c.Shortcut))) << c.Name;
  }
  // Ten drive commands exist, actDrive1 to actDrive10, whether or not they are shown.
  for (int t = 1; t <= 10; ++t) EXPECT_NE(browser->findChild<QAction*>(QStringLiteral("actDrive%1").arg(t)), nullptr);
  // The grid's popup offers the add commands, the display types and the refresh.
  const QList<QAction*> popup = browser->pmnuGrid->actions();
  for (const char* name : {"actPrintImage", "actPrintImageWithText", "actAddAllImages", "actAddAllImagesText",
                           "actRefreshFolder"})
    EXPECT_TRUE(popup.contains(Action(name))) << name;
  EXPECT_TRUE(popup.contains(browser->mnuFileDisplayType->menuAction()));
}

TEST_F(BrowserPaneTest, TheShownFolderListsItsPicturesAndEnablesAddAllFromTwoOn) {
  struct TCase {
    int Pictures;
    bool AddAll;
  };
  // For 0, 1 and 2 pictures the folder is made afresh and a new pane reads it.
  for (const TCase c : {TCase{0, false}, TCase{1, false}, TCase{2, true}}) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QStringList expected;
    for (int i = 0; i < c.Pictures; ++i) expected.append(Picture(QStringLiteral("p%1.png").arg(i)));
    // An empty text file is put beside the pictures; it must not be listed.
    QFile(folder + QStringLiteral("/notes.txt")).open(QIODevice::WriteOnly);
    // The old pane goes before Make, so the new one reads the folder as it is now.
    browser.reset();
    Make(false);
    EXPECT_TRUE(browser->Ready());
    EXPECT_EQ(browser->CurrentPath(), folder);
    EXPECT_EQ(browser->lbxFiles->Items(), expected) << c.Pictures;
    EXPECT_EQ(Action("actAddAllImages")->isEnabled(), c.AddAll) << c.Pictures;
    EXPECT_EQ(Action("actAddAllImagesText")->isEnabled(), c.AddAll) << c.Pictures;
    // Nothing is selected yet, so adding the selection stays disabled.
    EXPECT_FALSE(Action("actPrintImage")->isEnabled());
    EXPECT_FALSE(Action("actPrintImageWithText")->isEnabled());
  }
  // No dialog was asked for in any of the cases.
  EXPECT_EQ(TestDialogs().Asked().size(), 0);
}

// Names sort without regard to case and with numbers compared by value: img1, IMG2, img10, then
// img011, since 11 is greater than 10.
TEST_F(BrowserPaneTest, PicturesAreListedInNameOrderWithNumbersByValue) {
  for (const char* name : {"img011.jpg", "img10.jpg", "IMG2.jpg", "img1.jpg", "b.png"}) Picture(QString::fromLatin1(name));
  Make(false);
  const QStringList expected = {folder + "/b.png", folder + "/img1.jpg", folder + "/IMG2.jpg", folder + "/img10.jpg",
                                folder + "/img011.jpg"};
  EXPECT_EQ(browser->lbxFiles->Items(), expected);
}

TEST_F(BrowserPaneTest, AFolderThatIsGoneIsReportedAndLeavesTheGridEmpty) {
  Picture(QStringLiteral("a.png"));
  Picture(QStringLiteral("b.png"));
  Make(false);
  ASSERT_EQ(browser->lbxFiles->Count(), 2);
  const QString gone = dir.filePath(QStringLiteral("gone"));
  browser->SetCurrentPath(gone);
  // Changing to a missing folder shows one message naming it.
  EXPECT_EQ(TestDialogs().Texts(), QStringList{QStringLiteral("Unable to change to the directory, ") + gone + "."});
  EXPECT_EQ(browser->lbxFiles->Count(), 0);
  EXPECT_FALSE(Action("actAddAllImages")->isEnabled());
  // After the failure the pane is still ready, with an empty grid and add-all disabled.
  EXPECT_TRUE(browser->Ready());
}

TEST_F(BrowserPaneTest, AStoredFolderThatIsGoneOpensThePicturesFolderOrHome) {
  Ini().WriteString(QStringLiteral("Saved"), QStringLiteral("Current Path"), dir.filePath(QStringLiteral("gone")));
  Make(false);
  // The stored path is missing, so the pane falls back to the pictures folder, or to home when
  // that is not a directory.
  QString expected = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!QFileInfo(expected).isDir()) expected = QDir::homePath();
  EXPECT_EQ(browser->CurrentPath(), expected);
  EXPECT_EQ(TestDialogs().Asked().size(), 0);
}

TEST_F(BrowserPaneTest, AddingCommandsPutTheSelectedPicturesOnTheDocumentWithTheirFlags) {
  const QString a = Picture(QStringLiteral("a.png")), b = Picture(QStringLiteral("b.png")),
                c = Picture(QStringLiteral("c.png"));
  Make();
  // Clicking a cell reports its file name with progress 0.
  Click(0);
  EXPECT_EQ(statuses.last().Text, a);
  EXPECT_EQ(statuses.last().Progress, 0.0f);
  EXPECT_TRUE(Action("actPrintImage")->isEnabled());
  EXPECT_TRUE(Action("actPrintImageWithText")->isEnabled());
  // Control-click adds the third picture, leaving b unselected between the two.
  Click(2, Qt::ControlModifier);
  Trigger("actPrintImage");
  QList<TAdded> added = Added();
  ASSERT_EQ(added.size(), 2);
  // The pictures go on in grid order, without captions.
  EXPECT_EQ(AddedNames(), (QStringList{a, c}));
  EXPECT_FALSE(added[0].Captioned);
  EXPECT_FALSE(added[1].Captioned);

  // A new document clears the pictures, so the second command is checked on its own.
  frame->PrintPreview->NewDocument();
  Trigger("actPrintImageWithText");
  added = Added();
  ASSERT_EQ(added.size(), 2);
  EXPECT_EQ(AddedNames(), (QStringList{a, c}));
  // Adding with text attaches a caption to each picture and turns auto-rotation off.
  for (const TAdded& x : added) {
    EXPECT_TRUE(x.Captioned) << x.FileName.toStdString();
    EXPECT_FALSE(x.AutoRotate) << x.FileName.toStdString();
  }
  // b only has to exist, as the unselected picture between a and c.
  Q_UNUSED(b);
}

TEST_F(BrowserPaneTest, AddAllCommandsPutEveryPictureOfTheFolderOnTheDocument) {
  const QStringList files = {Picture(QStringLiteral("a.png")), Picture(QStringLiteral("b.jpg")),
                             Picture(QStringLiteral("c.bmp"))};
  QFile(folder + QStringLiteral("/notes.txt")).open(QIODevice::WriteOnly);
  Make();
  Trigger("actAddAllImages");
  QStringList names = AddedNames();
  // Sorted, since only which pictures were added is checked, not their order; the text file is not
  // among them.
  names.sort();
  EXPECT_EQ(names, files);
  for (const TAdded& x : Added()) EXPECT_FALSE(x.Captioned);

  frame->PrintPreview->NewDocument();
  Trigger("actAddAllImagesText");
  ASSERT_EQ(Added().size(), 3);
  for (const TAdded& x : Added()) {
    EXPECT_TRUE(x.Captioned);
    EXPECT_FALSE(x.AutoRotate);
  }
}

TEST_F(BrowserPaneTest, KeyboardSelectionEnablesAddingTheSelectedPicture) {
  Picture(QStringLiteral("a.png"));
  const QString b = Picture(QStringLiteral("b.png"));
  Make();
  ASSERT_FALSE(Action("actPrintImage")->isEnabled());
  Grid().setFocus();
  // Home goes to the first cell and Right to the second, which is enough to select b.
  QTest::keyClick(&Grid(), Qt::Key_Home);
  QTest::keyClick(&Grid(), Qt::Key_Right);
  EXPECT_TRUE(Action("actPrintImage")->isEnabled());
  EXPECT_TRUE(Action("actPrintImageWithText")->isEnabled());
  Trigger("actPrintImage");
  EXPECT_EQ(AddedNames(), QStringList{b});
}

TEST_F(BrowserPaneTest, DoubleClickAddsThePictureUnderTheMouse) {
  Picture(QStringLiteral("a.png"));
  const QString b = Picture(QStringLiteral("b.png"));
  Make();
  // A double click adds only the picture under the mouse.
  QTest::mouseDClick(Grid().viewport(), Qt::LeftButton, {}, Grid().ItemRect(1).center());
  EXPECT_EQ(AddedNames(), QStringList{b});
}

TEST_F(BrowserPaneTest, AddingWithoutAnEditorOrWithoutSelectionChangesNothing) {
  Picture(QStringLiteral("a.png"));
  Picture(QStringLiteral("b.png"));
  Make();
  Click(0);
  // The commands stay enabled, as Trigger checks, but with no selection nothing is added.
  Grid().ClearSelection();
  Trigger("actPrintImage");
  EXPECT_TRUE(Added().isEmpty());
  // Without an editor the frame's drag hook is cleared, and adding, even of a selection or of
  // everything, does nothing.
  browser->SetPreview(nullptr);
  EXPECT_FALSE(frame->OnAcceptDragSource);
  Click(1);
  Trigger("actPrintImage");
  Trigger("actAddAllImages");
  EXPECT_TRUE(Added().isEmpty());
}

TEST_F(BrowserPaneTest, DisplayTypeCommandsSetTheGridAndTheSetting) {
  Make(false);
  EXPECT_EQ(Grid().ThumbDisplayType(), tdtLargeIcon);
  EXPECT_TRUE(Action("actLargeIcon")->isChecked());
  struct TCase {
    const char* Name;
    TThumbDisplayType Type;
  };
  // Each display-type command sets the grid and the pane, checks its own action and stores the
  // type as an integer under Defaults.
  for (const TCase c : {TCase{"actSmallIcon", tdtSmallIcon}, TCase{"actIconInfo", tdtIconInfo},
                        TCase{"actFilename", tdtFilename}, TCase{"actLargeIcon", tdtLargeIcon}}) {
    Trigger(c.Name);
    EXPECT_EQ(Grid().ThumbDisplayType(), c.Type) << c.Name;
    EXPECT_EQ(browser->ThumbDisplayType(), c.Type) << c.Name;
    EXPECT_TRUE(Action(c.Name)->isChecked()) << c.Name;
    EXPECT_EQ(Ini().ReadInteger(QStringLiteral("Defaults"), QStringLiteral("ThumbDisplayType"), -1), int(c.Type));
  }
  Trigger("actIconInfo");
  // A new pane reads back the stored type and checks only its command.
  browser.reset();
  Make(false);
  EXPECT_EQ(Grid().ThumbDisplayType(), tdtIconInfo);
  EXPECT_TRUE(Action("actIconInfo")->isChecked());
  EXPECT_FALSE(Action("actLargeIcon")->isChecked());
}

TEST_F(BrowserPaneTest, CreationSetsUpTheGridAndWritesTheMissingDefaults) {
  Make(false);
  // The pane's grid defaults: all files are offered, at most 100 thumbnails are kept in memory,
  // there are error and other pictures, a disk cache is used, and drawing is not blocked.
  EXPECT_EQ(Grid().SupportedFormats(), QStringLiteral("*.*"));
  EXPECT_EQ(Grid().MemoryCacheMaxCacheCount(), 100);
  EXPECT_FALSE(Grid().ThumbError().isNull());
  EXPECT_FALSE(Grid().ThumbOther().isNull());
  EXPECT_EQ(Grid().AttachedListbox(), browser->lbxFiles);
  EXPECT_EQ(Grid().AttachedIEFunctions(), browser->IEFunctions1);
  EXPECT_EQ(Grid().BlockDrawing(), 0);
  EXPECT_FALSE(Grid().DiskCacheDirectory().isEmpty());
  // Extensions that the pane's functions must not take as pictures.
  EXPECT_EQ(browser->IEFunctions1->FalseExtensionformats(),
            QStringLiteral("*.EZP;*.NDE;*.OCN;*.PICT;*.PX;*.QTE;*.SPIX;*.SPM;*.SPX;*.X;*.MVK;*.XXX;"));
  // Keys missing at creation are written with the pane's defaults: vertical layout, display type 0
  // and a limit of 15,000,000 bytes.
  EXPECT_EQ(Ini().ReadString(QStringLiteral("frmBrowser"), QStringLiteral("Layout"), QString()),
            QStringLiteral("blVertical"));
  EXPECT_EQ(Ini().ReadString(QStringLiteral("Defaults"), QStringLiteral("ThumbDisplayType"), QString()),
            QStringLiteral("0"));
  EXPECT_EQ(Ini().ReadString(QStringLiteral("frmBrowser"), QStringLiteral("MaximumBrowserImage"), QString()),
            QStringLiteral("15000000"));
  EXPECT_EQ(browser->MaximumBrowserImage(), 15000000);
}

TEST_F(BrowserPaneTest, JunkInTheSettingsKeepsThePanesOwnValues) {
  // Each key gets a value the pane cannot use: an unknown layout, a display type and a limit that
  // are not numbers, a negative height, a drive list of separators only, and an empty favourite.
  for (const auto& [section, key, value] :
       {std::tuple{"frmBrowser", "Layout", "blDiagonal"}, std::tuple{"Defaults", "ThumbDisplayType", "abc"},
        std::tuple{"frmBrowser", "MaximumBrowserImage", "lots"}, std::tuple{"frmBrowser", "Height", "-5"},
        std::tuple{"frmBrowser", "Drives", ";;;"}, std::tuple{"MRU Favorites", "MRU1", ""}})
    Ini().WriteString(QString::fromLatin1(section), QString::fromLatin1(key), QString::fromLatin1(value));
  Make(false);
  // The drive list of nothing but separators must not break reading the drives.
  browser->InitialiseDrives(false);
  EXPECT_EQ(browser->Layout(), TfrmBrowser::blVertical);
  EXPECT_EQ(Grid().ThumbDisplayType(), tdtLargeIcon);
  EXPECT_EQ(browser->MaximumBrowserImage(), 15000000);
  // The empty favourite is dropped, leaving none.
  EXPECT_TRUE(browser->Favorites().isEmpty());
  EXPECT_EQ(browser->CurrentPath(), folder);

  browser.reset();
  // A number outside the display types is treated like junk.
  Ini().WriteString(QStringLiteral("Defaults"), QStringLiteral("ThumbDisplayType"), QStringLiteral("9"));
  Make(false);
  EXPECT_EQ(Grid().ThumbDisplayType(), tdtLargeIcon);
}

TEST_F(BrowserPaneTest, LayoutPlacesTheTreeAndReadsItsSizeOnlyWhenItChanges) {
  Ini().WriteString(QStringLiteral("frmBrowser"), QStringLiteral("Layout"), QStringLiteral("blVertical"));
  Ini().WriteInteger(QStringLiteral("frmBrowser"), QStringLiteral("Height"), 123);
  Ini().WriteInteger(QStringLiteral("frmBrowser"), QStringLiteral("Width"), 111);
  Make(false);
  EXPECT_EQ(browser->Splitter1->orientation(), Qt::Vertical);
  EXPECT_EQ(browser->Splitter1->handle(1)->cursor().shape(), Qt::SplitVCursor);
  // In the vertical layout the tree's height is not taken from the settings at start.
  EXPECT_NE(browser->ShellTreeView1->height(), 123);  // the stored height is not read at start
  EXPECT_LT(browser->ShellTreeView1->y(), Grid().y());

  // Changing to horizontal turns the splitter, changes the handle cursor, puts the tree left of
  // the grid and reads the stored width.
  browser->SetLayout(TfrmBrowser::blHorizontal);
  EXPECT_EQ(browser->Splitter1->orientation(), Qt::Horizontal);
  EXPECT_EQ(browser->Splitter1->handle(1)->cursor().shape(), Qt::SplitHCursor);
  EXPECT_EQ(browser->ShellTreeView1->width(), 111);
  EXPECT_LT(browser->ShellTreeView1->x(), Grid().x());

  // Changing back reads the stored height.
  browser->SetLayout(TfrmBrowser::blVertical);
  EXPECT_EQ(browser->ShellTreeView1->height(), 123);

  // Destruction keeps the tree's size of the layout in use, and the layout.
  browser->SetLayout(TfrmBrowser::blHorizontal);
  browser->Splitter1->setSizes({140, 160});
  // setSizes alone does not emit splitterMoved, so the signal is sent by hand for the pane to
  // record the new width.
  Q_EMIT browser->Splitter1->splitterMoved(140, 1);  // as the user's drag of the handle
  browser.reset();
  EXPECT_EQ(Ini().ReadString(QStringLiteral("frmBrowser"), QStringLiteral("Layout"), QString()),
            QStringLiteral("blHorizontal"));
  // Only the size of the layout in use is written; the stored height stays 123.
  EXPECT_EQ(Ini().ReadInteger(QStringLiteral("frmBrowser"), QStringLiteral("Width"), -1), 140);
  EXPECT_EQ(Ini().ReadInteger(QStringLiteral("frmBrowser"), QStringLiteral("Height"), -1), 123);

  // Started in the horizontal layout the stored width is used at once.
  Make(false);
  EXPECT_EQ(browser->Layout(), TfrmBrowser::blHorizontal);
  EXPECT_EQ(browser->ShellTreeView1->width(), 140);
}

TEST_F(BrowserPaneTest, DestructionWritesTheFolderTheLayoutAndTheLimit) {
  const QString other = dir.filePath(QStringLiteral("other"));
  QDir().mkpath(other);
  Make(false);
  // The changed folder and limit are written on destruction and read back by the next pane.
  browser->SetCurrentPath(other);
  browser->SetMaximumBrowserImage(20000000);
  browser.reset();
  EXPECT_EQ(Ini().ReadString(QStringLiteral("Saved"), QStringLiteral("Current Path"), QString()), other);
  EXPECT_EQ(Ini().ReadString(QStringLiteral("frmBrowser"), QStringLiteral("MaximumBrowserImage"), QString()),
            QStringLiteral("20000000"));
  // The tree's height is written even when the layout was never changed.
  EXPECT_TRUE(Ini().ValueExists(QStringLiteral("frmBrowser"), QStringLiteral("Height")));
  Make(false);
  EXPECT_EQ(browser->CurrentPath(), other);
  EXPECT_EQ(browser->MaximumBrowserImage(), 20000000);
}

// A big picture that is no JPEG: above the limit it is not decoded and the
// cell shows the error picture; within it, it is loaded with its progress
// in the status.
TEST_F(BrowserPaneTest, BigFilesOverTheLimitShowTheErrorPictureAndOthersLoadWithProgress) {
  const QString bmp = folder + QStringLiteral("/big.bmp");
  // 6,000,054 bytes, between the two limits of the cases below.
  WriteBmp(bmp, 1000, 2000, QColor(0, 200, 0));
  ASSERT_GE(QFileInfo(bmp).size(), 6000000);
  Jpeg(QStringLiteral("small.jpg"), QColor(200, 0, 0));
  struct TCase {
    int Limit;
    bool Loaded;
  };
  // Under a 5,000,000-byte limit the BMP is too big to decode; under 15,000,000 it is decoded.
  for (const TCase c : {TCase{5000000, false}, TCase{15000000, true}}) {
    browser.reset();
    statuses.clear();
    Ini().WriteInteger(QStringLiteral("frmBrowser"), QStringLiteral("MaximumBrowserImage"), c.Limit);
    Make(false);
    EXPECT_EQ(browser->MaximumBrowserImage(), c.Limit);
    // The error picture is set after creation, so that its colour can be recognised in the grab.
    Grid().SetThumbError(SolidImage(20, 20, kError));
    const int index = int(browser->lbxFiles->Items().indexOf(bmp));
    ASSERT_GE(index, 0);
    const QImage shot = Settled();
    if (c.Loaded) {
      // Decoded, the thumbnail shows the BMP's green.
      EXPECT_TRUE(NearColour(ThumbColour(shot, index), QColor(0, 200, 0))) << ThumbColour(shot, index).name().toStdString();
      const QString loading = QStringLiteral("Loading file \"%1\"").arg(bmp);
      int reports = 0;
      // Every report about loading the BMP has progress between 0 and 1, there is at least one,
      // and the last report clears the text.
      for (const TStatus& s : statuses)
        if (s.Text == loading) {
          ++reports;
          EXPECT_GE(s.Progress, 0.0f);
          EXPECT_LE(s.Progress, 1.0f);
        }
      EXPECT_GE(reports, 1);
      ASSERT_FALSE(statuses.isEmpty());
      EXPECT_EQ(statuses.last().Text, QString());
    } else {
      // Not decoded: the cell shows exactly the error colour, and nothing reported loading.
      EXPECT_EQ(ThumbColour(shot, index), kError);
      for (const TStatus& s : statuses) EXPECT_FALSE(s.Text.startsWith(QStringLiteral("Loading file")));
    }
    // The small JPEG beside it is made by the grid either way.
    const int small = int(browser->lbxFiles->Items().indexOf(folder + QStringLiteral("/small.jpg")));
    EXPECT_TRUE(NearColour(ThumbColour(shot, small), QColor(200, 0, 0)));
  }
}

TEST_F(BrowserPaneTest, AHugeJpegIsThumbnailedWhateverTheLimit) {
  const QString jpeg = folder + QStringLiteral("/huge.jpg");
  // Padded to over 40 MB, eight times the limit set below.
  WritePaddedJpeg(jpeg, 40000000, QColor(0, 0, 220));
  ASSERT_GE(QFileInfo(jpeg).size(), 40000000);
  Ini().WriteInteger(QStringLiteral("frmBrowser"), QStringLiteral("MaximumBrowserImage"), 5000000);
  Make(false);
  Grid().SetThumbError(SolidImage(20, 20, kError));
  const QImage shot = Settled();
  EXPECT_TRUE(NearColour(ThumbColour(shot, 0), QColor(0, 0, 220))) << ThumbColour(shot, 0).name().toStdString();
  // The JPEG is thumbnailed without a loading report, although the file is over the limit.
  for (const TStatus& s : statuses) EXPECT_FALSE(s.Text.startsWith(QStringLiteral("Loading file")));
}

TEST_F(BrowserPaneTest, PhonePicturesAreListedAndThumbnailedAlsoWhenLargerThanTheLimit) {
  // heif-enc makes the HEIC and AVIF pictures; without it the test is skipped.
  if (ImageFixtures::HeifEncProgram().isEmpty()) GTEST_SKIP() << "heif-enc (package libheif-examples) is missing";
  const QByteArray heic = ImageFixtures::HeifEncPicture(SolidImage(80, 60, QColor(0, 0, 220)), "heic");
  const QByteArray avif = ImageFixtures::HeifEncPicture(SolidImage(80, 60, QColor(0, 200, 0)), "avif");
  // The HEIC grown past the limit by a free box at its end, as photos of
  // many megapixels are.
  QByteArray big = heic;
  // The free box is 7,000,000 bytes: a 4-byte big-endian size, written most significant byte
  // first, then the type, then 6,999,992 zero bytes. This puts the file over the 5,000,000-byte
  // limit.
  const quint32 filler = 7000000;
  for (int shift : {24, 16, 8, 0}) big.append(char((filler >> shift) & 0xff));
  big.append("free");
  big.append(QByteArray(filler - 8, '\0'));
  ImageFixtures::WriteBytes(folder + QStringLiteral("/IMG_0001.HEIC"), big);
  ImageFixtures::WriteBytes(folder + QStringLiteral("/IMG_0002.avif"), avif);
  Ini().WriteInteger(QStringLiteral("frmBrowser"), QStringLiteral("MaximumBrowserImage"), 5000000);
  Make(false);
  Grid().SetThumbError(SolidImage(20, 20, kError));
  // The upper-case .HEIC extension is listed as well.
  ASSERT_EQ(browser->lbxFiles->Items(),
            QStringList({folder + QStringLiteral("/IMG_0001.HEIC"), folder + QStringLiteral("/IMG_0002.avif")}));
  const QImage shot = Settled();
  // Both phone formats are thumbnailed in their own colours, with no loading report.
  EXPECT_TRUE(NearColour(ThumbColour(shot, 0), QColor(0, 0, 220))) << ThumbColour(shot, 0).name().toStdString();
  EXPECT_TRUE(NearColour(ThumbColour(shot, 1), QColor(0, 200, 0))) << ThumbColour(shot, 1).name().toStdString();
  for (const TStatus& s : statuses) EXPECT_FALSE(s.Text.startsWith(QStringLiteral("Loading file")));
}

TEST_F(BrowserPaneTest, DrivesAreTheBrowsableVolumesOfTheMachine) {
  const QString camera = dir.filePath(QStringLiteral("media/CAMERA"));
  QDir().mkpath(camera);
  Make(false);
  // The volume lookup is replaced, so the test decides what the machine has.
  browser->OnListVolumes = [&] {
    return QList<TBrowserVolume>{
        {QStringLiteral("/"), QString(), QStringLiteral("ext4")},
        {QStringLiteral("/proc"), QString(), QStringLiteral("proc")},
        {QStringLiteral("/sys"), QString(), QStringLiteral("sysfs")},
        {QStringLiteral("/run/user/1000"), QString(), QStringLiteral("tmpfs")},
        {QStringLiteral("/dev/shm"), QString(), QStringLiteral("tmpfs")},
        {QStringLiteral("/run/lock"), QString(), QStringLiteral("ext4")},
        {QStringLiteral("/sys/fs/cgroup"), QString(), QStringLiteral("cgroup2")},
        {QStringLiteral("/mnt/cdrom"), QString(), QStringLiteral("iso9660"), false},  // no disc
        {dir.path(), QStringLiteral("Data & More"), QStringLiteral("ext4")},
        {camera, QStringLiteral("CAMERA"), QStringLiteral("vfat")},
    };
  };
  // Pseudo file systems, runtime folders under /run, /dev and /sys, and the drive with no disc are
  // left out; "/", the test folder and the camera remain, in their order.
  browser->InitialiseDrives(false);
  const QStringList expected = {QStringLiteral("/"), dir.path(), camera};
  EXPECT_EQ(browser->Drives(), expected);
  // Only the first three drive commands are shown.
  for (int t = 1; t <= 10; ++t) EXPECT_EQ(browser->actDrive[t - 1]->isVisible(), t <= 3) << t;
  EXPECT_EQ(browser->actDrive[0]->text(), QStringLiteral("/"));
  // The & of the label is doubled, so it shows as text and not as a menu mnemonic; a labelled
  // volume shows its label with the path in brackets.
  EXPECT_EQ(browser->actDrive[1]->text(), QStringLiteral("Data && More (") + dir.path() + QStringLiteral(")"));
  EXPECT_EQ(browser->actDrive[2]->toolTip(), QStringLiteral("Change Browser Drive to ") + camera);
  EXPECT_TRUE(browser->actDrive[2]->text().contains(camera));
  // The key is written back empty: the volumes are looked up each time.
  EXPECT_TRUE(Ini().ValueExists(QStringLiteral("frmBrowser"), QStringLiteral("Drives")));
  EXPECT_EQ(Ini().ReadString(QStringLiteral("frmBrowser"), QStringLiteral("Drives"), QStringLiteral("x")), QString());

  // Choosing a drive shows its root in the tree.
  browser->actDrive[2]->trigger();
  EXPECT_EQ(browser->CurrentPath(), camera);
  EXPECT_EQ(browser->ShellTreeView1->currentIndex().data(Qt::DisplayRole).toString(), QStringLiteral("CAMERA"));
  // A volume that went away is passed over without a message.
  QDir(camera).removeRecursively();
  // The camera folder is gone: the path stays as it was and no message is shown.
  browser->actDrive[2]->trigger();
  EXPECT_EQ(browser->CurrentPath(), camera);
  EXPECT_EQ(TestDialogs().Asked().size(), 0);
}

TEST_F(BrowserPaneTest, StoredDrivesAreUsedAndAtMostTenVolumesAreShown) {
  Make(false);
  QList<TBrowserVolume> many;
  // Twelve volumes, of which only ten can be shown.
  for (int i = 0; i < 12; ++i) many.append({QStringLiteral("/mnt/v%1").arg(i), QString(), QStringLiteral("ext4")});
  browser->OnListVolumes = [&] { return many; };
  browser->InitialiseDrives(false);
  EXPECT_EQ(browser->Drives().size(), 10);
  for (int t = 1; t <= 10; ++t) EXPECT_TRUE(browser->actDrive[t - 1]->isVisible());
  // Known now: only a forced run looks again.
  Ini().WriteString(QStringLiteral("frmBrowser"), QStringLiteral("Drives"), QStringLiteral("/srv/a;/srv/b"));
  browser->InitialiseDrives(false);
  EXPECT_EQ(browser->Drives().size(), 10);
  browser->InitialiseDrives(true);
  EXPECT_EQ(browser->Drives(), (QStringList{QStringLiteral("/srv/a"), QStringLiteral("/srv/b")}));
  for (int t = 1; t <= 10; ++t) EXPECT_EQ(browser->actDrive[t - 1]->isVisible(), t <= 2) << t;
}

TEST_F(BrowserPaneTest, CameraCommandsFollowTheCameraSettings) {
  Make(false);
  // Camera settings backed by the same ini file, given to the pane so it can follow them.
  TCameraSettings camera(Ini());
  browser->SetCameraSettings(&camera);
  struct TCase {
    int Type;
    bool CopyTwain;
    bool Camera;
    bool Thumbs;
  };
  // Not defined enables both commands; no camera disables both; a TWAIN camera whose files are not
  // copied to a temporary folder offers only the thumbnails.
  const TCase cases[] = {
      {ctNotDefined, true, true, true},  {ctNoCamera, true, false, false},   {ctTwainCamera, true, true, true},
      {ctTwainCamera, false, false, true}, {ctCameraFolder, false, true, true},
  };
  for (const TCase& c : cases) {
    camera.SetCopyTWAINFilesToTempDir(c.CopyTwain);
    camera.SetCameraType(c.Type);  // the change reaches the pane by itself
    EXPECT_EQ(Action("actCamera")->isEnabled(), c.Camera) << c.Type << c.CopyTwain;
    EXPECT_EQ(Action("actCameraThumbs")->isEnabled(), c.Thumbs) << c.Type << c.CopyTwain;
  }
}

TEST_F(BrowserPaneTest, OpenCameraFolderShowsTheCameraFolderOrTellsWhyNot) {
  const QString dcim = dir.filePath(QStringLiteral("camera/DCIM"));
  QDir().mkpath(dcim);
  Make(false);
  TCameraSettings camera(Ini());
  browser->SetCameraSettings(&camera);

  // Not defined, and the user does not want to define it now: nothing more.
  camera.SetCameraType(ctNotDefined);
  TestDialogs().Clear();
  // The pane asks whether to define the camera now; the answer is No.
  TestDialogs().Answer(mrNo);
  Trigger("actCamera");
  EXPECT_EQ(TestDialogs().Asked().size(), 1);
  EXPECT_EQ(browser->CurrentPath(), folder);

  // With a camera folder as the source, the pane changes to it.
  camera.SetCameraType(ctCameraFolder);
  camera.SetCameraSource(dcim);
  Trigger("actCamera");
  EXPECT_EQ(browser->CurrentPath(), dcim);

  camera.SetCameraType(ctCameraFolder);
  // An empty source gives a message instead of a change of folder.
  camera.SetCameraSource(QString());
  TestDialogs().Clear();
  Trigger("actCamera");
  EXPECT_EQ(TestDialogs().Texts(), QStringList{QStringLiteral("Camera source has not been defined")});
}

TEST_F(BrowserPaneTest, FavoritesKeepTwentyFoldersNewestFirstAndReloadFromTheSettings) {
  Make(false);
  QStringList folders;
  // 22 folders added in turn; each newest is prepended, so the list runs newest first.
  for (int i = 0; i < 22; ++i) {
    const QString f = dir.filePath(QStringLiteral("fav%1").arg(i));
    QDir().mkpath(f);
    folders.prepend(f);
    browser->SetCurrentPath(f);
    Trigger("actAddFavorites");
  }
  // Adding a folder again moves it to the top instead of keeping it twice.
  browser->SetCurrentPath(folders.at(5));
  Trigger("actAddFavorites");
  folders.move(5, 0);
  // Only the 20 newest are kept, and the folder added again is first.
  folders = folders.mid(0, 20);
  EXPECT_EQ(browser->Favorites(), folders);
  // The stored section has the 20 entries, the newest first.
  const auto stored = Ini().ReadSectionValues(QStringLiteral("MRU Favorites"));
  ASSERT_EQ(stored.size(), 20);
  EXPECT_EQ(stored.first().second, folders.first());
  EXPECT_EQ(browser->mnuFavorites->actions().size(), 20);

  // The options dialog removed one entry (a gap in the keys) and a line
  // went wrong: the pane reads what is there.
  Ini().EraseSection(QStringLiteral("MRU Favorites"));
  Ini().WriteString(QStringLiteral("MRU Favorites"), QStringLiteral("MRU1"), folders.at(0));
  Ini().WriteString(QStringLiteral("MRU Favorites"), QStringLiteral("MRU3"), folders.at(2));
  // An empty value and a repeat of MRU1 are also written; the reload below drops both and skips
  // the missing MRU2.
  Ini().WriteString(QStringLiteral("MRU Favorites"), QStringLiteral("MRU4"), QString());
  Ini().WriteString(QStringLiteral("MRU Favorites"), QStringLiteral("MRU5"), folders.at(0));
  browser->ReloadFavorites();
  EXPECT_EQ(browser->Favorites(), (QStringList{folders.at(0), folders.at(2)}));
  ASSERT_EQ(browser->mnuFavorites->actions().size(), 2);

  // Choosing a favourite shows it; a new pane loads them at creation.
  browser->mnuFavorites->actions().at(1)->trigger();
  EXPECT_EQ(browser->CurrentPath(), folders.at(2));
  browser.reset();
  Make(false);
  // A new pane reads the favourites from the settings at creation.
  EXPECT_EQ(browser->Favorites(), (QStringList{folders.at(0), folders.at(2)}));
}

TEST_F(BrowserPaneTest, RemoveFavoriteOpensTheOptionsAtTheFavoritesPage) {
  Make(false);
  QStringList pages;
  // The options are opened through this hook, with the page to show.
  browser->OnShowOptions = [&](QObject*, const QString& Page) { pages.append(Page); };
  Trigger("actDeleteFavorites");
  EXPECT_EQ(pages, QStringList{QStringLiteral("FAVORITES")});
}

TEST_F(BrowserPaneTest, RefreshReadsTheFolderAndTheTreeAgain) {
  Picture(QStringLiteral("a.png"));
  Make(false);
  ASSERT_EQ(browser->lbxFiles->Count(), 1);
  // A new picture and a new subfolder appear after the pane was made.
  const QString b = Picture(QStringLiteral("b.png"));
  QDir().mkpath(folder + QStringLiteral("/new"));
  // Refresh lists the new picture, enables add-all for two pictures and keeps the folder.
  Trigger("actRefreshFolder");
  EXPECT_EQ(browser->lbxFiles->Count(), 2);
  EXPECT_TRUE(browser->lbxFiles->Items().contains(b));
  EXPECT_TRUE(Action("actAddAllImages")->isEnabled());
  EXPECT_EQ(browser->CurrentPath(), folder);
  browser->SetCurrentPath(folder + QStringLiteral("/new"));
  EXPECT_EQ(browser->CurrentPath(), folder + QStringLiteral("/new"));
  // The tree was read again, so the new subfolder can be chosen and selected in it.
  EXPECT_EQ(browser->ShellTreeView1->currentIndex().data(Qt::DisplayRole).toString(), QStringLiteral("new"));
}

// Both layouts on a folder of photographs: the tree and every thumbnail in
// view. With TAVORA_GRAB_DIR set the pictures are kept there to look at.
TEST_F(BrowserPaneTest, BothLayoutsShowTheTreeAndTheThumbnails) {
  // Four solid colours, which sort before the scenes and fill cells 0 to 3.
  for (int i = 0; i < 4; ++i) Jpeg(QStringLiteral("photo%1.jpg").arg(i), QColor::fromHsv(i * 40, 180, 220));
  // Landscapes: sky, sun, hills.
  for (int i = 0; i < 5; ++i) {
    // Odd scenes are portrait, 120 x 160, and even ones landscape, 160 x 120.
    QImage scene(i % 2 ? 120 : 160, i % 2 ? 160 : 120, QImage::Format_RGB888);
    QPainter p(&scene);
    QLinearGradient sky(0, 0, 0, scene.height());
    sky.setColorAt(0, QColor::fromHsv(200 + i * 5, 160, 240));
    sky.setColorAt(1, QColor::fromHsv(30 + i * 8, 60, 255));
    p.fillRect(scene.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 90));
    p.drawEllipse(QPoint(30 + i * 20, 30), 14, 14);
    p.setBrush(QColor::fromHsv(90 + i * 10, 170, 150));
    const QPoint hills[4] = {QPoint(0, scene.height()), QPoint(0, scene.height() * 2 / 3),
                             QPoint(scene.width(), scene.height() / 2 + i * 5), QPoint(scene.width(), scene.height())};
    p.drawPolygon(hills, 4);
    p.end();
    Images::WriteFileBytes(folder + QStringLiteral("/scene%1.jpg").arg(i), Images::WriteJpeg(scene));
  }
  // When the variable is empty nothing is saved.
  const QString grabs = QString::fromLocal8Bit(qgetenv("TAVORA_GRAB_DIR"));
  for (const auto layout : {TfrmBrowser::blVertical, TfrmBrowser::blHorizontal}) {
    browser.reset();
    Ini().WriteString(QStringLiteral("frmBrowser"), QStringLiteral("Layout"),
                      layout == TfrmBrowser::blVertical ? QStringLiteral("blVertical") : QStringLiteral("blHorizontal"));
    Make(false);
    // The horizontal layout needs width for the tree beside the grid.
    if (layout == TfrmBrowser::blHorizontal) browser->resize(560, 400);
    const QImage shot = Settled();
    // No cell is still waiting for its thumbnail.
    EXPECT_EQ(Grid().PlaceholderCells(), 0);
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(NearColour(ThumbColour(shot, i), QColor::fromHsv(i * 40, 180, 220))) << i;
    // The tree shows the folder, once it has read the folders on the way.
    QTreeView& tree = *browser->ShellTreeView1;
    EXPECT_EQ(tree.currentIndex().data(Qt::DisplayRole).toString(), QStringLiteral("photos"));
    auto inView = [&] { return tree.viewport()->rect().contains(tree.visualRect(tree.currentIndex())); };
    // The tree may scroll to the folder only after reading the folders above it, so the test waits
    // up to 20 s.
    EXPECT_TRUE(QTest::qWaitFor(inView, 20000));
    EXPECT_GT(browser->ShellTreeView1->width(), 20);
    EXPECT_GT(browser->ShellTreeView1->height(), 20);
    if (!grabs.isEmpty())
      browser->grab().save(grabs + (layout == TfrmBrowser::blVertical ? "/browser-vertical.png" : "/browser-horizontal.png"));
  }
}

// --- Dragging ---------------------------------------------------------------------------

// Records what a drop brings.
class TDropRecorder : public QWidget {
public:
  // Accepts every drag and records what the drop brings.
  TDropRecorder() { setAcceptDrops(true); }
  QList<QUrl> Urls;
  Qt::DropActions Possible;
  QObject* Source = nullptr;

protected:
  void dragEnterEvent(QDragEnterEvent* E) override { E->acceptProposedAction(); }
  void dragMoveEvent(QDragMoveEvent* E) override { E->acceptProposedAction(); }
  void dropEvent(QDropEvent* E) override {
    // Keeps the URLs, the actions on offer and the source widget of the drop.
    Urls = E->mimeData()->urls();
    Possible = E->possibleActions();
    Source = E->source();
    E->acceptProposedAction();
  }
};

// A real drag needs a platform that runs one; the offscreen platform ends
// every drag at once. So the test runs itself again on the minimal platform
// and reports what that run found.
TEST_F(BrowserPaneTest, DraggingFromTheGridOntoTheDocumentAddsTheDraggedPictures) {
  // Outside the minimal platform, the same test is started in a child process on that platform,
  // filtered to itself, and its result is checked here.
  if (QGuiApplication::platformName() != QLatin1String("minimal")) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("-platform"), QStringLiteral("minimal"),
                 QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(info->test_suite_name()),
                                                            QString::fromLatin1(info->name()))});
    ASSERT_TRUE(child.waitForStarted(30000));
    // A child that has not finished after 180 s is killed and then fails the checks below.
    if (!child.waitForFinished(180000)) child.kill();
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The child must report the one filtered test as passed.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    return;
  }
  const QString a = Picture(QStringLiteral("a.png")), c = Picture(QStringLiteral("c.png"));
  Picture(QStringLiteral("b.png"));
  // The pane, the editor and a drop target of another program in one window.
  QWidget window;
  window.resize(900, 420);
  auto* row = new QHBoxLayout(&window);
  browser = std::make_unique<TfrmBrowser>();
  frame = std::make_unique<TfrmPreview>();
  auto* other = new TDropRecorder;
  row->addWidget(browser.get(), 3);
  row->addWidget(frame.get(), 4);
  row->addWidget(other, 2);
  browser->SetPreview(frame.get());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  frame->PrintPreview->Loaded();
  ASSERT_EQ(browser->lbxFiles->Count(), 3);

  QWindow* handle = window.windowHandle();
  // Events go to the window handle, so widget points are mapped to window coordinates.
  auto at = [&](QWidget* W, QPoint P) { return W->mapTo(&window, P); };
  const QPoint b2 = at(Grid().viewport(), Grid().ItemRect(2).center());
  auto clickCell = [&](int Index, Qt::KeyboardModifiers Modifiers) {
    const QPoint p = at(Grid().viewport(), Grid().ItemRect(Index).center());
    QTest::mouseClick(handle, Qt::LeftButton, Modifiers, p);
  };
  clickCell(0, {});
  clickCell(2, Qt::ControlModifier);
  QStringList selected;
  Grid().GetSelectedFiles(selected);
  ASSERT_EQ(selected, (QStringList{a, c}));

  // Press on a selected cell, move 12 pixels: the drag starts; the rest of
  // the gesture runs inside it, once the grid's drag exists.
  auto drag = [&](QPoint Target) {
    bool done = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // done keeps the gesture from being sent twice, since the timer can fire again before it
      // stops.
      if (done || !Grid().findChild<QDrag*>()) return;
      done = true;
      poll.stop();
      // Two moves, so that the target gets the drag entering and moving over it before the release
      // drops.
      QTest::mouseMove(handle, Target - QPoint(5, 0));
      QTest::mouseMove(handle, Target);
      QTest::mouseRelease(handle, Qt::LeftButton, {}, Target);
    });
    poll.start();
    QTest::mousePress(handle, Qt::LeftButton, {}, b2);
    // A move of 4 pixels does not start a drag; 12 does.
    QTest::mouseMove(handle, b2 + QPoint(4, 0));  // not yet far enough
    EXPECT_EQ(Grid().findChild<QDrag*>(), nullptr);
    QTest::mouseMove(handle, b2 + QPoint(12, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
  };
  // Dropped on the editor, the two selected pictures go on the document.
  drag(at(frame->PrintPreview, QPoint(frame->PrintPreview->width() / 2, frame->PrintPreview->height() / 2)));
  EXPECT_EQ(AddedNames(), (QStringList{a, c}));

  // Other programs get the files, as a copy.
  drag(at(other, QPoint(other->width() / 2, other->height() / 2)));
  EXPECT_EQ(other->Urls, (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(c)}));
  // Other programs are offered the files only as a copy, with the grid as the source.
  EXPECT_EQ(other->Possible, Qt::DropActions(Qt::CopyAction));
  EXPECT_EQ(other->Source, &Grid());
  EXPECT_EQ(Added().size(), 2);  // nothing more on the document

  // The pane and the frame are taken out of the window, which is destroyed at the end of the test,
  // so that only their unique_ptrs delete them.
  row->removeWidget(browser.get());
  row->removeWidget(frame.get());
  browser->setParent(nullptr);
  frame->setParent(nullptr);
}

}  // namespace
