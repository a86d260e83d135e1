#pragma once

// Our thin layer over libsane, under the TWAIN layer's source manager
// (TwainU): the thread every SANE call runs on, the options of an open
// device, and the reading of one image (all its frames) into a bitmap.
//
// SANE's calls block (a feeder pulling paper, a network scanner answering,
// a page being read), so they never run on the GUI thread: TSaneWorker runs
// them one at a time on a thread of its own while the calling thread keeps
// handling its events. The only call made from another thread is
// sane_cancel, which SANE allows while a read is under way.

#include <sane/sane.h>

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Sane {

// Runs SANE's calls, one at a time and in order, on one thread.
class TSaneWorker {
public:
  static TSaneWorker& Instance();
  ~TSaneWorker();
  TSaneWorker(const TSaneWorker&) = delete;
  TSaneWorker& operator=(const TSaneWorker&) = delete;

  // Runs Fn on the worker thread and returns when it has finished, passing
  // on what it threw. Meanwhile the calling thread keeps handling its events
  // (paint, timers, the Cancel button), so its windows never freeze.
  void Run(const std::function<void()>& Fn);

private:
  struct TTask;
  TSaneWorker();
  void Loop();

  std::mutex FMutex;
  std::condition_variable FCond;
  std::deque<std::shared_ptr<TTask>> FTasks;
  bool FStop = false;
  std::thread FThread;
};

// One option of an open device, copied out of its descriptor.
struct TSaneOption {
  int Index = 0;
  QByteArray Name;
  QString Title;
  QString Desc;
  SANE_Value_Type Type = SANE_TYPE_BOOL;
  SANE_Unit Unit = SANE_UNIT_NONE;
  int Size = 0;
  int Cap = 0;
  SANE_Constraint_Type Constraint = SANE_CONSTRAINT_NONE;
  double Min = 0, Max = 0, Quant = 0;  // a range (fixed-point values as numbers)
  QList<double> Words;                 // a word list
  QStringList Strings;                 // a string list
  // The current value: bool, double (integer and fixed-point) or QString;
  // invalid for groups, buttons, arrays and options that cannot be read.
  QVariant Value;

  bool IsActive() const { return SANE_OPTION_IS_ACTIVE(Cap); }
  bool IsSettable() const { return SANE_OPTION_IS_SETTABLE(Cap); }
  // Active, settable, and a single value we can show and set.
  bool IsUsable() const { return IsActive() && IsSettable() && Value.isValid(); }
};

using TSaneOptions = QList<TSaneOption>;

// The option of that name, or nullptr.
const TSaneOption* FindOption(const TSaneOptions& Options, const char* Name);

// --- Worker-thread functions (call them inside TSaneWorker::Run) ------------------

// Every option of the device with its current value.
TSaneOptions ReadOptions(SANE_Handle Handle);
// Sets an option (the value as TSaneOption::Value holds it); Info gets
// SANE's SANE_INFO_... flags.
SANE_Status SetOption(SANE_Handle Handle, const TSaneOption& Option, const QVariant& Value, SANE_Int& Info);

// Progress of a read, shared with the thread that shows it.
struct TSaneProgress {
  std::atomic<qint64> BytesRead{0};
  std::atomic<qint64> BytesExpected{0};  // 0: unknown (a hand-scanner)
  void Reset() {
    BytesRead = 0;
    BytesExpected = 0;
  }
};

// Reads one image whose first frame has been started (sane_start): every
// frame until the last (starting the following ones), each until SANE
// reports its end. Grey, colour, line-art (1 bit, 1 = black), 16-bit
// samples (host byte order, reduced to 8 bits) and three-pass frames are
// taken; a frame of unknown height (a hand-scanner, lines = -1) grows until
// its end. The picture is Format_Mono (line-art), Format_Grayscale8 or
// Format_RGB888, like a device-independent bitmap of 1, 8 or 24 bits.
// Answers SANE_STATUS_GOOD with the picture, or the status that ended the
// read (SANE_STATUS_CANCELLED after sane_cancel).
SANE_Status ReadImage(SANE_Handle Handle, QImage& Image, TSaneProgress& Progress);

// A test hook: called on the worker thread just before each page is
// started (Page counts from 1 within one transfer batch).
extern std::function<void(SANE_Handle Handle, int Page)> OnBeforeStart;

// SANE's text for a status.
QString StatusText(SANE_Status Status);

}  // namespace Sane
