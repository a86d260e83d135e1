#include "Printing/app/RecoveryU.h"

#include "Printing/document/PrintPreviewU.h"
#include "Printing/persist/DocumentFileU.h"
#include "components/krStreaming.h"
#include "platform/Exceptions.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLockSuffix = QStringLiteral(".lock");
const QString kFileSuffix = QStringLiteral(".tavora");
const QString kDamagedFolder = QStringLiteral("damaged");

// How long a busy document (a batch of changes, a load) puts a write off.
constexpr int kBusyRetryMs = 500;
// Records that take longer than a screen frame to make are made less often:
// the window spends at most about 1% of its time on them.
constexpr qint64 kFrameMs = 16;
constexpr int kMaxBackOffMs = 60000;

// Ids are "<process id>-<8 hex digits>": nothing else in the folder is ever
// taken for a recovery file or deleted.
bool IsId(const QString& Id) {
  static const QRegularExpression re(QStringLiteral("^[0-9]+-[0-9a-f]{8}$"));
  return re.match(Id).hasMatch();
}

QByteArray Native(const QString& Path) { return QFile::encodeName(Path); }

// Takes the lock of Id when its program is gone (the lock is created for a
// recovery file that has none). The lock file must still be the one under
// that name: another start may have cleared it away in between.
int ClaimLock(const QString& LockPath) {
  const QByteArray path = Native(LockPath);
  const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  struct stat held {}, named {};
  if (rc != 0 || fstat(fd, &held) != 0 || stat(path.constData(), &named) != 0 || held.st_ino != named.st_ino ||
      held.st_dev != named.st_dev) {
    close(fd);
    return -1;
  }
  return fd;
}

// The records of the document as they are made, in parts: the bytes of a
// picture kept inside (a scan of many MB) are taken shared, not copied, and
// only the writer's thread puts them in the file.
class TRecordParts : public QIODevice, public IStreamBlockSink {
public:
  TRecordParts() { open(QIODevice::WriteOnly); }
  QList<QByteArray> Take() {
    Cut();
    return std::move(FParts);
  }
  void WriteShared(const QByteArray& Bytes) override {
    Cut();
    if (!Bytes.isEmpty()) FParts << Bytes;
  }
  bool isSequential() const override { return true; }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* Data, qint64 Size) override {
    FCurrent.append(Data, Size);
    return Size;
  }

private:
  void Cut() {
    if (FCurrent.isEmpty()) return;
    FParts << FCurrent;
    FCurrent.clear();
  }
  QList<QByteArray> FParts;
  QByteArray FCurrent;
};

// Whatever else a program gone left under its id (a file it was writing
// when it ended).
void RemoveStrays(const QString& Folder, const QString& Id) {
  const QDir dir(Folder);
  for (const QString& name : dir.entryList({Id + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System)) {
    if (name == Id + kLockSuffix || name == Id + kFileSuffix) continue;
    QFile::remove(dir.filePath(name));
  }
}

}  // namespace

// --- The writer ----------------------------------------------------------------------

