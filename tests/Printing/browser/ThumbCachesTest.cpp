/*
 * Tests for the thumbnail caches: the hash, checksum and date stamp that make up a cache file's
 * name, an in-memory ring of thumbnails, and a disk cache that keeps thumbnail files in a folder
 * beside a tab-separated index of what they show. The disk tests set a folder with SetDirectory
 * before adding or loading, then check the index order, evictions, when the index is written and
 * how bad or older index files are read. Each thumbnail is keyed by full name plus a TFileStamp,
 * so a changed picture is a miss rather than a stale hit.
 */
#include "Printing/browser/ThumbCaches.h"

#include "TestSupport.h"
#include "platform/images/Images.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The version of a picture the tests' made-up files are cached for.
const TFileStamp kStamp{1700000000123456789, 1234};

// RGB888 has no alpha, so pixelColor compares against an opaque QColor with no premultiplying in
// the way.
QImage Solid(int W, int H, QColor Colour) {
  QImage image(W, H, QImage::Format_RGB888);
  image.fill(Colour);
  return image;
}

// Appending a byte makes sure the file exists and has content. The flush comes before setFileTime
// so that no buffered write, done later on close, moves the modification time set here.
QString Touch(const QString& FileName, const QDateTime& Modified) {
  QFile file(FileName);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
  file.write("x");
  file.flush();
  EXPECT_TRUE(file.setFileTime(Modified, QFileDevice::FileModificationTime));
  return FileName;
}

// An index line: thumbnail file, modification time, size, full name.
QString IndexLine(const QString& File, const TFileStamp& Stamp, const QString& Name) {
  // Four tab-separated fields in this order, with the name last, so a name holding tabs can still
  // be rebuilt from the rest of the line.
  return File + QLatin1Char('\t') + QString::number(Stamp.Modified) + QLatin1Char('\t') + QString::number(Stamp.Size) +
         QLatin1Char('\t') + Name;
}

// A missing file reads as no lines. The empty piece after the final newline is dropped, so a file
// of N lines ending in '\n' gives exactly N entries.
QStringList ReadLines(const QString& FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

// --- Cache file names ---------------------------------------------------------------------

TEST(ThumbCacheNames, NameHashAndNameChecksum) {
  // Each row pairs a name with the values NameHash and NameChecksum must return. The empty name
  // must give zero for both.
  const struct {
    const char* Name;
    quint32 Hash, Checksum;
  } cases[] = {
      {"abc", 96354, 610},
      {"", 0, 0},
      {"a", 97, 24832},
      {"abcd", 2987074, 1538},
      // long enough to wrap round 32 bits and be cut to 27
      {"/home/user/Pictures/Holiday 2024/IMG_0001.JPG", 48601920, 24611},
      // bytes above 127 count as unsigned
      {"C:\\Photos\\\xc3\x89t\xc3\xa9.jpg", 70489137, 22607},
  };
  // SCOPED_TRACE prints the name that failed, since the loop would otherwise hide which row broke.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TThumbDiskCache::NameHash(QString::fromUtf8(c.Name)), c.Hash);
    EXPECT_EQ(TThumbDiskCache::NameChecksum(QString::fromUtf8(c.Name)), c.Checksum);
  }
}

TEST(ThumbCacheNames, CacheFileNameParts) {
  // A missing file has no date stamp.
  const QString missing = QStringLiteral("abc");
  // For "abc" the name carries its hash 96354 and checksum 610, with F between them. The part
  // before the hash comes from the thumbnail box and is the same for 90x75 and 75x90 but differs
  // for 80x80. The two flags choose the ending: 'e' or ".jpg" for JPEG, 'b' or ".bmp" for bitmaps,
  // a single letter when the extension is left off.
  EXPECT_EQ(TThumbDiskCache::CacheFileName(missing, 90, 75, true, true), QStringLiteral("~x1596354F610e"));
  EXPECT_EQ(TThumbDiskCache::CacheFileName(missing, 75, 90, true, true), QStringLiteral("~x1596354F610e"));
  EXPECT_EQ(TThumbDiskCache::CacheFileName(missing, 90, 75, true, false), QStringLiteral("~x1596354F610.jpg"));
  EXPECT_EQ(TThumbDiskCache::CacheFileName(missing, 90, 75, false, true), QStringLiteral("~x1596354F610b"));
  EXPECT_EQ(TThumbDiskCache::CacheFileName(missing, 90, 75, false, false), QStringLiteral("~x1596354F610.bmp"));
  EXPECT_EQ(TThumbDiskCache::CacheFileName(missing, 80, 80, true, true), QStringLiteral("~x096354F610e"));
}

