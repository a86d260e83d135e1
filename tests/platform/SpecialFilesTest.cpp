// Pictures are read from regular files only: a named pipe, a device, a
// socket or a folder named like a picture is a picture that cannot be read,
// refused before it is opened, and nothing waits on it.

#include "platform/FifoWatch.h"
#include "platform/KeptBytes.h"
#include "platform/RegularFiles.h"
#include "platform/images/Images.h"

#include "TestShared.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/socket.h>
#include <sys/un.h>

namespace {

// A socket file at Path, bound until the end of the test.
class TSocketFile {
public:
  // Binds a Unix socket at Path so that a socket file appears there; the name is copied only when
  // it is shorter than sun_path, so the zeroed address still ends in a NUL, and a longer name or a
  // failed socket leaves Bound false for the test to assert on.
  explicit TSocketFile(const QString& Path) : FFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(Path);
    if (FFd.Valid() && size_t(name.size()) < sizeof(address.sun_path)) {
      std::copy(name.begin(), name.end(), address.sun_path);
      FBound = ::bind(FFd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
  }
  bool Bound() const { return FBound; }

private:
  RegularFiles::TFd FFd;
  bool FBound = false;
};

class SpecialFiles : public ::testing::Test {
protected:
  // Every name lands inside this test's own temporary directory, so fixtures never collide between
  // tests.
  QString Path(const char* Name) const { return FDir.filePath(QString::fromLatin1(Name)); }
  QTemporaryDir FDir;
};

}  // namespace

TEST_F(SpecialFiles, APipeADeviceASocketOrAFolderIsAPictureThatCannotBeRead) {
  TFifoWatch pipe(Path("pipe.jpg"));
  ASSERT_TRUE(pipe.Made());
  // A symbolic link to the pipe is expected to be refused just like the pipe it names.
  ASSERT_TRUE(QFile::link(Path("pipe.jpg"), Path("linked pipe.jpg")));
  TSocketFile socket(Path("socket.png"));
  ASSERT_TRUE(socket.Bound());
  ASSERT_TRUE(QDir().mkpath(Path("folder.bmp")));
  const QStringList names = {Path("pipe.jpg"), Path("linked pipe.jpg"), Path("socket.png"), Path("folder.bmp"),
                             QStringLiteral("/dev/null")};
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    QString error;
    // Each special file is refused by the open itself, and the same text then appears, followed by
    // the name, in the errors of both picture readers.
    EXPECT_EQ(RegularFiles::OpenForReading(name, &error), -1);
    EXPECT_EQ(error, QStringLiteral("Not a picture file"));
    EXPECT_EQ(MessageOf<Images::EImageError>([&] { Images::ReadFileBytes(name); }),
              QStringLiteral("Not a picture file, ") + name);
    EXPECT_EQ(MessageOf<Images::EImageError>([&] { Images::ReadScaled(name, nullptr, 90); }),
              QStringLiteral("Not a picture file, ") + name);
    // Filled first so that a refused Keep is seen to drop what was held before, leaving zero
    // bytes.
    TKeptBytes kept;
    kept.setData("earlier");
    EXPECT_FALSE(kept.Keep(name));
    EXPECT_EQ(kept.size(), 0);
  }
  // Opening a pipe for reading blocks until a writer comes, so zero readers seen shows each
  // refusal came before any open.
  EXPECT_EQ(pipe.ReadersSeen(), 0) << "the pipe was opened for reading";
}

TEST_F(SpecialFiles, RegularFilesAreReadAlsoThroughALink) {
  const QByteArray jpeg = Images::WriteJpeg(SolidImage(40, 30, Qt::red));
  Images::WriteFileBytes(Path("photo.jpg"), jpeg);
  ASSERT_TRUE(QFile::link(Path("photo.jpg"), Path("link.jpg")));
  // The file and a link to it must give the same bytes through the plain reader and TKeptBytes,
  // and the full 40 x 30 size through the scaled reader.
  for (const char* name : {"photo.jpg", "link.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Images::ReadFileBytes(Path(name)), jpeg);
    TKeptBytes kept;
    ASSERT_TRUE(kept.Keep(Path(name)));
    EXPECT_EQ(kept.data(), jpeg);
    EXPECT_EQ(Images::ReadScaled(Path(name), nullptr, 0).size(), QSize(40, 30));
  }
  QString error;
  // A missing file fails with its own message, distinct from the refusal of special files.
  EXPECT_EQ(RegularFiles::OpenForReading(Path("missing.jpg"), &error), -1);
  EXPECT_EQ(error, QStringLiteral("Unable to open the file"));
  EXPECT_EQ(MessageOf<Images::EImageError>([&] { Images::ReadFileBytes(Path("missing.jpg")); }),
            QStringLiteral("Unable to open the file, ") + Path("missing.jpg"));
}

TEST_F(SpecialFiles, AStampChangesWithTheDateOrTheSize) {
  const QString file = Path("photo.jpg");
  EXPECT_FALSE(RegularFiles::FileStamp(file).Exists());
  EXPECT_FALSE(RegularFiles::FileStamp(QString()).Exists());
  // A failed ASSERT inside this lambda only returns from the lambda, as gtest's fatal assertions
  // do in any void function.
  auto write = [&](const QByteArray& Bytes, const QDateTime& Modified) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(Bytes), Bytes.size());
    ASSERT_TRUE(f.flush());
    // The modification time is set explicitly, with 250 ms in it, so the stamp is checked to the
    // millisecond rather than against whatever the clock gave.
    ASSERT_TRUE(f.setFileTime(Modified, QFileDevice::FileModificationTime));
  };
  const QDateTime noon(QDate(2024, 1, 2), QTime(12, 0, 0, 250), Qt::UTC);
  write("12345", noon);
  const RegularFiles::TFileStamp first = RegularFiles::FileStamp(file);
  EXPECT_TRUE(first.Exists());
  EXPECT_EQ(first.Size, 5);
  EXPECT_EQ(first.ModifiedMs(), noon.toMSecsSinceEpoch());
  write("54321", noon);  // other bytes, same size and date: the same stamp
  EXPECT_EQ(RegularFiles::FileStamp(file), first);
  write("123456", noon);
  EXPECT_NE(RegularFiles::FileStamp(file), first);
  write("12345", noon.addMSecs(1));
  EXPECT_NE(RegularFiles::FileStamp(file), first);
  // Before 1970 the milliseconds still round down.
  EXPECT_EQ((RegularFiles::TFileStamp{-1, 0}.ModifiedMs()), -1);
  // ModifiedMs divides the first field by 1,000,000 rounding down: -1 gives -1 and -1000001 gives
  // -2, where truncating toward zero would give 0 and -1.
  EXPECT_EQ((RegularFiles::TFileStamp{-1000000, 0}.ModifiedMs()), -1);
  EXPECT_EQ((RegularFiles::TFileStamp{-1000001, 0}.ModifiedMs()), -2);
}
