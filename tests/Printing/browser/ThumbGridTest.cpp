/*
 * Drives the thumbnail grid widget through its public calls and checks layout, thumbnail loading
 * and caching, selection, keyboard movement and painting. Each test builds a grid with the
 * fixture's Grid helper. That helper wires the grid to a shared function object, an item list and
 * a disk-cache folder inside a temporary directory, then fills the list, lays out the grid and
 * releases its initial drawing block. Thumbnails are only asked for by paints: a viewport grab
 * queues the missing ones, and Settled keeps grabbing until none is pending and no cell shows a
 * placeholder. Results are read from pixels at thumbnail-box centres, from the memory ring and
 * disk cache, and from the selection the grid reports.
 */
#include "Printing/browser/lbxIEThumbGrid.h"

#include "Printing/browser/IEFunctions.h"
#include "Printing/browser/ThumbCaches.h"
#include "TestShared.h"
#include "TestSupport.h"
#include "platform/FifoWatch.h"
#include "platform/images/Images.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

// A colour no generated picture comes near, so a pixel equal to it can only come from the error
// picture set in Grid.
const QColor kError(250, 0, 250);  // the error picture of these tests


// A list that refuses to select anything.
class TRefusingList : public TThumbItemList {
public:
  // Throws on every call, so any click that tries to select an item makes the grid handle a
  // failing list.
  void SetSelected(int, bool) override { throw Exception(QStringLiteral("refused")); }
};

// Fixture that owns a temporary directory holding a pictures folder and a cache folder, plus the
// function object and default item list that Grid attaches. All are destroyed with each test.
class TThumbGridTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Both folder paths end in a slash, so file names are appended directly, as in Picture and in
    // FCache + CacheFileName(...).
    FFolder = FDir.path() + QStringLiteral("/pictures/");
    QDir().mkpath(FFolder);
    // Only the pictures folder is created here; the cache folder is handed to the grid as a path.
    FCache = FDir.path() + QStringLiteral("/cache/");
  }

  // A JPEG of one colour, 4:3, small.
  QString Picture(const QString& Name, QColor Colour, int W = 80, int H = 60) {
    // Writes into FFolder and returns the full path, which is the form the item lists and caches
    // are keyed by.
    const QString file = FFolder + Name;
    Images::WriteFileBytes(file, Images::WriteJpeg(SolidImage(W, H, Colour)));
    return file;
  }
  // Makes Count pictures named p00.jpg, p01.jpg and so on (two digits, zero-padded), each in its
  // own colour from Colour(i).
  QStringList Pictures(int Count) {
    QStringList files;
    for (int i = 0; i < Count; ++i)
      files.append(Picture(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), Colour(i)));
    return files;
  }
  // Steps the hue by 47 degrees per index, wrapping at 360, so that neighbours differ clearly: 0
  // gives hue 0, 1 gives 47, and 8 gives 376 % 360 = 16.
  static QColor Colour(int I) { return QColor::fromHsv((I * 47) % 360, 200, 220); }

  // Builds a grid that is not shown on screen but can still be painted by grabbing its viewport.
  // It is attached to FFunctions and to List, or to FList when List is null.
  std::unique_ptr<TlbxIEThumbGrid> Grid(TThumbDisplayType Type, int W, int H, const QStringList& Files,
                                        TThumbItemList* List = nullptr) {
    auto grid = std::make_unique<TlbxIEThumbGrid>();
    grid->setAttribute(Qt::WA_DontShowOnScreen);
    grid->SetDiskCacheDirectory(FCache);
    grid->SetAttachedIEFunctions(&FFunctions);
    grid->SetAttachedListbox(List ? List : &FList);
    // Any file that fails to load is drawn as this 20 x 20 picture, which is how tests recognise a
    // failure by colour.
    grid->SetThumbError(SolidImage(20, 20, kError));
    grid->SetThumbDisplayType(Type);
    grid->resize(W, H);
    (List ? List : &FList)->SetItems(Files);
    grid->UpdateGrid(true, true);
    // A new grid starts with drawing blocked once (see DrawingWaitsForEndUpdate). This call lifts
    // that block, so later grabs really paint and ask for thumbnails.
    grid->EndUpdate(true, false);
    grid->show();
    return grid;
  }

  // Paints until a paint asks for no more thumbnails and shows no
  // placeholder, and paints again.
  static QImage Settled(TlbxIEThumbGrid& Grid) {
    // The QTRY macros return from the enclosing function on failure, so they sit in a void lambda
    // while Settled itself returns an image.
    [&] {
      // The comma expression grabs the viewport before each check. Each paint queues missing
      // thumbnails and shows the ones that have arrived, and the wait gives up after 20000 ms.
      QTRY_VERIFY_WITH_TIMEOUT(
          (Grid.viewport()->grab(), Grid.PendingThumbnails() == 0 && Grid.PlaceholderCells() == 0), 20000);
    }();
    // One final paint after the wait, so the returned image shows the settled state.
    return Grid.viewport()->grab().toImage();
  }

  // The colour in the middle of an item's thumbnail box.
  static QColor ThumbColour(const QImage& Shot, TlbxIEThumbGrid& Grid, int Index) {
    // The sample point is the centre of the thumbnail box: cell origin plus padding plus 2, plus
    // half the box. With padding 5 and a 90 x 75 box this is (x + 52, y + 44).
    const QRect cell = Grid.ItemRect(Index);
    const int pad = Grid.CellPadding();
    const QPoint centre(cell.x() + pad + 2 + Grid.ThumbnailWidth() / 2, cell.y() + pad + 2 + Grid.ThumbnailHeight() / 2);
    return Shot.pixelColor(centre);
  }

  // The memory ring's thumbnail of the file as it is now.
  static bool InRing(const TlbxIEThumbGrid& Grid, const QString& File, QImage& Thumb) {
    // The lookup uses the file's current stamp, so a thumbnail of an earlier version of the file
    // is not found.
    return Grid.MemoryCache().Find(File, RegularFiles::FileStamp(File), Thumb);
  }

  void Click(TlbxIEThumbGrid& Grid, int Index, Qt::KeyboardModifiers Modifiers = {},
             Qt::MouseButton Button = Qt::LeftButton) {
    // Clicks the centre of the item's cell, which lies inside the cell's inner area for every
    // display type used here.
    QTest::mouseClick(Grid.viewport(), Button, Modifiers, Grid.ItemRect(Index).center());
  }

  QStringList Selected(TlbxIEThumbGrid& Grid) {
    QStringList files;
    Grid.GetSelectedFiles(files);
    // Strips the folder, so expectations can be written as bare file names in the order the grid
    // returns them.
    for (QString& f : files) f = QFileInfo(f).fileName();
    return files;
  }

  // Declared before the other fields so it outlives nothing that uses its paths; the directory and
  // everything in it go with the fixture.
  QTemporaryDir FDir;
  QString FFolder, FCache;
  TIEFunctions FFunctions;
  TThumbItemList FList;
};

}  // namespace

