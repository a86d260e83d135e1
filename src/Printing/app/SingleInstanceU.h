#pragma once

// One running program per user. The first start serves a local socket in
// the user's runtime folder ($XDG_RUNTIME_DIR when it is a folder of this
// user that nobody else can enter, else a private folder "tavora-<uid>" in
// the temporary folder, created with mode 0700); the socket itself is
// reachable by this user only. A second start hands its command line to
// the first as macro lines (TShellCommandInterface::MacroLinesFromArguments)
// and ends.
//
// Message: "TAVORA-MACRO 1\n", the payload length as 4 bytes (big-endian),
// then the payload: the macro lines in UTF-8, separated by NUL bytes. The
// server answers "OK\n". A message longer than MaxMessageBytes, with another
// header, or not complete within the read time is dropped and its
// connection closed, without any effect.
//
// The main window makes one, calls Serve() before it shows and gives
// OnMessage to its shell command interface's ExecuteMacro. main() asks
// HandOverCommandLine() first and ends with 0 when it answers true.
// Everything runs on the GUI thread.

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

  // Sends the lines to a running program and waits (up to TimeoutMs) for
  // its answer. True when it took them.
  bool HandOver(const QStringList& MacroLines, int TimeoutMs = 5000);
  // Starts serving (a socket left behind by a program that ended is
  // replaced). False when another program serves already or the socket
  // cannot be made.
  bool Serve();
  bool Serving() const;

  // For main(): hands the program's arguments (without its name) to a
  // program that serves already, as macro lines with the file names made
  // absolute against the current folder. True when it took them: the
  // start then ends with exit code 0.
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
  void NewConnection();
  void ReadClient(QLocalSocket* Socket);

  QString FServerName;
  QLocalServer* FServer = nullptr;
};