TEST(ThumbCacheNames, FileDateStampIsTheLocalDayCount) {
  QTemporaryDir dir;
  // 2 January 2024, 12:00 local time: day 45293.5 since 30 December 1899.
  const QString file = Touch(dir.filePath("a.jpg"), QDateTime(QDate(2024, 1, 2), QTime(12, 0)));
  // The stamp is the last eight digits of the day count written to five decimals without its
  // point: 45293.50000 gives 29350000.
  EXPECT_EQ(TThumbDiskCache::FileDateStamp(file), QStringLiteral("29350000"));
  // 18:00 is three quarters of the day; seconds show in the fifth decimal.
  Touch(file, QDateTime(QDate(2024, 1, 2), QTime(18, 0, 9)));
  // 18:00:09 is 0.75 + 9/86400 of a day, so 45293.75010 and hence 29375010.
  EXPECT_EQ(TThumbDiskCache::FileDateStamp(file), QStringLiteral("29375010"));
  // A missing file and an empty name both give an empty stamp rather than failing.
  EXPECT_EQ(TThumbDiskCache::FileDateStamp(dir.filePath("missing.jpg")), QString());
  EXPECT_EQ(TThumbDiskCache::FileDateStamp(QString()), QString());
}

// The one-argument CacheFileName reads the file's present date, so touching the file must change
// the name. That is how an edited picture stops matching its old thumbnail.
TEST(ThumbCacheNames, AChangedFileGetsANewName) {
  QTemporaryDir dir;
  const QString file = Touch(dir.filePath("a.jpg"), QDateTime(QDate(2024, 1, 2), QTime(12, 0)));
  TThumbDiskCache cache;
  const QString before = cache.CacheFileName(file);
  EXPECT_TRUE(before.startsWith(QStringLiteral("~x15")));
  EXPECT_TRUE(before.contains(QStringLiteral("29350000F")));
  Touch(file, QDateTime(QDate(2024, 1, 3), QTime(12, 0)));
  EXPECT_NE(cache.CacheFileName(file), before);
}

// --- Memory ring ----------------------------------------------------------------------------

TEST(ThumbMemoryCache, IsARingThatWraps) {
  TThumbMemoryCache ring(3);
  // "nil" marks a slot never filled.
  EXPECT_EQ(ring.Names(), QStringList({"nil", "nil", "nil"}));
  ring.Add("/p/a.jpg", kStamp, Solid(4, 3, Qt::red));
  ring.Add("/p/b.jpg", kStamp, Solid(4, 3, Qt::green));
  ring.Add("/p/a.jpg", kStamp, Solid(4, 3, Qt::blue));  // held already: no new slot
  ring.Add("/p/c.jpg", kStamp, Solid(4, 3, Qt::blue));
  // Re-adding a held name reuses its slot, so three adds of distinct names fill exactly three
  // slots.
  EXPECT_EQ(ring.Names(), QStringList({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}));
  QImage hit;
  ASSERT_TRUE(ring.Find("/p/a.jpg", kStamp, hit));  // a hit does not change the order
  EXPECT_EQ(hit.pixelColor(0, 0), QColor(Qt::red));
  // A hit does not reorder the ring, so the next add overwrites in insertion order: slot 0,
  // holding a, goes to d.
  ring.Add("/p/d.jpg", kStamp, Solid(4, 3, Qt::yellow));
  EXPECT_EQ(ring.Names(), QStringList({"/p/d.jpg", "/p/b.jpg", "/p/c.jpg"}));
  EXPECT_FALSE(ring.Find("/p/a.jpg", kStamp, hit));
  // Names differing by case are different files.
  ring.Add("/p/D.jpg", kStamp, Solid(4, 3, Qt::green));
  ASSERT_TRUE(ring.Find("/p/D.jpg", kStamp, hit));
  EXPECT_EQ(hit.pixelColor(0, 0), QColor(Qt::green));
  ASSERT_TRUE(ring.Find("/p/d.jpg", kStamp, hit));
  EXPECT_EQ(hit.pixelColor(0, 0), QColor(Qt::yellow));
}