// --- Columns and rows -----------------------------------------------------------------------

TEST_F(TThumbGridTest, ColumnWidthsAndRowHeightsByDisplayType) {
  // The grid has no items, only the layout values matter here.
  auto grid = Grid(tdtFilename, 400, 300, {});
  // Row heights that include a text line depend on the font, so t is measured from the grid's own
  // font.
  const int t = QFontMetrics(grid->font()).height();
  const struct {
    TThumbDisplayType Type;
    int Zoom, ColWidth, RowHeight;
  } cases[] = {
      {tdtLargeIcon, 1, 10 + 90 + 7, t + 10 + 75 + 9},
      {tdtSmallIcon, 1, 4 + 45 + 9, 37 + 4 + 9},
      {tdtIconInfo, 1, 158, std::max(2 + 37 + 9, 3 * t + 2 + 12)},
      {tdtFilename, 1, 118, t + 5},
      {tdtLargeIcon, 2, 2 * (10 + 90 + 7), 2 * (t + 10 + 75 + 9)},
      {tdtSmallIcon, 3, 3 * (4 + 45 + 9), 3 * (37 + 4 + 9)},
  };
  for (const auto& c : cases) {
    // Encodes the case as type times ten plus zoom, which keeps each case distinct while zoom
    // stays below 10.
    SCOPED_TRACE(int(c.Type) * 10 + c.Zoom);
    grid->SetZoom(c.Zoom);
    grid->SetThumbDisplayType(c.Type);
    // At zoom 1 a large-icon column is 10 + 90 + 7 = 107 pixels wide. Every other width and height
    // listed scales linearly with zoom: zoom 2 gives 214.
    EXPECT_EQ(grid->DefaultColWidth(), c.ColWidth);
    EXPECT_EQ(grid->DefaultRowHeight(), c.RowHeight);
  }
  // Out-of-range values are ignored.
  grid->SetZoom(1);
  grid->SetThumbDisplayType(tdtFilename);
  grid->SetThumbnailWidth(0);
  grid->SetThumbnailHeight(10000);
  grid->SetFilenameColumnWidth(-1);
  grid->SetZoom(0);
  // The defaults 90 x 75 survive a width of 0 and a height of 10000, and the filename column keeps
  // 118 after -1.
  EXPECT_EQ(grid->ThumbnailWidth(), 90);
  EXPECT_EQ(grid->ThumbnailHeight(), 75);
  EXPECT_EQ(grid->DefaultColWidth(), 118);
  EXPECT_EQ(grid->Zoom(), 1);
}

TEST_F(TThumbGridTest, ColumnAndRowCounts) {
  // The filename row height for the default font; each grid below is given that same font so its
  // rows match this value.
  const int rowHeight = QFontMetrics(QFont()).height() + 5;
  const struct {
    int Items, Width, Height, Cols, Rows;
  } cases[] = {
      {3, 20 + 4 * 100, 20 + 5 * rowHeight, 4, 5},    // fewer items than columns: the visible rows
      {10, 20 + 4 * 100, 20 + 5 * rowHeight, 4, 6},   // 5 visible rows, one more for the part row
      {40, 20 + 4 * 100, 20 + 5 * rowHeight, 4, 10},  // a multiple of the columns
      {41, 20 + 4 * 100, 20 + 5 * rowHeight, 4, 11},
      {0, 20 + 4 * 100, 20 + 5 * rowHeight, 4, 5},    // an empty list: empty rows
      {3, 20 + 4 * 100, 30, 4, 1},                    // 30 pixels high: still a row
      {0, 20 + 4 * 100, 30, 4, 1},
      {5, 50, 20 + 5 * rowHeight, 1, 5},              // narrower than a column: one column
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 items in %2 x %3").arg(c.Items).arg(c.Width).arg(c.Height).toStdString());
    QStringList names;
    // The files need not exist: filename cells draw only the name, so no thumbnail is loaded.
    for (int i = 0; i < c.Items; ++i) names.append(QStringLiteral("/nowhere/%1.txt").arg(i));
    auto grid = Grid(tdtFilename, c.Width, c.Height, names);
    // Set after Grid because the fixture's grid uses its own font otherwise, and the expected rows
    // come from QFont().
    grid->setFont(QFont());
    grid->SetFilenameColumnWidth(100);
    // Recomputes the layout after the font and the column width changed.
    grid->UpdateGrid(false, false);
    EXPECT_EQ(grid->ColCount(), c.Cols);
    EXPECT_EQ(grid->RowCount(), c.Rows);
  }
}

TEST_F(TThumbGridTest, ANewFolderStartsAtTheTop) {
  QStringList many;
  // 200 names in a 420-pixel-wide filename grid is (420 - 20) / 118 = 3 columns and 67 rows, far
  // more than the 200-pixel height shows.
  for (int i = 0; i < 200; ++i) many.append(QStringLiteral("/nowhere/%1.txt").arg(i));
  auto grid = Grid(tdtFilename, 420, 200, many);
  // Making the last item current and updating scrolls the grid down, which the next check
  // confirms.
  FList.SetItemIndex(199);
  grid->UpdateGrid(true, true);
  EXPECT_GT(grid->TopRow(), 0);
  FList.SetItems({});
  grid->UpdateGrid(true, true);
  // With no items the row count is just the visible rows: (200 - 20) divided by the row height.
  EXPECT_EQ(grid->RowCount(), (200 - 20) / grid->DefaultRowHeight());
  FList.SetItems(many.mid(0, 150));
  grid->UpdateGrid(true, true);
  // The new list is shorter but still scrollable, and the grid starts again at the top rather than
  // keeping the old scroll position.
  EXPECT_EQ(grid->TopRow(), 0);
}

TEST_F(TThumbGridTest, DrawingWaitsForEndUpdate) {
  // Built directly rather than through Grid, so the initial drawing block is still in place.
  TlbxIEThumbGrid grid;
  EXPECT_EQ(grid.BlockDrawing(), 1);
  int painted = 0;
  grid.OnProcessingEnd = [&](QObject*) { ++painted; };
  grid.SetAttachedListbox(&FList);
  FList.SetItems(Pictures(2));
  grid.SetThumbDisplayType(tdtLargeIcon);
  grid.resize(300, 200);
  // Lays out the grid while drawing is blocked; nothing is painted yet.
  grid.UpdateGrid(false, false);
  grid.BeginUpdate();
  EXPECT_EQ(grid.BlockDrawing(), 2);
  grid.viewport()->grab();
  // A blocked grid paints no cells, so no thumbnail is requested even though the list holds two
  // pictures.
  EXPECT_EQ(grid.PendingThumbnails(), 0);  // nothing painted, nothing asked for
  grid.EndUpdate(true, true);
  grid.EndUpdate(true, true);
  // Three releases against a count of 2: the count stops at 0 rather than going below it.
  grid.EndUpdate(true, true);
  EXPECT_EQ(grid.BlockDrawing(), 0);
  painted = 0;
  grid.viewport()->grab();
  // OnProcessingEnd is counted once per painted cell; two pictures give at least two calls.
  EXPECT_GE(painted, 2);  // once per cell
}

