/*
 * Runs worker threads that turn queued jobs into fitted thumbnails and hand each result to a
 * receiver's thread. Request, Touch, DropWaiting and SetVisibleRange change the shared job vector
 * and visible range under one mutex. Each worker waits on the condition variable and takes the
 * best-ranked job through Best. It then loads, fits and optionally encodes the picture outside the
 * lock. Results and progress reach the receiver as queued calls, after the OnMade hook, copied
 * under the lock, has run on the worker thread. The destructor sets the stop flag, clears the
 * queue and joins every thread.
 */
#include "Printing/browser/ThumbWorkers.h"

#include "Printing/browser/IEFunctions.h"
#include "Printing/browser/ThumbCaches.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <memory>
#include <tuple>

bool FitThumbnail(QImage& Bitmap, const TThumbJob& Job) {
  TIEFunctions functions;
  QRect fitted;
  // Only the width and height of the rectangle FitRect fills are used below, as the base of the
  // resample size.
  functions.FitRect(Bitmap.width(), Bitmap.height(), fitted, true, true, true, true, 0, 0, Job.BoxHeight,
                    Job.BoxWidth);
  // The fitted size is divided by the zoom (at least 1) and doubled for Doubled jobs: a 90x60 fit
  // at zoom 2 with Doubled set resamples to 90/2*2 = 90 by 60/2*2 = 60.
  const int zoom = std::max(1, Job.Zoom), factor = Job.Doubled ? 2 : 1;
  return functions.ResampleBitmap(Bitmap, fitted.width() / zoom * factor, false, !Job.Colours256, Job.Colours256,
                                  Job.HighQuality && !Job.Colours256, fitted.height() / zoom * factor);
}

TThumbWorkerPool::TThumbWorkerPool(QObject* Receiver, TOnResult OnResult, TOnProgress OnProgress, int Threads)
    : FReceiver(Receiver), FOnResult(std::move(OnResult)), FOnProgress(std::move(OnProgress)) {
  // A Threads value of 0 or less takes the machine's ideal thread count, and at least one thread
  // is always started.
  const int count = Threads > 0 ? Threads : std::max(1, QThread::idealThreadCount());
  for (int i = 0; i < count; ++i) FThreads.emplace_back([this] { Work(); });
}

TThumbWorkerPool::~TThumbWorkerPool() {
  {
    std::lock_guard lock(FMutex);
    // Setting FStop under the lock and then waking every thread lets each waiting worker see it
    // and return; a worker busy with a job finishes that job first, and the cleared queue starts
    // no further job.
    FStop = true;
    FJobs.clear();
  }
  FWake.notify_all();
  for (std::thread& t : FThreads) t.join();
}

void TThumbWorkerPool::SetOnMade(TOnResult Hook) {
  std::lock_guard lock(FMutex);
  FOnMade = std::move(Hook);
}

void TThumbWorkerPool::Request(TThumbJob Job) {
  {
    std::lock_guard lock(FMutex);
    FJobs.push_back(std::move(Job));
  }
  // Notifying after the lock is released wakes one idle worker for the one new job.
  FWake.notify_one();
}

void TThumbWorkerPool::Touch(const QString& Key, int Item, quint64 Batch, int Order) {
  std::lock_guard lock(FMutex);
  // Only the first waiting job with the key is renewed; a job a worker has already taken is no
  // longer in FJobs and is left alone.
  auto it = std::find_if(FJobs.begin(), FJobs.end(), [&](const TThumbJob& J) { return J.Key == Key; });
  if (it == FJobs.end()) return;
  it->Item = Item;
  it->Batch = Batch;
  it->Order = Order;
}

void TThumbWorkerPool::DropWaiting() {
  std::lock_guard lock(FMutex);
  FJobs.clear();
}

void TThumbWorkerPool::SetVisibleRange(int First, int Last) {
  std::lock_guard lock(FMutex);
  FFirstVisible = First;
  FLastVisible = Last;
}

