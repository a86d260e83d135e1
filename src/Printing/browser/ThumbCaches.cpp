#include "Printing/browser/ThumbCaches.h"

#include "platform/images/Images.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

const QString kNil = QStringLiteral("nil");
const QString kIndexFile = QStringLiteral("~cche.idx");
// An index larger than this is no index of ours.
constexpr qint64 kMaxIndexBytes = 64 << 20;

}  // namespace

// --- TThumbMemoryCache ------------------------------------------------------------

TThumbMemoryCache::TThumbMemoryCache(int Slots) : FMaxCacheCount(Slots) {
  const int slots = std::max(0, Slots);
  FNames = QStringList(slots, kNil);
  FBitmaps = QList<QImage>(slots);
}

int TThumbMemoryCache::Used() const { return std::min(FMaxCacheCount, Slots()); }

bool TThumbMemoryCache::Find(const QString& FullName, QImage& Bitmap) const {
  if (Used() <= 0) return false;
  const int slot = int(FNames.indexOf(FullName));
  if (slot < 0 || slot >= Used() || FBitmaps.at(slot).isNull()) return false;
  Bitmap = FBitmaps.at(slot);
  return true;
}

void TThumbMemoryCache::Add(const QString& FullName, const QImage& Bitmap) {
  if (Used() <= 0) return;
  const QString& name = FullName;
  if (FNames.contains(name)) return;
  if (FNext > Used() - 1) FNext = 0;
  // A deep copy: the caller's picture may be changed afterwards.
  QImage copy = Bitmap.copy();
  if (copy.isNull() && !Bitmap.isNull()) {
    FNames[FNext] = kNil;
    FBitmaps[FNext] = QImage();
  } else {
    FNames[FNext] = name;
    FBitmaps[FNext] = std::move(copy);
  }
  ++FNext;
}

// --- TThumbDiskCache --------------------------------------------------------------

TThumbDiskCache::TThumbDiskCache() = default;

TThumbDiskCache::~TThumbDiskCache() { SaveCacheIndex(); }

QString TThumbDiskCache::IndexFileName() const { return FDirectory.isEmpty() ? QString() : FDirectory + kIndexFile; }

void TThumbDiskCache::SetDirectory(const QString& Value) {
  QString dir = Value;
  if (!dir.isEmpty() && !QFileInfo(dir).isDir() && (!QDir().mkpath(dir) || !QFileInfo(dir).isDir())) dir.clear();
  if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  if (dir == FDirectory) return;
  // The folder left keeps an index of what it holds, so that its files are
  // still evicted in time when it is used again.
  if (!FDirectory.isEmpty()) SaveCacheIndex();
  FDirectory = dir;
  if (!FDirectory.isEmpty() && QFileInfo::exists(IndexFileName())) ReadIndex();
}

void TThumbDiskCache::ReadIndex() {
  QStringList names;
  QFile file(IndexFileName());
  bool ok = file.open(QIODevice::ReadOnly) && file.size() <= kMaxIndexBytes;
  if (ok) {
    const QByteArray data = file.readAll();
    ok = file.error() == QFileDevice::NoError;
    for (QByteArray line : data.split('\n')) {
      if (line.endsWith('\r')) line.chop(1);
      if (!line.isEmpty()) names.append(QString::fromUtf8(line));
    }
  }
  FIndex.clear();
  FHeld.clear();
  if (!ok) return;
  for (const QString& name : names) Append(name);
}

void TThumbDiskCache::Append(const QString& FullName) {
  FIndex.append(FullName);
  ++FHeld[FullName];
}

void TThumbDiskCache::RemoveAt(int Position) {
  const QString key = FIndex.at(Position);
  FIndex.removeAt(Position);
  auto it = FHeld.find(key);
  if (it != FHeld.end() && --it.value() <= 0) FHeld.erase(it);
}

int TThumbDiskCache::IndexOf(const QString& FullName) const {
  if (!Active() || !FHeld.contains(FullName)) return -1;
  return int(FIndex.indexOf(FullName));
}

bool TThumbDiskCache::Load(const QString& FullName, QImage& Bitmap) {
  const int position = IndexOf(FullName);
  if (position < 0) return false;
  try {
    const QByteArray data = Images::ReadFileBytes(FDirectory + CacheFileName(FullName));
    QImage image = Images::Read(data, FJPEGThumbnails ? Images::TImageFormat::Jpeg : Images::TImageFormat::Bmp);
    if (image.isNull()) return false;
    const QString name = FIndex.at(position);
    RemoveAt(position);
    Append(name);
    Bitmap = image;
    return true;
  } catch (...) {
    return false;
  }
}