// --- Thumbnails ---------------------------------------------------------------------------------

TEST_F(TThumbGridTest, ThumbnailsArriveAndAreCachedInMemoryAndOnDisk) {
  const QStringList files = Pictures(6);
  auto grid = Grid(tdtLargeIcon, 420, 300, files);
  // Counts each thumbnail the grid receives, so the placeholder check below holds even if some
  // arrive before the first grab.
  QSignalSpy arrived(grid.get(), &TlbxIEThumbGrid::thumbnailArrived);
  // The first grab queues all six thumbnails; the image itself is not checked.
  const QImage first = grid->viewport()->grab().toImage();
  // Until a thumbnail arrives its cell shows the placeholder.
  EXPECT_GT(grid->PlaceholderCells() + arrived.size(), 0);
  const QImage shot = Settled(*grid);
  EXPECT_EQ(grid->PlaceholderCells(), 0);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(NearColour(ThumbColour(shot, *grid, i), Colour(i))) << ThumbColour(shot, *grid, i).name().toStdString();
    EXPECT_TRUE(grid->MemoryCache().Names().contains(files[i]));
    EXPECT_TRUE(QFileInfo::exists(FCache + grid->CacheFileName(files[i])));
  }
  // Each of the six pictures has one entry in the disk cache's index, and each has a file named by
  // CacheFileName.
  EXPECT_EQ(grid->DiskCache().Index().size(), 6);
  // The thumbnail keeps the picture's shape inside the box: 80 x 60 -> 90 x 68.
  QImage thumb;
  ASSERT_TRUE(InRing(*grid, files[0], thumb));
  // 80 x 60 fitted into 90 x 75 scales by 90 / 80 = 1.125, giving 90 x 67.5, which rounds to 90 x
  // 68.
  EXPECT_EQ(thumb.size(), QSize(90, 68));
  grid.reset();  // the index is written at destruction
  // Read after reset because the index file only exists once the grid has been destroyed.
  QFile index(FCache + "~cche.idx");
  ASSERT_TRUE(index.open(QIODevice::ReadOnly));
  // One line per cached picture.
  EXPECT_EQ(index.readAll().count('\n'), 6);
}

TEST_F(TThumbGridTest, AWarmDiskCacheShowsEveryThumbnailAtOnce) {
  const QStringList files = Pictures(6);
  // The first grid is a temporary destroyed at the end of this statement, which writes the disk
  // index the second grid reads.
  Settled(*Grid(tdtLargeIcon, 420, 300, files));
  // A new grid (empty memory ring) on the same cache folder.
  TThumbItemList list;
  auto grid = Grid(tdtLargeIcon, 420, 300, files, &list);
  // A single grab must show all six from disk, with nothing queued for the worker and no
  // placeholder.
  const QImage shot = grid->viewport()->grab().toImage();
  EXPECT_EQ(grid->PendingThumbnails(), 0);
  EXPECT_EQ(grid->PlaceholderCells(), 0);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(NearColour(ThumbColour(shot, *grid, i), Colour(i))) << i;
}

TEST_F(TThumbGridTest, CellsInViewAreNotReadFromDiskAtEveryRepaint) {
  const QStringList files = Pictures(6);
  Settled(*Grid(tdtLargeIcon, 420, 300, files));
  TThumbItemList list;
  auto grid = Grid(tdtLargeIcon, 420, 300, files, &list);
  // A ring of 2 cannot hold the 6 cells in view, so the later grab cannot rely on the ring alone.
  grid->SetMemoryCacheMaxCacheCount(2);  // a ring smaller than the window
  grid->viewport()->grab();
  // Deleting the cache files after the first paint means a second paint that went back to disk
  // would find nothing and queue work.
  for (const QString& f : files) QFile::remove(FCache + grid->CacheFileName(f));
  const QImage shot = grid->viewport()->grab().toImage();
  // Nothing is queued and every colour is still right, so the visible cells keep the thumbnails
  // they were drawn with.
  EXPECT_EQ(grid->PendingThumbnails(), 0);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(NearColour(ThumbColour(shot, *grid, i), Colour(i))) << i;
}

TEST_F(TThumbGridTest, AChangedFileIsMadeAgainUnderANewName) {
  const QStringList files = Pictures(2);
  {
    QFile old(files[0]);
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    // Backdating by a day guarantees the rewrite below has a later modification time, even inside
    // the same second.
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
  }
  Settled(*Grid(tdtLargeIcon, 420, 300, files));
  TThumbItemList list;
  auto grid = Grid(tdtLargeIcon, 420, 300, files, &list);
  // Taken while the file is still in its old version; the cache file name depends on the file's
  // stamp.
  const QString oldName = grid->CacheFileName(files[0]);
  Picture("p00.jpg", Qt::black);  // written now: a newer date
  // The new version gets a different cache name before anything is painted, so the name follows
  // the stamp and not the path alone.
  EXPECT_NE(grid->CacheFileName(files[0]), oldName);
  const QImage shot = Settled(*grid);
  EXPECT_TRUE(NearColour(ThumbColour(shot, *grid, 0), Qt::black));
  EXPECT_TRUE(QFileInfo::exists(FCache + grid->CacheFileName(files[0])));
  // The earlier version's thumbnail goes: nothing would ever find it again.
  EXPECT_FALSE(QFileInfo::exists(FCache + oldName));
  // Still two entries: the changed file replaced its own entry rather than adding a third.
  EXPECT_EQ(grid->DiskCache().Index().size(), 2);
}

TEST_F(TThumbGridTest, AFileThatCannotBeDecodedShowsTheErrorPictureAndIsNotCached) {
  QStringList files = Pictures(2);
  const QString broken = FFolder + "broken.jpg";
  QFile f(broken);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\xff\xd8\xff\xe0 this is no picture");
  f.close();
  // Inserted at index 1 so the two good pictures sit at indices 0 and 2. Index 2 therefore holds
  // Colour(1), and missing.jpg follows at index 3.
  files.insert(1, broken);
  files.append(FFolder + "missing.jpg");
  auto grid = Grid(tdtLargeIcon, 420, 300, files);
  const QImage shot = Settled(*grid);
  // The error picture, 20 x 20, fitted into the box; no shadow beside it.
  const QRect cell = grid->ItemRect(1);
  // The box centre for padding 5 and a 90 x 75 box: x + 5 + 2 + 45 and y + 5 + 2 + 37.
  const QPoint boxCentre(cell.x() + 5 + 2 + 45, cell.y() + 5 + 2 + 37);
  EXPECT_EQ(shot.pixelColor(boxCentre), kError);
  // 5 + 2 + 37 + 38 = 82 is the first row below a 75-pixel box that starts at 7. The base colour
  // there shows that no shadow is drawn under the error picture.
  EXPECT_EQ(shot.pixelColor(cell.x() + 5 + 2 + 45, cell.y() + 5 + 2 + 37 + 38), grid->palette().color(QPalette::Base));
  EXPECT_EQ(ThumbColour(shot, *grid, 3), kError);
  EXPECT_TRUE(NearColour(ThumbColour(shot, *grid, 2), Colour(1)));
  EXPECT_FALSE(grid->MemoryCache().Names().contains(broken));
  // Failures are kept out of both caches, so a later version of the file is not masked by a cached
  // error.
  EXPECT_EQ(grid->DiskCache().IndexOf(broken), -1);
  EXPECT_EQ(grid->DiskCache().Index().size(), 2);
  // Painting again does not ask for it again.
  grid->viewport()->grab();
  // The failed file is remembered, so a repaint does not queue it again.
  EXPECT_EQ(grid->PendingThumbnails(), 0);
}