int TThumbWorkerPool::Waiting() const {
  std::lock_guard lock(FMutex);
  return int(FJobs.size());
}

std::vector<TThumbJob>::iterator TThumbWorkerPool::Best() {
  // Jobs rank by visibility first, then by the newer batch, then by the lower order within a
  // batch, since the order is negated: among two visible jobs of batch 5, order 0 outranks order
  // 3.
  auto rank = [this](const TThumbJob& J) {
    const bool visible = J.Item >= FFirstVisible && J.Item <= FLastVisible;
    return std::make_tuple(visible, J.Batch, -J.Order);
  };
  return std::max_element(FJobs.begin(), FJobs.end(),
                          [&](const TThumbJob& A, const TThumbJob& B) { return rank(A) < rank(B); });
}

void TThumbWorkerPool::Work() {
  // Each thread loads through its own picture helper.
  TIEFunctions functions;
  for (;;) {
    TThumbJob job;
    TOnResult onMade;
    {
      std::unique_lock lock(FMutex);
      // The predicate guards against spurious wakeups; the wait only ends with a job to take or a
      // stop request.
      FWake.wait(lock, [this] { return FStop || !FJobs.empty(); });
      // A stop request ends the thread before any job is taken.
      if (FStop) return;
      auto best = Best();
      job = std::move(*best);
      FJobs.erase(best);
      // The hook is copied while locked, so SetOnMade may replace it while this copy is called
      // below.
      onMade = FOnMade;
    }
    TThumbResult result;
    result.Key = job.Key;
    result.FileName = job.FileName;
    result.Generation = job.Generation;
    QImage bitmap = job.Loaded;
    result.Stamp = job.Stamp;
    // A null picture means the owner loaded nothing, so the file is loaded here; otherwise the
    // owner's picture is used with the stamp the owner took.
    if (bitmap.isNull()) {
      // Stamped before it is read: whatever changes the file from here on
      // changes its stamp, and the result is then known to be stale.
      result.Stamp = RegularFiles::FileStamp(job.FileName);
      functions.SetFalseExtensionformats(job.FalseExtensionformats);
      if (job.ShowProgress && FOnProgress) {
        // Progress callbacks run on this worker thread, so each report is posted to the receiver's
        // thread instead of calling FOnProgress here.
        functions.OnProgress = [this](QObject*, int Percent) {
          QMetaObject::invokeMethod(FReceiver, [cb = FOnProgress, Percent] { cb(Percent, false); },
                                    Qt::QueuedConnection);
        };
        functions.OnProgressEnd = [this](QObject*) {
          QMetaObject::invokeMethod(FReceiver, [cb = FOnProgress] { cb(100, true); }, Qt::QueuedConnection);
        };
      } else {
        // Cleared so the progress setting of an earlier job does not carry over on this thread's
        // reused helper.
        functions.OnProgress = nullptr;
        functions.OnProgressEnd = nullptr;
      }
      result.Ok = functions.LoadThumbnail(bitmap, job.FileName, job.ShowProgress, job.ThumbnailHeight,
                                          job.ThumbnailWidth);
      if (!result.Ok) result.Error = functions.LastError();
    } else {
      result.Ok = true;
    }
    if (result.Ok) {
      // A fit that reports success but leaves a null picture still counts as a failure.
      result.Ok = FitThumbnail(bitmap, job) && !bitmap.isNull();
      if (!result.Ok) result.Error = QStringLiteral("The thumbnail could not be made");
    }
    if (result.Ok) {
      result.Bitmap = bitmap;
      if (job.Encode) result.Encoded = TThumbDiskCache::EncodeThumbnail(bitmap, job.EncodeJpeg, job.JpegQuality);
    }
    if (onMade) onMade(result);
    // The result is moved into the queued call, which runs FOnResult on the receiver's thread
    // through its event loop.
    QMetaObject::invokeMethod(FReceiver, [cb = FOnResult, result = std::move(result)] { cb(result); },
                              Qt::QueuedConnection);
  }
}