void TThumbDiskCache::Add(const QString& FullName, const QImage& Bitmap, const QByteArray& Encoded) {
  if (!Active()) return;
  try {
    const QByteArray bytes = Encoded.isEmpty() ? EncodeThumbnail(Bitmap, FJPEGThumbnails, FJPEGQuality) : Encoded;
    if (bytes.isEmpty()) return;
    Images::WriteFileBytes(FDirectory + CacheFileName(FullName), bytes);
    // A file listed already (its cache file could not be read) moves to the
    // end instead of being listed twice.
    const int listed = IndexOf(FullName);
    if (listed >= 0) RemoveAt(listed);
    Append(FullName);
    if (FMaxCacheCount != Unlimited && FIndex.size() > FMaxCacheCount) {
      QFile::remove(FDirectory + CacheFileName(FIndex.first()));
      RemoveAt(0);
    }
  } catch (...) {
    return;  // the thumbnail is simply not cached
  }
  if (++FAdditions > 30) SaveCacheIndex();
}

void TThumbDiskCache::SaveCacheIndex() {
  FAdditions = 0;
  if (FDirectory.isEmpty()) return;
  if (FIndex.isEmpty()) {
    QFile::remove(IndexFileName());
    return;
  }
  QByteArray index;
  for (const QString& name : FIndex) index += name.toUtf8() + '\n';
  // Unbuffered and in one write: a disk that refuses the last bytes fails
  // the write, and the previous index stays instead of a cut one.
  QSaveFile file(IndexFileName());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
  if (file.write(index) != index.size()) {
    file.cancelWriting();
    return;
  }
  file.commit();
}

QString TThumbDiskCache::CacheFileName(const QString& FullName) const {
  return CacheFileName(FullName, FThumbnailWidth, FThumbnailHeight, FJPEGThumbnails, FNoThumbnailExt);
}

QString TThumbDiskCache::CacheFileName(const QString& FullName, int ThumbnailWidth, int ThumbnailHeight,
                                       bool JPEGThumbnails, bool NoThumbnailExt) {
  static const char* const kExtensions[2][2] = {{".bmp", "b"}, {".jpg", "e"}};
  return QStringLiteral("~x") + QString::number(std::abs(qint64(ThumbnailWidth) - ThumbnailHeight)) +
         QString::number(NameHash(FullName)) + FileDateStamp(FullName) + QLatin1Char('F') +
         QString::number(NameChecksum(FullName)) +
         QLatin1String(kExtensions[JPEGThumbnails ? 1 : 0][NoThumbnailExt ? 1 : 0]);
}

quint32 TThumbDiskCache::NameHash(const QString& Name) {
  const QByteArray bytes = Name.toUtf8();
  quint32 h = bytes.isEmpty() ? 0 : quint8(bytes.at(0));
  for (qsizetype i = 1; i < bytes.size(); ++i) h = h * 31u + quint8(bytes.at(i));
  return h & 0x7FFFFFFu;
}

quint32 TThumbDiskCache::NameChecksum(const QString& Name) {
  QByteArray bytes = Name.toUtf8();
  if (bytes.size() % 4) bytes.prepend(QByteArray(4 - bytes.size() % 4, '\0'));
  quint32 sum = 0;
  for (qsizetype i = 0; i < bytes.size(); i += 4)
    sum += quint32(quint8(bytes.at(i))) | quint32(quint8(bytes.at(i + 1))) << 8 |
           quint32(quint8(bytes.at(i + 2))) << 16 | quint32(quint8(bytes.at(i + 3))) << 24;
  return (sum >> 16) ^ (sum & 0xFFFFu);
}

QString TThumbDiskCache::FileDateStamp(const QString& FileName) {
  const QFileInfo info(FileName);
  if (FileName.isEmpty() || !info.exists()) return QString();
  const QDateTime modified = info.lastModified();
  // Local time as days since 30 December 1899, the time as a fraction.
  const double days =
      double(modified.toMSecsSinceEpoch() + qint64(modified.offsetFromUtc()) * 1000) / 86400000.0 + 25569.0;
  if (days == 0) return QString();
  // Fixed notation, 10 significant digits, 5 decimals.
  const int integerDigits = std::abs(days) >= 1 ? int(std::floor(std::log10(std::abs(days)))) + 1 : 1;
  const int decimals = std::clamp(10 - integerDigits, 0, 5);
  QString text = QString::number(days, 'f', decimals);
  if (decimals < 5) text += (decimals == 0 ? QStringLiteral(".") : QString()) + QString(5 - decimals, QLatin1Char('0'));
  return text.mid(2).remove(QLatin1Char('.'));
}

QByteArray TThumbDiskCache::EncodeThumbnail(const QImage& Bitmap, bool Jpeg, int Quality) {
  if (Bitmap.isNull()) return QByteArray();
  if (Jpeg) {
    Images::TWriteOptions options;
    options.JpegQuality = std::clamp(Quality, 1, 100);
    return Images::WriteJpeg(Bitmap, options);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!Images::ToRgb24(Bitmap).save(&buffer, "BMP")) return QByteArray();
  return bytes;
}
