#pragma once

#include <QString>
#include <QtGlobal>

#include <sys/stat.h>

// Pictures are read from regular files only. A named pipe, a device or a
// socket may hold the reader for good (a pipe's open waits for a writer, a
// read waits for data that never comes), so such a file is refused before
// it is opened, and the open itself never waits.
namespace RegularFiles {

// What a file is at one moment: its modification time and size. Two stamps
// of one name that differ mean the file was changed in between.
struct TFileStamp {
  qint64 Modified = 0;  // nanoseconds since 1970, UTC
  qint64 Size = -1;     // -1: there is no such file
  bool Exists() const { return Size >= 0; }
  // The modification time in milliseconds since 1970 (rounded down).
  qint64 ModifiedMs() const;
  friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};

// The stamp of the file a name leads to (symbolic links followed); a
// missing file gives Size -1.
TFileStamp FileStamp(const QString& FileName);
TFileStamp FileStamp(const struct stat& Info);

// Opens a regular file (symbolic links followed) for reading, without
// blocking, and answers its descriptor (closed on exec), or -1 with Error
// set: "Not a picture file" for anything but a regular file, "Unable to
// open the file" when it cannot be opened. Info, when given, receives what
// the open file is.
int OpenForReading(const QString& FileName, QString* Error = nullptr, struct stat* Info = nullptr);

// A descriptor closed on every way out.
class TFd {
public:
  explicit TFd(int Fd = -1) : FFd(Fd) {}
  ~TFd();
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  bool Valid() const { return FFd >= 0; }

private:
  int FFd;
};

}  // namespace RegularFiles