TEST_F(TThumbGridTest, UnsupportedFilesShowTheirSubstitutePictures) {
  const QString png = FFolder + "picture.png";
  // Written as PNG, which the grid's default supported formats do not include.
  Images::WriteFileBytes(png, Images::WritePng(SolidImage(40, 30, Qt::red)));
  const QString movie = FFolder + "movie.avi", other = FFolder + "notes.txt";
  for (const QString& name : {movie, other}) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  auto grid = Grid(tdtLargeIcon, 420, 300, {png, movie, other});
  // Set after Grid, so the first settle below is the first paint to use these formats and
  // pictures.
  grid->SetVideoFormats("*.avi;*.mpg;");
  grid->SetThumbVideo(SolidImage(30, 30, Qt::blue));
  grid->SetThumbOther(SolidImage(30, 30, Qt::green));
  QImage shot = Settled(*grid);
  EXPECT_TRUE(NearColour(ThumbColour(shot, *grid, 0), Qt::green));  // ".png" is not in the supported list
  EXPECT_TRUE(NearColour(ThumbColour(shot, *grid, 1), Qt::blue));
  EXPECT_TRUE(NearColour(ThumbColour(shot, *grid, 2), Qt::green));
  // Substitute pictures are not thumbnails of the files, so nothing goes to disk.
  EXPECT_EQ(grid->DiskCache().Index().size(), 0);
  // Every format supported: the PNG is thumbnailed.
  grid->SetSupportedFormats("*.*");
  // With the other-file picture cleared, a file that is neither supported nor video falls back to
  // the error picture.
  grid->SetThumbOther(QImage());
  shot = Settled(*grid);
  EXPECT_TRUE(NearColour(ThumbColour(shot, *grid, 0), Qt::red));
  EXPECT_EQ(ThumbColour(shot, *grid, 2), kError);  // no other picture: "No Thumb Image"
}

TEST_F(TThumbGridTest, TheOwnersLoaderIsAskedFirst) {
  const QStringList files = Pictures(3);
  auto grid = Grid(tdtLargeIcon, 420, 300, files);
  QStringList asked;
  // Called for each file before the grid's own decoding. Setting Handled with a bitmap supplies
  // the picture, throwing marks the file as failed, and doing neither leaves the file to the grid.
  grid->OnLoadImage = [&](QObject* Sender, QImage& Bitmap, const QString& Name, bool& Handled) {
    EXPECT_EQ(Sender, grid.get());
    asked.append(QFileInfo(Name).fileName());
    if (Name.endsWith("p00.jpg")) {
      Bitmap = SolidImage(400, 300, Qt::white);
      Handled = true;
    } else if (Name.endsWith("p01.jpg")) {
      throw Exception("File too big!");
    }
  };
  const QImage shot = Settled(*grid);
  // The handler is asked once per file, in list order.
  EXPECT_EQ(asked, QStringList({"p00.jpg", "p01.jpg", "p02.jpg"}));
  EXPECT_TRUE(NearColour(ThumbColour(shot, *grid, 0), Qt::white));
  EXPECT_EQ(ThumbColour(shot, *grid, 1), kError);
  EXPECT_TRUE(NearColour(ThumbColour(shot, *grid, 2), Colour(2)));
  QImage thumb;
  ASSERT_TRUE(InRing(*grid, files[0], thumb));
  // 400 x 300 scales by 90 / 400 = 0.225 to 90 x 67.5, rounded to 90 x 68, the same as a picture
  // the grid read itself.
  EXPECT_EQ(thumb.size(), QSize(90, 68));  // fitted like a loaded one
  // A handler that throws leaves no disk entry, just like a decoding failure.
  EXPECT_EQ(grid->DiskCache().IndexOf(files[1]), -1);
}

TEST_F(TThumbGridTest, TheOwnersLoaderMayLetEventsThroughAndChangeTheFolder) {
  const QStringList first = Pictures(3);
  auto grid = Grid(tdtLargeIcon, 420, 300, first);
  int asked = 0;
  grid->OnLoadImage = [&](QObject*, QImage&, const QString&, bool&) {
    // The call number is captured before the nested paint, so only the outermost first call
    // switches the list.
    const int call = ++asked;
    // Painting and processing events inside the loader lets further requests and results arrive
    // while a load is still running.
    grid->viewport()->grab();  // a paint in the middle: asks for the same files again
    QCoreApplication::processEvents();
    // Replaces the items with one file that was also in the first list, as if a different folder
    // had been opened.
    if (call == 1) FList.SetItems({first[2]});  // the user went to another folder
  };
  grid->viewport()->grab();
  QCoreApplication::processEvents();
  // Lays the grid out for the new single-item list before settling.
  grid->UpdateGrid(true, true);
  const QImage shot = Settled(*grid);
  EXPECT_TRUE(NearColour(ThumbColour(shot, *grid, 0), Colour(2)));
  // Work for the first folder, including the load that was running, produces no cache entries once
  // the list changed.
  EXPECT_EQ(grid->DiskCache().IndexOf(first[0]), -1);  // the folder left made nothing
  // The disk index holds exactly the one file of the new list.
  EXPECT_EQ(grid->DiskCache().Index(), QStringList({first[2]}));
}

TEST_F(TThumbGridTest, LoadingProgressIsReportedOnTheWindowsThreadWhenAskedFor) {
  auto grid = Grid(tdtLargeIcon, 420, 300, Pictures(2));
  int reports = 0, ends = 0;
  bool elsewhere = false;
  // Records whether any report came from a thread other than the application's, or from a sender
  // other than the function object.
  FFunctions.OnProgress = [&](QObject* Sender, int) {
    ++reports;
    elsewhere |= QThread::currentThread() != qApp->thread() || Sender != &FFunctions;
  };
  FFunctions.OnProgressEnd = [&](QObject*) {
    ++ends;
    elsewhere |= QThread::currentThread() != qApp->thread();
  };
  Settled(*grid);
  // With progress reporting off, neither callback fires while the first thumbnails are made.
  EXPECT_EQ(reports + ends, 0);  // not asked for
  grid->SetThumbnailProgress(true);
  // Changing the display type drops the waiting work, and the cache folder and ring are emptied
  // below, so both pictures must be made again with reporting on.
  grid->SetThumbDisplayType(tdtSmallIcon);  // thumbnails made again
  QDir(FCache).removeRecursively();
  grid->SetMemoryCacheMaxCacheCount(0);
  Settled(*grid);
  // One progress end per picture; waited for because the calls may arrive after the grid has
  // settled.
  QTRY_COMPARE(ends, 2);
  EXPECT_GT(reports, 0);
  EXPECT_FALSE(elsewhere);
}

