#include "platform/KeptBytes.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

void WriteFile(const QString& Name, const QByteArray& Bytes) {
  QFile file(Name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(Bytes), Bytes.size());
}

QByteArray Pattern(int Size, char Seed) {
  QByteArray bytes(Size, Qt::Uninitialized);
  for (int i = 0; i < Size; ++i) bytes[i] = static_cast<char>(Seed + i * 7);
  return bytes;
}

// Whether the temporary folder lies on a file system where files are
// mapped (every local Linux file system; not so on a network home).
bool TemporaryFolderMaps(const QTemporaryDir& Dir) {
  const QString probe = Dir.filePath(QStringLiteral("probe"));
  QFile file(probe);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.close();
  const int fd = ::open(QFile::encodeName(probe).constData(), O_RDONLY);
  const bool maps = fd >= 0 && TKeptBytes::MayMap(fd);
  if (fd >= 0) ::close(fd);
  return maps;
}

}  // namespace

// What happens to the kept bytes of a picture when its file goes away, is
// replaced by another file of the same name, or is written over in place.
TEST(TKeptBytes, AKeptFileOutlivesItsDeletionAndReplacement) {
  QTemporaryDir dir;
  if (!TemporaryFolderMaps(dir)) GTEST_SKIP() << "the temporary folder's file system is not mapped";
  const QByteArray original = Pattern(300000, 'a');
  struct TCase {
    const char* What;
    std::function<void(const QString&)> Change;
  } cases[] = {
      {"untouched", [](const QString&) {}},
      {"deleted", [](const QString& f) { ASSERT_TRUE(QFile::remove(f)); }},
      {"replaced by a renamed file",
       [&](const QString& f) {
         WriteFile(f + QStringLiteral(".new"), Pattern(1000, 'z'));
         ASSERT_TRUE(::rename(QFile::encodeName(f + QStringLiteral(".new")).constData(),
                              QFile::encodeName(f).constData()) == 0);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const QString file = dir.filePath(QStringLiteral("photo.jpg"));
    WriteFile(file, original);
    TKeptBytes kept;
    ASSERT_TRUE(kept.Keep(file));
    EXPECT_TRUE(kept.IsMapped());
    EXPECT_EQ(kept.PrivateSize(), 0);
    c.Change(file);
    kept.Check();
    EXPECT_TRUE(kept.IsMapped());
    kept.seek(0);
    EXPECT_EQ(kept.readAll(), original);
    kept.Rest();
    // Given back to the file cache and read again from it.
    EXPECT_EQ(kept.data(), original);
  }
}

// A file written over in place can no longer give back what was kept: the
// bytes become what it holds now, a private copy that cannot shrink under a
// reader (reading beyond the end of a mapped file would crash).
TEST(TKeptBytes, AFileWrittenOverInPlaceIsCopiedAsItIsNow) {
  QTemporaryDir dir;
  if (!TemporaryFolderMaps(dir)) GTEST_SKIP() << "the temporary folder's file system is not mapped";
  const QString file = dir.filePath(QStringLiteral("photo.jpg"));
  WriteFile(file, Pattern(300000, 'a'));
  TKeptBytes kept;
  ASSERT_TRUE(kept.Keep(file));
  ASSERT_TRUE(kept.IsMapped());
  const QByteArray shorter = Pattern(5000, 'q');
  WriteFile(file, shorter);  // truncated and written again: the same inode
  kept.Check();
  EXPECT_FALSE(kept.IsMapped());
  EXPECT_EQ(kept.data(), shorter);
  EXPECT_EQ(kept.PrivateSize(), shorter.size());
}

// What a caller takes of the bytes is its own, also once the mapping is
// gone; writing makes them a private copy first.
TEST(TKeptBytes, CopiesAndWritesNeverTouchTheMapping) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("photo.jpg"));
  const QByteArray original = Pattern(70000, 'k');
  WriteFile(file, original);
  QByteArray taken;
  {
    TKeptBytes kept;
    ASSERT_TRUE(kept.Keep(file));
    taken = kept.data();
    kept.buffer().append("tail");
    EXPECT_FALSE(kept.IsMapped());
    EXPECT_EQ(kept.data(), original + "tail");
    QFile check(file);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), original);  // the file is never written
  }
  EXPECT_EQ(taken, original);  // still readable after the kept bytes went

  TKeptBytes kept;
  ASSERT_TRUE(kept.Keep(file));
  kept.MakePrivate();
  kept.seek(kept.size());
  EXPECT_EQ(kept.write("more"), 4);
  EXPECT_EQ(kept.size(), original.size() + 4);
  kept.Clear();
  EXPECT_EQ(kept.size(), 0);
  EXPECT_EQ(kept.write("new"), 3);
  EXPECT_EQ(kept.data(), QByteArray("new"));
}

TEST(TKeptBytes, AFileThatCannotBeReadKeepsNothing) {
  QTemporaryDir dir;
  TKeptBytes kept;
  EXPECT_FALSE(kept.Keep(dir.filePath(QStringLiteral("gone.jpg"))));
  EXPECT_EQ(kept.size(), 0);
  EXPECT_FALSE(kept.IsMapped());
  // A folder, and an empty file, are no bytes to map.
  EXPECT_FALSE(kept.Keep(dir.path()));
  EXPECT_EQ(kept.size(), 0);
  const QString empty = dir.filePath(QStringLiteral("empty.jpg"));
  WriteFile(empty, QByteArray());
  EXPECT_TRUE(kept.Keep(empty));
  EXPECT_EQ(kept.size(), 0);
  EXPECT_FALSE(kept.IsMapped());
}
