/*
 * Keeps one serving program per user. A start takes an exclusive flock on a file beside the socket
 * name; the holder listens on a local socket, and later starts that find the lock held send their
 * macro lines there instead. A message is kMagic, a 4-byte big-endian payload length, and the
 * lines joined by NUL bytes. The server answers kAnswer once a whole message has arrived, then
 * hands the lines to OnMessage. The lock, not the socket, decides who serves, so a socket file
 * left behind is removed before listening.
 */
#include "Printing/app/SingleInstanceU.h"

#include "Printing/app/ShellCommandsU.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kMagic = QByteArrayLiteral("TAVORA-MACRO 1\n");
const QByteArray kAnswer = QByteArrayLiteral("OK\n");
// The 15 must stay equal to kMagic.size(), or every length is read from the wrong bytes.
constexpr qsizetype kHeader = 15 + 4;  // magic + length

// A folder that exists, is no symbolic link, belongs to this user and can
// be entered by nobody else.
bool PrivateFolder(const QString& Path) {
  struct stat st {};
  const QByteArray p = QFile::encodeName(Path);
  if (lstat(p.constData(), &st) != 0) return false;
  // lstat does not follow links, so a symbolic link fails S_ISDIR; no group or other permission
  // bit may be set.
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

TSingleInstance::TSingleInstance(QObject* AOwner, const QString& AServerName)
    : QObject(AOwner), FServerName(AServerName.isEmpty() ? DefaultServerName() : AServerName) {}

TSingleInstance::~TSingleInstance() {
  if (FServer) FServer->close();
  ReleaseClaim();
}

QString TSingleInstance::DefaultServerName() {
  const QString name = QStringLiteral("tavora-%1.socket").arg(getuid());
  const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && PrivateFolder(runtime))
    return QDir::cleanPath(runtime) + QLatin1Char('/') + name;
  const QString dir = QDir::tempPath() + QStringLiteral("/tavora-%1").arg(getuid());
  const QByteArray d = QFile::encodeName(dir);
  // An existing folder is accepted only when PrivateFolder confirms it. An empty name makes
  // TryClaim answer clFailed and Send answer snNoServer.
  if (mkdir(d.constData(), 0700) != 0 && errno != EEXIST) return QString();
  if (!PrivateFolder(dir)) return QString();
  return dir + QLatin1Char('/') + name;
}

QByteArray TSingleInstance::EncodeMessage(const QStringList& MacroLines) {
  QByteArray payload;
  for (qsizetype i = 0; i < MacroLines.size(); ++i) {
    if (i) payload += '\0';
    QByteArray line = MacroLines[i].toUtf8();
    // NUL separates the lines, so a NUL inside a line becomes a blank. A single empty line gives
    // an empty payload, which decodes as no lines at all.
    line.replace('\0', ' ');
    payload += line;
  }
  QByteArray out = kMagic;
  char len[4];
  qToBigEndian<quint32>(static_cast<quint32>(payload.size()), len);
  out.append(len, 4);
  return out + payload;
}

bool TSingleInstance::DecodeMessage(const QByteArray& Data, QStringList& MacroLines, bool& Complete) {
  Complete = false;
  MacroLines.clear();
  // Only as much of the magic as has arrived is compared, so a partial header with the right bytes
  // is incomplete, not rejected.
  const qsizetype head = qMin<qsizetype>(Data.size(), kMagic.size());
  if (Data.left(head) != kMagic.left(head)) return false;
  if (Data.size() < kHeader) return true;  // so far so good
  const quint32 len = qFromBigEndian<quint32>(Data.constData() + kMagic.size());
  if (len > MaxMessageBytes) return false;
  // More bytes than announced rejects the message; fewer means more are still to come.
  if (Data.size() > kHeader + static_cast<qsizetype>(len)) return false;
  if (Data.size() < kHeader + static_cast<qsizetype>(len)) return true;
  Complete = true;
  const QByteArray payload = Data.mid(kHeader);
  if (payload.isEmpty()) return true;
  for (const QByteArray& line : payload.split('\0')) MacroLines << QString::fromUtf8(line);
  return true;
}

TSingleInstance::TClaim TSingleInstance::TryClaim() {
  if (FLockFd >= 0) return clTaken;
  if (FServerName.isEmpty()) return clFailed;
  // Never deleted: a lock file that goes while others wait on it would let
  // two programs hold "the" lock. Not inherited by the programs we start.
  const QByteArray path = QFile::encodeName(FServerName + QStringLiteral(".lock"));
  const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return clFailed;
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  // EWOULDBLOCK means another program holds the lock; any other error counts as failure.
  if (rc != 0) {
    const bool held = errno == EWOULDBLOCK;
    close(fd);
    return held ? clHeld : clFailed;
  }
  FLockFd = fd;
  return clTaken;
}

