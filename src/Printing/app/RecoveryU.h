#pragma once

// The document kept for recovery. A few seconds after a change the open
// document is written to a file of this program's own in the user's data
// folder ("recovery"), so that a program that does not end cleanly (killed,
// crashed, the machine stopped) loses no work. The records are those of a
// document file, with the bytes of only the pictures that are in no file (a
// scan, a bitmap given, a file gone since): the others are read back from
// their files. The records are made on the GUI thread (they take about as
// long as an undo snapshot; the bytes of pictures kept inside are not
// copied there); the file is written, atomically, on a thread of its own.
//
// Several programs may run at once. Each one that keeps a file holds an
// exclusive lock (flock) on "<id>.lock" beside its "<id>.tavora" for as long
// as it runs; the system lets the lock go however the program ends. A
// recovery file whose lock can be taken belongs to a program that is gone:
// that is a left-over, which the next start offers. A file whose program
// still runs is never offered, moved or deleted by another.
//
// A clean end, a save and a new document delete the file; a signal that
// ends the program leaves it in place, with the last changes written.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;
class TPrintPreview;

class TDocumentRecovery : public QObject {
  Q_OBJECT
public:
  static constexpr int DefaultDelayMs = 3000;

  // AFolder empty: "recovery" in the user's data folder.
  TDocumentRecovery(TPrintPreview& ADocument, QObject* AOwner = nullptr, const QString& AFolder = QString());
  // A clean end (Close).
  ~TDocumentRecovery() override;

  const QString& Folder() const { return FFolder; }
  // This program's recovery file, whether or not it exists yet.
  QString FileName() const;

  // The document changed: it is written DelayMs later, together with the
  // changes made until then (a stream of changes is written every DelayMs,
  // not put off until it ends).
  void DocumentChanged();
  // Writes the document now when it has changes that are in no file, else
  // removes the recovery file.
  void SaveNow();
  // The document is in its file now, or was thrown away: the file goes.
  void Discard();
  // A clean end: the file and the lock go, once the writer is done. Nothing
  // is written afterwards.
  void Close();
  // Waits until what was handed to the writer is on the disk.
  void Flush();
  // A write is scheduled.
  bool Pending() const;
  // Why the last write failed (empty after one that worked).
  QString LastError() const;

  int DelayMs = DefaultDelayMs;
  // A recovery file could not be written (called on the GUI thread).
  std::function<void(const QString& Message)> OnWriteError;

  // A recovery file of a program that did not end cleanly, claimed by this
  // program: while the claim is held no other program offers it. Dropping
  // the object lets the claim go and leaves the file for a later start.
  class TLeftOver {
  public:
    ~TLeftOver();
    TLeftOver(const TLeftOver&) = delete;
    TLeftOver& operator=(const TLeftOver&) = delete;
    const QString& FileName() const { return FFileName; }
    // The file and its lock go.
    void Remove();
    // A file that cannot be read is kept, out of the way: it is renamed
    // into the folder "damaged" beside it. Answers its new name (its old
    // one when it could not be moved; it is then offered again later).
    QString SetAside();

  private:
    friend class TDocumentRecovery;
    TLeftOver(const QString& AFolder, const QString& AId, int ALockFd);
    void ReleaseLock(bool Unlink);
    QString FFolder, FId, FFileName;
    int FLockFd = -1;
  };
  // The newest left-over in the folder, claimed; null when there is none.
  // Left-overs of programs gone that hold no document are cleared away.
  std::unique_ptr<TLeftOver> ClaimLeftOver();
  // A left-over taken over as this program's own recovery file (its
  // document was opened): it stays on the disk all the while.
  void Adopt(TLeftOver& LeftOver);

private:
  class TWriter;
  void Timeout();
  bool EnsureLock();
  QString LockName() const;

  TPrintPreview& FDocument;
  QString FFolder;
  QString FId;
  int FLockFd = -1;
  bool FClosed = false;
  int FBackOffMs = 0;
  QTimer* FTimer = nullptr;
  std::unique_ptr<TWriter> FWriter;
};
