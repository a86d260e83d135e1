#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// The two thumbnail caches of the thumbnail grid. Both are used on the GUI
// thread only. Files are told apart by their full names, exactly: file names
// here differ by case ("a.jpg" and "A.jpg" are two pictures).

// A ring of thumbnails in memory, looked up by full name. Adding
// fills the next slot, wrapping round to the first; a hit changes nothing.
class TThumbMemoryCache {
public:
  explicit TThumbMemoryCache(int Slots);

  // How many slots are used (no more than were made); 0 switches the cache off.
  int MaxCacheCount() const { return FMaxCacheCount; }
  void SetMaxCacheCount(int Value) { FMaxCacheCount = Value; }
  int Slots() const { return int(FNames.size()); }

  // Copies the file's thumbnail into Bitmap; false when it is not held.
  bool Find(const QString& FullName, QImage& Bitmap) const;
  // Stores a copy unless the file is already held.
  void Add(const QString& FullName, const QImage& Bitmap);
  // The full name in every slot, "nil" for an empty one.
  const QStringList& Names() const { return FNames; }

private:
  int Used() const;

  QStringList FNames;
  QList<QImage> FBitmaps;
  int FNext = 0;
  int FMaxCacheCount;
};

// A folder of thumbnail files with an index file "~cche.idx" listing the
// source files, least recently used first. Read errors count as misses;
// write, delete and index errors are ignored.
class TThumbDiskCache {
public:
  static constexpr int Unlimited = 9999;

  TThumbDiskCache();
  // Writes the index (SaveCacheIndex).
  ~TThumbDiskCache();
  TThumbDiskCache(const TThumbDiskCache&) = delete;
  TThumbDiskCache& operator=(const TThumbDiskCache&) = delete;

  // The cache folder, with a trailing "/"; empty switches the cache off. A
  // missing folder is created; when that fails the cache is switched off.
  // A different folder is taken with its index file when it has one; the
  // folder left gets its index written first.
  const QString& Directory() const { return FDirectory; }
  void SetDirectory(const QString& Value);

  int MaxCacheCount() const { return FMaxCacheCount; }  // 0 off, 9999 unlimited
  void SetMaxCacheCount(int Value) { FMaxCacheCount = Value; }
  bool JPEGThumbnails() const { return FJPEGThumbnails; }
  void SetJPEGThumbnails(bool Value) { FJPEGThumbnails = Value; }
  int JPEGQuality() const { return FJPEGQuality; }
  void SetJPEGQuality(int Value) { FJPEGQuality = Value; }
  bool NoThumbnailExt() const { return FNoThumbnailExt; }
  void SetNoThumbnailExt(bool Value) { FNoThumbnailExt = Value; }
  // The thumbnail box, part of every cache file name.
  void SetThumbnailSize(int Width, int Height) {
    FThumbnailWidth = Width;
    FThumbnailHeight = Height;
  }

  bool Active() const { return FMaxCacheCount != 0 && !FDirectory.isEmpty(); }
  // The source files held, least recently used first.
  const QStringList& Index() const { return FIndex; }
  QString IndexFileName() const;
  // The position of the file in the index, -1 when it is not there.
  int IndexOf(const QString& FullName) const;

  // Reads the file's thumbnail and makes it the most recently used; false
  // for a miss or a cache file that cannot be read.
  bool Load(const QString& FullName, QImage& Bitmap);
  // Writes the thumbnail (Encoded, when given, holds the file's bytes made
  // by EncodeThumbnail), lists the file as the most recently used and
  // evicts the least recently used one beyond the limit. The index is
  // written after every 31st addition.
  void Add(const QString& FullName, const QImage& Bitmap, const QByteArray& Encoded = {});
  // Writes the index, or removes the index file when nothing is held.
  void SaveCacheIndex();

  // The name of the file's thumbnail in the cache folder.
  QString CacheFileName(const QString& FullName) const;
  static QString CacheFileName(const QString& FullName, int ThumbnailWidth, int ThumbnailHeight, bool JPEGThumbnails,
                               bool NoThumbnailExt);
  static quint32 NameHash(const QString& Name);
  static quint32 NameChecksum(const QString& Name);
  // The file's modification time as a stamp of digits; empty for a missing
  // file.
  static QString FileDateStamp(const QString& FileName);
  // The bytes of a cache file: JPEG at the quality (1 to 100), else BMP.
  // Safe on any thread.
  static QByteArray EncodeThumbnail(const QImage& Bitmap, bool Jpeg, int Quality);

private:
  void ReadIndex();
  void RemoveAt(int Position);
  void Append(const QString& FullName);

  QString FDirectory;
  QStringList FIndex;
  QHash<QString, int> FHeld;  // name -> how often it is listed
  int FAdditions = 0;
  int FMaxCacheCount = 500;
  bool FJPEGThumbnails = true;
  int FJPEGQuality = 90;
  bool FNoThumbnailExt = true;
  int FThumbnailWidth = 90;
  int FThumbnailHeight = 75;
};
