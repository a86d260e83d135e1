#pragma once

// One running program per user. The program that serves holds the claim: an
// exclusive lock (flock) on the file "<socket>.lock" beside the socket,
// which the system lets go when the program ends, however it ends. Taking
// it is atomic, so of any number of starts at the same moment exactly one
// serves. The socket lives in the user's runtime folder ($XDG_RUNTIME_DIR
// when it is a folder of this user that nobody else can enter, else a
// private folder "tavora-<uid>" in the temporary folder, created with mode
// 0700) and is reachable by this user only. Every other start hands its
// command line to the one that serves as macro lines
// (TShellCommandInterface::MacroLinesFromArguments), waiting for it to
// listen when it has only just taken the claim, and ends with 0.
//
// Message: "TAVORA-MACRO 1\n", the payload length as 4 bytes (big-endian),
// then the payload: the macro lines in UTF-8, separated by NUL bytes. The
// server answers "OK\n". A message longer than MaxMessageBytes, with another
// header, or not complete within the read time is dropped and its
// connection closed, without any effect. A message without lines (a start
// without files) only brings the serving program's window forward.
//
// main() asks ClaimOrHandOver() before it makes any window and ends with 0
// when the files were handed over; the main window takes the instance over
// (or makes one and asks the same), and serves (Serve()) once it can take
// messages. Everything runs on the GUI thread.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;

class TSingleInstance : public QObject {
  Q_OBJECT
public:
  static constexpr qint64 MaxMessageBytes = 1024 * 1024;

  // ServerName empty: the program's name in the user's runtime folder.
  explicit TSingleInstance(QObject* AOwner = nullptr, const QString& AServerName = QString());
  ~TSingleInstance() override;

  // The full path of the socket.
  const QString& ServerName() const { return FServerName; }
  // The default path: <runtime folder>/tavora-<uid>.socket (the folder is
  // made when needed; empty when no private folder can be had).
  static QString DefaultServerName();

  // What a start does: it serves (it holds the claim now), it handed its
  // lines to the program that serves, or it runs on its own because no
  // claim can be had here (no private folder) or the program holding it
  // never took the lines.
  enum TStart { siClaimed, siHandedOver, siAlone };

  // Takes the claim to serve; true when this instance holds it (also when
  // it did already). False when another program (or another instance)
  // holds it, or the lock file cannot be made.
  bool Claim();
  bool Claimed() const { return FLockFd >= 0; }
  // Claims, or hands the lines to the program that holds the claim. That
  // program may not listen yet (it is still making its window): the lines
  // are offered again until it takes them or TimeoutMs has passed. When it
  // ends without taking them, this one claims in its place.
  TStart ClaimOrHandOver(const QStringList& MacroLines, int TimeoutMs = 60000);

  // Sends the lines to a running program and waits (up to TimeoutMs) for
  // its answer. True when it took them.
  bool HandOver(const QStringList& MacroLines, int TimeoutMs = 5000);
  // Claims and starts serving (a socket left behind by a program that ended
  // is replaced). False when another program holds the claim or the socket
  // cannot be made (the claim is then let go).
  bool Serve();
  bool Serving() const;

  // Hands the program's arguments (without its name) to a program that
  // serves already, as macro lines with the file names made absolute
  // against the current folder. True when it took them.
  static bool HandOverCommandLine(const QStringList& Args, const QString& AServerName = QString());

  // The lines of each accepted message.
  std::function<void(QObject* Sender, const QStringList& MacroLines)> OnMessage;

  // The message bytes for the lines (also used by the tests and the fuzz
  // target), and the reading of one: false for anything malformed.
  static QByteArray EncodeMessage(const QStringList& MacroLines);
  static bool DecodeMessage(const QByteArray& Data, QStringList& MacroLines, bool& Complete);

  // How long a connection may take to send its message.
  int ReadTimeoutMs = 10000;

private:
  enum TClaim { clTaken, clHeld, clFailed };
  enum TSent { snTaken, snNoServer, snNoAnswer };
  TClaim TryClaim();
  void ReleaseClaim();
  TSent Send(const QStringList& MacroLines, int TimeoutMs);
  void NewConnection();
  void ReadClient(QLocalSocket* Socket);

  QString FServerName;
  QLocalServer* FServer = nullptr;
  int FLockFd = -1;
};