TEST(ThumbMemoryCache, KeepsItsOwnCopy) {
  TThumbMemoryCache ring(2);
  QImage picture = Solid(4, 3, Qt::red);
  ring.Add("a", kStamp, picture);
  picture.fill(Qt::blue);
  QImage hit;
  ASSERT_TRUE(ring.Find("a", kStamp, hit));
  EXPECT_EQ(hit.pixelColor(1, 1), QColor(Qt::red));
}

TEST(ThumbMemoryCache, ALowerLimitUsesFewerSlotsAndZeroSwitchesItOff) {
  TThumbMemoryCache ring(4);
  ring.SetMaxCacheCount(2);
  for (const char* name : {"a", "b", "c"}) ring.Add(name, kStamp, Solid(2, 2, Qt::red));
  // With the limit at 2, c wraps back to slot 0, and slots 2 and 3 stay empty.
  EXPECT_EQ(ring.Names(), QStringList({"c", "b", "nil", "nil"}));
  // A limit above the slots made uses the slots there are.
  ring.SetMaxCacheCount(100);
  for (const char* name : {"d", "e", "f"}) ring.Add(name, kStamp, Solid(2, 2, Qt::red));
  // Raising the limit lets the ring use all four slots. d, e and f go to slots 1 to 3, after c in
  // slot 0.
  EXPECT_EQ(ring.Names(), QStringList({"c", "d", "e", "f"}));
  // At zero even f, held a moment ago, is not found, and new adds are not stored.
  ring.SetMaxCacheCount(0);
  QImage hit;
  EXPECT_FALSE(ring.Find("f", kStamp, hit));
  ring.Add("g", kStamp, Solid(2, 2, Qt::red));
  EXPECT_FALSE(ring.Names().contains("g"));
}

// --- Disk cache -------------------------------------------------------------------------------

class TThumbDiskCacheTest : public ::testing::Test {
protected:
  // Directory() is compared against this value, so it must keep the trailing slash the cache adds.
  QString Dir() const { return FDir.path() + QStringLiteral("/cache/"); }
  // The index lives in the cache folder itself.
  QString Index() const { return Dir() + QStringLiteral("~cche.idx"); }
  QString Name(int I) const { return QStringLiteral("/pictures/photo%1.jpg").arg(I); }

  QTemporaryDir FDir;
};

TEST_F(TThumbDiskCacheTest, SettingTheFolderCreatesItAndReadsItsIndex) {
  {
    TThumbDiskCache cache;
    cache.SetDirectory(FDir.path() + QStringLiteral("/cache"));
    EXPECT_EQ(cache.Directory(), Dir());
    EXPECT_TRUE(QFileInfo(Dir()).isDir());
    cache.Add(Name(1), kStamp, Solid(8, 6, Qt::red));
    cache.Add(Name(2), kStamp, Solid(8, 6, Qt::green));
  }  // destruction writes the index
  // A cache with no folder set is used only to work out the expected thumbnail file names.
  TThumbDiskCache names;
  EXPECT_EQ(ReadLines(Index()), QStringList({IndexLine(names.CacheFileName(Name(1), kStamp), kStamp, Name(1)),
                                             IndexLine(names.CacheFileName(Name(2), kStamp), kStamp, Name(2))}));
  TThumbDiskCache again;
  again.SetDirectory(Dir());
  EXPECT_EQ(again.Index(), QStringList({Name(1), Name(2)}));
  QImage hit;
  // Names are compared with case, so the upper-case name is a different picture and a miss.
  EXPECT_FALSE(again.Load(Name(1).toUpper(), kStamp, hit));  // another file
  ASSERT_TRUE(again.Load(Name(1), kStamp, hit));
  EXPECT_EQ(hit.size(), QSize(8, 6));
  EXPECT_NEAR(hit.pixelColor(4, 3).red(), 255, 8);
  // A successful Load moves the entry to the end of the index.
  EXPECT_EQ(again.Index(), QStringList({Name(2), Name(1)}));  // most recently used last
}