TEST_F(TThumbGridTest, WithoutCachesThumbnailsStillArriveOncePerPaint) {
  const QStringList files = Pictures(4);
  // Cleared before Grid, so SetDiskCacheDirectory receives an empty path; together with the
  // zero-sized ring below, this is the case the test name calls without caches.
  FCache.clear();
  auto grid = Grid(tdtLargeIcon, 420, 300, files);
  grid->SetMemoryCacheMaxCacheCount(0);
  QSignalSpy arrived(grid.get(), &TlbxIEThumbGrid::thumbnailArrived);
  Settled(*grid);
  // Each thumbnail arrives once and is shown; nothing is asked again.
  EXPECT_EQ(arrived.size(), 4);
  // Extra event rounds give any repeated request a chance to show up in the counts below.
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(grid->PendingThumbnails(), 0);
  EXPECT_EQ(arrived.size(), 4);
  EXPECT_EQ(grid->PlaceholderCells(), 0);
}

TEST_F(TThumbGridTest, ChangingTheFolderOrTheDisplayTypeDropsTheWaitingWork) {
  // Twelve pictures, so some are still queued right after a grab.
  auto grid = Grid(tdtLargeIcon, 420, 300, Pictures(12));
  grid->viewport()->grab();
  EXPECT_GT(grid->PendingThumbnails(), 0);
  // Switching the display type empties the queue at once.
  grid->SetThumbDisplayType(tdtSmallIcon);
  EXPECT_EQ(grid->PendingThumbnails(), 0);
  grid->viewport()->grab();
  EXPECT_GT(grid->PendingThumbnails(), 0);
  // Clearing the items empties the queue too, before any update call.
  FList.SetItems({});
  EXPECT_EQ(grid->PendingThumbnails(), 0);
  grid->UpdateGrid(true, true);
  // After the update the empty grid settles with no placeholder left.
  Settled(*grid);
  EXPECT_EQ(grid->PlaceholderCells(), 0);
}

TEST_F(TThumbGridTest, SmallerDisplayTypesKeepFullSizeThumbnails) {
  const QStringList files = Pictures(2);
  for (TThumbDisplayType type : {tdtSmallIcon, tdtIconInfo}) {
    SCOPED_TRACE(int(type));
    TThumbItemList list;
    // Cleared for each type so every grid makes its thumbnails afresh rather than reading the
    // previous type's files.
    QDir(FCache).removeRecursively();
    auto grid = Grid(type, 420, 300, files, &list);
    Settled(*grid);
    QImage thumb;
    ASSERT_TRUE(InRing(*grid, files[1], thumb));
    // Even small display types keep the thumbnail at the full 90 x 68, the same as large icons.
    EXPECT_EQ(thumb.size(), QSize(90, 68));
  }
}

// --- Selection ------------------------------------------------------------------------------------

TEST_F(TThumbGridTest, MouseSelection) {
  QStringList names;
  for (int i = 0; i < 12; ++i) names.append(QStringLiteral("/nowhere/f%1.txt").arg(i));
  // 20 + 4 * 118 pixels wide fits exactly four filename columns.
  auto grid = Grid(tdtFilename, 20 + 4 * 118, 300, names);
  Click(*grid, 2);
  EXPECT_EQ(Selected(*grid), QStringList({"f2.txt"}));
  EXPECT_EQ(grid->GetCurrentFileName(), QStringLiteral("/nowhere/f2.txt"));
  Click(*grid, 5, Qt::ControlModifier);
  Click(*grid, 7, Qt::ControlModifier);
  EXPECT_EQ(Selected(*grid), QStringList({"f2.txt", "f5.txt", "f7.txt"}));
  Click(*grid, 5, Qt::ControlModifier);  // Ctrl-click toggles
  EXPECT_EQ(Selected(*grid), QStringList({"f2.txt", "f7.txt"}));
  Click(*grid, 2, {}, Qt::RightButton);  // right-click on a selected item keeps the selection
  EXPECT_EQ(Selected(*grid), QStringList({"f2.txt", "f7.txt"}));
  EXPECT_EQ(grid->GetCurrentFileName(), QStringLiteral("/nowhere/f2.txt"));
  Click(*grid, 9, {}, Qt::RightButton);  // on an unselected one: just that one
  EXPECT_EQ(Selected(*grid), QStringList({"f9.txt"}));
  Click(*grid, 3);
  // The anchor is item 3, set by the plain click before; Shift selects from there to 6.
  Click(*grid, 6, Qt::ShiftModifier);  // a range from the anchor
  EXPECT_EQ(Selected(*grid), QStringList({"f3.txt", "f4.txt", "f5.txt", "f6.txt"}));
  Click(*grid, 1, Qt::ShiftModifier);  // a new range from the same anchor
  // Shift-clicking 1 replaces the earlier range with 1..3, still counting from the same anchor at
  // 3.
  EXPECT_EQ(Selected(*grid), QStringList({"f1.txt", "f2.txt", "f3.txt"}));
  Click(*grid, 2);  // a plain click on one of several: only it
  EXPECT_EQ(Selected(*grid), QStringList({"f2.txt"}));
  grid->SetMultipleSelect(false);
  // With multiple selection off, Ctrl-click selects just the clicked item.
  Click(*grid, 4, Qt::ControlModifier);
  EXPECT_EQ(Selected(*grid), QStringList({"f4.txt"}));
  grid->ClearSelection();
  EXPECT_EQ(Selected(*grid), QStringList());
}

TEST_F(TThumbGridTest, PressesOutsideTheCellsInnerAreaAreNotCellPresses) {
  QStringList names;
  for (int i = 0; i < 5; ++i) names.append(QStringLiteral("/nowhere/f%1.txt").arg(i));
  // Three large-icon columns of 107 pixels; five items fill row 0 and two cells of row 1.
  auto grid = Grid(tdtLargeIcon, 20 + 3 * 107, 400, names);
  QList<QPoint> outside;
  grid->OnNonCellMouseDown = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
    outside.append(QPoint(X, Y));
  };
  Click(*grid, 1);
  const QRect cell = grid->ItemRect(0);
  // Two pixels into the 5-pixel padding of cell 0, which is outside the cell's inner area.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(2, 2));  // in the padding
  // Cell 7 lies in the grid but holds no item, since only five exist.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->ItemRect(7).center());  // past the last item
  EXPECT_EQ(outside.size(), 2);
  EXPECT_EQ(Selected(*grid), QStringList({"f1.txt"}));
  // Neither press reached the selection code, so no selection-error dialog was shown.
  EXPECT_TRUE(TestDialogs().Texts().filter("Cell Selection Error!").isEmpty());
}

