/*
 * Runs every libsane call on one dedicated thread and converts a device's options and scanned
 * frames into Qt values. TSaneWorker::Run queues a task and then waits until it is done. While it
 * waits, the caller either keeps pumping its Qt events or blocks on the task's condition variable.
 * Loop runs the queued tasks in order and hands any exception back to Run, which rethrows it.
 * ReadOptions and SetOption translate between SANE descriptors or word buffers and TSaneOption or
 * QVariant. ReadImage pulls frames with sane_get_parameters and sane_read until the last one, then
 * Assemble turns them into a mono, grey or RGB QImage.
 */
#include "Printing/acquire/SaneU.h"

#include "platform/Exceptions.h"
#include "platform/images/Images.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace Sane {

std::function<void(SANE_Handle Handle, int Page)> OnBeforeStart;

// sane_strstatus gives a C string, decoded here with the local 8-bit encoding.
QString StatusText(SANE_Status Status) { return QString::fromLocal8Bit(sane_strstatus(Status)); }

// --- TSaneWorker -----------------------------------------------------------------------

struct TSaneWorker::TTask {
  std::function<void()> Fn;
  // Set by Loop when Fn throws; Run rethrows it on the calling thread.
  std::exception_ptr Error;
  // Guards Done; Cond wakes a caller that waits without pumping events.
  std::mutex Mutex;
  std::condition_variable Cond;
  bool Done = false;
  // Set only when the caller pumps events, so that Loop can end that caller's processEvents wait
  // with wakeUp.
  QAbstractEventDispatcher* Dispatcher = nullptr;
};

// A function-local static: it is built once on the first call, and its destructor joins the thread
// at program exit.
TSaneWorker& TSaneWorker::Instance() {
  static TSaneWorker worker;
  return worker;
}

// The thread starts here. FThread is the last member in the header, so the mutex, queue and stop
// flag already exist before Loop touches them.
TSaneWorker::TSaneWorker() : FThread([this] { Loop(); }) {}

TSaneWorker::~TSaneWorker() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    // FStop is set under FMutex so that Loop cannot test the predicate and then miss this
    // notification.
    FStop = true;
  }
  FCond.notify_all();
  if (FThread.joinable()) FThread.join();
}

void TSaneWorker::Loop() {
  for (;;) {
    std::shared_ptr<TTask> task;
    {
      std::unique_lock<std::mutex> lock(FMutex);
      FCond.wait(lock, [this] { return FStop || !FTasks.empty(); });
      // The loop returns only when the queue is empty, so tasks queued before FStop still run.
      if (FTasks.empty()) return;
      task = FTasks.front();
      FTasks.pop_front();
    }
    try {
      task->Fn();
    } catch (...) {
      task->Error = std::current_exception();
    }
    {
      // Under the task's lock: the waiting thread returns (and may end)
      // only after the wake-up below has been delivered.
      std::lock_guard<std::mutex> lock(task->Mutex);
      task->Done = true;
      if (task->Dispatcher) task->Dispatcher->wakeUp();
      task->Cond.notify_all();
    }
  }
}

void TSaneWorker::Run(const std::function<void()>& Fn) {
  // A nested Run from inside a task would otherwise queue work behind itself and wait forever.
  if (std::this_thread::get_id() == FThread.get_id()) {
    Fn();  // already on the worker: a nested call runs in place
    return;
  }
  auto task = std::make_shared<TTask>();
  task->Fn = Fn;
  // Pumping needs both a Qt application and an event dispatcher on this thread, as the GUI thread
  // has; any other thread just blocks.
  const bool pumpEvents = QCoreApplication::instance() && QThread::currentThread()->eventDispatcher();
  if (pumpEvents) task->Dispatcher = QThread::currentThread()->eventDispatcher();
  {
    std::lock_guard<std::mutex> lock(FMutex);
    // The task is held by shared_ptr, so it stays alive for whichever thread finishes with it
    // last.
    FTasks.push_back(task);
  }
  FCond.notify_one();
  if (pumpEvents) {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(task->Mutex);
        // Done is read under the task's lock, the same lock under which Loop sets it and calls
        // wakeUp.
        if (task->Done) break;
      }
      // WaitForMoreEvents sleeps until some event arrives or the worker's wakeUp ends the wait.
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
  } else {
    std::unique_lock<std::mutex> lock(task->Mutex);
    task->Cond.wait(lock, [&] { return task->Done; });
  }
  // The exception crosses threads through exception_ptr and surfaces at the caller as if Fn had
  // run there.
  if (task->Error) std::rethrow_exception(task->Error);
}