// A plain file stands where the folder would be, so the folder can never be created under it.
TEST_F(TThumbDiskCacheTest, AFolderThatCannotBeMadeSwitchesTheCacheOff) {
  QFile blocker(FDir.filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  TThumbDiskCache cache;
  cache.SetDirectory(FDir.filePath("file/cache"));
  EXPECT_EQ(cache.Directory(), QString());
  EXPECT_FALSE(cache.Active());
  cache.Add(Name(1), kStamp, Solid(8, 6, Qt::red));  // nothing happens, nothing fails
  EXPECT_TRUE(cache.Index().isEmpty());
}

// 500 is the default limit.
TEST_F(TThumbDiskCacheTest, TheLeastRecentlyUsedIsEvictedNotTheOldest) {
  TThumbDiskCache cache;
  cache.SetDirectory(Dir());
  ASSERT_EQ(cache.MaxCacheCount(), 500);
  const QImage thumb = Solid(4, 3, Qt::red);
  for (int i = 0; i < 500; ++i) cache.Add(Name(i), kStamp, thumb);
  ASSERT_EQ(cache.Index().size(), 500);
  QImage hit;
  ASSERT_TRUE(cache.Load(Name(0), kStamp, hit));  // the oldest is used again
  cache.Add(Name(500), kStamp, thumb);            // the 501st
  EXPECT_EQ(cache.Index().size(), 500);
  EXPECT_EQ(cache.IndexOf(Name(1)), -1);
  EXPECT_FALSE(QFileInfo::exists(Dir() + cache.CacheFileName(Name(1), kStamp)));
  // After the Load the list is photo1..photo499 then photo0. Adding photo500 evicts photo1 from
  // the front, leaving photo2..photo499 at 0..497, photo0 at 498 and photo500 at 499.
  EXPECT_EQ(cache.IndexOf(Name(0)), 498);
  EXPECT_TRUE(QFileInfo::exists(Dir() + cache.CacheFileName(Name(0), kStamp)));
  EXPECT_EQ(cache.Index().last(), Name(500));
}

TEST_F(TThumbDiskCacheTest, LimitsAndUnlimited) {
  TThumbDiskCache cache;
  cache.SetDirectory(Dir());
  const QImage thumb = Solid(4, 3, Qt::red);
  cache.SetMaxCacheCount(3);
  for (int i = 0; i < 5; ++i) cache.Add(Name(i), kStamp, thumb);
  // With limit 3, each add past the limit drops the front entry, so 0 and 1 go.
  EXPECT_EQ(cache.Index(), QStringList({Name(2), Name(3), Name(4)}));
  // A lowered limit evicts one entry per addition, not down to the limit.
  cache.SetMaxCacheCount(1);
  cache.Add(Name(5), kStamp, thumb);
  // Only one entry per addition is evicted, so the list stays at three rather than shrinking to
  // one.
  EXPECT_EQ(cache.Index(), QStringList({Name(3), Name(4), Name(5)}));
  cache.SetMaxCacheCount(TThumbDiskCache::Unlimited);
  for (int i = 6; i < 10; ++i) cache.Add(Name(i), kStamp, thumb);
  // Three kept entries plus four new ones.
  EXPECT_EQ(cache.Index().size(), 7);
  // 0 switches the cache off.
  cache.SetMaxCacheCount(0);
  QImage hit;
  // After switching the cache off, even the entry just added is neither loaded nor listed.
  EXPECT_FALSE(cache.Load(Name(9), kStamp, hit));
  EXPECT_EQ(cache.IndexOf(Name(9)), -1);
}

TEST_F(TThumbDiskCacheTest, TheIndexIsWrittenAfterEvery31stAddition) {
  TThumbDiskCache cache;
  cache.SetDirectory(Dir());
  const QImage thumb = Solid(4, 3, Qt::red);
  for (int i = 0; i < 30; ++i) cache.Add(Name(i), kStamp, thumb);
  // Thirty additions write nothing yet.
  EXPECT_FALSE(QFileInfo::exists(Index()));
  cache.Add(Name(30), kStamp, thumb);
  EXPECT_EQ(ReadLines(Index()).size(), 31);
  for (int i = 31; i < 61; ++i) cache.Add(Name(i), kStamp, thumb);
  // Additions 32 to 61 leave the file as written at the 31st.
  EXPECT_EQ(ReadLines(Index()).size(), 31);
  cache.Add(Name(61), kStamp, thumb);
  EXPECT_EQ(ReadLines(Index()).size(), 62);
}

// An index file that exists but holds nothing.
TEST_F(TThumbDiskCacheTest, AnEmptyListRemovesTheIndexFile) {
  QDir().mkpath(Dir());
  QFile empty(Index());
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  {
    TThumbDiskCache cache;
    cache.SetDirectory(Dir());
    EXPECT_TRUE(cache.Index().isEmpty());
  }
  // Destroying a cache with an empty list deletes the index file rather than leaving an empty one.
  EXPECT_FALSE(QFileInfo::exists(Index()));
}

TEST_F(TThumbDiskCacheTest, BadCacheFilesAndIndexesAreMisses) {
  QDir().mkpath(Dir());
  {
    // An index of garbage: unreadable names, control bytes, no line ends.
    QFile index(Index());
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    QByteArray garbage(4096, '\0');
    // Made-up bytes standing in for a damaged index. Reading them must not fail.
    for (int i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 37) % 256);
    index.write(garbage);
  }
  TThumbDiskCache cache;
  cache.SetDirectory(Dir());
  QImage hit;
  EXPECT_FALSE(cache.Load(Name(1), kStamp, hit));
  cache.Add(Name(1), kStamp, Solid(4, 3, Qt::red));
  ASSERT_TRUE(cache.Load(Name(1), kStamp, hit));
  // A cache file cut short is a miss; adding again lists the file once.
  const int listed = int(cache.Index().size());
  // The cache file is overwritten with three bytes that are not a whole picture.
  QFile file(Dir() + cache.CacheFileName(Name(1), kStamp));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("\xff\xd8\xff");
  file.close();
  EXPECT_FALSE(cache.Load(Name(1), kStamp, hit));
  // Adding a name already listed moves it to the end without listing it twice.
  cache.Add(Name(1), kStamp, Solid(4, 3, Qt::red));
  EXPECT_EQ(cache.Index().size(), listed);
  EXPECT_EQ(cache.Index().last(), Name(1));
  EXPECT_TRUE(cache.Load(Name(1), kStamp, hit));
}

