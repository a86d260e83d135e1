/*
 * Keeps thumbnails of the grid in two caches keyed by full name and file stamp: a fixed ring of
 * pictures in memory and a folder of encoded thumbnail files with an index. The memory cache holds
 * three parallel lists (name, stamp, picture) filled in turn at FNext. The disk cache keeps
 * FEntries in least-recently-used order, with FHeld mirroring its names for fast misses. The index
 * is read when a folder is taken and written every 31st addition, when the folder changes and on
 * destruction. Thumbnail file names are built from the box, a hash, the stamp's date and a
 * checksum of the name.
 */
#include "Printing/browser/ThumbCaches.h"

#include "platform/images/Images.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The name an empty memory slot holds, so Names() always has one entry per slot.
const QString kNil = QStringLiteral("nil");
const QString kIndexFile = QStringLiteral("~cche.idx");
// An index larger than this is no index of ours.
constexpr qint64 kMaxIndexBytes = 64 << 20;

// The format a thumbnail file was written in, by its name.
Images::TImageFormat CacheFileFormat(const QString& File) {
  // "b" and ".bmp" are the BMP endings and "e" and ".jpg" the JPEG ones, matching the table in
  // CacheFileName.
  return File.endsWith(QLatin1Char('b')) || File.endsWith(QLatin1String(".bmp")) ? Images::TImageFormat::Bmp
                                                                                  : Images::TImageFormat::Jpeg;
}

}  // namespace

// --- TThumbMemoryCache ------------------------------------------------------------

TThumbMemoryCache::TThumbMemoryCache(int Slots) : FMaxCacheCount(Slots) {
  // A negative count makes no slots, while FMaxCacheCount keeps the value given; Used() reconciles
  // the two.
  const int slots = std::max(0, Slots);
  FNames = QStringList(slots, kNil);
  FStamps = QList<TFileStamp>(slots);
  FBitmaps = QList<QImage>(slots);
}

// With 100 slots and a count of 40, only slots 0 to 39 are searched and filled; a count of 0 or
// less leaves no slot used.
int TThumbMemoryCache::Used() const { return std::min(FMaxCacheCount, Slots()); }

// Slots beyond Used() may keep old entries, but no lookup reaches them.
int TThumbMemoryCache::SlotOf(const QString& FullName) const {
  for (int slot = 0; slot < Used(); ++slot)
    if (FNames.at(slot) == FullName) return slot;
  return -1;
}

bool TThumbMemoryCache::Find(const QString& FullName, const TFileStamp& Stamp, QImage& Bitmap) const {
  const int slot = SlotOf(FullName);
  // A name with another stamp is a miss, as is a slot whose stored picture is null.
  if (slot < 0 || FStamps.at(slot) != Stamp || FBitmaps.at(slot).isNull()) return false;
  Bitmap = FBitmaps.at(slot);
  return true;
}

void TThumbMemoryCache::Add(const QString& FullName, const TFileStamp& Stamp, const QImage& Bitmap) {
  if (Used() <= 0) return;
  if (const int held = SlotOf(FullName); held >= 0) {
    // Another version of the file: its thumbnail shows a picture gone.
    if (FStamps.at(held) != Stamp) Store(held, FullName, Stamp, Bitmap);
    return;
  }
  // FNext may point past the used slots after the count is lowered; with 3 used slots it goes 0,
  // 1, 2 and then wraps to 0.
  if (FNext > Used() - 1) FNext = 0;
  Store(FNext, FullName, Stamp, Bitmap);
  ++FNext;
}

void TThumbMemoryCache::Clear() {
  for (int slot = 0; slot < Slots(); ++slot) {
    FNames[slot] = kNil;
    FStamps[slot] = TFileStamp();
    FBitmaps[slot] = QImage();
  }
  FNext = 0;
}

