#include "platform/KeptBytes.h"

#include "platform/RegularFiles.h"

#include <QFile>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

qint64 Nanoseconds(const timespec& T) { return qint64(T.tv_sec) * 1000000000 + T.tv_nsec; }

}  // namespace

TKeptBytes::TKeptBytes() { QBuffer::open(QIODevice::ReadWrite); }

TKeptBytes::~TKeptBytes() {
  QBuffer::close();
  QBuffer::setData(QByteArray());
  Unmap();
}

bool TKeptBytes::MayMap(int Fd) {
  struct statfs fs {};
  if (::fstatfs(Fd, &fs) != 0) return false;
  // The local file systems of a Linux machine. Network file systems, FUSE
  // (cameras and phones mounted by the desktop), and the file systems of
  // memory cards and sticks (FAT, exFAT, NTFS, ISO 9660, UDF) may change or
  // go away under a mapping.
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // XFS
    case 0x9123683EUL:  // Btrfs
    case 0x01021994UL:  // tmpfs
    case 0xF2F52010UL:  // F2FS
    case 0x2FC12FC1UL:  // ZFS
    case 0x794C7630UL:  // overlayfs
    case 0xCA451A4EUL:  // bcachefs
    case 0x3153464AUL:  // JFS
    case 0x52654973UL:  // ReiserFS
      return true;
    default:
      return false;
  }
}

void TKeptBytes::Unmap() {
  if (FMap) ::munmap(FMap, static_cast<size_t>(FMapSize));
  FMap = nullptr;
  FMapSize = 0;
}

void TKeptBytes::SetPrivate(const QByteArray& Data) {
  QBuffer::close();
  QBuffer::setData(Data);
  Unmap();
  QBuffer::open(QIODevice::ReadWrite);
}

void TKeptBytes::Clear() { SetPrivate(QByteArray()); }

void TKeptBytes::setData(const QByteArray& Data) { SetPrivate(Data); }

void TKeptBytes::MakePrivate() {
  if (!IsMapped()) return;
  const qint64 at = pos();
  SetPrivate(QByteArray(static_cast<const char*>(FMap), static_cast<qsizetype>(FMapSize)));
  seek(at);
}

QByteArray TKeptBytes::data() const {
  const QByteArray& bytes = QBuffer::data();
  // A copy of the mapping's bytes; a private buffer is shared as usual.
  return IsMapped() ? QByteArray(bytes.constData(), bytes.size()) : bytes;
}

QByteArray& TKeptBytes::buffer() {
  MakePrivate();
  return QBuffer::buffer();
}

bool TKeptBytes::Keep(const QString& FileName) { return Keep(FileName, true); }

bool TKeptBytes::Keep(const QString& FileName, bool MayBeMapped) {
  Clear();
  FFileName = FileName;
  // Only a regular file is opened, and without waiting: a pipe or a device
  // of a picture's name is a picture that cannot be read.
  struct stat st {};
  const RegularFiles::TFd fd(RegularFiles::OpenForReading(FileName, nullptr, &st));
  if (!fd.Valid()) return false;
  if (MayBeMapped && st.st_size > 0 && MayMap(fd.Get())) {
    void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd.Get(), 0);
    if (map != MAP_FAILED) {
      QBuffer::close();
      FMap = map;
      FMapSize = st.st_size;
      FDevice = st.st_dev;
      FInode = st.st_ino;
      FModified = Nanoseconds(st.st_mtim);
      QBuffer::setData(QByteArray::fromRawData(static_cast<const char*>(map), static_cast<qsizetype>(st.st_size)));
      QBuffer::open(QIODevice::ReadOnly);
      return true;
    }
  }
  // Not to be mapped: a copy of our own.
  QFile file;
  if (!file.open(fd.Get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return false;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return false;
  SetPrivate(bytes);
  return true;
}

void TKeptBytes::Check() {
  if (!IsMapped()) return;
  struct stat st {};
  if (::stat(QFile::encodeName(FFileName).constData(), &st) != 0) return;  // gone: the mapping holds it
  if (st.st_dev != FDevice || st.st_ino != FInode) return;                 // replaced: the mapping holds the old one
  if (st.st_size == FMapSize && Nanoseconds(st.st_mtim) == FModified) return;
  // Written in place: the kept bytes are gone. What the file holds now is
  // taken as a copy of our own, which cannot change again.
  const QString name = FFileName;
  Keep(name, false);
}

void TKeptBytes::Rest() {
  if (FMap) ::madvise(FMap, static_cast<size_t>(FMapSize), MADV_DONTNEED);
}