// The file's ending follows the JPEG flag, as in CacheFileNameParts.
TEST_F(TThumbDiskCacheTest, BitmapFilesWhenNotJpeg) {
  TThumbDiskCache cache;
  cache.SetDirectory(Dir());
  cache.SetJPEGThumbnails(false);
  cache.SetNoThumbnailExt(false);
  const QImage thumb = Solid(5, 3, QColor(10, 200, 30));
  cache.Add(Name(1), kStamp, thumb);
  const QString file = Dir() + cache.CacheFileName(Name(1), kStamp);
  EXPECT_TRUE(file.endsWith(QStringLiteral(".bmp")));
  QFile bytes(file);
  ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
  // A Windows bitmap file starts with the bytes "BM".
  EXPECT_EQ(bytes.read(2), QByteArray("BM"));
  QImage hit;
  ASSERT_TRUE(cache.Load(Name(1), kStamp, hit));
  // A bitmap keeps exact colours, so no tolerance is needed here as it is for JPEG.
  EXPECT_EQ(hit.pixelColor(2, 1), QColor(10, 200, 30));  // lossless
}

TEST_F(TThumbDiskCacheTest, JpegFilesAtTheQuality) {
  TThumbDiskCache cache;
  cache.SetDirectory(Dir());
  // Noise makes the JPEG size depend strongly on quality, so two qualities give clearly different
  // sizes.
  QImage noisy(64, 48, QImage::Format_RGB888);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) noisy.setPixelColor(x, y, QColor((x * 97) % 256, (y * 53) % 256, (x * y) % 256));
  cache.SetJPEGQuality(20);
  cache.Add(Name(1), kStamp, noisy);
  cache.SetJPEGQuality(95);
  cache.Add(Name(2), kStamp, noisy);
  const qint64 low = QFileInfo(Dir() + cache.CacheFileName(Name(1), kStamp)).size();
  const qint64 high = QFileInfo(Dir() + cache.CacheFileName(Name(2), kStamp)).size();
  EXPECT_GT(low, 0);
  // The quality in force when a thumbnail is added is the one its file is written with.
  EXPECT_LT(low * 2, high);
}

