#pragma once

#include "platform/RegularFiles.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The two thumbnail caches of the thumbnail grid. Both are used on the GUI
// thread only. Files are told apart by their full names, exactly: file names
// here differ by case ("a.jpg" and "A.jpg" are two pictures). A thumbnail is
// of one version of a file: it is held with the file's stamp (modification
// time and size) as it was when the picture was read, and found only for
// that stamp, so an edited picture, a file renamed over another and the
// photos of another card at the same mount point are never shown with the
// thumbnail of what was there before.

using RegularFiles::TFileStamp;

// A ring of thumbnails in memory, looked up by full name and stamp. Adding
// fills the next slot, wrapping round to the first; a hit changes nothing.
class TThumbMemoryCache {
public:
  explicit TThumbMemoryCache(int Slots);

  // How many slots are used (no more than were made); 0 switches the cache off.
  int MaxCacheCount() const { return FMaxCacheCount; }
  void SetMaxCacheCount(int Value) { FMaxCacheCount = Value; }
  int Slots() const { return int(FNames.size()); }

  // Copies the thumbnail of the file as it was at Stamp into Bitmap; false
  // when it is not held.
  bool Find(const QString& FullName, const TFileStamp& Stamp, QImage& Bitmap) const;
  // Stores a copy unless the file is already held with this stamp. A file
  // held with another stamp (an older version) gets its slot replaced.
  void Add(const QString& FullName, const TFileStamp& Stamp, const QImage& Bitmap);
  // Empties every slot; the next addition fills the first.
  void Clear();
  // The full name in every slot, "nil" for an empty one.
  const QStringList& Names() const { return FNames; }

private:
  int Used() const;
  int SlotOf(const QString& FullName) const;
  void Store(int Slot, const QString& FullName, const TFileStamp& Stamp, const QImage& Bitmap);

  QStringList FNames;
  QList<TFileStamp> FStamps;
  QList<QImage> FBitmaps;
  int FNext = 0;
  int FMaxCacheCount;
};

// A folder of thumbnail files with an index file "~cche.idx" listing the
// source files, least recently used first, each with the name of its
// thumbnail file and the stamp of the picture it shows, so that a thumbnail
// is found only for that version of the picture and its file is evicted
// whatever happened to the picture since. Read errors count as misses;
// write, delete and index errors are ignored.
//
// An index line is: thumbnail file name, TAB, modification time in
// nanoseconds, TAB, size, TAB, full name. An index of earlier versions (a
// full name per line) is still read: such a file is taken with the
// thumbnail its current stamp names, when that is there.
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
  // A different folder is taken with its index file when it has one (and
  // thumbnail files its index does not list are removed: nothing could find
  // or evict them); the folder left gets its index written first.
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
  QStringList Index() const;
  QString IndexFileName() const;
  // The position of the file in the index, -1 when it is not there.
  int IndexOf(const QString& FullName) const;
  // The name of the thumbnail file held for the file (in the cache folder),
  // empty when it is not held.
  QString HeldFileName(const QString& FullName) const;

  // Reads the thumbnail of the file as it was at Stamp and makes it the
  // most recently used; false for a miss (another version is a miss) or a
  // cache file that cannot be read.
  bool Load(const QString& FullName, const TFileStamp& Stamp, QImage& Bitmap);
  // Writes the thumbnail of the file as it was at Stamp (Encoded, when
  // given, holds the file's bytes made by EncodeThumbnail) under the name
  // that stamp gives, lists the file as the most recently used (the
  // thumbnail of an earlier version is removed) and evicts the least
  // recently used one beyond the limit. The index is written after every
  // 31st addition.
  void Add(const QString& FullName, const TFileStamp& Stamp, const QImage& Bitmap, const QByteArray& Encoded = {});
  // Writes the index, or removes the index file when nothing is held.
  void SaveCacheIndex();

  // The name of the file's thumbnail in the cache folder, for the file as
  // it is now or as it was at Stamp.
  QString CacheFileName(const QString& FullName) const;
  QString CacheFileName(const QString& FullName, const TFileStamp& Stamp) const;
  static QString CacheFileName(const QString& FullName, int ThumbnailWidth, int ThumbnailHeight, bool JPEGThumbnails,
                               bool NoThumbnailExt);
  static QString CacheFileName(const QString& FullName, const TFileStamp& Stamp, int ThumbnailWidth,
                               int ThumbnailHeight, bool JPEGThumbnails, bool NoThumbnailExt);
  // Whether a file name has the shape of a thumbnail file name.
  static bool IsCacheFileName(const QString& Name);
  static quint32 NameHash(const QString& Name);
  static quint32 NameChecksum(const QString& Name);
  // The file's modification time as a stamp of digits; empty for a missing
  // file.
  static QString FileDateStamp(const QString& FileName);
  static QString FileDateStamp(const TFileStamp& Stamp);
  // The bytes of a cache file: JPEG at the quality (1 to 100), else BMP.
  // Safe on any thread.
  static QByteArray EncodeThumbnail(const QImage& Bitmap, bool Jpeg, int Quality);

private:
  struct TEntry {
    QString Name;       // the source file
    QString File;       // its thumbnail file in the folder
    TFileStamp Stamp;   // the version of the source the thumbnail shows
  };

  void ReadIndex();
  void RemoveUnlisted();
  int Find(const QString& FullName) const;
  void RemoveAt(int Position);
  void Append(const TEntry& Entry);

  QString FDirectory;
  QList<TEntry> FEntries;
  QSet<QString> FHeld;  // the names listed
  int FAdditions = 0;
  int FMaxCacheCount = 500;
  bool FJPEGThumbnails = true;
  int FJPEGQuality = 90;
  bool FNoThumbnailExt = true;
  int FThumbnailWidth = 90;
  int FThumbnailHeight = 75;
};