// --- Options -----------------------------------------------------------------------------

const TSaneOption* FindOption(const TSaneOptions& Options, const char* Name) {
  // A linear search for an exact byte match; the first option with that name wins.
  for (const TSaneOption& o : Options)
    if (o.Name == Name) return &o;
  return nullptr;
}

namespace {

double WordValue(SANE_Value_Type Type, SANE_Word W) {
  // Fixed-point words are 16.16. For example, 98304 gives 1.5, while an INT word such as 300 stays
  // 300.0.
  return Type == SANE_TYPE_FIXED ? SANE_UNFIX(W) : double(W);
}

}  // namespace

TSaneOptions ReadOptions(SANE_Handle Handle) {
  TSaneOptions out;
  // Index 0 is the option count in SANE, so reading starts at 1 and stops at the first null
  // descriptor.
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(Handle, i);
    if (!d) break;
    TSaneOption o;
    o.Index = i;
    // Group options usually have no name, so a null pointer becomes an empty array rather than a
    // crash.
    o.Name = d->name ? QByteArray(d->name) : QByteArray();
    o.Title = d->title ? QString::fromLocal8Bit(d->title) : QString();
    o.Desc = d->desc ? QString::fromLocal8Bit(d->desc) : QString();
    o.Type = d->type;
    o.Unit = d->unit;
    o.Size = d->size;
    o.Cap = d->cap;
    o.Constraint = d->constraint_type;
    switch (d->constraint_type) {
      case SANE_CONSTRAINT_RANGE:
        if (d->constraint.range) {
          o.Min = WordValue(d->type, d->constraint.range->min);
          o.Max = WordValue(d->type, d->constraint.range->max);
          o.Quant = WordValue(d->type, d->constraint.range->quant);
        }
        break;
      case SANE_CONSTRAINT_WORD_LIST:
        // word_list[0] holds the count and the values follow it; {3, 75, 150, 300} gives three
        // words.
        if (d->constraint.word_list)
          for (SANE_Int n = 1; n <= d->constraint.word_list[0]; ++n)
            o.Words.append(WordValue(d->type, d->constraint.word_list[n]));
        break;
      case SANE_CONSTRAINT_STRING_LIST:
        if (d->constraint.string_list)
          for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s) o.Strings.append(QString::fromLocal8Bit(*s));
        break;
      default:
        break;
    }
    // An option whose size is several words is an array. It is not scalar, so its Value stays
    // invalid.
    const bool scalar = (d->type == SANE_TYPE_BOOL || d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) &&
                        d->size == int(sizeof(SANE_Word));
    // Only active, software-readable scalars and strings are read. A failed read also leaves Value
    // invalid, which makes IsUsable false.
    if (SANE_OPTION_IS_ACTIVE(d->cap) && (d->cap & SANE_CAP_SOFT_DETECT) && (scalar || d->type == SANE_TYPE_STRING) &&
        d->size > 0) {
      // The extra zero byte terminates a string even when the backend fills all Size bytes.
      std::vector<char> buf(size_t(d->size) + 1, 0);
      if (sane_control_option(Handle, i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) == SANE_STATUS_GOOD) {
        if (d->type == SANE_TYPE_STRING) {
          o.Value = QString::fromLocal8Bit(buf.data());
        } else {
          SANE_Word w = 0;
          // memcpy avoids reading a SANE_Word through a misaligned char pointer.
          std::memcpy(&w, buf.data(), sizeof w);
          if (d->type == SANE_TYPE_BOOL)
            o.Value = w != SANE_FALSE;
          else
            o.Value = WordValue(d->type, w);
        }
      }
    }
    out.append(o);
  }
  return out;
}