TEST_F(TThumbDiskCacheTest, ChangingTheFolderKeepsTheOldIndex) {
  TThumbDiskCache cache;
  cache.SetDirectory(Dir());
  cache.Add(Name(1), kStamp, Solid(4, 3, Qt::red));
  // Switching folders writes the old folder's index before leaving it.
  cache.SetDirectory(FDir.path() + QStringLiteral("/other"));
  EXPECT_EQ(ReadLines(Index()), QStringList({IndexLine(cache.CacheFileName(Name(1), kStamp), kStamp, Name(1))}));
}

// --- Versions of a picture ------------------------------------------------------------------

TEST(ThumbMemoryCache, FindsAThumbnailOnlyForTheSameNameDateAndSize) {
  // Each stamp differs from kStamp in one way. The empty one stands for a file that is gone.
  const TFileStamp other[] = {{kStamp.Modified + 1, kStamp.Size},   // saved again
                              {kStamp.Modified, kStamp.Size + 1},   // rewritten at the same date
                              {kStamp.Modified - 1, kStamp.Size},   // another card, an older photo
                              {}};                                  // gone
  TThumbMemoryCache ring(3);
  ring.Add("/card/DSC_0001.JPG", kStamp, Solid(4, 3, Qt::red));
  QImage hit;
  ASSERT_TRUE(ring.Find("/card/DSC_0001.JPG", kStamp, hit));
  for (const TFileStamp& stamp : other) {
    // Labels each case by a distinct number: 1 for a newer date, 10 for a larger size, -1 for an
    // older date.
    SCOPED_TRACE(stamp.Modified - kStamp.Modified + 10 * (stamp.Size - kStamp.Size));
    EXPECT_FALSE(ring.Find("/card/DSC_0001.JPG", stamp, hit));
  }
  // The new version takes the old one's slot: one slot per file.
  ring.Add("/card/DSC_0001.JPG", other[0], Solid(4, 3, Qt::green));
  ring.Add("/card/DSC_0002.JPG", kStamp, Solid(4, 3, Qt::blue));
  // The new version of DSC_0001 stays in slot 0, so DSC_0002 takes slot 1 and slot 2 is still
  // empty.
  EXPECT_EQ(ring.Names(), QStringList({"/card/DSC_0001.JPG", "/card/DSC_0002.JPG", "nil"}));
  EXPECT_FALSE(ring.Find("/card/DSC_0001.JPG", kStamp, hit));
  ASSERT_TRUE(ring.Find("/card/DSC_0001.JPG", other[0], hit));
  EXPECT_EQ(hit.pixelColor(0, 0), QColor(Qt::green));
}

