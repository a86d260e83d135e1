#pragma once

#include "platform/RegularFiles.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using RegularFiles::TFileStamp;

// What a worker needs to make one thumbnail.
struct TThumbJob {
  QString Key;       // what the grid knows the file by
  QString FileName;  // the full name
  int Item = -1;     // the item index when it was asked for
  quint64 Generation = 0;
  // Priority: the paint pass that last asked for it (newer first), then the
  // order within that pass.
  quint64 Batch = 0;
  int Order = 0;
  // A picture the owner loaded itself, and the file's stamp taken before
  // it was loaded; when null the file is loaded (and stamped) here.
  QImage Loaded;
  TFileStamp Stamp;
  // Loading: the thumbnail size is the requested size.
  int ThumbnailWidth = 90;
  int ThumbnailHeight = 75;
  QString FalseExtensionformats;
  bool ShowProgress = false;
  // Fitting into the box and resampling to the stored size.
  int BoxWidth = 90;
  int BoxHeight = 75;
  int Zoom = 1;
  bool Doubled = false;  // the stored size is twice the fitted one
  bool HighQuality = true;
  bool Colours256 = false;
  // The cache file's bytes, made beside the thumbnail.
  bool Encode = false;
  bool EncodeJpeg = true;
  int JpegQuality = 90;
};

struct TThumbResult {
  QString Key;
  QString FileName;
  quint64 Generation = 0;
  // The file as it was before it was read: a file changed since holds
  // another picture than the thumbnail.
  TFileStamp Stamp;
  bool Ok = false;
  QImage Bitmap;
  QByteArray Encoded;
  QString Error;
};

// Fits a loaded picture into the job's box and resamples it to the size the
// caches keep. Safe on any thread.
bool FitThumbnail(QImage& Bitmap, const TThumbJob& Job);

// Worker threads that make thumbnails. Jobs are taken visible ones first,
// then the most recently asked for; every result is handed to the
// receiver's thread (the GUI thread) through its event loop. Destroying the
// pool drops the waiting jobs and waits for the running ones.
class TThumbWorkerPool {
public:
  using TOnResult = std::function<void(const TThumbResult& Result)>;
  using TOnProgress = std::function<void(int Percent, bool End)>;

  // Threads 0: as many as the machine has cores.
  TThumbWorkerPool(QObject* Receiver, TOnResult OnResult, TOnProgress OnProgress = {}, int Threads = 0);
  ~TThumbWorkerPool();
  TThumbWorkerPool(const TThumbWorkerPool&) = delete;
  TThumbWorkerPool& operator=(const TThumbWorkerPool&) = delete;

  // Called on the worker thread with every result before it is handed
  // over (a test holds a worker here). Set it before the first request.
  void SetOnMade(TOnResult Hook);

  // Queues a job.
  void Request(TThumbJob Job);
  // Renews the priority of the waiting job with the key, if there is one.
  void Touch(const QString& Key, int Item, quint64 Batch, int Order);
  // Drops every waiting job.
  void DropWaiting();
  // Items inside First..Last are the visible ones.
  void SetVisibleRange(int First, int Last);
  int Waiting() const;
  int Threads() const { return int(FThreads.size()); }

private:
  void Work();
  std::vector<TThumbJob>::iterator Best();

  QObject* FReceiver;  // outlives the pool
  TOnResult FOnResult;
  TOnProgress FOnProgress;
  TOnResult FOnMade;
  mutable std::mutex FMutex;
  std::condition_variable FWake;
  std::vector<TThumbJob> FJobs;
  int FFirstVisible = 0;
  int FLastVisible = -1;
  bool FStop = false;
  std::vector<std::thread> FThreads;
};
