#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <sys/types.h>

// The bytes of a picture file, kept so that the picture can be shown,
// printed and saved with its original bytes even after the file is deleted,
// renamed or replaced by another file of the same name.
//
// Where it is safe the file is mapped read-only instead of copied: its pages
// belong to the system's file cache, not to the program, and are given back
// after every use (Rest), so a card of several hundred photos costs no
// private memory. A mapped file that is deleted or replaced (a new file
// renamed over it) keeps its contents while it is mapped. A private copy is
// kept instead where a mapping could change or vanish under us: a file on a
// network or removable file system (anything but the local Linux file
// systems), or a file seen to change in place (Check).
//
// It is a QBuffer for its readers. data() and buffer() never hand out the
// mapping itself: data() answers a copy, buffer() first makes the bytes a
// private copy, so that what a caller keeps or changes is always its own.
class TKeptBytes : public QBuffer {

public:
  TKeptBytes();
  ~TKeptBytes() override;

  // Keeps the bytes of the file; false (and empty) when it cannot be read.
  // Only a regular file is opened (never waiting): a pipe, device or
  // socket gives false.
  bool Keep(const QString& FileName);
  // Empties it: what is written next is a private copy.
  void Clear();
  // Makes mapped bytes a private copy (before they are written to).
  void MakePrivate();
  bool IsMapped() const { return FMap != nullptr; }
  // The bytes held in the program's own memory (0 while mapped).
  qint64 PrivateSize() const { return IsMapped() ? 0 : size(); }

  // Before the bytes are read. A mapped file that was changed in place
  // since (another size or modification time under the same name and
  // inode) no longer holds what was kept: what it holds now is taken as a
  // private copy, so that nothing is ever read beyond its new end.
  void Check();
  // After the bytes were read: the mapped pages leave the program's memory
  // (they are read again from the file cache when next needed).
  void Rest();

  // The bytes, as a copy of their own.
  QByteArray data() const;
  // The bytes to change in place: a private copy from then on.
  QByteArray& buffer();
  void setData(const QByteArray& Data);

  // Whether the file open as Fd lies on a file system where it may be mapped.
  static bool MayMap(int Fd);

private:
  bool Keep(const QString& FileName, bool MayBeMapped);
  void Unmap();
  void SetPrivate(const QByteArray& Data);

  void* FMap = nullptr;
  qint64 FMapSize = 0;
  QString FFileName;
  dev_t FDevice = 0;
  ino_t FInode = 0;
  qint64 FModified = 0;  // nanoseconds
};