TEST_F(TThumbDiskCacheTest, FindsAThumbnailOnlyForTheVersionItShows) {
  TThumbDiskCache cache;
  cache.SetDirectory(Dir());
  cache.Add(Name(1), kStamp, Solid(4, 3, Qt::red));
  QImage hit;
  EXPECT_FALSE(cache.Load(Name(1), {kStamp.Modified + 1, kStamp.Size}, hit));
  EXPECT_FALSE(cache.Load(Name(1), {kStamp.Modified, kStamp.Size + 1}, hit));
  EXPECT_FALSE(cache.Load(Name(1), {}, hit));
  ASSERT_TRUE(cache.Load(Name(1), kStamp, hit));
  // The file is named by the version's date, not by the file's present one.
  EXPECT_EQ(cache.HeldFileName(Name(1)), cache.CacheFileName(Name(1), kStamp));
  // The picture does not exist, so the one-argument name has no date stamp and cannot match.
  EXPECT_NE(cache.HeldFileName(Name(1)), cache.CacheFileName(Name(1)));
}

TEST_F(TThumbDiskCacheTest, ALimitOfFourNeverHoldsMoreThanFourFilesWhateverHappensToThePictures) {
  const QString pictures = FDir.path() + QStringLiteral("/pictures/");
  QDir().mkpath(pictures);
  auto picture = [&](int I) { return pictures + QStringLiteral("p%1.jpg").arg(I); };
  auto write = [&](int I, const QByteArray& Bytes, const QDateTime& Modified) {
    QFile file(picture(I));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(Bytes), Bytes.size());
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(Modified, QFileDevice::FileModificationTime));
  };
  const QDateTime day(QDate(2024, 5, 1), QTime(9, 0));
  // Sizes and times differ per picture, so every picture has its own stamp.
  for (int i = 0; i < 10; ++i) write(i, QByteArray(100 + i, 'x'), day.addSecs(i));

  TThumbDiskCache cache;
  cache.SetDirectory(Dir());
  cache.SetMaxCacheCount(4);
  // Each add uses the picture's stamp as it is on disk at that moment.
  auto add = [&](int I) { cache.Add(picture(I), RegularFiles::FileStamp(picture(I)), Solid(8, 6, Qt::red)); };
  // Only files starting "~x" count as thumbnails, so the index file is left out.
  auto files = [&] { return QDir(Dir()).entryList({QStringLiteral("~x*")}, QDir::Files); };
  const struct {
    const char* What;
    std::function<void()> Step;
  } steps[] = {
      {"four pictures",
       [&] {
         for (int i = 0; i < 4; ++i) add(i);
       }},
      {"the least recently used is deleted, a fifth comes",
       [&] {
         QFile::remove(picture(0));
         // With the limit at four, adding p4 evicts p0 even though its picture is already gone.
         add(4);
       }},
      {"one is edited",
       [&] {
         write(1, QByteArray(300, 'y'), day.addDays(1));
         add(1);
       }},
      {"one is rewritten at the same date",
       [&] {
         write(2, QByteArray(77, 'z'), day.addSecs(2));
         add(2);
       }},
      {"one is renamed over another",
       [&] {
         QFile::remove(picture(3));
         // p3 now holds p5's bytes and date, so its stamp and thumbnail name change.
         QFile::rename(picture(5), picture(3));
         add(3);
         add(6);
       }},
      {"thumbnails become bitmaps",
       [&] {
         cache.SetJPEGThumbnails(false);
         add(7);
         add(8);
       }},
      {"the thumbnail box changes",
       [&] {
         // The box is part of the file name, so re-adding p1 and p2 makes new files that must
         // replace the old ones.
         cache.SetThumbnailSize(120, 80);
         add(9);
         add(1);
         add(2);
       }},
      {"every picture is deleted",
       [&] {
         QDir(pictures).removeRecursively();
         // The pictures are gone, so these entries get kStamp instead of a stamp read from disk.
         for (int i = 10; i < 14; ++i) cache.Add(picture(i), kStamp, Solid(8, 6, Qt::red));
       }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.What);
    s.Step();
    const QStringList held = files();
    // Each step must leave no more than four thumbnail files on disk.
    EXPECT_LE(held.size(), 4) << held.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(held.size(), cache.Index().size());
    // Every listed entry must still have its file, and there is no file without an entry.
    for (const QString& name : cache.Index()) EXPECT_TRUE(held.contains(cache.HeldFileName(name))) << name.toStdString();
  }
}