SANE_Status SetOption(SANE_Handle Handle, const TSaneOption& Option, const QVariant& Value, SANE_Int& Info) {
  Info = 0;
  // The buffer holds at least one word plus a terminating zero, whatever Size says.
  std::vector<char> buf(size_t(std::max(Option.Size, int(sizeof(SANE_Word)))) + 1, 0);
  switch (Option.Type) {
    case SANE_TYPE_BOOL: {
      const SANE_Word w = Value.toBool() ? SANE_TRUE : SANE_FALSE;
      std::memcpy(buf.data(), &w, sizeof w);
      break;
    }
    case SANE_TYPE_INT: {
      // INT values are rounded, so 299.6 is sent as 300.
      const SANE_Word w = SANE_Word(qRound(Value.toDouble()));
      std::memcpy(buf.data(), &w, sizeof w);
      break;
    }
    case SANE_TYPE_FIXED: {
      // SANE_FIX scales by 65536, so 1.5 becomes 98304.
      const SANE_Word w = SANE_FIX(Value.toDouble());
      std::memcpy(buf.data(), &w, sizeof w);
      break;
    }
    case SANE_TYPE_STRING: {
      const QByteArray s = Value.toString().toLocal8Bit();
      // The string is cut to Size-1 bytes so the zeroed buffer keeps its terminator. With Size 8,
      // "Flatbed Scanner" is sent as "Flatbed".
      std::memcpy(buf.data(), s.constData(), size_t(std::min<qsizetype>(s.size(), Option.Size - 1)));
      break;
    }
    default:
      // Buttons, groups and other types are not set through this path.
      return SANE_STATUS_INVAL;
  }
  // Info receives SANE's SANE_INFO_... flags for the change.
  return sane_control_option(Handle, Option.Index, SANE_ACTION_SET_VALUE, buf.data(), &Info);
}

// --- Reading an image ----------------------------------------------------------------