void TThumbMemoryCache::Store(int Slot, const QString& FullName, const TFileStamp& Stamp, const QImage& Bitmap) {
  // A deep copy: the caller's picture may be changed afterwards.
  QImage copy = Bitmap.copy();
  // A failed copy of a non-null picture empties the slot rather than leaving a name with no
  // picture.
  if (copy.isNull() && !Bitmap.isNull()) {
    FNames[Slot] = kNil;
    FStamps[Slot] = TFileStamp();
    FBitmaps[Slot] = QImage();
  } else {
    FNames[Slot] = FullName;
    FStamps[Slot] = Stamp;
    FBitmaps[Slot] = std::move(copy);
  }
}

// --- TThumbDiskCache --------------------------------------------------------------

TThumbDiskCache::TThumbDiskCache() = default;

TThumbDiskCache::~TThumbDiskCache() { SaveCacheIndex(); }

QString TThumbDiskCache::IndexFileName() const { return FDirectory.isEmpty() ? QString() : FDirectory + kIndexFile; }

void TThumbDiskCache::SetDirectory(const QString& Value) {
  QString dir = Value;
  // A path that is not a folder is created; if it still is not a folder, the cache is switched
  // off.
  if (!dir.isEmpty() && !QFileInfo(dir).isDir() && (!QDir().mkpath(dir) || !QFileInfo(dir).isDir())) dir.clear();
  // The trailing slash lets every path be built as FDirectory plus a file name.
  if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  // Setting the same folder again neither saves nor rereads the index.
  if (dir == FDirectory) return;
  // The folder left keeps an index of what it holds, so that its files are
  // still evicted in time when it is used again.
  if (!FDirectory.isEmpty()) SaveCacheIndex();
  FDirectory = dir;
  if (!FDirectory.isEmpty() && QFileInfo::exists(IndexFileName())) ReadIndex();
}

void TThumbDiskCache::ReadIndex() {
  QList<QByteArray> lines;
  // The handle stays owned by fd, which closes it; DontCloseHandle keeps QFile from closing it
  // too.
  const RegularFiles::TFd fd(RegularFiles::OpenForReading(IndexFileName()));
  QFile file;
  bool ok = fd.Valid() && file.open(fd.Get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) &&
            file.size() <= kMaxIndexBytes;
  if (ok) {
    const QByteArray data = file.readAll();
    ok = file.error() == QFileDevice::NoError;
    lines = data.split('\n');
  }
  // An unreadable or oversized index leaves the list empty, and the early return skips
  // RemoveUnlisted, so no files are deleted then.
  FEntries.clear();
  FHeld.clear();
  if (!ok) return;
  for (QByteArray line : lines) {
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) continue;
    TEntry entry;
    const QList<QByteArray> fields = line.split('\t');
    bool modifiedOk = false, sizeOk = false;
    // The name is cut from the line by offset rather than taken from fields, so
    // "~x15…e\t1000\t2048\ta\tb" gives the name "a\tb".
    if (fields.size() >= 4 && IsCacheFileName(QString::fromLatin1(fields.at(0)))) {
      entry.File = QString::fromLatin1(fields.at(0));
      entry.Stamp.Modified = fields.at(1).toLongLong(&modifiedOk);
      entry.Stamp.Size = fields.at(2).toLongLong(&sizeOk);
      // The name is the rest of the line, tabs and all.
      entry.Name = QString::fromUtf8(line.mid(fields.at(0).size() + fields.at(1).size() + fields.at(2).size() + 3));
    }
    // Also reached when the first field is no cache file name or a number does not parse; the
    // whole line is then taken as a full name.
    if (!modifiedOk || !sizeOk || entry.Stamp.Size < 0 || entry.Name.isEmpty()) {
      // A name alone, as earlier versions wrote it: its thumbnail file is
      // the one the file's present stamp names, when that is there.
      entry.Name = QString::fromUtf8(line);
      entry.Stamp = RegularFiles::FileStamp(entry.Name);
      if (!entry.Stamp.Exists()) continue;
      entry.File = CacheFileName(entry.Name, entry.Stamp);
      if (!QFileInfo::exists(FDirectory + entry.File)) continue;
    }
    // A file listed twice: the later line is the more recent use.
    if (const int listed = Find(entry.Name); listed >= 0) RemoveAt(listed);
    Append(entry);
  }
  // Runs only after a successful read, removing files the index does not list.
  RemoveUnlisted();
}