TEST_F(TThumbDiskCacheTest, AnIndexOfNamesAloneIsStillReadAndItsLostFilesCleanedUp) {
  const QString pictures = FDir.path() + QStringLiteral("/pictures/");
  QDir().mkpath(pictures);
  QDir().mkpath(Dir());
  const QString kept = pictures + "kept.jpg", edited = pictures + "edited.jpg", deleted = pictures + "deleted.jpg";
  const QDateTime day(QDate(2023, 8, 14), QTime(16, 30));
  for (const QString& name : {kept, edited, deleted}) Touch(name, day);
  // The thumbnail files as earlier versions named them: by each picture's
  // date at the time.
  TThumbDiskCache earlier;
  // Encoded as JPEG at quality 90, standing in for the thumbnails an older index pointed to.
  const QByteArray red = TThumbDiskCache::EncodeThumbnail(Solid(8, 6, Qt::red), true, 90);
  QStringList written;
  for (const QString& name : {kept, edited, deleted}) {
    written.append(earlier.CacheFileName(name));
    Images::WriteFileBytes(Dir() + written.last(), red);
  }
  Images::WriteFileBytes(Dir() + "~x1512345F678e", red);  // listed nowhere
  Images::WriteFileBytes(Dir() + "notes.txt", "not ours");
  {
    QFile index(Index());
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // Names alone, one per line, mixing "\n" and "\r\n" line ends.
    index.write((deleted + "\n" + kept + "\r\n" + edited + "\n").toUtf8());
  }
  // edited's date now differs from the date its thumbnail name was made from.
  Touch(edited, day.addDays(2));
  QFile::remove(deleted);

  TThumbDiskCache cache;
  cache.SetDirectory(Dir());
  // Only kept survives. edited no longer matches its file's name, and deleted has no picture.
  EXPECT_EQ(cache.Index(), QStringList({kept}));
  QImage hit;
  ASSERT_TRUE(cache.Load(kept, RegularFiles::FileStamp(kept), hit));
  EXPECT_NEAR(hit.pixelColor(4, 3).red(), 255, 8);
  QStringList left = QDir(Dir()).entryList(QDir::Files), expected = {written[0], "notes.txt", "~cche.idx"};
  left.sort();
  expected.sort();
  // Thumbnail files of dropped entries and unlisted "~x" files are removed. notes.txt does not
  // start with "~x" and is kept.
  EXPECT_EQ(left, expected);
  // Written again in the present form.
  cache.SaveCacheIndex();
  // Saving writes the four-field form, with kept's present stamp.
  EXPECT_EQ(ReadLines(Index()), QStringList({IndexLine(written[0], RegularFiles::FileStamp(kept), kept)}));
}

TEST_F(TThumbDiskCacheTest, NamesComeBackWholeAndNamesThatCannotBeALineAreNotKept) {
  const QString tabbed = QStringLiteral("/pictures/\tHoliday\t2024/été.jpg");
  const QString broken = QStringLiteral("/pictures/two\nlines.jpg");
  {
    TThumbDiskCache cache;
    cache.SetDirectory(Dir());
    cache.Add(tabbed, kStamp, Solid(4, 3, Qt::red));
    cache.Add(broken, kStamp, Solid(4, 3, Qt::red));
    cache.Add(Name(1), kStamp, Solid(4, 3, Qt::red));
  }
  TThumbDiskCache again;
  again.SetDirectory(Dir());
  // The name with tabs comes back whole. The name with a newline cannot fit on one index line, so
  // it is not listed.
  EXPECT_EQ(again.Index(), QStringList({tabbed, Name(1)}));
  QImage hit;
  EXPECT_TRUE(again.Load(tabbed, kStamp, hit));
  // The thumbnail of the name that could not be listed is gone too.
  EXPECT_EQ(QDir(Dir()).entryList({QStringLiteral("~x*")}, QDir::Files).size(), 2);
}
