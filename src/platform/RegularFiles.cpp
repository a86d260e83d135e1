/*
 * Turns stat results into file stamps and opens pictures from regular files only. OpenForReading
 * checks the name with stat before the open, opens without blocking, then checks the open
 * descriptor with fstat, because the name may lead to another file between the two calls. TFd
 * closes whatever descriptor it is given when it goes out of scope.
 */
#include "platform/RegularFiles.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace RegularFiles {

qint64 TFileStamp::ModifiedMs() const {
  // Rounded down also before 1970.
  return Modified >= 0 ? Modified / 1000000 : -((-Modified + 999999) / 1000000);
}

TFileStamp FileStamp(const struct stat& Info) {
  TFileStamp stamp;
  // The seconds are widened to qint64 before the multiplication, so the nanosecond count does not
  // overflow a narrower time_t.
  stamp.Modified = qint64(Info.st_mtim.tv_sec) * 1000000000 + Info.st_mtim.tv_nsec;
  stamp.Size = Info.st_size;
  return stamp;
}

TFileStamp FileStamp(const QString& FileName) {
  struct stat info {};
  // An empty name or a failed stat gives the default stamp, whose Size of -1 makes Exists() false.
  if (FileName.isEmpty() || ::stat(QFile::encodeName(FileName).constData(), &info) != 0) return TFileStamp();
  return FileStamp(info);
}

int OpenForReading(const QString& FileName, QString* Error, struct stat* Info) {
  auto fail = [Error](const char* Why) {
    if (Error) *Error = QString::fromLatin1(Why);
    return -1;
  };
  if (FileName.isEmpty()) return fail("Unable to open the file");
  const QByteArray name = QFile::encodeName(FileName);
  struct stat before {};
  // Checked first: opening some devices does something by itself.
  if (::stat(name.constData(), &before) == 0 && !S_ISREG(before.st_mode)) return fail("Not a picture file");
  // Without blocking: the name may have been given to a pipe since.
  int fd = -1;
  // The open is retried when a signal interrupts it.
  do {
    fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail("Unable to open the file");
  struct stat opened {};
  const bool known = ::fstat(fd, &opened) == 0;
  // This test is on the descriptor itself, so it holds for the file actually opened, whatever the
  // name leads to by now.
  if (!known || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return fail(known ? "Not a picture file" : "Unable to open the file");
  }
  if (Info) *Info = opened;
  return fd;
}

TFd::~TFd() {
  if (FFd >= 0) ::close(FFd);
}

}  // namespace RegularFiles