void TThumbDiskCache::RemoveUnlisted() {
  QSet<QString> listed;
  for (const TEntry& entry : std::as_const(FEntries)) listed.insert(entry.File);
  // "~x*" is only a first filter; IsCacheFileName keeps other files starting with "~x" from being
  // deleted.
  const QStringList names = QDir(FDirectory).entryList({QStringLiteral("~x*")}, QDir::Files | QDir::Hidden);
  for (const QString& name : names)
    if (IsCacheFileName(name) && !listed.contains(name)) QFile::remove(FDirectory + name);
}

// FEntries and FHeld change only through Append and RemoveAt, which keeps them in step.
void TThumbDiskCache::Append(const TEntry& Entry) {
  FEntries.append(Entry);
  FHeld.insert(Entry.Name);
}

void TThumbDiskCache::RemoveAt(int Position) {
  FHeld.remove(FEntries.at(Position).Name);
  FEntries.removeAt(Position);
}

int TThumbDiskCache::Find(const QString& FullName) const {
  // The set answers most misses without the linear scan.
  if (!FHeld.contains(FullName)) return -1;
  for (int i = 0; i < FEntries.size(); ++i)
    if (FEntries.at(i).Name == FullName) return i;
  return -1;
}

QStringList TThumbDiskCache::Index() const {
  QStringList names;
  names.reserve(FEntries.size());
  for (const TEntry& entry : FEntries) names.append(entry.Name);
  return names;
}

// IndexOf misses while the cache is off; HeldFileName and Load's inner steps use Find directly.
int TThumbDiskCache::IndexOf(const QString& FullName) const { return Active() ? Find(FullName) : -1; }

QString TThumbDiskCache::HeldFileName(const QString& FullName) const {
  const int position = Find(FullName);
  return position < 0 ? QString() : FEntries.at(position).File;
}

bool TThumbDiskCache::Load(const QString& FullName, const TFileStamp& Stamp, QImage& Bitmap) {
  const int position = IndexOf(FullName);
  if (position < 0 || FEntries.at(position).Stamp != Stamp) return false;
  try {
    // The entry is copied because RemoveAt below removes the one in the list.
    const TEntry entry = FEntries.at(position);
    const QByteArray data = Images::ReadFileBytes(FDirectory + entry.File);
    QImage image = Images::Read(data, CacheFileFormat(entry.File));
    if (image.isNull()) return false;
    // Moving the entry to the end makes it the most recently used.
    RemoveAt(position);
    Append(entry);
    Bitmap = image;
    return true;
  } catch (...) {
    return false;
  }
}

void TThumbDiskCache::Add(const QString& FullName, const TFileStamp& Stamp, const QImage& Bitmap,
                          const QByteArray& Encoded) {
  if (!Active()) return;
  try {
    // Bytes encoded beforehand (EncodeThumbnail works on any thread) skip encoding here; an empty
    // result means encoding failed and nothing is cached.
    const QByteArray bytes = Encoded.isEmpty() ? EncodeThumbnail(Bitmap, FJPEGThumbnails, FJPEGQuality) : Encoded;
    if (bytes.isEmpty()) return;
    const TEntry entry{FullName, CacheFileName(FullName, Stamp), Stamp};
    // The file is written before the list changes, so a throwing write leaves the index as it was.
    Images::WriteFileBytes(FDirectory + entry.File, bytes);
    // A file listed already (an earlier version, or a cache file that could
    // not be read) moves to the end instead of being listed twice; the
    // thumbnail of an earlier version goes.
    if (const int listed = Find(FullName); listed >= 0) {
      // The same file name means the same stamp and settings; that file was just overwritten and
      // must stay.
      if (FEntries.at(listed).File != entry.File) QFile::remove(FDirectory + FEntries.at(listed).File);
      RemoveAt(listed);
    }
    Append(entry);
    // Only one entry is evicted per addition, so after the limit is lowered the list shrinks by
    // one per Add; 9999 never evicts.
    if (FMaxCacheCount != Unlimited && FEntries.size() > FMaxCacheCount) {
      QFile::remove(FDirectory + FEntries.first().File);
      RemoveAt(0);
    }
  } catch (...) {
    return;  // the thumbnail is simply not cached
  }
  // The counter reaches 31 on the 31st counted addition, and SaveCacheIndex resets it to 0;
  // additions that return early are not counted.
  if (++FAdditions > 30) SaveCacheIndex();
}