TEST_F(TThumbGridTest, ARefusedSelectionIsReported) {
  TRefusingList list;
  auto grid = Grid(tdtFilename, 400, 300, {"/nowhere/a.txt", "/nowhere/b.txt"}, &list);
  TDialogScript script;
  // The click makes the grid call SetSelected, which throws from TRefusingList.
  Click(*grid, 1);
  ASSERT_FALSE(script.Asked().isEmpty());
  EXPECT_EQ(script.Asked().first().Text, QStringLiteral("Cell Selection Error!"));
  EXPECT_EQ(script.Asked().first().DlgType, mtWarning);
  EXPECT_EQ(script.Asked().first().Buttons, TMsgDlgButtons(mbOK));
  // Despite the failed selection the item index still moved to the clicked item.
  EXPECT_EQ(list.ItemIndex(), 1);  // the grid goes on
}

TEST_F(TThumbGridTest, KeysMoveTheCurrentItem) {
  QStringList names;
  for (int i = 0; i < 10; ++i) names.append(QStringLiteral("/nowhere/f%1.txt").arg(i));
  auto grid = Grid(tdtFilename, 20 + 4 * 118, 400, names);
  // Switches on the grid's own key handling; the next test shows the behaviour when it stays off.
  grid->SetDisableComponentKeyEventHandling(false);
  grid->setFocus();
  Click(*grid, 3);
  const struct {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    int Current;
    QStringList Selection;
  } steps[] = {
      {Qt::Key_Right, {}, 4, {"f4.txt"}},  // from the last column to the next row
      {Qt::Key_Left, {}, 3, {"f3.txt"}},   // and back
      {Qt::Key_Down, {}, 7, {"f7.txt"}},
      {Qt::Key_Down, {}, 7, {"f7.txt"}},   // no item below: stays
      {Qt::Key_Up, {}, 3, {"f3.txt"}},
      {Qt::Key_Up, {}, 3, {"f3.txt"}},     // the first row: stays
      {Qt::Key_End, {}, 9, {"f9.txt"}},
      {Qt::Key_Home, {}, 0, {"f0.txt"}},
      {Qt::Key_Right, Qt::ShiftModifier, 1, {"f0.txt", "f1.txt"}},
      {Qt::Key_Down, Qt::ShiftModifier, 5, {"f0.txt", "f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt"}},
      {Qt::Key_Shift, {}, 5, {"f0.txt", "f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt"}},
      {Qt::Key_PageDown, {}, 9, {"f9.txt"}},
      {Qt::Key_PageUp, {}, 0, {"f0.txt"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(QKeySequence(s.Key).toString().toStdString());
    // Keys are sent to the grid widget, which needs focus from setFocus above.
    QTest::keyClick(grid.get(), Qt::Key(s.Key), s.Modifiers);
    EXPECT_EQ(FList.ItemIndex(), s.Current);
    EXPECT_EQ(Selected(*grid), s.Selection);
  }
}

TEST_F(TThumbGridTest, ThePlainGridsKeysStayInTheRowAndSelectOneItem) {
  QStringList names;
  for (int i = 0; i < 10; ++i) names.append(QStringLiteral("/nowhere/f%1.txt").arg(i));
  auto grid = Grid(tdtFilename, 20 + 4 * 118, 400, names);
  // Counts selection signals from the grid's default key handling.
  QSignalSpy selected(grid.get(), &TlbxIEThumbGrid::cellSelected);
  grid->setFocus();
  Click(*grid, 3);
  // Item 3 is the last column of row 0, and Right does not wrap to the next row here.
  QTest::keyClick(grid.get(), Qt::Key_Right);
  EXPECT_EQ(FList.ItemIndex(), 3);
  QTest::keyClick(grid.get(), Qt::Key_Down);
  EXPECT_EQ(FList.ItemIndex(), 7);
  QTest::keyClick(grid.get(), Qt::Key_Home);
  // Home goes to the start of the current row, item 4, not to the first item.
  EXPECT_EQ(FList.ItemIndex(), 4);
  QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(FList.ItemIndex(), 9);
  EXPECT_EQ(Selected(*grid), QStringList({"f9.txt"}));
  // Four signals: the click plus the three keys that moved the current item; the Right press that
  // did not move adds none.
  EXPECT_EQ(selected.size(), 4);
}

TEST_F(TThumbGridTest, TheCurrentItemIsScrolledIntoView) {
  QStringList names;
  for (int i = 0; i < 100; ++i) names.append(QStringLiteral("/nowhere/f%1.txt").arg(i));
  // 100 items in 4 columns need 25 rows, far more than a 200-pixel-high grid shows.
  auto grid = Grid(tdtFilename, 20 + 4 * 118, 200, names);
  grid->SetDisableComponentKeyEventHandling(false);
  grid->setFocus();
  Click(*grid, 0);
  QTest::keyClick(grid.get(), Qt::Key_End);
  // Item 99 lies in row 99 / 4 = 24, the last row.
  const int row = 99 / 4;
  // End scrolls only as far as needed: the last row ends up at the bottom of the view.
  EXPECT_EQ(grid->TopRow(), row - grid->VisibleRowCount() + 1);
  // The wheel moves a row at a time and does not pull the view back.
  QWheelEvent wheel(QPointF(10, 10), grid->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 120), Qt::NoButton, {},
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(grid->viewport(), &wheel);
  // One row up from the End position, and the current item is not pulled back into view.
  EXPECT_EQ(grid->TopRow(), row - grid->VisibleRowCount());
  QTest::keyClick(grid.get(), Qt::Key_Home);
  EXPECT_EQ(grid->TopRow(), 0);
}

TEST_F(TThumbGridTest, SelectedFilesOfAListInAFolder) {
  // The list holds bare names and a directory, so the grid must join the two for the selected
  // files.
  FList.SetDirectory(FFolder);
  auto grid = Grid(tdtFilename, 400, 300, {"a.jpg", "b.jpg", "c.jpg"});
  Click(*grid, 0);
  Click(*grid, 2, Qt::ControlModifier);
  QStringList files;
  // Returns the selection count and fills the list with the joined paths.
  EXPECT_EQ(grid->GetSelectedFiles(files), 2);
  EXPECT_EQ(files, QStringList({FFolder + "a.jpg", FFolder + "c.jpg"}));
  // The last Ctrl-click made c.jpg the current item.
  EXPECT_EQ(grid->GetCurrentFileName(), FFolder + "c.jpg");
}

// --- Painting -----------------------------------------------------------------------------------

TEST_F(TThumbGridTest, CellsShowSelectionAndTheCurrentItem) {
  QStringList files = Pictures(7);
  // A long name and a portrait 60 x 80 picture exercise name cutting and the other fitting
  // direction.
  files.append(Picture("a rather long file name that needs cutting.jpg", Qt::darkCyan, 60, 80));
  // If this environment variable names a folder, each type's screenshot is saved there for manual
  // inspection.
  const QString shots = qEnvironmentVariable("TAVORA_GRID_SHOTS");  // to look at the cells
  for (TThumbDisplayType type : {tdtLargeIcon, tdtSmallIcon, tdtIconInfo, tdtFilename}) {
    SCOPED_TRACE(int(type));
    TThumbItemList list;
    auto grid = Grid(type, 480, 320, files, &list);
    // Supplies dimension text for the info layout instead of having the grid read it.
    grid->OnGetDimensions = [](QObject*, const QString&, QString& Dimensions) { Dimensions = "80 x 60"; };
    Click(*grid, 1);
    Click(*grid, 2, Qt::ControlModifier);
    Click(*grid, 7, Qt::ControlModifier);
    // Item 5 is both the current item and selected, while 1, 2 and 7 are only selected.
    Click(*grid, 5, Qt::ControlModifier);  // current and selected
    const QImage shot = Settled(*grid);
    if (!shots.isEmpty()) shot.save(QStringLiteral("%1/grid%2.png").arg(shots).arg(int(type)));
    // Cell padding by type: 5 for large icons, 2 for small icons, and 1 for the info and filename
    // layouts.
    const int pad = type == tdtLargeIcon ? 5 : type == tdtSmallIcon ? 2 : 1;
    // Shrinking by pad - 1 leaves the rectangle one pixel outside the inner area, which is where
    // the current-item frame is drawn.
    const QRect current = grid->ItemRect(5).adjusted(pad - 1, pad - 1, -pad + 1, -pad + 1);
    // The current cell's frame: dotted yellow over black.
    QSet<QRgb> frame;
    // Collects every colour along the frame's top edge; the set must contain exactly yellow and
    // black.
    for (int x = current.left(); x <= current.right(); ++x) frame.insert(shot.pixel(x, current.top()));
    EXPECT_EQ(frame, QSet<QRgb>({qRgb(255, 255, 0), qRgb(0, 0, 0)}));
    // A selected cell that is not current has the dark-over-light edge.
    const QRect selected = grid->ItemRect(1).adjusted(pad, pad, -pad, -pad);
    // The edge just outside the inner area is black on the left and light grey, RGB 222, on the
    // right.
    EXPECT_EQ(shot.pixelColor(selected.left() - 1, selected.center().y()), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(selected.right() + 1, selected.center().y()), QColor(222, 222, 222));
    // Inside the edge, selected cells use the palette's Dark colour in the info layout and
    // Highlight elsewhere.
    const QColor face = type == tdtIconInfo ? grid->palette().color(QPalette::Dark)
                                            : grid->palette().color(QPalette::Highlight);
    EXPECT_EQ(shot.pixel(selected.left() + 1, selected.top() + 1), face.rgb());
    // An unselected cell: the plain face, with button edges in the info layout only.
    const QRect plain = grid->ItemRect(3).adjusted(pad, pad, -pad, -pad);
    if (type == tdtIconInfo) {
      // Unselected info cells have a light left edge (239) and a darker right edge (153).
      EXPECT_EQ(shot.pixelColor(plain.left() - 1, plain.center().y()), QColor(239, 239, 239));
      EXPECT_EQ(shot.pixelColor(plain.right() + 1, plain.center().y()), QColor(153, 153, 153));
    } else {
      EXPECT_EQ(shot.pixel(plain.left() - 1, plain.center().y()), grid->palette().color(QPalette::Base).rgb());
    }
    QStringList files;
    // Four items were selected by the clicks above, in every display type.
    EXPECT_EQ(grid->GetSelectedFiles(files), 4);
  }
}

// --- Pictures that change -------------------------------------------------------------------------

namespace {

// Writes a one-colour bitmap file (the size of the file depends on W and H
// only) and gives it the modification time.
void WriteBmp(const QString& File, QColor Colour, int W, int H, const QDateTime& Modified) {
  // Writes the picture through Images::WriteFile, then sets the modification time on the written
  // file.
  Images::WriteFile(SolidImage(W, H, Colour), File);
  QFile file(File);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // The time is set after writing because the write itself would give the file the current time.
  ASSERT_TRUE(file.setFileTime(Modified, QFileDevice::FileModificationTime));
}

// Reads the disk cache's thumbnail of the file.
QImage HeldOnDisk(const TlbxIEThumbGrid& Grid, const QString& File) {
  // The name of the file the disk cache holds for this picture, if it holds any.
  const QString held = Grid.DiskCache().HeldFileName(File);
  // No held file: returns a null image, which callers treat as nothing cached.
  if (held.isEmpty()) return QImage();
  try {
    // A held file that cannot be read also yields a null image rather than failing the test.
    return Images::ReadFile(Grid.DiskCacheDirectory() + held);
  } catch (const Exception&) {
    return QImage();
  }
}

}  // namespace

TEST_F(TThumbGridTest, APictureSavedWhileItsThumbnailIsMadeIsShownAndCachedAsItIsNow) {
  const QDateTime day(QDate(2024, 3, 9), QTime(10, 0));
  // Where the picture is replaced: after the worker has read the old version, or inside the
  // owner's loader.
  enum TWhen { WorkerRead, OwnerLoaded };
  const struct {
    const char* What;
    TWhen When;
    int W, H;             // of the new version
    QDateTime Modified;   // of the new version
  } cases[] = {
      {"saved again, same size, a later date", WorkerRead, 80, 60, day.addDays(1)},
      {"rewritten at the same date with another size", WorkerRead, 64, 48, day},
      {"saved while the owner's loader read it", OwnerLoaded, 80, 60, day.addSecs(90)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case starts with an empty disk cache, so only this case's thumbnail can be there.
    QDir(FCache).removeRecursively();
    const QString file = FFolder + QStringLiteral("photo.bmp");
    WriteBmp(file, Qt::red, 80, 60, day);
    TThumbItemList list;
    auto grid = Grid(tdtLargeIcon, 420, 300, {file}, &list);
    bool saved = false;
    auto save = [&] {
      // Replaces the file at most once per case, even if the hook or loader runs again.
      if (std::exchange(saved, true)) return;
      WriteBmp(file, Qt::blue, c.W, c.H, c.Modified);
    };
    if (c.When == WorkerRead) {
      // The worker has read the old picture; the window has not had it yet.
      grid->SetOnWorkerMade([&](const QString&) { save(); });
    } else {
      grid->OnLoadImage = [&](QObject*, QImage& Bitmap, const QString& Name, bool& Handled) {
        // Reads the red version, then replaces the file while that read is being handed back.
        Bitmap = Images::ReadFile(Name);
        Handled = true;
        save();
      };
    }
    const QImage shot = Settled(*grid);
    // Detached before the checks so no later work rewrites the file.
    grid->SetOnWorkerMade(nullptr);
    ASSERT_TRUE(saved);
    // The shown thumbnail is blue, so the thumbnail made from the red version was not shown.
    EXPECT_TRUE(NearColour(ThumbColour(shot, *grid, 0), Qt::blue)) << ThumbColour(shot, *grid, 0).name().toStdString();
    QImage thumb;
    ASSERT_TRUE(InRing(*grid, file, thumb));
    EXPECT_TRUE(NearColour(thumb.pixelColor(thumb.rect().center()), Qt::blue));
    // On disk under the new version's name, with the new picture.
    EXPECT_EQ(grid->DiskCache().HeldFileName(file), grid->CacheFileName(file));
    const QImage held = HeldOnDisk(*grid, file);
    ASSERT_FALSE(held.isNull());
    EXPECT_TRUE(NearColour(held.pixelColor(held.rect().center()), Qt::blue));
    // Exactly one cache file matches this pattern, so no file for the red version remains beside
    // the blue one.
    EXPECT_EQ(QDir(FCache).entryList({QStringLiteral("~x*")}, QDir::Files).size(), 1);
  }
}

TEST_F(TThumbGridTest, AFolderReadAgainShowsEditedAndReplacedPicturesAnew) {
  const QDateTime day(QDate(2024, 3, 9), QTime(10, 0));
  const QStringList files = {FFolder + "a.bmp", FFolder + "b.bmp", FFolder + "c.bmp"};
  const QColor before[] = {Qt::red, Qt::green, Qt::blue};
  for (int i = 0; i < 3; ++i) WriteBmp(files[i], before[i], 80, 60, day);
  auto grid = Grid(tdtLargeIcon, 420, 300, files);
  QImage shot = Settled(*grid);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(NearColour(ThumbColour(shot, *grid, i), before[i])) << i;

  // Same size with a later date; only the date changes the stamp.
  WriteBmp(files[0], Qt::yellow, 80, 60, day.addDays(1));  // edited: same size, a later date
  // Five seconds later than the original, so the file that replaces b.bmp has a different stamp.
  WriteBmp(FFolder + "new.bmp", Qt::cyan, 80, 60, day.addSecs(5));
  // rename replaces b.bmp's path with a different file, which has different contents and time but
  // the same name.
  ASSERT_TRUE(::rename(QFile::encodeName(FFolder + "new.bmp").constData(),  // renamed over b.bmp
                       QFile::encodeName(files[1]).constData()) == 0);
  // Reading the folder again gives the same three paths; only their stamps tell which changed.
  FList.SetItems(files);  // the folder is read again
  grid->UpdateGrid(true, true);
  shot = Settled(*grid);
  const QColor after[] = {Qt::yellow, Qt::cyan, Qt::blue};
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(NearColour(ThumbColour(shot, *grid, i), after[i])) << i << ThumbColour(shot, *grid, i).name().toStdString();
  // The ring holds a.bmp's name once: the new version replaced the old entry instead of adding
  // beside it.
  EXPECT_EQ(grid->MemoryCache().Names().count(files[0]), 1);

  // The next run (an empty ring) finds the new versions on disk.
  grid.reset();
  TThumbItemList list;
  auto again = Grid(tdtLargeIcon, 420, 300, files, &list);
  shot = again->viewport()->grab().toImage();
  // A single grab with nothing pending means the edited and replaced versions came from disk.
  EXPECT_EQ(again->PendingThumbnails(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(NearColour(ThumbColour(shot, *again, i), after[i])) << i;
}

TEST_F(TThumbGridTest, AFileThatFailedIsTriedAgainOnceItChanged) {
  const QByteArray jpeg = Images::WriteJpeg(SolidImage(80, 60, Qt::darkGreen));
  const struct {
    const char* What;
    QByteArray First;
  } cases[] = {
      {"written broken, mended since", QByteArray("\xff\xd8\xff\xe0 this is no picture")},
      {"half copied in, whole since", jpeg.left(jpeg.size() / 2)},
      {"empty, written since", QByteArray()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case starts with an empty disk cache, so the index check at the end sees only this
    // file.
    QDir(FCache).removeRecursively();
    const QString file = FFolder + QStringLiteral("copying.jpg");
    {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(c.First);
    }
    TThumbItemList list;
    auto grid = Grid(tdtLargeIcon, 420, 300, {file}, &list);
    QImage shot = Settled(*grid);
    // ASSERT rather than EXPECT: the rest of the case depends on the first attempt having failed.
    ASSERT_EQ(ThumbColour(shot, *grid, 0), kError);
    grid->viewport()->grab();
    EXPECT_EQ(grid->PendingThumbnails(), 0);  // not asked again while unchanged
    {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      // Rewriting the file changes it on disk, so the remembered failure no longer matches it.
      f.write(jpeg);
    }
    shot = Settled(*grid);
    // The next paints try the file again and now show its picture.
    EXPECT_TRUE(NearColour(ThumbColour(shot, *grid, 0), Qt::darkGreen)) << ThumbColour(shot, *grid, 0).name().toStdString();
    // The rewritten file is the only entry, at position 0 of the index.
    EXPECT_EQ(grid->DiskCache().IndexOf(file), 0);
  }
}

TEST_F(TThumbGridTest, APipeNamedLikeAPictureShowsTheErrorPictureAndHoldsNothingUp) {
  // Watched: a reader that opens it is let go, so the test ends whatever.
  TFifoWatch pipe(FFolder + QStringLiteral("pipe.jpg"));
  // The named pipe must exist, or the rest of the test would check an ordinary missing file.
  ASSERT_TRUE(pipe.Made());
  // The pipe sits between two real pictures, so a hang or error on it would show in their cells
  // too.
  const QStringList files = {Picture("a.jpg", Qt::red), FFolder + QStringLiteral("pipe.jpg"), Picture("b.jpg", Qt::blue)};
  for (TThumbDisplayType type : {tdtLargeIcon, tdtSmallIcon}) {
    SCOPED_TRACE(int(type));
    TThumbItemList list;
    auto grid = Grid(type, 420, 300, files, &list);
    const QImage shot = Settled(*grid);
    // Pixel checks use the large-icon layout only; both layouts check the caches and the queue.
    if (type == tdtLargeIcon) {
      EXPECT_TRUE(NearColour(ThumbColour(shot, *grid, 0), Qt::red));
      EXPECT_EQ(ThumbColour(shot, *grid, 1), kError);
      EXPECT_TRUE(NearColour(ThumbColour(shot, *grid, 2), Qt::blue));
    }
    EXPECT_FALSE(grid->MemoryCache().Names().contains(files[1]));
    EXPECT_EQ(grid->DiskCache().IndexOf(files[1]), -1);
    grid->viewport()->grab();
    // Like a broken file, the pipe is not queued again on the next paint.
    EXPECT_EQ(grid->PendingThumbnails(), 0);  // not asked again
  }
  // Counted over both display types: the grid never opened the pipe for reading.
  EXPECT_EQ(pipe.ReadersSeen(), 0) << "the pipe was opened for reading";
}