namespace {

// One frame: its parameters and the raw bytes read for it.
struct TFrame {
  SANE_Parameters P{};
  QByteArray Data;
  // The lines delivered: a hand-scanner's frame has no height beforehand,
  // and a backend may end a page early (a short sheet in a feeder) or
  // deliver more than it estimated.
  int Rows() const { return int(Data.size() / P.bytes_per_line); }
  // Row Y, or nullptr when the device delivered less than that.
  const uchar* Line(int Y) const {
    // The offset is computed in 64 bits so that large pages cannot overflow int.
    const qint64 at = qint64(Y) * P.bytes_per_line;
    // A row that is only partly delivered counts as missing, just as Rows() drops it.
    if (at + P.bytes_per_line > Data.size()) return nullptr;
    return reinterpret_cast<const uchar*>(Data.constData()) + at;
  }
};

bool ValidParameters(const SANE_Parameters& P) {
  // Only the layouts that the converters below can decode are accepted.
  if (P.pixels_per_line <= 0 || P.bytes_per_line <= 0) return false;
  if (P.depth != 1 && P.depth != 8 && P.depth != 16) return false;
  if (P.format != SANE_FRAME_GRAY && P.format != SANE_FRAME_RGB && P.format != SANE_FRAME_RED &&
      P.format != SANE_FRAME_GREEN && P.format != SANE_FRAME_BLUE)
    return false;
  const qint64 channels = P.format == SANE_FRAME_RGB ? 3 : 1;
  // Each line must hold all its samples. RGB at 8 bits and 100 pixels needs 300 bytes; grey at 1
  // bit and 10 pixels needs (10+7)/8 = 2. This keeps Sample inside the line.
  return (qint64(P.pixels_per_line) * channels * P.depth + 7) / 8 <= P.bytes_per_line;
}

// Sample Index of a line as 0..255 (a set bit of a colour frame is full
// intensity; 16-bit samples are in the host's byte order).
inline int Sample(const uchar* Line, int Depth, int Index) {
  switch (Depth) {
    case 8:
      return Line[Index];
    case 16: {
      quint16 v;
      std::memcpy(&v, Line + 2 * Index, 2);
      // The high byte is kept, so 0xABCD becomes 0xAB (171).
      return v >> 8;
    }
    default:
      // Bits are read most significant first. Index 9 is bit 6 of byte 1.
      return ((Line[Index >> 3] >> (7 - (Index & 7))) & 1) ? 255 : 0;
  }
}

// Builds the line-art or grey picture from one frame. Its height is the number of complete rows
// delivered.
QImage GreyImage(const TFrame& F) {
  const int w = F.P.pixels_per_line, h = F.Rows();
  if (h <= 0) return QImage();
  // ReadImage turns an Exception from here into SANE_STATUS_NO_MEM.
  Images::CheckSize(w, h);
  if (F.P.depth == 1) {
    // Line-art: SANE's 1 is black, as the bitmap's colour table says.
    QImage img(w, h, QImage::Format_Mono);
    // A null QImage means the allocation failed, which ReadImage reports as SANE_STATUS_NO_MEM.
    if (img.isNull()) throw std::bad_alloc();
    img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Device lines and QImage lines may be padded differently, so only the shorter width is
    // copied.
    const int bytes = std::min<int>(F.P.bytes_per_line, int(img.bytesPerLine()));
    for (int y = 0; y < h; ++y) {
      uchar* out = img.scanLine(y);
      if (const uchar* in = F.Line(y))
        std::memcpy(out, in, size_t(bytes));
      else
        std::memset(out, 0, size_t(img.bytesPerLine()));
    }
    return img;
  }
  QImage img(w, h, QImage::Format_Grayscale8);
  if (img.isNull()) throw std::bad_alloc();
  for (int y = 0; y < h; ++y) {
    uchar* out = img.scanLine(y);
    const uchar* in = F.Line(y);
    // Only 8-bit rows are copied directly. 16-bit rows go through Sample, because 1-bit rows never
    // reach this loop, and missing rows become white.
    if (in && F.P.depth == 8)
      std::memcpy(out, in, size_t(w));
    else
      for (int x = 0; x < w; ++x) out[x] = in ? uchar(Sample(in, F.P.depth, x)) : 255;
  }
  return img;
}

// The samples are interleaved R, G, B, so the loop walks 3*w samples per row.
QImage RgbImage(const TFrame& F) {
  const int w = F.P.pixels_per_line, h = F.Rows();
  if (h <= 0) return QImage();
  Images::CheckSize(w, h);
  QImage img(w, h, QImage::Format_RGB888);
  if (img.isNull()) throw std::bad_alloc();
  for (int y = 0; y < h; ++y) {
    uchar* out = img.scanLine(y);
    const uchar* in = F.Line(y);
    if (in && F.P.depth == 8)
      std::memcpy(out, in, size_t(3) * size_t(w));
    else
      for (int i = 0; i < 3 * w; ++i) out[i] = in ? uchar(Sample(in, F.P.depth, i)) : 255;
  }
  return img;
}

// Three frames of one colour each (in any order).
QImage ThreePassImage(const QList<TFrame>& Frames) {
  // The first frame sets the width and the tallest frame sets the height. The white fill covers
  // rows or columns that a shorter or narrower frame lacks.
  const int w = Frames.first().P.pixels_per_line;
  int h = 0;
  for (const TFrame& f : Frames) h = std::max(h, f.Rows());
  if (h <= 0) return QImage();
  Images::CheckSize(w, h);
  QImage img(w, h, QImage::Format_RGB888);
  if (img.isNull()) throw std::bad_alloc();
  img.fill(Qt::white);
  for (const TFrame& f : Frames) {
    // This relies on SANE_FRAME_RED, GREEN and BLUE being consecutive, which gives channels 0, 1
    // and 2 of RGB888.
    const int channel = f.P.format - SANE_FRAME_RED;
    const int fw = std::min(w, f.P.pixels_per_line);
    for (int y = 0; y < h; ++y) {
      const uchar* in = f.Line(y);
      if (!in) continue;
      uchar* out = img.scanLine(y);
      for (int x = 0; x < fw; ++x) out[3 * x + channel] = uchar(Sample(in, f.P.depth, x));
    }
  }
  return img;
}

QImage Assemble(const QList<TFrame>& Frames) {
  const TFrame& last = Frames.last();
  // When the last frame is grey or RGB, only that frame is converted and any earlier frames are
  // ignored.
  if (last.P.format == SANE_FRAME_GRAY) return GreyImage(last);
  if (last.P.format == SANE_FRAME_RGB) return RgbImage(last);
  QList<TFrame> colours;
  for (const TFrame& f : Frames)
    if (f.P.format >= SANE_FRAME_RED && f.P.format <= SANE_FRAME_BLUE) colours.append(f);
  return ThreePassImage(colours);
}

}  // namespace