void TThumbDiskCache::SaveCacheIndex() {
  FAdditions = 0;
  if (FDirectory.isEmpty()) return;
  if (FEntries.isEmpty()) {
    QFile::remove(IndexFileName());
    return;
  }
  QByteArray index;
  for (const TEntry& entry : std::as_const(FEntries)) {
    // A name with a line break cannot be a line: its thumbnail is not kept
    // for the next run (and is removed then as unlisted).
    if (entry.Name.contains(QLatin1Char('\n')) || entry.Name.contains(QLatin1Char('\r'))) continue;
    // File names are ASCII by their pattern, so Latin-1 loses nothing; full names go as UTF-8,
    // matching ReadIndex.
    index += entry.File.toLatin1() + '\t' + QByteArray::number(entry.Stamp.Modified) + '\t' +
             QByteArray::number(entry.Stamp.Size) + '\t' + entry.Name.toUtf8() + '\n';
  }
  // Unbuffered and in one write: a disk that refuses the last bytes fails
  // the write, and the previous index stays instead of a cut one.
  QSaveFile file(IndexFileName());
  // QSaveFile replaces the index only on commit; cancelWriting drops the partial file.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
  if (file.write(index) != index.size()) {
    file.cancelWriting();
    return;
  }
  file.commit();
}

QString TThumbDiskCache::CacheFileName(const QString& FullName) const {
  return CacheFileName(FullName, RegularFiles::FileStamp(FullName));
}

QString TThumbDiskCache::CacheFileName(const QString& FullName, const TFileStamp& Stamp) const {
  return CacheFileName(FullName, Stamp, FThumbnailWidth, FThumbnailHeight, FJPEGThumbnails, FNoThumbnailExt);
}

QString TThumbDiskCache::CacheFileName(const QString& FullName, int ThumbnailWidth, int ThumbnailHeight,
                                       bool JPEGThumbnails, bool NoThumbnailExt) {
  return CacheFileName(FullName, RegularFiles::FileStamp(FullName), ThumbnailWidth, ThumbnailHeight, JPEGThumbnails,
                       NoThumbnailExt);
}

QString TThumbDiskCache::CacheFileName(const QString& FullName, const TFileStamp& Stamp, int ThumbnailWidth,
                                       int ThumbnailHeight, bool JPEGThumbnails, bool NoThumbnailExt) {
  static const char* const kExtensions[2][2] = {{".bmp", "b"}, {".jpg", "e"}};
  // The name is "~x", |width − height| (15 for the default 90 x 75), the hash, the date stamp,
  // "F", the checksum and the ending; the subtraction is done in 64 bits.
  return QStringLiteral("~x") + QString::number(std::abs(qint64(ThumbnailWidth) - ThumbnailHeight)) +
         QString::number(NameHash(FullName)) + FileDateStamp(Stamp) + QLatin1Char('F') +
         QString::number(NameChecksum(FullName)) +
         QLatin1String(kExtensions[JPEGThumbnails ? 1 : 0][NoThumbnailExt ? 1 : 0]);
}