// Writes and removes the recovery file on a thread of its own, one job at a
// time, in the order given; a job that has not started yet is replaced by
// the next one (only the newest document counts).
class TDocumentRecovery::TWriter {
public:
  explicit TWriter(std::function<void(const QString&)> AOnError) : FOnError(std::move(AOnError)) {}
  ~TWriter() {
    {
      std::lock_guard lock(FMutex);
      FStop = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
  }
  TWriter(const TWriter&) = delete;
  TWriter& operator=(const TWriter&) = delete;

  void Write(const QString& Path, const QList<QByteArray>& Parts) { Post({Path, Parts, false}); }
  void Remove(const QString& Path) { Post({Path, {}, true}); }

  void Flush() {
    std::unique_lock lock(FMutex);
    FIdle.wait(lock, [this] { return !FJob && !FBusy; });
  }

  QString LastError() const {
    std::lock_guard lock(FMutex);
    return FLastError;
  }

private:
  struct TJob {
    QString Path;
    QList<QByteArray> Parts;
    bool Remove = false;
  };

  void Post(TJob Job) {
    {
      std::lock_guard lock(FMutex);
      FJob = std::move(Job);
      if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
    }
    FWake.notify_all();
  }

  void Run() {
    std::unique_lock lock(FMutex);
    for (;;) {
      FWake.wait(lock, [this] { return FStop || FJob; });
      if (!FJob) return;  // stopped with nothing left to do
      TJob job = std::move(*FJob);
      FJob.reset();
      FBusy = true;
      lock.unlock();
      const QString error = Do(job);
      lock.lock();
      FBusy = false;
      FLastError = error;
      if (!error.isEmpty() && FOnError) FOnError(error);
      FIdle.notify_all();
    }
  }

  static QString Do(const TJob& Job) {
    if (Job.Remove) {
      if (QFile::exists(Job.Path) && !QFile::remove(Job.Path))
        return QStringLiteral("The recovery file \"%1\" could not be removed.").arg(QDir::toNativeSeparators(Job.Path));
      return QString();
    }
    QSaveFile file(Job.Path);
    bool written = file.open(QIODevice::WriteOnly);
    for (const QByteArray& part : Job.Parts)
      if (written) written = file.write(part) == part.size();
    if (written && file.commit()) return QString();
    const QString reason = file.errorString();
    file.cancelWriting();
    return QStringLiteral("The document could not be kept for recovery in \"%1\". %2")
        .arg(QDir::toNativeSeparators(Job.Path), reason);
  }

  std::function<void(const QString&)> FOnError;
  mutable std::mutex FMutex;
  std::condition_variable FWake, FIdle;
  std::optional<TJob> FJob;
  bool FBusy = false;
  bool FStop = false;
  QString FLastError;
  std::thread FThread;
};

// --- The document's own file -----------------------------------------------------------

TDocumentRecovery::TDocumentRecovery(TPrintPreview& ADocument, QObject* AOwner, const QString& AFolder)
    : QObject(AOwner),
      FDocument(ADocument),
      FFolder(AFolder.isEmpty() ? Paths::UserDataDir() + QStringLiteral("/recovery") : AFolder) {
  FId = QStringLiteral("%1-%2")
            .arg(QCoreApplication::applicationPid())
            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
  FTimer = new QTimer(this);
  FTimer->setSingleShot(true);
  connect(FTimer, &QTimer::timeout, this, [this] { Timeout(); });
  // Errors come from the writer's thread; they are told on this one. The
  // writer is gone before this object is.
  FWriter = std::make_unique<TWriter>([this](const QString& Message) {
    QMetaObject::invokeMethod(
        this,
        [this, Message] {
          if (OnWriteError) OnWriteError(Message);
        },
        Qt::QueuedConnection);
  });
}

TDocumentRecovery::~TDocumentRecovery() { Close(); }

QString TDocumentRecovery::FileName() const { return FFolder + QLatin1Char('/') + FId + kFileSuffix; }

QString TDocumentRecovery::LockName() const { return FFolder + QLatin1Char('/') + FId + kLockSuffix; }

bool TDocumentRecovery::Pending() const { return FTimer->isActive(); }

QString TDocumentRecovery::LastError() const { return FWriter ? FWriter->LastError() : QString(); }

void TDocumentRecovery::DocumentChanged() {
  if (FClosed || FTimer->isActive()) return;
  FTimer->start(std::max(DelayMs, FBackOffMs));
}

void TDocumentRecovery::Timeout() {
  // Not in the middle of a batch of changes or of a load: the records would
  // hold half of it.
  if (FDocument.UpdateLock() > 0 || FDocument.StreamState() != ssIdle) {
    FTimer->start(kBusyRetryMs);
    return;
  }
  // A timer's work: nothing escapes it, and no box interrupts the user.
  QString message;
  try {
    SaveNow();
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    message = e.Message();
  } catch (const std::exception& e) {
    message = QString::fromLocal8Bit(e.what());
  } catch (...) {
    message = QStringLiteral("An unknown error occurred.");
  }
  if (!message.isEmpty() && OnWriteError)
    OnWriteError(QStringLiteral("The document could not be kept for recovery. %1").arg(message));
}

void TDocumentRecovery::SaveNow() {
  if (FClosed) return;
  FTimer->stop();
  if (!FDocument.IsModifiedSinceSave()) {
    Discard();
    return;
  }
  QElapsedTimer took;
  took.start();
  TRecordParts records;
  TDocumentFile::Save(FDocument, records, false, kSaveImagesNotInFiles);
  const qint64 ms = took.elapsed();
  FBackOffMs = ms > kFrameMs ? static_cast<int>(std::min<qint64>(ms * 100, kMaxBackOffMs)) : 0;
  if (!EnsureLock()) {
    const QString message = QStringLiteral("The document could not be kept for recovery: the folder \"%1\" cannot be used.")
                                .arg(QDir::toNativeSeparators(FFolder));
    if (OnWriteError) OnWriteError(message);
    return;
  }
  FWriter->Write(FileName(), records.Take());
}

void TDocumentRecovery::Discard() {
  if (FClosed) return;
  FTimer->stop();
  // Only a program that wrote a file holds a lock.
  if (FLockFd >= 0) FWriter->Remove(FileName());
}

void TDocumentRecovery::Flush() {
  if (FWriter) FWriter->Flush();
}

void TDocumentRecovery::Close() {
  if (FClosed) return;
  FClosed = true;
  FTimer->stop();
  FWriter.reset();  // what it was writing is written
  if (FLockFd < 0) return;
  // The file before its lock: a file without a lock would be a left-over.
  QFile::remove(FileName());
  unlink(Native(LockName()).constData());
  close(FLockFd);
  FLockFd = -1;
}

// The lock is made under another name and then renamed, so that it is held
// from the moment it carries its name: a start looking for left-overs at
// that moment cannot take it for one.
bool TDocumentRecovery::EnsureLock() {
  if (FLockFd >= 0) return true;
  if (!QDir().mkpath(FFolder)) return false;
  chmod(Native(FFolder).constData(), 0700);
  const QByteArray making = Native(LockName() + QStringLiteral(".new"));
  const int fd = open(making.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || rename(making.constData(), Native(LockName()).constData()) != 0) {
    unlink(making.constData());
    close(fd);
    return false;
  }
  FLockFd = fd;
  return true;
}

// --- Left-overs -------------------------------------------------------------------------

TDocumentRecovery::TLeftOver::TLeftOver(const QString& AFolder, const QString& AId, int ALockFd)
    : FFolder(AFolder), FId(AId), FFileName(AFolder + QLatin1Char('/') + AId + kFileSuffix), FLockFd(ALockFd) {}

TDocumentRecovery::TLeftOver::~TLeftOver() { ReleaseLock(false); }

void TDocumentRecovery::TLeftOver::ReleaseLock(bool Unlink) {
  if (FLockFd < 0) return;
  if (Unlink) unlink(Native(FFolder + QLatin1Char('/') + FId + kLockSuffix).constData());
  close(FLockFd);
  FLockFd = -1;
}

void TDocumentRecovery::TLeftOver::Remove() {
  if (FLockFd < 0) return;
  QFile::remove(FFileName);
  RemoveStrays(FFolder, FId);
  ReleaseLock(true);
}

QString TDocumentRecovery::TLeftOver::SetAside() {
  if (FLockFd < 0) return FFileName;
  const QString folder = FFolder + QLatin1Char('/') + kDamagedFolder;
  const QString aside = folder + QLatin1Char('/') +
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-")) + FId + kFileSuffix;
  if (!QDir().mkpath(folder) || rename(Native(FFileName).constData(), Native(aside).constData()) != 0) {
    ReleaseLock(false);
    return FFileName;
  }
  RemoveStrays(FFolder, FId);
  ReleaseLock(true);
  return aside;
}

std::unique_ptr<TDocumentRecovery::TLeftOver> TDocumentRecovery::ClaimLeftOver() {
  const QDir dir(FFolder);
  if (!dir.exists()) return nullptr;
  QStringList ids;
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0) continue;
    const QString id = name.left(dot), suffix = name.mid(dot);
    if ((suffix == kLockSuffix || suffix == kFileSuffix) && IsId(id) && id != FId && !ids.contains(id)) ids << id;
  }
  std::unique_ptr<TLeftOver> newest;
  QDateTime newestTime;
  for (const QString& id : ids) {
    const int fd = ClaimLock(dir.filePath(id + kLockSuffix));
    if (fd < 0) continue;  // its program runs
    auto left = std::unique_ptr<TLeftOver>(new TLeftOver(FFolder, id, fd));
    const QFileInfo file(left->FileName());
    if (!file.isFile()) {
      // Gone before it changed anything, or ended while it wrote.
      left->Remove();
      continue;
    }
    RemoveStrays(FFolder, id);
    const QDateTime time = file.lastModified();
    if (!newest || time > newestTime) {
      newest = std::move(left);
      newestTime = time;
    }
    // The others stay for later starts (their claims go with them here).
  }
  return newest;
}

void TDocumentRecovery::Adopt(TLeftOver& LeftOver) {
  if (FClosed || LeftOver.FLockFd < 0) return;
  if (EnsureLock()) {
    FWriter->Flush();
    if (rename(Native(LeftOver.FileName()).constData(), Native(FileName()).constData()) == 0) {
      LeftOver.Remove();
      return;
    }
  }
  // It could not be taken over: its document goes to this program's own
  // file before it goes.
  if (FDocument.IsModifiedSinceSave()) {
    SaveNow();
    Flush();
    if (!LastError().isEmpty() || !QFileInfo::exists(FileName())) return;  // kept for a later start
  }
  LeftOver.Remove();
}