SANE_Status ReadImage(SANE_Handle Handle, QImage& Image, TSaneProgress& Progress) {
  // Image is cleared first, so every failure path leaves a null picture.
  Image = QImage();
  Progress.Reset();
  try {
    QList<TFrame> frames;
    // One 64 KiB buffer is reused for every sane_read of every frame.
    std::vector<SANE_Byte> buf(64 * 1024);
    for (;;) {
      TFrame f;
      // The parameters describe the frame that the preceding sane_start began.
      SANE_Status s = sane_get_parameters(Handle, &f.P);
      if (s != SANE_STATUS_GOOD) return s;
      if (!ValidParameters(f.P)) return SANE_STATUS_INVAL;
      const bool threePass = f.P.format >= SANE_FRAME_RED && f.P.format <= SANE_FRAME_BLUE;
      if (frames.isEmpty() && f.P.lines > 0)
        Progress.BytesExpected = qint64(f.P.bytes_per_line) * f.P.lines * (threePass ? 3 : 1);
      // Nothing bigger than the pictures the program can hold: a
      // hand-scanner's frame grows only up to that many lines.
      const qint64 maxLines = std::max<qint64>(1, Images::MaxPixels() / f.P.pixels_per_line);
      if (f.P.lines > 0) {
        // A known height is checked and reserved before reading; an unknown height (lines ≤ 0)
        // grows as data arrives.
        Images::CheckSize(f.P.pixels_per_line, f.P.lines);
        f.Data.reserve(qsizetype(qint64(f.P.bytes_per_line) * f.P.lines));
      }
      for (;;) {
        SANE_Int len = 0;
        s = sane_read(Handle, buf.data(), SANE_Int(buf.size()), &len);
        // SANE_STATUS_EOF, or any error, ends this frame.
        if (s != SANE_STATUS_GOOD) break;
        // A successful read that delivers no bytes simply reads again.
        if (len <= 0) continue;
        f.Data.append(reinterpret_cast<const char*>(buf.data()), len);
        Progress.BytesRead += len;
        // A frame that grows past the cap is refused instead of exhausting memory.
        if (f.Data.size() / f.P.bytes_per_line > maxLines) return SANE_STATUS_NO_MEM;
      }
      // Only EOF is a normal end. SANE_STATUS_CANCELLED and other statuses go back to the caller.
      if (s != SANE_STATUS_EOF) return s;
      frames.append(f);
      if (f.P.last_frame) break;
      // These limits keep a backend that never sets last_frame from looping forever. A grey or RGB
      // frame that is not last fails once three frames are read, and any frame fails at four.
      if (frames.size() >= 3 && !threePass) return SANE_STATUS_INVAL;
      if (frames.size() >= 4) return SANE_STATUS_INVAL;
      s = sane_start(Handle);
      if (s != SANE_STATUS_GOOD) return s;
    }
    Image = Assemble(frames);
    return SANE_STATUS_GOOD;
  } catch (const std::bad_alloc&) {
    return SANE_STATUS_NO_MEM;
  } catch (const Exception&) {
    return SANE_STATUS_NO_MEM;  // a picture bigger than the program can hold
  }
}

}  // namespace Sane