void TSingleInstance::ReleaseClaim() {
  if (FLockFd < 0) return;
  close(FLockFd);  // lets the lock go
  FLockFd = -1;
}

bool TSingleInstance::Claim() { return TryClaim() == clTaken; }

TSingleInstance::TSent TSingleInstance::Send(const QStringList& MacroLines, int TimeoutMs) {
  if (FServerName.isEmpty()) return snNoServer;
  QLocalSocket socket;
  socket.connectToServer(FServerName);
  if (!socket.waitForConnected(TimeoutMs)) return snNoServer;
  socket.write(EncodeMessage(MacroLines));
  // A failed wait matters only when bytes are still unsent. Each wait gets the whole TimeoutMs, so
  // the call can take several times TimeoutMs.
  if (!socket.waitForBytesWritten(TimeoutMs) && socket.bytesToWrite() > 0) return snNoAnswer;
  QByteArray answer;
  while (answer.size() < kAnswer.size()) {
    if (!socket.waitForReadyRead(TimeoutMs)) break;
    answer += socket.readAll();
  }
  return answer.startsWith(kAnswer) ? snTaken : snNoAnswer;
}

bool TSingleInstance::HandOver(const QStringList& MacroLines, int TimeoutMs) {
  return Send(MacroLines, TimeoutMs) == snTaken;
}

TSingleInstance::TStart TSingleInstance::ClaimOrHandOver(const QStringList& MacroLines, int TimeoutMs) {
  const QDeadlineTimer deadline(std::max(TimeoutMs, 0));
  for (;;) {
    switch (TryClaim()) {
      case clTaken: return siClaimed;
      case clFailed: return siAlone;
      case clHeld: break;
    }
    // The program holding the claim answers once its window is made: a
    // connection waits for it in the socket's queue until then.
    const int left = static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1));
    // left is kept at 1 ms or more, so an expired deadline still makes one short attempt, never a
    // zero or negative timeout. Each round tries the claim again, so a start takes over once the
    // holder has gone.
    if (Send(MacroLines, left) == snTaken) return siHandedOver;
    if (deadline.hasExpired()) return siAlone;
    // Not listening yet (or gone without an answer): again shortly.
    QThread::msleep(20);
  }
}

bool TSingleInstance::HandOverCommandLine(const QStringList& Args, const QString& AServerName) {
  TSingleInstance client(nullptr, AServerName);
  // Relative file names are resolved against this start's current folder, since the running
  // program's may differ.
  return client.HandOver(TShellCommandInterface::MacroLinesFromArguments(Args, QDir::currentPath()));
}

bool TSingleInstance::Serving() const { return FServer && FServer->isListening(); }

bool TSingleInstance::Serve() {
  if (Serving()) return true;
  // Only the holder of the claim removes a socket file and listens, so a socket left by a program
  // that is gone is cleared without disturbing a live server.
  if (!Claim()) return false;
  if (!FServer) {
    FServer = new QLocalServer(this);
    // Restricts the socket so only this user may connect.
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::NewConnection);
  }
  // Whoever made a socket there has let the claim go: it is left behind.
  QLocalServer::removeServer(FServerName);
  if (!FServer->listen(FServerName)) {
    // The claim goes back, so a later start can claim and serve.
    ReleaseClaim();
    return false;
  }
  return true;
}

void TSingleInstance::NewConnection() {
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    // Each socket keeps the bytes received so far as a property until a whole message has come.
    socket->setProperty("tavoraBuffer", QByteArray());
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadClient(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Every connection is aborted after ReadTimeoutMs, finished or not. With the socket as
    // context, the timer is dropped if the socket is deleted first.
    QTimer::singleShot(ReadTimeoutMs, socket, [socket] { socket->abort(); });
    // Bytes may already be waiting, and readyRead would not report them again.
    if (socket->bytesAvailable() > 0) ReadClient(socket);
  }
}

void TSingleInstance::ReadClient(QLocalSocket* Socket) {
  QByteArray buffer = Socket->property("tavoraBuffer").toByteArray();
  // Reads at most one byte past the largest valid message, so an oversized stream fails
  // DecodeMessage's length checks and the buffer cannot grow beyond that.
  buffer += Socket->read(kHeader + MaxMessageBytes + 1 - buffer.size());
  QStringList lines;
  bool complete = false;
  if (!DecodeMessage(buffer, lines, complete)) {
    Socket->abort();
    return;
  }
  if (!complete) {
    Socket->setProperty("tavoraBuffer", buffer);
    return;
  }
  Socket->setProperty("tavoraBuffer", QByteArray());
  // The answer is sent before OnMessage runs, so the sender never waits on the handler; the
  // handler's errors are swallowed.
  Socket->write(kAnswer);
  Socket->flush();
  Socket->disconnectFromServer();
  if (OnMessage) {
    try {
      OnMessage(this, lines);
    } catch (...) {
    }
  }
}