bool TThumbDiskCache::IsCacheFileName(const QString& Name) {
  // Only digits may come between "~x" and "F", which is why FileDateStamp removes the decimal
  // point.
  static const QRegularExpression pattern(QStringLiteral("^~x[0-9]+F[0-9]+(e|b|\\.jpg|\\.bmp)$"));
  return pattern.match(Name).hasMatch();
}

quint32 TThumbDiskCache::NameHash(const QString& Name) {
  const QByteArray bytes = Name.toUtf8();
  quint32 h = bytes.isEmpty() ? 0 : quint8(bytes.at(0));
  // A base-31 polynomial over the UTF-8 bytes: "ab" gives 97 × 31 + 98 = 3105.
  for (qsizetype i = 1; i < bytes.size(); ++i) h = h * 31u + quint8(bytes.at(i));
  // Masked to 27 bits.
  return h & 0x7FFFFFFu;
}

quint32 TThumbDiskCache::NameChecksum(const QString& Name) {
  QByteArray bytes = Name.toUtf8();
  // Zero bytes are prepended to a multiple of 4, so "ab" becomes 0, 0, 'a', 'b'.
  if (bytes.size() % 4) bytes.prepend(QByteArray(4 - bytes.size() % 4, '\0'));
  quint32 sum = 0;
  for (qsizetype i = 0; i < bytes.size(); i += 4)
    sum += quint32(quint8(bytes.at(i))) | quint32(quint8(bytes.at(i + 1))) << 8 |
           quint32(quint8(bytes.at(i + 2))) << 16 | quint32(quint8(bytes.at(i + 3))) << 24;
  // The wrapping sum of little-endian words is folded by XOR of its halves: "ab" sums to
  // 0x62610000, giving 0x6261 = 25185.
  return (sum >> 16) ^ (sum & 0xFFFFu);
}

QString TThumbDiskCache::FileDateStamp(const QString& FileName) {
  return FileName.isEmpty() ? QString() : FileDateStamp(RegularFiles::FileStamp(FileName));
}

QString TThumbDiskCache::FileDateStamp(const TFileStamp& Stamp) {
  if (!Stamp.Exists()) return QString();
  const QDateTime modified = QDateTime::fromMSecsSinceEpoch(Stamp.ModifiedMs());
  // Local time as days since 30 December 1899, the time as a fraction.
  const double days =
      double(modified.toMSecsSinceEpoch() + qint64(modified.offsetFromUtc()) * 1000) / 86400000.0 + 25569.0;
  // Zero only for midnight of the base day itself.
  if (days == 0) return QString();
  // Fixed notation, 10 significant digits, 5 decimals.
  const int integerDigits = std::abs(days) >= 1 ? int(std::floor(std::log10(std::abs(days)))) + 1 : 1;
  const int decimals = std::clamp(10 - integerDigits, 0, 5);
  QString text = QString::number(days, 'f', decimals);
  // Six or more integer digits give fewer decimals, padded back to five, so 123456.789 becomes
  // "123456.78900".
  if (decimals < 5) text += (decimals == 0 ? QStringLiteral(".") : QString()) + QString(5 - decimals, QLatin1Char('0'));
  // The first two characters go and the point is removed, so 36526.00000 becomes "52600000".
  return text.mid(2).remove(QLatin1Char('.'));
}

QByteArray TThumbDiskCache::EncodeThumbnail(const QImage& Bitmap, bool Jpeg, int Quality) {
  if (Bitmap.isNull()) return QByteArray();
  if (Jpeg) {
    Images::TWriteOptions options;
    // A quality of 0 becomes 1 and 150 becomes 100.
    options.JpegQuality = std::clamp(Quality, 1, 100);
    return Images::WriteJpeg(Bitmap, options);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // BMP files are written at 24 bits whatever the picture's format; a failed save gives no bytes.
  if (!Images::ToRgb24(Bitmap).save(&buffer, "BMP")) return QByteArray();
  return bytes;
}
